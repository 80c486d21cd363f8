#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace pos::app {

class EstadoApp;

// "Ticket": the ticket of the sale with that id as the printer lays it out, with "Cerrar" and "Reimprimir". A failure
// to build it (before any dialog opens) and a failure to print are shown in the message bar. The future ends when
// the dialog closes (or when no dialog opened); it never fails.
QFuture<void> mostrarTicket(QWidget* desde, EstadoApp& estado, const QString& ventaId);

// "Abrir cajón": asks for the reason ("Motivo (queda registrado)") and opens the cash drawer through the ticket
// printer, recording who and why; a failure is shown in the message bar. The future ends when the pulse was sent,
// refused or cancelled; it never fails.
QFuture<void> abrirCajonManual(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
