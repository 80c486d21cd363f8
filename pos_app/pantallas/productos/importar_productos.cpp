/*
 * Imports products from a CSV file chosen by the user and reports how it went. importarCsv()
 * chains the steps: the file chooser, the question about existing codes, the reading of the bytes
 * on a worker, the import itself, and then a result dialog or an error message. AvanceImportacion
 * is the progress strip, started once the work is under way and ended on both outcomes. The screen
 * and the strip are held through QPointer, because either may be destroyed while a step is
 * pending.
 */
#include "pantallas/productos/importar_productos.h"

#include "dominio/errores.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The result lists this many errors at most, however many rows failed.
constexpr int kErroresMostrados = 50;

const QString kPregunta =
    QStringLiteral("Columnas reconocidas: codigo, nombre, precio, costo, iva, ieps, unidad, minimo, existencia (nombre "
                   "y precio son obligatorios).\n\n¿Qué hago con los códigos que ya existen?");

// The chosen file's bytes; read on a worker.
QByteArray leerArchivoImportacion(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        // Thrown on the worker; the sentence reaches the user through the error handler of
        // importarCsv(). It names the file without its folder.
        throw ErrorArgumento(QStringLiteral("no se pudo abrir ") + QFileInfo(ruta).fileName());
    }
    return archivo.readAll();
}

} // namespace

// ---- AvanceImportacion ----

AvanceImportacion::AvanceImportacion(QWidget* padre)
    : QWidget(padre), m_texto(new QLabel(this)), m_barra(new QProgressBar(this)) {
    setObjectName(QStringLiteral("avanceImportacion"));
    m_texto->setObjectName(QStringLiteral("textoAvance"));
    m_texto->setWordWrap(true);
    m_barra->setObjectName(QStringLiteral("barraAvance"));
    m_barra->setRange(0, 100);
    m_barra->setTextVisible(false);
    m_barra->setFixedHeight(6);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(16, 4, 16, 8);
    capa->setSpacing(4);
    capa->addWidget(m_texto);
    capa->addWidget(m_barra);
    hide();
}

// Resets the figures to zero before showing the strip, so the end of an earlier import is never
// seen at the start of the next.
void AvanceImportacion::empezar() {
    m_enCurso = true;
    mostrar(0, 0);
    show();
}

void AvanceImportacion::mostrar(double avance, int filas) {
    // The share is held between 0 and 1 and the decimals are cut, not rounded: 0.357 gives 35, and
    // 100 appears only when the whole is reached.
    const int porciento = static_cast<int>(std::clamp(avance, 0.0, 1.0) * 100);
    m_texto->setText(QStringLiteral("Importando productos: %1 filas (%2 %)").arg(filas).arg(porciento));
    m_barra->setValue(porciento);
}

// Only hides the strip: texto() still returns the last progress line until the next empezar().
void AvanceImportacion::terminar() {
    m_enCurso = false;
    hide();
}

QString AvanceImportacion::texto() const {
    return m_texto->text();
}

// ---- DialogoResultadoImportacion ----

QStringList lineasDeErrores(const ResultadoImportacion& resultado) {
    QStringList lineas;
    const auto& errores = resultado.errores;
    for (size_t i = 0; i < errores.size() && i < kErroresMostrados; ++i) {
        // The message is appended after arg() has run, so a percent sign followed by a digit in it
        // is left as written.
        lineas << QStringLiteral("Línea %1: ").arg(errores[i].first) + errores[i].second;
    }
    // With 53 errors the list has 51 lines: the first 50 errors and "… y 3 errores más". With
    // exactly 50 there is no closing line.
    if (errores.size() > kErroresMostrados) {
        lineas << QStringLiteral("… y %1 errores más").arg(errores.size() - kErroresMostrados);
    }
    return lineas;
}

DialogoResultadoImportacion::DialogoResultadoImportacion(const ResultadoImportacion& resultado, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("resultadoImportacion"),
                      QStringLiteral("Importación: ") + resultado.aTexto(), 420),
      m_lineas(lineasDeErrores(resultado)) {
    contenido()->setSpacing(4);
    // One label per line, each wrapped and selectable, so that a message can be copied with the
    // mouse.
    for (const QString& linea : std::as_const(m_lineas)) {
        auto* etiqueta = new QLabel(linea);
        etiqueta->setObjectName(QStringLiteral("lineaError"));
        etiqueta->setWordWrap(true);
        etiqueta->setTextInteractionFlags(Qt::TextSelectableByMouse);
        contenido()->addWidget(etiqueta);
    }
    contenido()->addStretch(1);
    QPushButton* listo = agregarBoton(QStringLiteral("listo"), QStringLiteral("Listo"), true);
    connect(listo, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog opens with the keyboard on "Listo": the box of errors is no field, and without errors it is empty.
    listo->setFocus(Qt::OtherFocusReason);
}

// ---- importarCsv ----

void importarCsv(QWidget* pantalla, EstadoApp& estado, AvanceImportacion* avance) {
    // QPointer turns null when its widget is destroyed, which is what the checks in the callbacks
    // below rely on. The state is captured by reference instead, so it must outlive the chooser,
    // the question and the import.
    QPointer<QWidget> vista(pantalla);
    QPointer<AvanceImportacion> tira(avance);
    const auto importar = [vista, tira, &estado](const QString& ruta, bool actualizar) {
        if (!vista) {
            return;
        }
        // Reading the file is file work: on a worker. The rows then go in steps on the database thread.
        auto bytes = estado.enTrabajador([ruta] { return leerArchivoImportacion(ruta); });
        // The import is chained to the reading and takes over the bytes by move. Its progress
        // callback checks the strip on each call, as the strip can go away before the import ends.
        auto resultado = continuar(bytes, vista, [&estado, actualizar, tira](QByteArray archivo) {
            return estado.importarProductos(std::move(archivo), actualizar, [tira](double parte, int filas) {
                if (tira) {
                    tira->mostrar(parte, filas);
                }
            });
        });
        if (tira) {
            tira->empezar();
        }
        // Both handlers end the strip before they show anything; a new way out of the import has
        // to do the same, or the strip would stay on screen.
        entregar(
            resultado, vista,
            [vista, tira](ResultadoImportacion r) {
                if (tira) {
                    tira->terminar();
                }
                (new DialogoResultadoImportacion(r, vista))->open();
            },
            [vista, tira](std::exception_ptr error) {
                if (tira) {
                    tira->terminar();
                }
                mostrarMensaje(vista, QStringLiteral("No se pudo leer el archivo: ") + mensajeError(error));
            });
    };
    estado.plataforma().elegirArchivo(
        QStringLiteral("Importar CSV"), QString(),
        {{QStringLiteral("CSV (Excel)"), {QStringLiteral("csv"), QStringLiteral("txt")}}},
        [vista, importar](std::optional<QString> ruta) {
            // No path means the chooser was closed without a file; the screen may also have gone
            // while it was open.
            if (!ruta || !vista) {
                return;
            }
            Confirmacion::preguntarEntre(
                vista, QStringLiteral("Importar productos"), kPregunta, QStringLiteral("Dejarlos como están"),
                QStringLiteral("Actualizar nombre y precio"), [importar, ruta = *ruta](std::optional<bool> actualizar) {
                    // The test is on whether there is an answer, not on its value: false is also a
                    // choice and imports, while no answer leaves the catalogue untouched.
                    if (actualizar) {
                        importar(ruta, *actualizar);
                    }
                });
        });
}

} // namespace pos::app
