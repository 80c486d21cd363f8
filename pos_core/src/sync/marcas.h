#pragma once

#include "dominio/fechas.h"
#include "sync/json_fwd.h"
#include "sync/regla_tiendas.h"
#include "sync/tiendas_de_caja.h"

#include <QString>

#include <optional>
#include <vector>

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
// and so is an edit of them made here. A store made again without a copy at the address the till is linked to (the
// till linked there again, and another identity answers, made after the till last heard from its own) is rebuilt
// from the till: every row of the lost store, taken by it or not, is the new store's, never sent, and so is its
// catalogue, but for the stock movements it took, which its stock, sent as opening stock, holds
// (sync/reconstruccion.h). Any other store that answers there is another store, and gets nothing of the linked one.
// For each store S the till keeps h_S, the mark S last told, and:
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
// The rule itself is sync/regla_tiendas.h, over plain values; the stores are sync/tiendas_de_caja.h; the statements
// that apply it are those of servicios/bandeja.h. In the outbox (db/tablas_bandeja.h) a row of the linked store has
// `tienda` NULL; `enviado_en` holds its mark once its store holds it; a row that waits to go up again keeps its mark
// in `marca`. The setting `marca_ultima` is the newest mark made or told.

using regla::Entregadas;
using regla::MarcaEnvio;

// Database thread. The marks of the next upload to the linked store: `entregadas` holds the rows going up again that
// went up in this pass, those of this upload included; `llevaNuevas`: the upload holds rows never sent. None when it
// holds rows never sent while a row going up again has not gone yet (the queue is read again first).
std::optional<MarcaEnvio> marcaDeSubida(db::BaseDatos& d, Instante ahora, const Entregadas& entregadas,
                                        bool llevaNuevas);
// Puts the marks in an upload's body when the store answers them; a body to any other server stays as it was.
void anadirMarca(json::Json& cuerpo, const MarcaEnvio& m);
// What an answer says of the mark its store holds of this till.
regla::MarcaDicha marcaDicha(const json::Json& respuesta);
// Whether the answer to an upload says the store took it (see regla::subidaTomada).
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
// Database thread: what the store that answered a link (`respuesta`) is to this till, read before anything of the link
// is stored; `enSuDireccion`: the link is at the address the till is linked to (see regla::hechoDeVinculo).
regla::HechoDeVinculo hechoDeVinculo(db::BaseDatos& d, const json::Json& respuesta, bool enSuDireccion);
// What the linked store has waiting here: the rows never sent to it, and how many of them are sales.
struct SinSubir {
    qint64 registros = 0;
    qint64 ventas = 0;
};
// Database thread.
SinSubir sinSubirALaVinculada(db::BaseDatos& d);
// Database thread, inside the caller's transaction: what an answer of the server says of its store and of the mark it
// holds (see above). `vinculo`: the fact of a link (hechoDeVinculo), read before the link's settings are stored; none:
// an answer within a pass. `ahora`: when it answered, kept as the last time the linked store was heard from. An answer
// without marks changes nothing but the link's and that time.
LoQueDijoLaTienda alinearConServidor(db::BaseDatos& d, const json::Json& respuesta,
                                     std::optional<regla::HechoDeVinculo> vinculo, Instante ahora);
// Database thread, inside the caller's transaction: changes queued for a store made again without a copy (a shift it
// took, closed since) go to the linked store, the one made in its place.
void adoptarLoDeTiendasReemplazadas(db::BaseDatos& d);

// The identity of the store the till is linked to, when it said one.
std::optional<QString> tiendaVinculada(db::BaseDatos& d);

// Database thread, inside the caller's transaction: a downloaded catalogue row of the linked store is that store's.
void esDeLaVinculada(db::BaseDatos& d, const QString& registroId);
// Whether any catalogue row here belongs to another store (esDeLaVinculada has something to do).
bool hayRegistrosAjenos(db::BaseDatos& d);

// What waits for a store other than the linked one.
struct EsperaEnOtraTienda {
    std::optional<QString> direccion; // where the till knew it; none when it does not know
    bool olvidada = false;            // a store the till cannot name: what waits for it never goes up
    qint64 registros = 0;
    qint64 ventas = 0;

    bool operator==(const EsperaEnOtraTienda&) const = default;
};
// This till's sales that other stores took (sent while it was linked to another one), how many stores took them, and
// how many of those sales a store made again without a copy took (they never go to the store made in its place).
struct VentasDeOtrasTiendas {
    qint64 ventas = 0;
    qint64 tiendas = 0;
    qint64 deReemplazadas = 0;
};
struct FilasDeOtrasTiendas {
    std::vector<EsperaEnOtraTienda> esperan; // one per store, newest first
    // Waiting for a store made again without a copy: they go to the linked store at its next upload, and count as its.
    qint64 paraLaVinculada = 0;
};
// Database thread. What waits for other stores; cheap enough to run after every sale.
FilasDeOtrasTiendas filasDeOtrasTiendas(db::BaseDatos& d);
VentasDeOtrasTiendas ventasDeOtrasTiendas(db::BaseDatos& d);

} // namespace pos
