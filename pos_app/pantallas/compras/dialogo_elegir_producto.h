#pragma once

#include "dialogos/alta_catalogo_base.h"
#include "servicios/catalogo.h"

#include <functional>
#include <optional>
#include <vector>

namespace pos::app {

class RenglonLista;

// "Elige el producto": one row per product, by name; a tap (or Enter) closes with it. The first row has the keyboard
// and the arrows move between them; Esc or "Cancelar" closes with none. Inside: the rows, "cancelar".
class DialogoElegirProducto : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoElegirProducto(std::vector<db::Producto> productos, QWidget* padre);

    QList<RenglonLista*> renglones() const { return m_renglones; }
    const std::optional<db::Producto>& elegido() const { return m_elegido; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QList<RenglonLista*> m_renglones;
    std::optional<db::Producto> m_elegido;
};

// Opens the chooser over `desde`; `alTerminar` gets the product chosen, or none.
DialogoElegirProducto* elegirProducto(QWidget* desde, std::vector<db::Producto> productos,
                                      std::function<void(std::optional<db::Producto>)> alTerminar);

} // namespace pos::app
