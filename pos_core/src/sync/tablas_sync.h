#pragma once

#include "db/tablas_bandeja.h"
#include "db/tablas_inventario.h"

#include <array>
#include <cstddef>

// The tables the sync protocol names, shared by the till's synchroniser and the store server. Table names that
// reach SQL or a stored row come from these lists only. They are the till's outbox codes (db::TablaSalida), so the
// outbox and the protocol name every table alike.
namespace pos {

namespace detalle {
// The name of an uploaded table, as the outbox stores it and the protocol sends it.
constexpr const char* nombreSalida(db::TablaSalida tabla) {
    for (const auto& d : CodigosDe<db::TablaSalida>::k) {
        if (d.valor == tabla) {
            return d.codigo;
        }
    }
    return nullptr;
}
} // namespace detalle

// The uploaded tables, in the order the upload sends them; the first nine are the catalogue.
inline constexpr auto kOrdenSubida = [] {
    std::array<const char*, todos<db::TablaSalida>().size()> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = detalle::nombreSalida(todos<db::TablaSalida>()[i]);
    }
    return r;
}();

inline constexpr std::size_t kTablasCatalogo = db::kTablasCatalogo.size();

// The downloaded tables, parents before children: the catalogue, compared by actualizado_en, then the stock.
inline constexpr auto kOrdenBajada = [] {
    std::array<const char*, kTablasCatalogo + 1> r{};
    for (std::size_t i = 0; i < kTablasCatalogo; ++i) {
        r[i] = detalle::nombreSalida(db::kTablasCatalogo[i]);
    }
    r[kTablasCatalogo] = db::ExistenciasTable::kTabla;
    return r;
}();

// The key of a link request that lists the folio series the till's own sales and payments on account carry, and how
// many it may list: the store gives none of them to this till or any other.
inline constexpr char kClaveSeriesDeCaja[] = "series";
inline constexpr std::size_t kSeriesDeCajaMaximas = 500;
// The key of a link request with the series the till sells with now: a store where nobody else can hold it lets the
// till keep it.
inline constexpr char kClaveSerieDeCaja[] = "serie";

} // namespace pos
