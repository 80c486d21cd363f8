/*
 * Shows a sale's ticket, reprints it and opens the cash drawer. mostrarTicket builds the text on
 * the database thread and opens a DialogoTicket with it; abrirCajonManual asks for a reason first.
 * Reprint and drawer share imprimirYRegistrar: make the bytes, send them, record them. Failures go
 * to the opener's message bar through a QPointer, since that screen may be gone by then.
 */
#include "dialogos/ver_ticket.h"

#include "dominio/errores.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "tickets/documento.h"
#include "tickets/escpos.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/texto_ticket.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace pos::app {

namespace {

// The white panel's margin around the text.
constexpr int kMargenPanel = 12;

// A printer may take seconds to answer, or to give up: the database thread makes the bytes and records what was
// printed, and a worker sends them in between, so no other read or write waits for the printer. Only bytes the
// printer took are recorded.
template <class Hacer, class Registrar>
QFuture<void> imprimirYRegistrar(EstadoApp& estado, std::shared_ptr<Impresora> impresora, Hacer hacer,
                                 Registrar registrar) {
    // The lambda's shared pointer keeps the printer alive until the bytes are ready, even after
    // the caller has returned.
    auto enviado = continuar(estado.bd(std::move(hacer)), &estado, [&estado, impresora](QByteArray bytes) {
        return estado.enviarAImpresora(impresora, std::move(bytes));
    });
    // Runs after the send has ended, so a printer that fails leaves no record and its error
    // reaches the caller's failure handler.
    return continuar(std::move(enviado), &estado,
                     [&estado, registrar = std::move(registrar)] { return estado.bd(registrar); });
}

// The base dialog needs its width before the panel exists, so a temporary widget measures the
// text. A natural width of 230.4 gives 231 + 2 * 12 = 255.
int anchoPanel(const QString& texto) {
    const TextoTicket medida(texto);
    return static_cast<int>(std::ceil(medida.tamanoNatural().width())) + 2 * kMargenPanel;
}

// The screen's message bar, while the screen is still shown.
void avisar(const QPointer<QWidget>& pantalla, const QString& texto) {
    // The QPointer turns null when the screen is destroyed; a hidden screen gets no message
    // either.
    if (pantalla && pantalla->isVisible()) {
        mostrarMensaje(pantalla, texto);
    }
}

std::exception_ptr sinSesion() {
    return std::make_exception_ptr(ErrorEstado(QStringLiteral("Inicia sesión primero")));
}

} // namespace

// ---- DialogoTicket ----

DialogoTicket::DialogoTicket(EstadoApp& estado, QString ventaId, const QString& texto, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("verTicket"), QStringLiteral("Ticket"), anchoPanel(texto)),
      m_estado(estado), m_ventaId(std::move(ventaId)), m_pantalla(padre) {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panelTicket"));
    // Without this the child frame would not paint its Window colour, and the white set below
    // would not show.
    panel->setAutoFillBackground(true);
    // Paper is white in either theme.
    QPalette blanco = panel->palette();
    blanco.setColor(QPalette::Window, Qt::white);
    panel->setPalette(blanco);
    auto* capa = new QVBoxLayout(panel);
    capa->setContentsMargins(kMargenPanel, kMargenPanel, kMargenPanel, kMargenPanel);
    capa->addWidget(new TextoTicket(texto, panel), 0, Qt::AlignTop | Qt::AlignLeft);
    contenido()->addWidget(panel);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    auto* boton = agregarBoton(QStringLiteral("reimprimir"), QStringLiteral("Reimprimir"), true);
    boton->setIcon(icono(Icono::impresora, palette().color(QPalette::ButtonText)));
    connect(boton, &QPushButton::clicked, this, &DialogoTicket::reimprimir);
}

