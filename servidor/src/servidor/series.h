#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The folio series a store gives its tills. A folio is a till's series and its number ("B-15"), and a store must
// never hold two sales with one folio, whatever the order of its restores and its tills' links. So a store never
// gives a new till a series that is taken:
//  - the series of every till it holds (those shut out included) and of every sale and payment on account it holds
//    (kept as their rows arrive, see serieDeFila);
//  - the series a till says, as it links, that its own sales and payments carry (it sends them again, or to this
//    store for the first time): taken from then on, for that till as for every other;
//  - after the store was put back from a copy, or moved to other storage, it cannot know from its own data what it
//    gave after the copy: from the start that found the change, it gives series from a block that the store it
//    forgot could not have reached (inicioDeSeries). Before any such start, series go "A", "B", "C"… as they always
//    did.
// A till that links again keeps the series the store holds for it.
namespace pos::servidor {

// The server's settings that keep the storage's identity as the last start saw it, and when a start found another.
inline constexpr const char* kAjusteSoporte = "soporte_almacen";
inline constexpr const char* kAjusteRestaurada = "restaurada_en";

// The folio series of index n (from 0): "A" ... "Z", "AA", "AB" ...
std::string serieNumero(qint64 n);

// The series a stored row of `tabla` carries: a sale's or a payment on account's "serie"; none for any other row.
std::optional<std::string> serieDeFila(std::string_view tabla, const Json& datos);

// The series a link request lists (kClaveSeriesDeCaja): none when the key is missing or null (a till of an earlier
// version). ErrorSolicitud 400 when it is no list of at most kSeriesDeCajaMaximas texts of 1 to 32 bytes.
std::vector<std::string> leerSeriesDeCaja(const Json& cuerpo);

// The index (as serieNumero counts) from which a store made at `creada` gives new series, when a start at
// `restaurada` found its storage changed: 26 × (1 + whole minutes from its creation to that start), or 0 when no start
// did (or the store was made after it). A store gives at most one series per link, and tills link one by one with
// codes a person types: more than 26 in a minute do not happen. So the store it forgot, which gave at most 26 per
// minute of its life, stayed below this block; and two restores a minute or more apart start blocks at least 26
// apart, which the one in between could fill only by linking more than 26 tills a minute.
// The till keeps series of up to 8 characters: "A" … "ZZZZZZZZ" are the indices up to 26 + 26² + … + 26⁸ − 1, about
// 2.17 × 10¹¹, which this block passes only after 8.3 × 10⁹ minutes (about 15,900 years). A store restored after
// 20 years of life gives series of 6 letters (the block is then about 2.7 × 10⁸, below the 3.2 × 10⁸ that 6 letters
// reach).
qint64 inicioDeSeries(Instante creada, std::optional<Instante> restaurada);

// The first series from index `desde` on that is not among `tomadas`.
std::string serieLibre(qint64 desde, const std::set<std::string>& tomadas);

// The series the store of the transaction gives a till it does not know yet.
std::string nuevaSerie(TransaccionTienda& t);

// Run at every start of `servir`: compares the identity of the storage (Almacen::soporte) with the one the last start
// recorded and records it. When it changed (a copy was put back, or the store moved to another disk or computer),
// records this start's time, from which new series come from a new block; true then. A storage with none recorded
// (made just now, or by an earlier version) gets it, and counts as the same.
bool revisarSoporte(Almacen& almacen, Instante ahora);

} // namespace pos::servidor
