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
//  - after the store may have been put back from a copy, it cannot know from its own data what it gave after the
//    copy: from then on it gives series from a block that the store it forgot could not have reached
//    (inicioDeSeries), measured at the first link that needs one. It may have been put back when a start finds its
//    storage is not the one the last start recorded, or holds none recorded (revisarSoporte), or when a till tells
//    it a mark it no longer holds (notarRestauracion). Before any of that, series go "A", "B", "C"… as they always
//    did.
//  - a store made again without a copy (`crear --sin-copia`) cannot know what the lost store gave: it refuses a till
//    that brings nothing of the lost store until one that does has linked (primeroLasCajasAnteriores), and gives new
//    series from a block past any the lost store could have given (see nuevaSerie).
// A till that links again keeps the series the store holds for it; a till the store does not know keeps its own one
// where nobody else can hold it (conservaSuSerie).
namespace pos::servidor {

// The server's settings that keep the storage's identity as the last start saw it; the instant from which new series
// are measured; and, while a link has not measured it yet, that the store may have been put back ("si").
inline constexpr const char* kAjusteSoporte = "soporte_almacen";
inline constexpr const char* kAjusteRestaurada = "restaurada_en";
inline constexpr const char* kAjusteRestauradaPendiente = "restaurada_pendiente";
// Made by `crear --sin-copia`, as the store of a shop whose store was lost without a copy ("si"); copies carry it.
inline constexpr const char* kAjusteHechaDeNuevo = "hecha_de_nuevo";

// Whether the store of the transaction was made again without a copy.
bool hechaDeNuevo(TransaccionTienda& t);

// The folio series of index n (from 0): "A" ... "Z", "AA", "AB" ...
std::string serieNumero(qint64 n);

// The series a stored row of `tabla` carries: a sale's or a payment on account's "serie"; none for any other row.
std::optional<std::string> serieDeFila(std::string_view tabla, const Json& datos);

// The series a link request lists (kClaveSeriesDeCaja): none when the key is missing or null (a till of an earlier
// version). ErrorSolicitud 400 when it is no list of at most kSeriesDeCajaMaximas texts of 1 to 32 bytes.
std::vector<std::string> leerSeriesDeCaja(const Json& cuerpo);
// The series the linking till uses now (kClaveSerieDeCaja): none when missing or null (a till of an earlier
// version). ErrorSolicitud 400 when it is no text of 1 to 32 bytes.
std::optional<std::string> leerSerieDeCaja(const Json& cuerpo);

// The index (as serieNumero counts) from which a store made at `creada` gives new series once `medida` (not before
// `creada`) was taken as the moment it may have been put back: 26, and one more for each tenth of a second between
// the two. Tills link one by one with codes a person types: more than ten links a second do not happen, nor does a
// store come back from a copy (the server stopped, the copy put in place, the server started) within a tenth of a
// second. So every series the store it forgot gave lies below this block: those it gave as "A", "B"… (one a link),
// and those it gave from a block of its own, measured at an earlier link and never passed by its links since; and
// as `medida` is the moment of a link itself, a later restore measured at a later link starts past every series
// given at the links between the two.
// The till keeps series of up to 8 characters: "A" … "ZZZZZZZZ" are the indices up to 26 + 26² + … + 26⁸ − 1, about
// 2.17 × 10¹¹, which this block passes only after 688 years. The length grows with the time from `creada` to `medida`:
// up to 4 letters within the first 13 hours, 5 within 14 days ("EQLTW" is 3 days in), 6 within 372 days (about a
// year), 7 until about 26 and a half years, 8 after that.
qint64 inicioDeSeries(Instante creada, Instante medida);

// The first series from index `desde` on that is not among `tomadas`.
std::string serieLibre(qint64 desde, const std::set<std::string>& tomadas);

// The series the store of the transaction gives, at `ahora`, a till it does not know yet. When the store may have
// been put back and no link measured it yet, this one does, at `ahora`, or at the newest instant the store holds (its
// creation included) when that is later: a clock once ahead wrote it, and every link the forgotten store measured
// read a clock no later than what it wrote.
// A store made again without a copy never knew when the lost store was made, nor so where its blocks lay: it measures
// its blocks from the earliest instant a computer's clock reads (kOrigenDeSeries), and before any restore at its own
// creation, past every block the lost store measured before it was lost (series of 8 letters).
std::string nuevaSerie(TransaccionTienda& t, Instante ahora);

// Where a store made again without a copy counts its blocks from: 1970-01-01T00:00Z, the clock of a computer that
// lost its time. No store, lost or not, was made before it.
inline constexpr Instante kOrigenDeSeries{};

// At a store made again without a copy, a till it does not know that brings no series of its own (no sale or payment
// of the lost store, nor of any other) while no till has linked yet: refused with 409 and a sentence that tells to link
// the tills that sold with the lost store first, writing nothing. Such a till would start the store with a catalogue of
// its own, and its series could be one a till that has not come back yet holds.
void primeroLasCajasAnteriores(TransaccionTienda& t, const std::vector<std::string>& deSusVentas);

// Whether a till the store does not know keeps `propia`, the series it sells with, at its first link: when no till of
// the store holds it, no sale or payment on account the store holds carries it, no till said its own do, and the store
// never found it may have been put back (a till it forgot may hold any series it gave).
bool conservaSuSerie(TransaccionTienda& t, const std::string& propia);

// A till told the store a mark of its uploads that the store no longer holds: the store lost what it had taken, so it
// may have been put back, and counts as such from now on.
void notarRestauracion(TransaccionTienda& t);

// Run at every start of `servir`: whether the storage is not the one the last start left, and leaves this start's
// mark. It is not when the storage's identity (Almacen::soporte) is not the one recorded (a copy was put back in its
// place, or the store moved to another disk or computer), when none is recorded (a store of an earlier version, or a
// copy of one), or when the content was put back over the storage itself (Almacen::contenidoRepuesto); new series
// then come from a new block. Records the identity, and `ahora` as the moment of the change for earlier versions.
bool revisarSoporte(Almacen& almacen, Instante ahora);

} // namespace pos::servidor
