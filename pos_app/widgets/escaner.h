#pragma once

#include <QString>
#include <QToolButton>

#include <functional>

namespace pos::app {

// Whether a text is what a barcode scanner types: 8 to 14 ASCII digits and nothing else (blanks around aside), the
// codes the sale screen looks up in the base catalogue (EAN-8, UPC-A, EAN-13, GTIN-14).
bool esCodigoEscaneado(const QString& texto);

// The trailing button of code fields. On the desktop a barcode arrives from a scanner that types it into the focused
// field and presses Enter, which the field's own submit handles: the button draws nothing and takes no room. It keeps
// the routine a scanned code would go to, for a platform with a camera.
class BotonEscanear : public QToolButton {
    Q_OBJECT
public:
    // `conCodigo` receives a scanned code; `permitido` is false where scanning is not offered (the stock screen).
    explicit BotonEscanear(std::function<void(const QString&)> conCodigo, bool permitido = true,
                           QWidget* padre = nullptr);

    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    void setVisible(bool visible) override;

private:
    std::function<void(const QString&)> m_conCodigo;
    bool m_permitido;
};

} // namespace pos::app
