#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

class QLabel;
class QPainter;
class QStyle;

namespace pos::app {

// The seed of the till's colours: red 21, green 101, blue 192.
inline constexpr QRgb kColorSemilla = qRgb(21, 101, 192);

// The light or dark palette generated from the seed: tones of its hue for the accents, faintly tinted neutrals
// for surfaces and text.
QPalette paletaDesdeSemilla(QColor semilla, bool oscura);

// A button with this property set to true is filled with exactly its palette's Button colour (the main action, a
// destructive one): Fusion would lighten and grey the colour of its face, and the text on it would lose its contrast.
inline constexpr char kPropiedadBotonLleno[] = "botonLleno";

// The mark of whatever has the keyboard: a ring this wide, in the accent colour (the palette's Highlight), which stands
// out at least 3:1 from the window, the fields and the buttons in both themes; hover only tints, so the two never look
// alike.
inline constexpr qreal kGrosorFoco = 2;
// Draws that ring in `color` with its outer edge on `borde`.
void pintarFoco(QPainter* pintor, const QRectF& borde, const QColor& color, qreal radio = 4);

// Fusion with the palette of the chosen lightness, applied to the whole application (every open window restyles at
// once). Whatever has the keyboard shows it, ringed by pintarFoco while it has the focus: a button, flat or raised,
// text or icon; a field of one line or many, a list of choices or a date; a tick box or a choice; the current item of
// a list or a table; a scrolled content that is a stop of its own.
void aplicarPaleta(bool oscura);

// A new instance of the till's style, for a widget that needs a style of its own built over it (a widget's own style
// takes the place of the application's, the rings included). The caller owns it.
QStyle* nuevoEstiloCaja();

// The text size of the till: at least 11 points, read from a step away from the counter.
void aplicarFuente();

// Makes a label a heading: bold, `escala` times the text size, wrapped.
void hacerTitulo(QLabel* etiqueta, qreal escala);

// Whether the system asked for a dark look: the lightness of the palette the application started with, taken at
// the first call, before any palette of ours was set.
bool sistemaOscuro();

} // namespace pos::app
