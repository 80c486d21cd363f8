/*
 * A sample ticket is built from the settings being edited, laid out as text at the chosen paper
 * width and shown on a white sheet. Its head comes from ServicioTickets, its footer from the
 * settings, and the sale between them is fixed. mostrar generates the whole text each time and
 * swaps the widget only when the text differs from the one shown.
 */
#include "pantallas/configuracion/vista_previa.h"

#include "tickets/servicio_tickets.h"
#include "widgets/estilo.h"
#include "widgets/texto_ticket.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pos::app {

DocumentoTicket documentoVistaPrevia(const ConfigTicket& c) {
    // The head of the real ticket, from the settings being edited (the RFC is stored in upper case).
    ConfigTicket cabeza = c;
    cabeza.rfc = cabeza.rfc.toUpper();
    DocumentoTicket d;
    for (auto& e : ServicioTickets::encabezado(cabeza)) {
        d.agregar(std::move(e));
    }
    d.agregar(Columnas(QStringLiteral("Folio: A-1"), QStringLiteral("08/12/2026 17:30")));
    d.agregar(Texto(QStringLiteral("Refresco cola 600 ml")));
    // The fixed sale has to add up by hand: 2 x 20.00 gives the 40.00 repeated in TOTAL.
    d.agregar(Columnas(QStringLiteral("  2 x $20.00"), QStringLiteral("$40.00")));
    d.agregar(Separador{});
    d.agregar(Columnas(QStringLiteral("TOTAL"), QStringLiteral("$40.00"), true));
    d.agregar(Separador{});
    if (!c.pie.isEmpty()) {
        d.agregar(Texto(c.pie, Alineacion::centro));
    }
    return d;
}

VistaPrevia::VistaPrevia(QWidget* padre) : QWidget(padre), m_hoja(new QWidget), m_capaHoja(new QVBoxLayout(m_hoja)) {
    setObjectName(QStringLiteral("vistaPrevia"));
    auto* titulo = new QLabel(QStringLiteral("Vista previa"));
    titulo->setObjectName(QStringLiteral("tituloVistaPrevia"));
    titulo->setFont(fuenteEscalada(titulo, 1.15, true));
    // Paper is white whatever the theme; the ticket's text is black on it.
    m_hoja->setObjectName(QStringLiteral("hoja"));
    m_hoja->setAutoFillBackground(true);
    QPalette blanca = m_hoja->palette();
    blanca.setColor(QPalette::Window, Qt::white);
    m_hoja->setPalette(blanca);
    m_capaHoja->setContentsMargins(12, 12, 12, 12);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    capa->addWidget(titulo);
    capa->addWidget(m_hoja);
}

void VistaPrevia::mostrar(const ConfigTicket& config) {
    const QString texto = generarTexto(documentoVistaPrevia(config), config.papel);
    if (m_ticket && m_ticket->texto() == texto) {
        return;
    }
    auto* nuevo = new TextoTicket(texto);
    nuevo->setObjectName(QStringLiteral("ticket"));
    if (m_ticket) {
        // replaceWidget hands back the old layout item and leaves the old widget alive, so both
        // are deleted; otherwise the previous ticket would remain a child of the sheet.
        delete m_capaHoja->replaceWidget(m_ticket, nuevo);
        delete m_ticket;
    } else {
        m_capaHoja->addWidget(nuevo);
    }
    m_ticket = nuevo;
}

// Before the first mostrar there is no ticket, and the text is empty.
QString VistaPrevia::texto() const {
    return m_ticket ? m_ticket->texto() : QString();
}

} // namespace pos::app
