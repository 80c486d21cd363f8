#pragma once

#include "widgets/detector_escaneo.h"

#include <QString>
#include <QToolButton>

#include <functional>

class QKeyEvent;
class QLineEdit;

namespace pos::app {

// The facts of a key event that the scan rule judges (see DetectorEscaneo), but where it landed: its time is the
// event's own timestamp; a digit is one typed on the row of digits or the number pad with no other modifier; Enter or
// Tab ends a code; Enter, Tab, or a line feed or a carriage return typed as a control key (Ctrl+J, Ctrl+M) may follow
// that end as a scanner's suffix of two keys; Shift, Ctrl, Alt, AltGr and Meta alone are modifiers.
TeclaEscaneo teclaEscaneo(const QKeyEvent& tecla);

// Whether the window is a menu or a list's open entries: it pops up over another one and has no room for a message
// (a sheet that pops up is a dialog, with a bar of its own).
bool esEmergenteSinBarra(const QWidget* ventana);

// Whether a key or a shortcut's question is at the first widget it reaches: the one with the keyboard (or an open
// popup's), not on its way
// on to the parents of one that let it pass, nor a key a widget sent on to another (counted where it first came).
bool primeraParada(const QWidget* w);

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
// list, an open menu) presses and chooses nothing there, in every window of the program: the key that ends it goes
// nowhere, a list keeps the row it had marked, and the window the keyboard is in (the one under an open menu) says why
// on its message bar. By default it says what the fields say, naming the control as the person sees it: an option of a
// group (a segmented choice, day chips, radio buttons) by the group's label (the label whose buddy holds it, a box's
// title), any other button by its text, anything else by its label (the label it is the buddy of, its form's label),
// its own name, its tab, an open menu by its title, else its window's title ("«Crear» no acepta códigos de barras: se
// ignoró el código …"); a screen whose scans mean something of their own (the sale's products) tells it its own way
// for itself and for every window opened over it, with `aviso` of the code. A scan ended in a field is the field's
// (see CampoFormulario).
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
