#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <functional>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPainter;
class QPushButton;

namespace pos::app {

// The colours the palette has no role for, taken from the palette's lightness so they follow the theme.
bool paletaOscura(const QPalette& paleta);
// Errors: a deep red on light surfaces, a soft red on dark ones.
QColor colorError(const QPalette& paleta);
// The accent of icons, marks and chosen items.
QColor colorPrimario(const QPalette& paleta);
// A muted surface for badges, placeholders and chosen navigation items.
QColor colorSuperficieTenue(const QPalette& paleta);
// The text on colorSuperficieTenue.
QColor colorSobreSuperficieTenue(const QPalette& paleta);
// Secondary text: hints, subtitles.
QColor colorTextoSecundario(const QPalette& paleta);
// The text on a surface filled with colorError (a destructive button).
QColor colorSobreError(const QPalette& paleta);
// The message bar is the opposite of the window: dark on a light theme, light on a dark one; its text, and its
// action's.
QColor colorFondoInverso(const QPalette& paleta);
QColor colorTextoInverso(const QPalette& paleta);
QColor colorAccionInversa(const QPalette& paleta);

// Runs `aplicar` now and again after every change of the application's palette (a theme switch), so that colours
// set by hand follow the theme.
void seguirTema(QWidget* widget, std::function<void()> aplicar);

// The widget's font, `escala` times larger, bold when asked.
QFont fuenteEscalada(const QWidget* widget, double escala, bool negrita = false);
// The screen's main action: filled with the accent colour.
void hacerBotonPrincipal(QPushButton* boton);
// A line under a field: smaller, in the secondary colour or the error colour.
void hacerTextoSecundario(QLabel* etiqueta);
void hacerTextoError(QLabel* etiqueta);
// Draws the label's text in `color` wherever it lies. A label takes its text colour from its parent's kind: inside a
// button (a row of a list) it would draw in the button's text colour, whatever colour was set for it.
void colorearTexto(QLabel* etiqueta, const QColor& color);

// How a row of a list is drawn under its texts: a light tint of the text colour while the mouse is over it, a deeper
// one while it is marked (the row chosen) and deeper still while it is pressed; and, while it has the keyboard, the
// focus ring (pintarFoco) inside its edges, so that the row the keys are on never looks like the one under the mouse.
struct EstadoFila {
    bool encima = false;
    bool marcada = false;
    bool pulsada = false;
    bool foco = false;
};
void pintarFila(QPainter* pintor, const QRect& zona, const QPalette& paleta, const EstadoFila& estado);
// The same for a row that is a widget: its own rectangle, palette and keyboard; disabled, it is drawn plain.
void pintarFila(QPainter* pintor, const QWidget* fila, EstadoFila estado);

// A card: the base colour in a rounded frame, for a group of rows or a summary on a page.
class Tarjeta : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

// The one size of a dialog's buttons, that a finger or a hurried click can hit: this high, at least this wide.
inline constexpr int kAnchoBotonDialogo = 112;
inline constexpr int kAltoBotonDialogo = 40;
// Gives a dialog's button that size, wider when its text asks for it.
void medirBotonDialogo(QPushButton* boton);

// The button row of a dialog, in the one order of every dialog: other actions, "Cancelar", the action at the right;
// every button measured by medirBotonDialogo.
QDialogButtonBox* nuevaCajaBotones(QWidget* padre);
// The button row of a dialog that saves: "Cancelar" ("cancelar") rejects the dialog; "Guardar" ("guardar"), the
// default button in the main style, calls `guardar`.
struct BotonesGuardar {
    QDialogButtonBox* caja;
    QPushButton* cancelar;
    QPushButton* guardar;
};
BotonesGuardar nuevosBotonesGuardar(QDialog* dialogo, std::function<void()> guardar);

// One hit of a search list: the name (wrapped) over its detail in the secondary style, as the row "resultado" with the
// labels "nombre" and "detalle".
void agregarResultado(QListWidget* lista, const QString& nombre, const QString& detalle);

} // namespace pos::app
