#pragma once

#include <QPointer>
#include <QWidget>

namespace quorvel::runner {

// The program's main window: "Quorvel POS" at (10, 10), 1280 × 720 logical pixels, hidden until the application has
// given it its content. The content fills it and gets the keyboard whenever the window is activated, so a barcode
// scanner types into the till without a click. Closing it ends the event loop with 0, even when another window of
// the program is still open.
class VentanaPrincipal : public QWidget {
public:
    VentanaPrincipal();

    void ponerContenido(QWidget* contenido);
    QWidget* contenido() const { return m_contenido; }

protected:
    void closeEvent(QCloseEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    bool nativeEvent(const QByteArray& tipo, void* mensaje, qintptr* resultado) override;

private:
    QPointer<QWidget> m_contenido;
};

} // namespace quorvel::runner
