/*
 * Shows where backups go and when the last was made, and starts the three jobs on them: changing
 * the folder, backing up now and restoring. The texts come by two paths: actualizar() copies what
 * the state can answer at once, while cargar() asks for the folder and the last backup and fills
 * them in when the answers arrive. Both run at construction and again on every backup or session
 * notice, so the jobs do not refresh the labels themselves. Each job is a chain of asynchronous
 * steps that ends in `terminada` if the section still exists.
 */
#include "pantallas/configuracion/seccion_respaldos.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/configuracion/partes.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

QLabel* lineaAjustada(const QString& nombre, const QString& texto) {
    // A long path wraps, inside its words too, instead of widening the page.
    auto* linea = new EtiquetaAjustada;
    linea->setObjectName(nombre);
    linea->setText(texto);
    return linea;
}

} // namespace

// The restore button is a member, unlike the other two, because actualizar() shows or hides it
// with the session.
SeccionRespaldos::SeccionRespaldos(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado),
      m_carpeta(lineaAjustada(QStringLiteral("carpeta"), QStringLiteral("Carpeta: …"))),
      m_ultimo(lineaAjustada(QStringLiteral("ultimoRespaldo"), QStringLiteral("Último respaldo: nunca"))),
      m_error(lineaAjustada(QStringLiteral("errorRespaldo"), QString())),
      m_avisoFolios(lineaAjustada(QStringLiteral("avisoFolios"), QString())),
      m_restaurar(botonContorno(QStringLiteral("restaurar"), QStringLiteral("Restaurar…"), Icono::restaurar)) {
    setObjectName(QStringLiteral("seccionRespaldos"));
    hacerTextoError(m_error);
    hacerTextoError(m_avisoFolios);
    auto* cambiar = botonContorno(QStringLiteral("cambiarCarpeta"), QStringLiteral("Cambiar carpeta"), Icono::carpeta);
    auto* respaldar =
        botonContorno(QStringLiteral("respaldarAhora"), QStringLiteral("Respaldar ahora"), Icono::respaldo);
    connect(cambiar, &QPushButton::clicked, this, &SeccionRespaldos::cambiarCarpeta);
    connect(respaldar, &QPushButton::clicked, this, &SeccionRespaldos::respaldarAhora);
    connect(m_restaurar, &QPushButton::clicked, this, &SeccionRespaldos::restaurar);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(encabezado(QStringLiteral("tituloRespaldos"), QStringLiteral("Respaldos")));
    capa->addWidget(nota(QStringLiteral("explicacionRespaldos"),
                         QStringLiteral("Se respalda solo al cerrar la caja y al abrir la app si pasó más de un día. "
                                        "Se guardan los últimos 14. Elige una memoria USB o una carpeta sincronizada "
                                        "(Google Drive, OneDrive) para que la copia no quede en el mismo disco.")));
    capa->addWidget(m_carpeta);
    capa->addWidget(m_ultimo);
    capa->addWidget(m_error);
    capa->addWidget(m_avisoFolios);
    capa->addWidget(filaBotones({cambiar, respaldar, m_restaurar}));
    // Focus goes to a button that is never hidden here, which the restore button can be.
    setFocusProxy(cambiar);

    // A backup notice changes the texts, and a session notice can change who may restore; both
    // lead to the same full refresh. The two signals must share one signature for this list to
    // compile.
    for (auto senal : {&EstadoApp::respaldoCambio, &EstadoApp::sesionCambio}) {
        connect(&m_estado, senal, this, [this] {
            actualizar();
            cargar();
        });
    }
    // The signals report only later changes. Without this first pass the two error lines would
    // stand empty but visible, and the folder would stay at its placeholder.
    actualizar();
    cargar();
}

QString SeccionRespaldos::textoUltimo(const std::optional<Instante>& ultimo) {
    return ultimo ? fechaHoraLocal(*ultimo).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("nunca");
}

