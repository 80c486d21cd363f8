#pragma once

#include "widgets/iconos.h"

#include <QString>

#include <functional>

class QWidget;

namespace pos::app {

class EstadoApp;

// One entry of the "Más" menu. Without `abrir` the entry shows but does nothing yet.
struct EntradaMas {
    QString id;
    QString titulo;
    QString subtitulo;
    Icono icono;
    std::function<void(QWidget* desde, EstadoApp& estado)> abrir;
};

} // namespace pos::app
