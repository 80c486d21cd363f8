#pragma once

#include "servicios/compras.h"

#include <QString>

#include <vector>

namespace pos::app {

// One purchase of the tab "Compras": the purchase, its supplier's name (empty when the supplier is not active) and
// what is still owed on it.
struct CompraEnLista {
    db::Compra compra;
    QString proveedor;
    qint64 saldo = 0;
};

// The latest 100 purchases, newest first, with their supplier and balance; read on the database thread.
std::vector<CompraEnLista> leerCompras(ServicioCompras& compras);

// " · $1,200.00": what follows the supplier's name in a purchase's title.
QString sufijoCompra(const db::Compra& compra);
// The line under a purchase: its local time, "Folio …" when it has one, and its state ("CANCELADA: <motivo>",
// "Contado", "Pagada", or "Saldo $…, vence <fecha>"), joined by " · ".
QString detalleCompra(const CompraEnLista& fila);
// The line under a supplier: "RFC …", "Tel. …", the contact, and "Contado" or "N días de crédito", joined by " · ".
QString detalleProveedor(const db::Proveedor& proveedor);
// An open purchase of a supplier that is owed: "<folio> · saldo $…" ("Sin folio" without one).
QString tituloPorPagar(const CompraConSaldo& compra);
// A product short of its minimum: "Hay 2, mínimo 5".
QString detallePorSurtir(const PorSurtir& producto);

} // namespace pos::app
