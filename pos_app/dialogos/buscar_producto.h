#pragma once

#include "servicios/catalogo.h"
#include "widgets/dialogo_busqueda.h"

#include <QFuture>

#include <optional>

namespace pos::app {

class EstadoApp;

// "Producto": looks the catalogue up as the text changes (a product with exactly that barcode, else the active
// products whose name or category holds the text; "Nombre o código") and closes with the row tapped. With `sinKits`
// kits are left out. Rows: the name and the price. Its button: "cancelar".
class DialogoBuscarProducto : public DialogoBusqueda<db::Producto> {
    Q_OBJECT
public:
    DialogoBuscarProducto(EstadoApp& estado, bool sinKits, QWidget* padre);
};

// Opens "Producto" over `desde`. The future gives the product chosen, or none when closed (or the screen went
// away). It never fails.
QFuture<std::optional<db::Producto>> buscarProducto(QWidget* desde, EstadoApp& estado, bool sinKits = false);

} // namespace pos::app
