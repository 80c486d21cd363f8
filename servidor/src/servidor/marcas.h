#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"

#include <optional>
#include <string>

// The marks of a till's uploads. A till sends with each upload the time it is about to write on those outbox rows
// as their sending time ("marca", strictly increasing per till) and the newest mark the store last told it
// ("marca_previa"). The store keeps the newest mark it took, in the transaction of the upload's rows, and tells it
// in every link, upload and download answer with its own identity ("marca", "tienda"). A store put back from a
// backup holds an older mark than the till believes: it takes nothing of that upload, so the till sends again, in
// its own order, every row it marked after the store's mark.
namespace pos::servidor {

// An upload's marks; both absent from a till that does not send them (its uploads are taken as before).
struct MarcaSubida {
    std::optional<Instante> marca;
    std::optional<Instante> previa;
};

// The marks of an upload's body; ErrorSolicitud 400 when one is there and is no ISO-8601 time.
MarcaSubida leerMarcaSubida(const Json& cuerpo);

// Whether the store holds every row that the till believes it holds (the till's mark, `previa`, is not past the
// store's `guardada`): only then is the upload taken.
bool alDia(const std::optional<std::string>& guardada, const MarcaSubida& m);

// The mark the store holds after taking an upload: the upload's, when it is newer than the one held. A till counts
// its upload as sent only when the answer tells its own mark: an upload whose mark is not newer (a till put back from
// its own backup, its clock behind) goes again with a newer one.
std::optional<std::string> marcaTrasSubida(const std::optional<std::string>& guardada, const MarcaSubida& m);

// The identity of a store kept by a version that gave stores none: derived from what every copy of the store
// holds (its row's id and creation time), so the store and any copy of it, each upgraded on its own, are one store
// to the tills. A store made since has a random identity, which its copies carry.
std::string identidadHeredada(qint64 tienda, const std::string& creadaEn);

// Adds to an answer what the till compares with what it sent: "marca" (the till's mark the store holds, or null),
// "tienda" (the store's identity) and, when it is another, "tienda_derivada" (the identity a copy of the store made
// before stores had one takes when it is upgraded) and "tienda_creada" (when `crear` made the store: a till tells
// a store made again after it last heard from its own from another store at the same address).
void anadirMarca(Json& respuesta, const std::optional<std::string>& marca, const std::string& tienda,
                 const std::string& derivada, const std::string& creada);

} // namespace pos::servidor
