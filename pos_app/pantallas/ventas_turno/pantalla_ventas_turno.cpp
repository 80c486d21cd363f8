#include "pantallas/ventas_turno/pantalla_ventas_turno.h"

#include "dialogos/ver_ticket.h"
#include "dominio/dinero.h"
#include "dominio/fechas.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "tema.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/lista_con_vacio.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The dialog "Cancelar venta A-1": the reason and "Regresar" / "Cancelar venta". `alTerminar` gets the reason when
// the cancellation was confirmed, none otherwise.
QDialog* pedirMotivo(QWidget* padre, const db::Venta& venta, std::function<void(std::optional<QString>)> alTerminar) {
    auto* dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("dialogoCancelarVenta"));
    const QString titulo = QStringLiteral("Cancelar venta ") + textoFolio(venta.serie, venta.folio);
    dialogo->setWindowTitle(titulo);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    auto* encabezado = new QLabel(titulo);
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.3);
    auto* motivo = new Campo(QStringLiteral("motivo"), QStringLiteral("Motivo"));
    limitarAColumna<db::VentasTable>(motivo, "motivoCancelacion");
    auto* regresar = new QPushButton(QStringLiteral("Regresar"));
    regresar->setObjectName(QStringLiteral("regresar"));
    regresar->setAutoDefault(false);
    auto* confirmar = new QPushButton(QStringLiteral("Cancelar venta"));
    confirmar->setObjectName(QStringLiteral("confirmar"));
    confirmar->setAutoDefault(false);
    hacerBotonPrincipal(confirmar);
    for (QPushButton* b : {regresar, confirmar}) {
        b->setMinimumHeight(40);
        b->setMinimumWidth(b->sizeHint().width() + 16);
    }
    QObject::connect(regresar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(confirmar, &QPushButton::clicked, dialogo, &QDialog::accept);
    QObject::connect(motivo->edicion(), &QLineEdit::returnPressed, dialogo, &QDialog::accept);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [motivo, alTerminar = std::move(alTerminar)](int resultado) {
        alTerminar(resultado == QDialog::Accepted ? std::optional<QString>(motivo->texto()) : std::nullopt);
    });
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(regresar);
    pie->addWidget(confirmar);
    auto* capa = new QVBoxLayout(dialogo);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(encabezado);
    capa->addWidget(motivo);
    capa->addLayout(pie);
    dialogo->setMinimumWidth(std::min(380, padre ? std::max(260, padre->window()->width() - 24) : 380));
    motivo->edicion()->setFocus(Qt::OtherFocusReason);
    dialogo->open();
    return dialogo;
}

} // namespace

// ---- PantallaVentasTurno ----

PantallaVentasTurno::PantallaVentasTurno(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera),
      m_lista(new ListaConVacio(QStringLiteral("lista"), QStringLiteral("Aún no hay ventas en este turno"))) {
    setObjectName(QStringLiteral("ventasTurno"));
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(QStringLiteral("Ventas del turno"));
    m_atras = m_cabecera->ponerAtras();
    connect(m_atras, &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });

    m_lista->capaFilas()->setContentsMargins(0, 0, 0, 16);
    m_lista->desplazable()->setAlignment(Qt::AlignHCenter);
    m_lista->desplazable()->widget()->setMaximumWidth(720);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(m_lista, 1);

    // The shift open now: the list stays on it while the page lives.
    const QString turnoId = m_estado.turno() ? m_estado.turno()->id : QString();
    m_estado.vigilar(
        {QStringLiteral("ventas")}, this,
        [turnoId](Servicios& s) {
            return turnoId.isEmpty() ? std::vector<db::Venta>() : s.ventas.ventasDelTurno(turnoId);
        },
        [this](std::vector<db::Venta> ventas) {
            m_ventas = std::move(ventas);
            mostrar(m_ventas);
        });
    // A change of user changes who may cancel.
    connect(&m_estado, &EstadoApp::cambio, this, [this] {
        if (m_leida) {
            mostrar(m_ventas);
        }
    });
}

