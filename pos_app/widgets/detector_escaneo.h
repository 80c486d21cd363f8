#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

#include <span>
#include <vector>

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

// A busy machine (a loaded processor, a slow port, a scanner's keys typed by a program) may keep a scanner's keys far
// more apart than its pace: 30 to 60 ms a key, and a stall of some hundreds of milliseconds anywhere in a code, the
// key that ends it included. Where a digit does nothing (a button, a tick box, a switch) nobody types a code's worth of
// digits: such digits in a row on one of them, each at most this long after the one before, and the Enter or Tab
// that ends them within this long too, are a scan however slowly they came, and the end key neither presses nor
// switches anything. A person's Space or Enter there, alone or after fewer digits, acts as always.
inline constexpr quint64 kPausaMaximaMaquinaOcupada = 1000;

// The silence that ends the hold is the keys' own (their times); the program's clock only says when to look at it,
// one resend's pause after the last key was read. A timer that rang more than this late found the program's thread
// busy (a free thread hears it within a few ms): keys typed meanwhile may still wait in the window system's queue,
// which the toolkit reads after the timers that fell due.
inline constexpr quint64 kRetrasoDeHiloOcupado = 20;
// How soon it looks again then: time for the event loop to read that queue first.
inline constexpr int kOtraMirada = 10;
// How many times in a row it looks again before it decides with the keys it has. Each look comes after a turn of the
// event loop, which reads the keys waiting: a thread busy at every one of them leaves no key unread for long. So the
// hold lasts at most this many looks (kOtraMirada each, and what each rang late) longer on a stalled machine.
inline constexpr int kMiradasTardiasMaximas = 5;

// Whether keys whose events have the timestamps `tiempos` (milliseconds, in the order they came; two at least) came
// at a scanner's pace. A clock that went back (it wraps around) is no pace at all.
bool alRitmoDeEscaner(std::span<const quint64> tiempos);

// What the scan rule knows of a key pressed: what it is, when it came (its event's own timestamp) and where it landed.
// Nothing of widgets: a window and a control are told apart by an identity of their own.
struct TeclaEscaneo {
    quint64 tiempo = 0;
    QChar digito;                // the digit it types, on the row of digits or the number pad; none for any other key
    bool repetida = false;       // a repeat of a key held down
    bool fin = false;            // Enter or Tab with no modifier but the number pad's: what ends a code
    bool sufijo = false;         // what a scanner may send after the key that ends a code (CR LF, CR Tab)
    bool modificador = false;    // a modifier alone: it types nothing
    quintptr ventana = 0;        // the window it landed in
    quintptr control = 0;        // the control that has the keyboard there
    bool actuaConDigito = false; // the control changes at once with a digit (a closed list, a number, a date)
    bool boton = false; // the control is a button, a tick box or a switch: a digit does nothing there, Enter presses it

    // A digit typed, not a held key's repeat.
    bool esDigito() const { return !digito.isNull() && !repetida; }
};

