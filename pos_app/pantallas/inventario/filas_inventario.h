#pragma once

#include "servicios/catalogo.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos::app {

struct Servicios;

// The filters of the stock list, in the order of their chips.
enum class FiltroInventario { todos, porSurtir, agotados };

// One product of the stock list: its row, its stock over all its batches and what it sold over the last 30 days
// (both in thousandths; 0 when it has no stock row or sold nothing).
struct FilaInventario {
    db::Producto producto;
    qint64 existencia = 0;
    qint64 vendido30Dias = 0;
};

// The rows of the stock list, read on the database thread: the products of ServicioInventario::productosConExistencia
// for the search, each with its stock and daily sale; then the filter; then, with `primeroLosQueSeAgotan`, the fewest
// days of stock first and those without recent sales last (rows with equal days keep the order by name).
std::vector<FilaInventario> leerInventario(Servicios& servicios, const QString& busqueda, FiltroInventario filtro,
                                           bool primeroLosQueSeAgotan);

// How many whole days the stock lasts at the pace of the last 30 days, rounded down and worked out in whole numbers
// (the stock times 30 over what sold): none without sales; 0 for no stock left, or less than a day's, while it sells.
std::optional<qint64> diasDeExistencia(const FilaInventario& fila);
// Whether `a` runs out before `b`, by their exact days of stock; one without sales never runs out.
bool seAgotaAntes(const FilaInventario& a, const FilaInventario& b);
// "Sin ventas recientes", "Agotado", "Se agota hoy", "Se agota en 1 día", "Se agota en 5 días".
QString textoDias(const FilaInventario& fila);
// Whether the row asks for attention: 3 days of stock or fewer, or the stock at or below the product's minimum.
bool enAlerta(const FilaInventario& fila);

// What a physical count booked: "Coincide con el sistema", or "Ajuste de +3 pieza (queda en la bitácora)".
QString textoAjuste(qint64 diferencia, const QString& unidad);

} // namespace pos::app
