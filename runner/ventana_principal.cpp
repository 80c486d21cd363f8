/*
 * Holds one content widget at a time in a layout without margins and keeps the keyboard focus
 * inside it. The first content makes the window visible; later activations bring back a focus that
 * strayed, and an accepted close ends the event loop.
 */
#include "ventana_principal.h"

#include "sistema.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace quorvel::runner {

VentanaPrincipal::VentanaPrincipal() {
    setObjectName(QStringLiteral("ventanaPrincipal"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    // Logical pixels: the toolkit scales them by the monitor's DPI.
    resize(1280, 720);
    move(10, 10);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
}

void VentanaPrincipal::ponerContenido(QWidget* contenido) {
    if (m_contenido) {
        layout()->removeWidget(m_contenido);
        // Deletion waits for the event loop, so the old content may still be running the code that
        // replaces it.
        m_contenido->deleteLater();
    }
    m_contenido = contenido;
    layout()->addWidget(contenido);
    contenido->setFocus(Qt::OtherFocusReason);
    if (!isVisible()) {
        show();
        aplicarTemaTitulo(this);
    }
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
    QWidget::closeEvent(evento);
    // A close that was refused must leave the event loop running.
    if (evento->isAccepted()) {
        QCoreApplication::exit(0);
    }
}

void VentanaPrincipal::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    if (evento->type() == QEvent::ActivationChange && isActiveWindow() && m_contenido) {
        QWidget* enfocado = focusWidget();
        // A field that already has the focus inside the content keeps it, so switching windows
        // does not move the cursor.
        if (!enfocado || !m_contenido->isAncestorOf(enfocado)) {
            m_contenido->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
}

bool VentanaPrincipal::nativeEvent(const QByteArray& tipo, void* mensaje, qintptr* resultado) {
    // The title bar follows the system's app theme when it changes.
    if (esCambioDeTema(tipo, mensaje)) {
        aplicarTemaTitulo(this);
    }
    return QWidget::nativeEvent(tipo, mensaje, resultado);
}

} // namespace quorvel::runner
