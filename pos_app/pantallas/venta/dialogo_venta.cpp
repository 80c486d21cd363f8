/*
 * Builds the frame that the sale screen's small dialogs share: a heading, a content column that
 * takes the spare height, and a row of buttons. A caller constructs it, fills contenido(), adds
 * buttons through boton() and calls abrir() last. Opening does not block, so the answer has to
 * come through the dialog's signals.
 */
#include "pantallas/venta/dialogo_venta.h"

#include "tema.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace pos::app {

DialogoVenta::DialogoVenta(QWidget* padre, const QString& nombre, const QString& titulo) : QDialog(padre) {
    setObjectName(nombre);
    setWindowTitle(titulo);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* encabezado = new QLabel(titulo);
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.3);
    m_contenido = new QVBoxLayout;
    m_contenido->setSpacing(12);
    // The buttons' row is the dialog's bottom bar: a message shows above it.
    auto* filaBotones = new QWidget;
    filaBotones->setObjectName(QStringLiteral("botones"));
    filaBotones->setProperty(kPropiedadPie, true);
    m_botones = new QHBoxLayout(filaBotones);
    m_botones->setContentsMargins(0, 0, 0, 0);
    // The stretch comes before any button, which pushes the buttons to the right in the order
    // boton() adds them.
    m_botones->addStretch();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(16);
    capa->addWidget(encabezado);
    capa->addLayout(m_contenido, 1);
    capa->addWidget(filaBotones);
    const QWidget* ventana = padre ? padre->window() : nullptr;
    // A parent window 350 wide gives a minimum of 326; one 1000 wide gives 400 and one 290 wide
    // gives 280.
    setMinimumWidth(ventana ? std::min(400, std::max(280, ventana->width() - 24)) : 400);
}

QPushButton* DialogoVenta::boton(const QString& nombre, const QString& texto, bool principal) {
    auto* b = new QPushButton(texto);
    b->setObjectName(nombre);
    b->setAutoDefault(false);
    b->setDefault(false);
    medirBotonDialogo(b);
    if (principal) {
        hacerBotonPrincipal(b);
    }
    m_botones->addWidget(b);
    return b;
}

void DialogoVenta::abrir(QWidget* foco) {
    open();
    activateWindow();
    if (foco) {
        foco->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace pos::app
