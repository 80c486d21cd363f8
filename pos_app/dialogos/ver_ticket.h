#pragma once

#include "dialogos/dialogo_abrir_cajon.h"
#include "widgets/dialogo_catalogo.h"

#include <QFuture>
#include <QPointer>
#include <QString>

class QWidget;

namespace pos::app {

class Campo;
class EstadoApp;

// "Ticket": a sale's ticket text on a white panel, as the printer lays it out, scrolling when it is taller than the
// dialog. "Reimprimir" prints it again marked as a reprint and closes the dialog; a failure shows on the message bar
// of the screen that opened it and the dialog stays. Inside: "panelTicket", "textoTicket", "cerrar", "reimprimir".
class DialogoTicket : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoTicket(EstadoApp& estado, QString ventaId, const QString& texto, QWidget* padre);

    void reimprimir();

private:
    EstadoApp& m_estado;
    QString m_ventaId;
    QPointer<QWidget> m_pantalla;
};

// Builds the sale's ticket with the current settings and shows it in DialogoTicket over `desde`. A failure to build
// it (an unknown sale) is shown on the message bar and no dialog opens. The future ends when the dialog closes (or
// when none opened); it never fails.
QFuture<void> mostrarTicket(QWidget* desde, EstadoApp& estado, const QString& ventaId);

// Asks for the reason in DialogoAbrirCajon and opens the cash drawer through the configured printer, recording the
// opening with the reason. A failure (no printer, no permission abrirCajon, "Indica por qué se abre el cajón", the
// printer's answer) is shown on the message bar for 4 seconds after the dialog closed. The future ends when the
// pulse was sent, refused or cancelled; it never fails.
QFuture<void> abrirCajonManual(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
