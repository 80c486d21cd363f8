#pragma once

#include "servicios/catalogo.h"

#include <QFuture>

#include <cstdint>
#include <optional>

class QWidget;

namespace pos::app {

class EstadoApp;

// Asks for the quantity of a product sold by measure: "Peso" for a product in "kg", "Cantidad" otherwise. With a
// scale configured and a product in "kg" it reads the scale on opening. The future gives the quantity in thousandths,
// or none when the dialog was cancelled (or the screen went away). It never fails.
QFuture<std::optional<std::int64_t>> pedirPeso(QWidget* desde, EstadoApp& estado, const db::Producto& producto);

} // namespace pos::app
