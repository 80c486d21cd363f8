#pragma once

#include <QString>
#include <QToolButton>

#include <functional>
#include <span>

namespace pos::app {

// Whether a text is what a barcode scanner types: 8 to 14 ASCII digits and nothing else (blanks around aside), the
// codes the sale screen looks up in the base catalogue (EAN-8, UPC-A, EAN-13, GTIN-14).
bool esCodigoEscaneado(const QString& texto);

// A scanner is told from a person by its pace, not by what it types. A keyboard-wedge scanner sends a code's keys,
// and the Enter or Tab that ends it, a few milliseconds apart: 1 to 10 over USB, up to some 20 from a slow one (a
// low-speed port, Bluetooth); a wireless one that lost a key sends it again, tens of milliseconds late. A person's
// keys come tens to hundreds of milliseconds apart: a fast typist may hit two keys within 30 ms now and then, but
// never nine in a row (the eight digits of the shortest code and the key that ends it). So the keys are judged as a
// whole, never one gap at a time: they came at a scanner's pace when they came at most 30 ms apart on the average
// from the first to the last, with at most one gap longer than 30 ms (a key sent again) and none longer than 100 ms.
// A late key then does not split a scan; and a person at 40 ms a key (some 25 keys a second, faster than anyone
// types for long) is never taken for a scanner, even with a few keys that happened to come close together: nearly
// all of a person's gaps are longer than 30 ms.
inline constexpr quint64 kPausaMaximaEscaner = 30;
inline constexpr quint64 kPausaMaximaReenvio = 100;

// Whether keys whose events have the timestamps `tiempos` (milliseconds, in the order they came; two at least) came
// at a scanner's pace. A clock that went back (it wraps around) is no pace at all.
bool alRitmoDeEscaner(std::span<const quint64> tiempos);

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
