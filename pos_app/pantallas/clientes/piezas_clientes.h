#pragma once

#include "dominio/sesion.h"
#include "widgets/iconos.h"

#include <QString>

#include <functional>

class QAction;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pos::app {

class EstadoApp;

// The pieces the customers' screens and dialogs are built from.

// The customer types as stored.
inline const QString kPersona = QStringLiteral("persona");
inline const QString kEmpresa = QStringLiteral("empresa");

// An icon at the start of a line edit, in the secondary colour of the theme; `cual` is read at every theme change.
QAction* ponerIcono(QLineEdit* edicion, std::function<Icono()> cual);
QAction* ponerIcono(QLineEdit* edicion, Icono cual);

// A line with an icon before a text that wraps. The text label carries the name.
QWidget* lineaConIcono(const QString& nombre, Icono cual, const QString& texto);
// A label with its name.
QLabel* rotulo(const QString& nombre, const QString& texto);
// A button with an icon in the colour of its text.
QPushButton* botonDeClientes(const QString& nombre, const QString& texto, Icono cual);
// The buttons at the foot of a dialog: "Cancelar" and the action (the default), which `boton` receives.
QHBoxLayout* piePagina(QDialog* dialogo, const QString& nombreAccion, const QString& accion, QPushButton** boton);
// A dialog's title ("titulo").
QLabel* tituloDialogo(const QString& texto);

} // namespace pos::app
