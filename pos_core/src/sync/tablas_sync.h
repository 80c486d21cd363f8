#pragma once

#include <array>
#include <cstddef>

// The tables the sync protocol names, shared by the till's synchroniser and the store server. Table names that
// reach SQL or a stored row come from these lists only.
namespace pos {

// The uploaded tables, in the order the upload sends them; the first nine are the catalogue.
inline constexpr std::array<const char*, 20> kOrdenSubida{
    "grupos_variantes", "productos",      "kit_componentes", "promociones",      "promocion_productos",
    "proveedores",      "clientes",       "lotes",           "usuarios",         "turnos",
    "ventas",           "venta_lineas",   "pagos",           "compras",          "compra_lineas",
    "pagos_proveedor",  "abonos_cliente", "movimientos",     "movimientos_caja", "bitacora"};

// The downloaded tables, parents before children; the first nine are the catalogue, compared by actualizado_en.
inline constexpr std::array<const char*, 10> kOrdenBajada{
    "grupos_variantes", "productos", "kit_componentes", "promociones", "promocion_productos",
    "proveedores",      "clientes",  "lotes",           "usuarios",    "existencias"};

inline constexpr std::size_t kTablasCatalogo = 9;

} // namespace pos
