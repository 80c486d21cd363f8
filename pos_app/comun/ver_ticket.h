#pragma once

#include <QFuture>

#include <cstdint>

class QWidget;

namespace pos::app {

class EstadoApp;

// "Ticket": the sale's ticket as the printer would print it, with "Cerrar" and "Reimprimir". A failure to read it is
// shown in the dialog, a failure to print in the message bar. The future ends when the dialog closes; it never fails.
QFuture<void> mostrarTicket(QWidget* desde, EstadoApp& estado, std::int64_t ventaId);

// "Abrir cajón": asks for the reason ("Motivo (queda registrado)") and opens the cash drawer through the ticket
// printer, recording who and why. The future ends when the dialog closes; it never fails.
QFuture<void> abrirCajonManual(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
