#pragma once

#include "dominio/fechas.h"
#include "sync/json_fwd.h"

#include <QString>

#include <optional>

namespace pos {

namespace db {
class BaseDatos;
}

// The marks of this till's uploads. To a server that answers marks, an upload carries the time about to be written
// on its outbox rows as their sending time ("marca", later than any mark this till made or was told, so a clock set
// back never repeats one) and the newest mark that server told it ("marca_previa"). Every answer of such a server
// tells the mark its store holds of this till and the store's identity. A store put back from a backup holds an older
// mark than the till's: the rows this till marked sent after it go back to the queue, once, and only toward the
// store they were sent to; a till linked to another store never sends it the rows it sent before. A till linked
// again to a store it sent to before sends it every row it lacks, those sent meanwhile to another store included.
// Rows count as sent only when the answer holds the upload's own mark: the store took them and keeps that mark.
//
// Settings: `servidor_tienda` (the identity of the store the till is linked to), `marca_servidor` (the mark the
// server last told: empty when its store holds none; absent while the server tells none), `marca_desde` (the rows
// marked sent up to it went to another store, or before the server told marks: not sent again, unless that store
// comes to hold no mark of this till), `marca_ultima`
// (the newest mark made or told), `tiendas_enviadas` (every store the till sent to, as a JSON object from its
// identity to its `marca_desde` when the till first sent to it).

// What an upload carries of its sending.
struct MarcaEnvio {
    QString marca;                 // the sending time written on the upload's rows
    bool enviar = false;           // the server answers marks: the body carries them
    std::optional<QString> previa; // the mark the server last told, when its store held one
};

// Database thread. The next mark, kept before the upload goes (an upload whose answer is lost still moves the marks
// on).
MarcaEnvio nuevaMarca(db::BaseDatos& d, Instante ahora);
// Puts the marks in an upload's body when the server answers them; a body to any other server stays as it was.
void anadirMarca(json::Json& cuerpo, const MarcaEnvio& m);
// Whether the server's answer to an upload says the store took it: only when the answer holds the upload's own mark
// (a store that took nothing, or that holds a newer mark than this till's clock gave, answers the one it holds, and
// the rows go again with a newer one), or when the server tells no marks at all (taken on any 2xx, as ever).
bool subidaTomada(const json::Json& respuesta, const MarcaEnvio& m);
// Database thread, inside the caller's transaction: what an answer of the server (`alVincular`: the link's) says of
// its store and of the mark it holds. Puts back in the queue the rows marked sent after that mark, when they went to
// that store; gives how many. An answer without marks changes nothing, but the link's: the rows sent before it are
// then never sent again.
int alinearConServidor(db::BaseDatos& d, const json::Json& respuesta, bool alVincular);

} // namespace pos
