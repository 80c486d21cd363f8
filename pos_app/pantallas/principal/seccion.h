#pragma once

#include "widgets/iconos.h"

#include <QString>

#include <functional>

class QWidget;

namespace pos::app {

class EstadoApp;

// One section of the main screen: its name (the label), its picture (drawn filled while chosen) and the screen it
// shows, built the first time the section is chosen.
struct Seccion {
    QString id;
    QString nombre;
    Icono icono;
    std::function<QWidget*(EstadoApp&)> crear;
};

} // namespace pos::app