// Runs without waiting, so errors and the restore button are right before cargar() answers. The
// lines are hidden when there is nothing to say, since an empty visible label would still take
// room and spacing in the layout.
void SeccionRespaldos::actualizar() {
    const auto& error = m_estado.errorRespaldo();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const auto folios = m_estado.avisoFolios();
    m_avisoFolios->setText(folios.value_or(QString()));
    m_avisoFolios->setVisible(folios.has_value());
    const auto& sesion = m_estado.sesion();
    // With nobody logged in the first operand is false, so the session is not dereferenced and the
    // button stays hidden.
    m_restaurar->setVisible(sesion && sesion->puede(Permiso::administrarUsuarios));
}

// Each call takes a new number from `m_lectura`, so that of several reads under way only the
// latest may write the labels.
void SeccionRespaldos::cargar() {
    const int lectura = ++m_lectura;
    // The folder is copied into the second step, so both labels are written together from a single
    // read.
    auto par = continuar(m_estado.carpetaRespaldos(), this, [this](const QString& carpeta) {
        return continuar(m_estado.ultimoRespaldo(), this,
                         [carpeta](std::optional<Instante> ultimo) { return std::make_pair(carpeta, ultimo); });
    });
    entregar(
        par, this,
        [this, lectura](const std::pair<QString, std::optional<Instante>>& leido) {
            // If reads 5 and 6 overlap, `m_lectura` is 6 when the answer to 5 arrives: it is
            // dropped without `cargada`, and the answer to 6 writes the labels and emits it.
            if (lectura != m_lectura) {
                return;
            }
            m_carpeta->setText(QStringLiteral("Carpeta: ") + QDir::toNativeSeparators(leido.first));
            m_ultimo->setText(QStringLiteral("Último respaldo: ") + textoUltimo(leido.second));
            emit cargada();
        },
        [this](std::exception_ptr) {
            // What was shown stays; the next notice reads again.
            emit cargada();
        });
}

// Reads the present folder first so that the chooser opens there, then stores the one picked. The
// label is not touched here: it follows from the state's notice through cargar().
void SeccionRespaldos::cambiarCarpeta() {
    // The chooser answers whenever the person is done, possibly after the section was destroyed.
    // The QPointer turns null then, where a captured `this` would dangle.
    QPointer<SeccionRespaldos> yo(this);
    entregar(
        m_estado.carpetaRespaldos(), this,
        [this, yo](const QString& actual) {
            m_estado.plataforma().elegirCarpeta(
                QStringLiteral("Carpeta de respaldos"), actual, QStringLiteral("Usar esta carpeta"),
                [yo](std::optional<QString> carpeta) {
                    // Cancelling with the section alive still announces the end; with the section
                    // gone there is nobody to announce it from.
                    if (!yo || !carpeta) {
                        if (yo) {
                            emit yo->terminada();
                        }
                        return;
                    }
                    // Refused without a message for a user who may not configure; the notice reads the folder again.
                    entregar(
                        yo->m_estado.elegirCarpetaRespaldos(*carpeta), yo.data(), [yo] { emit yo->terminada(); },
                        [yo](std::exception_ptr) { emit yo->terminada(); });
                });
        },
        [this](std::exception_ptr error) {
            avisar(mensajeError(error));
            emit terminada();
        });
}

void SeccionRespaldos::respaldarAhora() {
    entregar(
        m_estado.respaldar(true), this,
        [this](std::optional<QString> archivo) {
            // Failure comes in two forms: an answer without a file, whose reason is read from
            // errorRespaldo() or replaced by a general text, and an exception, handled below.
            if (archivo) {
                avisar(QStringLiteral("Respaldo guardado en ") + QDir::toNativeSeparators(*archivo));
            } else {
                avisar(m_estado.errorRespaldo().value_or(QStringLiteral("No se pudo respaldar")));
            }
            emit terminada();
        },
        [this](std::exception_ptr error) {
            avisar(mensajeError(error));
            emit terminada();
        });
}

