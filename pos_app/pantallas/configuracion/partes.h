#pragma once

#include "widgets/iconos.h"

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// The pieces the blocks of the settings page are made of.
namespace pos::app {

// The heading of a block or of a part of one.
QLabel* encabezado(const QString& nombre, const QString& texto);
// A text in the secondary style that wraps, inside words too, never widening the page.
QLabel* nota(const QString& nombre, const QString& texto);
// A choice among the items of a list, with its label above it; the list carries `nombre`, takes the width it is
// given whatever its items say, and Enter passes the keyboard on. Answers the piece to place.
QWidget* eleccion(QComboBox* lista, const QString& nombre, const QString& etiqueta);
// An outlined button with an icon in the accent colour; Enter presses it.
QPushButton* botonContorno(const QString& nombre, const QString& texto, Icono cual);
// A row of buttons that wraps onto more lines on a narrow block.
QWidget* filaBotones(std::initializer_list<QWidget*> botones);

} // namespace pos::app
