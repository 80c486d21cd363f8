#pragma once

#include "servicios/catalogo.h"

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pos::app {

// "Elige el producto" over `desde`: one choice per product with its price; the first has the keyboard (Enter takes
// it, the arrows move, Esc closes with none). `alElegir` gets the product chosen, or none, once the dialog closed and
// while `desde` lives.
void elegirProductoEntre(QWidget* desde, const std::vector<db::Producto>& productos,
                         std::function<void(std::optional<db::Producto>)> alElegir);

} // namespace pos::app
