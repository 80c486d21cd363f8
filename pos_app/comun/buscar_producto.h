#pragma once

#include "servicios/catalogo.h"

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace pos::app {

class EstadoApp;

// "Buscar producto": looks the store's active products up by code or name as the text changes and closes with the
// one chosen; with `sinKits` kits are left out. The future gives the product, or none when closed (or the screen
// went away). It never fails.
QFuture<std::optional<db::Producto>> buscarProducto(QWidget* desde, EstadoApp& estado, bool sinKits = false);

// The variant chooser of a model (its id in grupos_variantes): one choice per attribute, the matching variant's price
// and stock, "Agregar". The future gives the variant chosen, or none when closed (or the screen went away); a failure
// to read the model is shown in the message bar before any dialog opens. It never fails.
QFuture<std::optional<db::Producto>> elegirVariante(QWidget* desde, EstadoApp& estado, const QString& modeloId);

} // namespace pos::app