// Goes through five steps: find the folder, choose a file, check it, ask for confirmation,
// restore. Each starts only from the success of the one before, so restaurarArchivo() is reached
// only after a yes.
void SeccionRespaldos::restaurar() {
    QPointer<SeccionRespaldos> yo(this);
    // The chooser starts in the backup folder when it exists (asked on a worker: it may be a network folder).
    auto inicio = continuar(m_estado.carpetaRespaldos(), this, [this](const QString& carpeta) {
        // The lambda holds its own copy of the path because it runs on another thread, after this
        // callback has returned. A missing folder is answered with an empty path.
        return m_estado.enTrabajador([carpeta] { return QDir(carpeta).exists() ? carpeta : QString(); });
    });
    // Used for both the folder lookup and the check of the chosen file, so a failure in either
    // shows its message and ends the job before the question is asked.
    auto fallo = [this](std::exception_ptr error) {
        avisar(mensajeError(error));
        emit terminada();
    };
    entregar(
        inicio, this,
        [this, yo, fallo](const QString& carpeta) {
            m_estado.plataforma().elegirArchivo(
                QStringLiteral("Restaurar respaldo"), carpeta,
                {GrupoTipos{QStringLiteral("Respaldo"), {QStringLiteral("sqlite")}}},
                [yo, fallo](std::optional<QString> archivo) {
                    if (!yo) {
                        return;
                    }
                    // Closing the chooser without a file is a normal end, so no message appears.
                    if (!archivo) {
                        emit yo->terminada();
                        return;
                    }
                    // The check answers the number of sales in the backup, which the question
                    // shows so the person can judge whether it is the right one. The path is
                    // copied out of the optional because that belongs to the chooser's callback
                    // and is gone when the question is answered.
                    entregar(
                        yo->m_estado.verificarRespaldo(*archivo), yo.data(),
                        [yo, archivo = *archivo](qint64 ventas) {
                            Confirmacion::preguntarDestructiva(
                                yo, QStringLiteral("Restaurar respaldo"),
                                QStringLiteral("El respaldo tiene %1. Las ventas hechas después de ese respaldo "
                                               "ya no estarán en esta caja, y todo lo demás que se registró después "
                                               "también se perderá (la base actual se guarda aparte por si acaso). La "
                                               "app se cerrará y hay que volver a abrirla.")
                                    .arg(cuenta(ventas, QStringLiteral("venta"), QStringLiteral("ventas"))),
                                QStringLiteral("Restaurar"), [yo, archivo](bool restaurar) {
                                    // The page may disappear while the question is open; then
                                    // nothing is restored, even on a yes.
                                    if (!yo) {
                                        return;
                                    }
                                    if (restaurar) {
                                        yo->restaurarArchivo(archivo);
                                    } else {
                                        emit yo->terminada();
                                    }
                                });
                        },
                        fallo);
                });
        },
        fallo);
}

// Takes the window before the restore starts, because window() can no longer be asked once the
// section is gone, and the closing notice must still have a place to appear.
void SeccionRespaldos::restaurarArchivo(const QString& archivo) {
    // On success the state has stopped: the person reads why the program ends, and closing the notice ends it (even
    // when this page went away meanwhile). A failure leaves the till working on its own file.
    QPointer<QWidget> ventana(window());
    // The handlers capture this pointer and not `this`, and the state, not the section, is the
    // context of the delivery: the program has to end after a successful restore whether or not
    // the section survives.
    EstadoApp* estado = &m_estado;
    entregar(
        m_estado.restaurar(archivo), estado,
        [ventana, estado, yo = QPointer<SeccionRespaldos>(this)] {
            Confirmacion::avisar(ventana, QStringLiteral("Respaldo restaurado"),
                                 QStringLiteral("Se restauró el respaldo. Quorvel POS se cierra para terminar la "
                                                "restauración: vuelve a abrirlo para seguir."),
                                 QStringLiteral("Cerrar"), [estado] { estado->terminarProceso(0); });
            // Only the announcement depends on the section; the notice above has been requested
            // either way.
            if (yo) {
                emit yo->terminada();
            }
        },
        [yo = QPointer<SeccionRespaldos>(this)](std::exception_ptr error) {
            // The message is shown through the section, so once that is gone a failure goes
            // unreported.
            if (yo) {
                yo->avisar(QStringLiteral("No se pudo restaurar: ") + mensajeError(error));
                emit yo->terminada();
            }
        });
}

// Needs a living section, which is why restaurarArchivo() tests `yo` before calling it.
void SeccionRespaldos::avisar(const QString& texto) {
    mostrarMensaje(this, texto);
}

} // namespace pos::app
