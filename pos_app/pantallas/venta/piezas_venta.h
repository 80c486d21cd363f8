#pragma once

#include "widgets/iconos.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

class QLabel;
class QToolButton;

namespace pos::app {

// The small pieces the sale screen and its dialogs are built from.

// A label with its object name.
QLabel* etiqueta(const QString& nombre, const QString& texto = {});
// A text that may run long (a name, the status line): it wraps anywhere and never widens the window; at most
// `maxLineas` lines (0: all).
QLabel* ajustada(const QString& nombre, const QString& texto = {}, int maxLineas = 0);

// The pictures the shared set lacks: a minus, and a cross (takes the customer off the sale).
enum class DibujoPropio { menos, cruz };
QIcon iconoPropio(DibujoPropio cual, const QColor& color);

// How an icon button draws its picture in a colour (drawn again when the theme changes).
using DibujoIcono = std::function<QIcon(const QColor&)>;
DibujoIcono deIcono(Icono cual);
DibujoIcono dePropio(DibujoPropio cual);

// A flat icon button with its tooltip. Tab reaches it, a click does not: pressed with the mouse, the keyboard stays in
// the capture field.
QToolButton* botonIcono(const QString& nombre, const QString& ayuda, DibujoIcono dibujo);

} // namespace pos::app
