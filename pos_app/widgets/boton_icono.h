#pragma once

#include "widgets/iconos.h"

#include <QString>

class QPushButton;

namespace pos::app {

// A 44 px push button with its icon drawn in the button's text colour (redrawn when the theme changes), never a
// dialog's default; `principal` gives it the main action's look. Wide enough for its text and icon.
QPushButton* botonConIcono(const QString& nombre, const QString& texto, Icono cual, bool principal = false);

} // namespace pos::app
