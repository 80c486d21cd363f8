#pragma once

#include <QColor>
#include <QPalette>

class QLabel;

namespace pos::app {

// The seed of the till's colours: red 21, green 101, blue 192.
inline constexpr QRgb kColorSemilla = qRgb(21, 101, 192);

// The light or dark palette generated from the seed: tones of its hue for the accents, faintly tinted neutrals
// for surfaces and text.
QPalette paletaDesdeSemilla(QColor semilla, bool oscura);

// Fusion with the palette of the chosen lightness, applied to the whole application (every open window restyles at
// once). Whatever has the keyboard shows it: a button, flat or raised, text or icon, is ringed in the accent colour
// while it has the focus.
void aplicarPaleta(bool oscura);

// The text size of the till: at least 11 points, read from a step away from the counter.
void aplicarFuente();

// Makes a label a heading: bold, `escala` times the text size, wrapped.
void hacerTitulo(QLabel* etiqueta, qreal escala);

// Whether the system asked for a dark look: the lightness of the palette the application started with, taken at
// the first call, before any palette of ours was set.
bool sistemaOscuro();

} // namespace pos::app
