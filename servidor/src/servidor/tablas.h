#pragma once

#include <string_view>
#include <vector>

// What the server knows of each synced table: how an upload of it merges, whether tills download it, which rows
// a till must hold before it (its foreign keys on the till) and which ids the server finds it by.
namespace pos::servidor {

enum class Clase {
    catalogo,  // the newer actualizado_en wins
    documento, // sales, purchases and shifts: upserted, but a final state stays
    libro,     // a ledger: the first version stays
    derivada,  // computed by the server (the stock rows), never uploaded
};

// A foreign key of a downloaded table on the till.
struct Padre {
    std::string_view columna;
    std::string_view tabla;
};

struct DefTabla {
    std::string_view nombre;
    Clase clase;
    bool bajada;                               // served to the downloads
    std::vector<Padre> padres;                 // rows the till must hold first
    std::vector<std::string_view> referencias; // columns whose ids find the row
    std::string_view estadoFinal;              // documents: the state that never goes back
};

inline constexpr std::string_view kExistencias = "existencias";
inline constexpr std::string_view kProductos = "productos";
inline constexpr std::string_view kClientes = "clientes";
inline constexpr std::string_view kVentas = "ventas";
inline constexpr std::string_view kPagos = "pagos";
inline constexpr std::string_view kAbonos = "abonos_cliente";
inline constexpr std::string_view kMovimientos = "movimientos";
inline constexpr std::string_view kBitacora = "bitacora";

// The table of that name among the uploaded ones; nullptr for any other name (existencias included).
const DefTabla* tablaSubida(std::string_view nombre);
// The table of that name among the uploaded ones and existencias; nullptr for any other.
const DefTabla* tabla(std::string_view nombre);
// The uploaded tables in upload order.
const std::vector<const DefTabla*>& tablasSubida();
// The downloaded tables in download order.
const std::vector<const DefTabla*>& tablasBajada();
// The downloaded tables with a foreign key on `padre`.
const std::vector<const DefTabla*>& hijasDe(std::string_view padre);
// The tables whose rows use a product (a product with any of them is not removed).
const std::vector<std::string_view>& tablasQueUsanProducto();
// The columns of a row of `tabla` that name a product it uses.
std::vector<std::string_view> columnasDeProducto(std::string_view tabla);

} // namespace pos::servidor