// The digits typed in a row, each at most a resend's pause after the one before, with when each came (its key event's
// timestamp). A held key (its repeats) is a person's, and any key but a digit or a modifier alone ends the row.
class RafagaDigitos {
public:
    // Notes a key pressed; whether it starts a new row of digits.
    bool anotar(const TeclaEscaneo& tecla);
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

// What to do with a key, as the scan rule answers it.
struct RespuestaEscaneo {
    enum class Accion {
        pasar,     // it goes on to its control
        retener,   // it is held back: a digit that could still be a scan's, on a control a digit changes at once
        escaneo,   // it ends a scan of `codigo`
        descartar, // a scanner's second end key (CR LF, CR Tab): it goes nowhere
    };
    Accion accion = Accion::pasar;
    bool soltar = false;  // the keys held back go on to their control first, as they came: they were a person's
    bool empieza = false; // a digit that starts a new row of digits
    QString codigo;
    bool partido = false; // the scan's digits came into more than one window (a window opened under it)
    // The look at the silence (DetectorEscaneo::silencio): due `mirarEn` ms from now when above 0; none any more when
    // `noMirar`; else as it was.
    int mirarEn = 0;
    bool noMirar = false;
};

// What a silence longer than the hold means: the keys held back go on, or a scan with no end key was `codigo`; or
// nothing yet, and it is looked at again `mirarOtraVezEn` ms from now (the timer rang late).
struct RespuestaSilencio {
    bool soltar = false;
    bool escaneo = false;
    QString codigo;
    bool partido = false;
    int mirarOtraVezEn = 0;
};

// The digits typed in a row on one button (see kPausaMaximaMaquinaOcupada), each at most a busy machine's pause after
// the one before: what ends a scan there however slowly its keys came.
class DigitosEnBoton {
public:
    void anotar(const TeclaEscaneo& tecla);
    void olvidar() { *this = {}; }
    // Whether `fin`, a key that ends a code, ends these digits: on their button, within a busy machine's pause.
    bool terminaCon(const TeclaEscaneo& fin) const;
    const QString& digitos() const { return m_digitos; }
    // A scan of these digits was said at a silence: the end key that comes late is the scan's, and goes nowhere.
    void dicho() { m_dicho = true; }
    bool yaDicho() const { return m_dicho; }

private:
    QString m_digitos;
    quintptr m_control = 0;
    quint64 m_ultima = 0;
    bool m_dicho = false;
};

// The scan rule, one key at a time, with no widgets: each key pressed anywhere in the program, wherever it lands,
// with its own time and its window, and the answer of what to do with it. The digits of a scan are one run in whatever
// window they land: a window opening under a scan (the dialog its first digits opened) does not split it, and what is
// left of a code such a change cut short is a scan's from 4 digits. A scan is a code (esCodigoEscaneado) that came,
// with the Enter or Tab that ends it, at a scanner's pace (alRitmoDeEscaner); a scanner's second end key (CR LF, CR
// Tab), 1 to 100 ms after the first, is the scan's too. On a control that a digit changes at once, digits are held back
// while they could still be a scan's, and go on as a person's as soon as they cannot: at any other key, at a digit that
// starts a new run or lands elsewhere, at too many digits or too many late ones, or after a silence longer than a
// resend's pause (silencio), which is also when a scan that sent no end key is known. On a button a code's worth of
// digits is a scan at any pace a busy machine sends it (kPausaMaximaMaquinaOcupada). When to look at the silence is
// the rule's too: one resend's pause after a digit, and again soon while the timer that says so rings late.
class DetectorEscaneo {
public:
    RespuestaEscaneo tecla(const TeclaEscaneo& tecla);
    // A key typed into a window that a dialog covers (before the dialog had the keyboard): it went nowhere, but a
    // scan's digit counts all the same. The answer says only when to look at the silence.
    RespuestaEscaneo tapada(const TeclaEscaneo& tecla);
    // The look at the silence is due: `retraso`, how many ms past its time the program's timer rang.
    RespuestaSilencio silencio(quint64 retraso = 0);
    // The answer `tecla` would get, with nothing changed.
    RespuestaEscaneo probar(const TeclaEscaneo& tecla) const;
    // The keys held back went on to their control: something other than a key (a click, the keyboard moving, a
    // shortcut) is about to act, and they came before it.
    void soltadas() { m_retenidas = 0; }
    // The window of the last key is gone: digits typed there are no part of what comes now.
    void ventanaCerrada();

    // The window of the last key the rule followed; none once it is gone.
    quintptr ventana() const { return m_ventana; }
    // Whether the digits of the run came into more than one window.
    bool partida() const { return m_partida; }
    bool reteniendo() const { return m_retenidas > 0; }

private:
    // What becomes of the key, but when to look at the silence (tecla adds it).
    RespuestaEscaneo juzgar(const TeclaEscaneo& tecla);

    RafagaDigitos m_rafaga;
    DigitosEnBoton m_enBoton;
    int m_miradasTardias = 0;  // looks again in a row since the last key
    quintptr m_ventana = 0;    // the window of the last key
    bool m_conVentana = false; // the last key was a digit
    bool m_partida = false;
    int m_retenidas = 0; // how many digits are held back, and on which control
    quintptr m_retenidasEn = 0;
    quint64 m_fin = 0; // when the key that ended the last scan came, while the key after it has not
    bool m_hayFin = false;
};

} // namespace pos::app
