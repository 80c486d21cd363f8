#pragma once

#include <QString>
#include <QToolButton>

#include <functional>

namespace pos::app {

// Whether a text is what a barcode scanner types: 8 to 14 ASCII digits and nothing else (blanks around aside), the
// codes the sale screen looks up in the base catalogue (EAN-8, UPC-A, EAN-13, GTIN-14).
bool esCodigoEscaneado(const QString& texto);

// A scanner is told from a person by its pace, not by what it types. A keyboard-wedge scanner sends a code's keys,
// and the Enter or Tab that ends it, a few milliseconds apart: 1 to 10 over USB, up to some 20 from a slow one (a
// low-speed port, Bluetooth). A person's keys come tens to hundreds of milliseconds apart: a fast typist may hit two
// keys within 30 ms now and then, but never nine in a row (the eight digits of the shortest code and the key that
// ends it). So two keys at most 30 ms apart came at a scanner's pace: above the slowest scanner, and below any
// steady typing (40 ms a key, some 25 keys a second, is still taken for a person).
inline constexpr quint64 kPausaMaximaEscaner = 30;

// Whether a key whose event has the timestamp `ahora` (milliseconds) followed one stamped `antes` at a scanner's pace.
// A clock that went back (it wraps around) is no pace at all.
constexpr bool alRitmoDeEscaner(quint64 antes, quint64 ahora) {
    return ahora >= antes && ahora - antes <= kPausaMaximaEscaner;
}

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