// Each sale keeps its row while the page lives, updated in place: a new list (every write to the sales, a sync pass
// included) leaves the keyboard where it was, on a row or its button.
void PantallaVentasTurno::mostrar(const std::vector<db::Venta>& ventas) {
    m_leida = true;
    const bool puedeCancelar = m_estado.sesion() && m_estado.sesion()->puede(Permiso::cancelarVenta);
    QHash<QString, RenglonVentaTurno*> previos;
    for (RenglonVentaTurno* renglon : std::as_const(m_renglones)) {
        previos.insert(renglon->venta().id, renglon);
    }
    QList<RenglonVentaTurno*> renglones;
    for (const db::Venta& venta : ventas) {
        RenglonVentaTurno* renglon = previos.take(venta.id);
        if (renglon) {
            renglon->actualizar(venta, puedeCancelar);
        } else {
            renglon = new RenglonVentaTurno(venta, puedeCancelar);
            connect(renglon, &RenglonVentaTurno::cancelar, this, [this, renglon] { cancelar(renglon->venta()); });
            // The ticket, with its reprint action.
            connect(renglon, &QAbstractButton::clicked, this,
                    [this, id = venta.id] { mostrarTicket(this, m_estado, id); });
        }
        renglones.append(renglon);
    }
    // A row whose sale left the list goes; when it had the keyboard, the keyboard goes to the row that stays nearest
    // to it, the one that followed it first.
    QWidget* foco = window()->focusWidget();
    for (qsizetype i = 0; i < m_renglones.size(); ++i) {
        RenglonVentaTurno* renglon = m_renglones[i];
        if (!previos.contains(renglon->venta().id)) {
            continue;
        }
        if (foco && (foco == renglon || renglon->isAncestorOf(foco))) {
            RenglonVentaTurno* cerca = nullptr;
            for (qsizetype j = i + 1; j < m_renglones.size() && !cerca; ++j) {
                cerca = renglones.contains(m_renglones[j]) ? m_renglones[j] : nullptr;
            }
            for (qsizetype j = i - 1; j >= 0 && !cerca; --j) {
                cerca = renglones.contains(m_renglones[j]) ? m_renglones[j] : nullptr;
            }
            if (cerca) {
                cerca->setFocus(Qt::OtherFocusReason);
            }
            foco = nullptr;
        }
        delete renglon;
    }
    // Newest folio first: a row placed where the list has it now.
    for (qsizetype i = 0; i < renglones.size(); ++i) {
        RenglonVentaTurno* renglon = renglones[i];
        if (m_lista->capaFilas()->indexOf(renglon) != i) {
            m_lista->capaFilas()->removeWidget(renglon);
            m_lista->insertarFila(static_cast<int>(i), renglon);
        }
    }
    m_renglones = renglones;
    if (ventas.empty()) {
        m_lista->mostrarVacio();
    } else {
        m_lista->mostrarFilas();
    }
    // The page opens holding the keyboard itself, before its first list, where nothing shows it: the list gives it to
    // the newest sale or, with no sale yet, to the back arrow, the one thing the page then offers.
    foco = window()->focusWidget();
    if (isVisible() && (!foco || foco == this || !foco->isVisible())) {
        QWidget* destino = m_renglones.isEmpty() ? static_cast<QWidget*>(m_atras) : m_renglones.first();
        destino->setFocus(Qt::OtherFocusReason);
    }
    emit actualizada();
}

void PantallaVentasTurno::cancelar(const db::Venta& venta) {
    QPointer<PantallaVentasTurno> yo(this);
    const QString ventaId = venta.id;
    pedirMotivo(this, venta, [yo, ventaId](std::optional<QString> motivo) {
        if (!yo) {
            return;
        }
        if (!motivo || !yo->isVisible()) {
            emit yo->cancelacionTerminada();
            return;
        }
        const auto sesion = yo->m_estado.sesion();
        if (!sesion) {
            mostrarMensaje(yo, QStringLiteral("Inicia sesión primero"));
            emit yo->cancelacionTerminada();
            return;
        }
        // Success shows nothing: the watched list redraws the row.
        entregar(
            yo->m_estado.bd([ventaId, m = *motivo, s = *sesion](Servicios& sv) { sv.ventas.cancelar(ventaId, m, s); }),
            yo.data(), [yo] { emit yo->cancelacionTerminada(); },
            [yo](std::exception_ptr error) {
                mostrarMensaje(yo, mensajeError(error));
                emit yo->cancelacionTerminada();
            });
    });
}

void abrirVentasTurno(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaVentasTurno(estado));
}

} // namespace pos::app