// Checks the printer and the session before any work is queued, then prints. Success closes the
// dialog; a failure leaves it open for another try.
void DialogoTicket::reimprimir() {
    // The bar is the opener's: the dialog may have closed by the time the printer answers.
    auto fallo = [pantalla = m_pantalla](std::exception_ptr error) { avisar(pantalla, mensajeError(error)); };
    std::shared_ptr<Impresora> impresora;
    try {
        // Throws when no printer is configured; caught here because this runs straight from a
        // button's click.
        impresora = m_estado.exigirImpresora();
    } catch (...) {
        fallo(std::current_exception());
        return;
    }
    // Copied into both database steps, so the reprint is made and recorded under the same session
    // even if somebody logs out while the printer works.
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        fallo(sinSesion());
        return;
    }
    // Each press prints once more and records one more reprint.
    entregar(
        imprimirYRegistrar(
            m_estado, impresora,
            [ventaId = m_ventaId, sesion = *sesion](Servicios& s) {
                return s.tickets.bytesReimpresion(ventaId, sesion);
            },
            [ventaId = m_ventaId, sesion = *sesion](Servicios& s) { s.tickets.registrarReimpresion(ventaId, sesion); }),
        this, [this] { accept(); }, fallo);
}

// ---- Entry points ----

QFuture<void> mostrarTicket(QWidget* desde, EstadoApp& estado, const QString& ventaId) {
    auto promesa = nuevaPromesa<void>();
    QPointer<QWidget> pantalla(desde);
    // Copied here, before the job is queued, so the database thread does not read the state's
    // settings.
    const ConfigTicket config = estado.configTicket();
    auto texto = estado.bd([ventaId, config](Servicios& s) {
        return generarTexto(s.tickets.documentoVenta(ventaId, config), config.papel);
    });
    // With no `desde` the state serves as the context; `pantalla` is then null, so the text is
    // dropped and the future just ends.
    entregar(
        texto, desde ? static_cast<QObject*>(desde) : static_cast<QObject*>(&estado),
        [promesa, pantalla, &estado, ventaId](QString t) {
            if (!pantalla || !pantalla->isVisible()) {
                cumplir(*promesa);
                return;
            }
            auto* dialogo = new DialogoTicket(estado, ventaId, t, pantalla);
            // `finished` comes after accept and reject alike, so a reprint and "Cerrar" both end
            // the future.
            QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa] { cumplir(*promesa); });
            dialogo->open();
        },
        [promesa, pantalla](std::exception_ptr error) {
            avisar(pantalla, mensajeError(error));
            cumplir(*promesa);
        });
    return promesa->future();
}

// Returns at once with the dialog open; the rest happens in its `finished` handler. Each way out
// of that handler fulfils the promise, failures included, so a new branch must do so too.
QFuture<void> abrirCajonManual(QWidget* desde, EstadoApp& estado) {
    auto promesa = nuevaPromesa<void>();
    auto* dialogo = new DialogoAbrirCajon(desde);
    QPointer<QWidget> pantalla(desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo, pantalla, &estado](int resultado) {
        // A null `desde` does not stop the opening; only a screen that exists and is hidden does.
        if (resultado != QDialog::Accepted || (pantalla && !pantalla->isVisible())) {
            cumplir(*promesa);
            return;
        }
        auto fallo = [promesa, pantalla](std::exception_ptr error) {
            avisar(pantalla, mensajeError(error));
            cumplir(*promesa);
        };
        // In this order: a printer, then (in the service) the permission, the reason and the printer's answer.
        std::shared_ptr<Impresora> impresora;
        try {
            impresora = estado.exigirImpresora();
        } catch (...) {
            fallo(std::current_exception());
            return;
        }
        const auto sesion = estado.sesion();
        if (!sesion) {
            fallo(sinSesion());
            return;
        }
        // Read while the dialog still exists; the later steps use this copy.
        const QString motivo = dialogo->motivo();
        // The state is the context, not the dialog, which has already finished when the printer
        // answers.
        entregar(
            imprimirYRegistrar(
                estado, impresora,
                [sesion = *sesion, motivo](Servicios& s) {
                    // Called for its checks, its result unused: if it throws, the drawer command
                    // is not made and nothing is sent.
                    s.tickets.motivoAperturaCajon(sesion, motivo);
                    return comandoAbrirCajon();
                },
                [sesion = *sesion, motivo](Servicios& s) { s.tickets.registrarAperturaCajon(sesion, motivo); }),
            &estado, [promesa] { cumplir(*promesa); }, fallo);
    });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
