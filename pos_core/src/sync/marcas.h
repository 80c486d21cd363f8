#pragma once

#include "dominio/fechas.h"
#include "sync/json_fwd.h"

#include <QString>

#include <map>
#include <optional>

namespace pos {

namespace db {
class BaseDatos;
}

// What each store holds of this till's rows, as one rule.
//
// Every upload to a server that answers marks carries a mark ("marca"): a time later than any mark this till made or
// was told, so marks strictly increase over all of this till's uploads, to any store. Every answer of such a server
// tells the mark its store holds of this till (null: none of its rows) and the store's identity.
//
// Each outbox row belongs to one store: the store it was first sent to; what a till made before any link, to the
// first store it links to; what it made while linked to a store and had not sent when it was linked to another
// one, to the store it was made for. Catalogue rows it got from another store (`registros_ajenos`) are that store's,
// and so is an edit of them made here. For each store S the till keeps h_S, the mark S last told, and:
//
//     S holds exactly those of S's rows whose mark is at most h_S (rows set aside never count as held).
//
// A row's mark is the mark of the upload that first took it at its store, and never changes. Everything else keeps
// that rule true:
// - An upload's mark is a claim: "the store now holds every row of mine with a mark up to this one". Rows never sent
//   go up with a new mark, which claims everything: they go only once every row of S waiting with an older mark has
//   gone up in this pass. A row S lost (put back from a copy) goes up again carrying its own mark, in mark order; an
//   upload of such rows claims only the marks whose rows have all gone up in this pass (the rows of one original
//   upload share a mark), and one that completes no mark claims the mark S told (nothing new).
// - When S tells h_S: S's rows not waiting whose mark is past h_S wait to go up again (S was put back from a copy);
//   S's rows waiting with a mark up to h_S stop waiting (S was put back from a newer one). A store that tells marks
//   for the first time holds everything sent to it until then.
// - Linked to another store, the rows of the store it leaves stay that store's and wait for it; the new store's rows
//   of an earlier stay are the linked store's again, judged by its answer.
//
// In the outbox (db/tablas_bandeja.h) a row of the linked store has `tienda` NULL; `enviado_en` holds its mark once
// its store holds it; a row that waits to go up again keeps its mark in `marca`. Rows of a store that never said
// its identity, or that this till no longer remembers, belong to kTiendaAnterior: they never go up again. The stores
// are the setting `tiendas` (JSON): the linked one and the others this till sent to, newest first, each with its
// identity, its aliases (the identity a copy of it made before stores had one takes when upgraded), whether it tells
// marks, the mark it last told and the mark up to which it holds everything it was sent before it told marks. The
// setting `marca_ultima` is the newest mark made or told.

// The owner of the rows of a store this till cannot name.
inline constexpr const char* kTiendaAnterior = "anterior";
// How many stores besides the linked one this till remembers; the rows of any older one are kTiendaAnterior's.
inline constexpr int kTiendasRecordadas = 15;

// What an upload carries of its marks.
struct MarcaEnvio {
    bool enviar = false;           // the store tells marks: the body carries them
    std::optional<QString> marca;  // the claim; none: nothing (the store holds no mark, and this completes none)
    std::optional<QString> previa; // the mark the store last told, when it held one
    bool nueva = false;            // a new mark: the rows never sent go up with it
};

// The rows going up again that went in this pass and whose mark is not claimed yet: outbox id -> its mark.
using Entregadas = std::map<QString, QString>;

// Database thread. The marks of the next upload to the linked store: `entregadas` holds the rows going up again that
// went up in this pass, those of this upload included; `llevaNuevas`: the upload holds rows never sent. None when it
// holds rows never sent while a row going up again has not gone yet (the queue is read again first).
std::optional<MarcaEnvio> marcaDeSubida(db::BaseDatos& d, Instante ahora, const Entregadas& entregadas,
                                        bool llevaNuevas);
// Puts the marks in an upload's body when the store answers them; a body to any other server stays as it was.
void anadirMarca(json::Json& cuerpo, const MarcaEnvio& m);
// Whether the answer to an upload says the store took it: it tells the upload's claim (a store that took nothing
// tells the mark it holds), or it tells no marks at all (taken on any 2xx, as ever).
bool subidaTomada(const json::Json& respuesta, const MarcaEnvio& m);
// Database thread, in the caller's transaction: what an upload the store took makes held: the rows never sent
// (`nuevas`) get its new mark; the rows going up again up to its claim get their own (`deVuelta`, the upload's rows
// going up again, all of them for a store that tells no marks).
void marcarTomada(db::BaseDatos& d, const MarcaEnvio& m, const QStringList& nuevas, const QStringList& deVuelta);

// What an answer changed.
struct LoQueDijoLaTienda {
    int reencoladas = 0;     // rows that wait to go up again
    bool restaurada = false; // the store was put back from a copy: the download starts again from the beginning
};
// Database thread, inside the caller's transaction: what an answer of the server (`alVincular`: the link's) says of
// its store and of the mark it holds (see above). An answer without marks changes nothing, but the link's.
LoQueDijoLaTienda alinearConServidor(db::BaseDatos& d, const json::Json& respuesta, bool alVincular);

// The identity of the store the till is linked to, when it said one.
std::optional<QString> tiendaVinculada(db::BaseDatos& d);

// Whether a text is a store's identity as stores make them (32 lower-case hexadecimal digits).
bool esIdentidadDeTienda(const QString& texto);

// Database thread, inside the caller's transaction: a downloaded catalogue row of the linked store is that store's.
void esDeLaVinculada(db::BaseDatos& d, const QString& registroId);
// Whether any catalogue row here belongs to another store (esDeLaVinculada has something to do).
bool hayRegistrosAjenos(db::BaseDatos& d);

} // namespace pos
