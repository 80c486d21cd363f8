#pragma once

#include <QString>
#include <QToolButton>

#include <functional>
#include <span>
#include <vector>

class QKeyEvent;
class QLineEdit;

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

// The digits typed in a row, each at most a resend's pause after the one before, with when each came (its key event's
// timestamp). A held key (its repeats) is a person's, and any key but a digit or a modifier alone ends the row.
class RafagaDigitos {
public:
    // Notes a key pressed; whether it starts a new row of digits.
    bool anotar(const QKeyEvent& tecla);
    void olvidar();
    const QString& digitos() const { return m_digitos; }
    // Whether the digits alone came at a scanner's pace.
    bool alRitmo() const { return alRitmoDeEscaner(m_tiempos); }
    // Whether the digits and the key that ends them, pressed at `fin`, came at a scanner's pace.
    bool alRitmoCon(quint64 fin) const;
    // Whether more digits at a scanner's pace could still make these a code that came at its pace: no more digits
    // than the longest code, and at most one of them late.
    bool puedeSerEscaneo() const;

private:
    QString m_digitos;
    std::vector<quint64> m_tiempos;
};

// Whether the key ends what a scanner types: Enter or Tab, with no modifier but the number pad's.
bool terminaCodigo(const QKeyEvent& tecla);
// Whether the key types one digit (on the row of digits or the keypad, no other modifier); a held key's repeats too.
bool tecleaDigito(const QKeyEvent& tecla);
// Whether the key is a modifier alone (Shift, Ctrl, Alt, AltGr, Meta): it types nothing.
bool esModificador(const QKeyEvent& tecla);
// Whether the key is what a scanner may send after the one that ends a code (its suffix of two keys: CR LF, CR Tab):
// Enter, Tab, or a line feed or a carriage return typed as a control key (Ctrl+J, Ctrl+M).
bool sufijoDeCodigo(const QKeyEvent& tecla);

// A search field: a scan into it searches for that code alone, whatever the search held before (a name typed, the
// code scanned before), and with its Enter the field does as it always does with what it holds.
void campoDeBusqueda(QLineEdit* campo);
bool esCampoDeBusqueda(const QWidget* w);
// Puts the code in the search field in place of its text, as if typed there.
void buscarSoloCodigo(QLineEdit* campo, const QString& codigo);

// What a field or a control that takes no codes says of a scan it refused, before what became of the code:
// "«<nombre>» no acepta códigos de barras" ("Este campo …" without a name).
QString noAceptaCodigos(const QString& nombre);

// A scan is a code a scanner typed, told by its pace: a code of 8 to 14 digits that came, with the Enter or Tab that
// ends it, at a scanner's pace. One that ends on a control that takes no text (a button, a row of a list, a chip, a
// list) presses and chooses nothing there, in every window of the program: the key that ends it goes nowhere, a list
// keeps the row it had marked, and the window the keyboard is in says why on its message bar. By default it says what
// the fields say, naming the control as the person sees it: a button by its text, anything else by its label (the
// label it is the buddy of, its form's label), its own name, its tab, else its window's title ("«Crear» no acepta
// códigos de barras: se ignoró el código …"); a screen whose
// scans mean something of their own (the sale's products) tells it its own way for itself and for every window opened
// over it, with `aviso` of the code. A scan ended in a field is the field's (see CampoFormulario).
void avisoDeEscaneo(QWidget* pantalla, std::function<QString(const QString& codigo)> aviso);
// What the window the keyboard is in says of a scan ended on `control` (see avisoDeEscaneo).
QString avisoDeEscaneoEn(const QWidget* control, const QString& codigo);

// Sends `copia`, a key that reached one widget, on to `destino` as the same key: the program's count of the keys
// typed counts it once.
void reenviarTecla(QObject* destino, QKeyEvent& copia);
// Whether a key now on its way is one reenviarTecla sent on.
bool teclaReenviada();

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
