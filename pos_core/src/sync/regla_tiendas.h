#pragma once

#include "dominio/fechas.h"
#include "sync/tiendas_de_caja.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

// The rule of each store's rows (see sync/marcas.h) as functions of plain values: which marks an upload carries, what
// a store's answer makes its rows wait for or hold, what a change of store does with the rows, and which stores a till
// forgets. sync/marcas.cpp reads what they ask from the database and applies what they answer.
namespace pos::regla {

// ---- An upload ----

// What an upload carries of its marks.
struct MarcaEnvio {
    bool enviar = false;           // the store tells marks: the body carries them
    std::optional<QString> marca;  // the claim; none: nothing (the store holds no mark, and this completes none)
    std::optional<QString> previa; // the mark the store last told, when it held one
    bool nueva = false;            // a new mark: the rows never sent go up with it

    bool operator==(const MarcaEnvio&) const = default;
};

// The rows going up again that went in this pass and whose mark is not claimed yet: outbox id -> its mark.
using Entregadas = std::map<QString, QString>;

// A row going up again: its outbox id and the mark it first went up with.
struct Reenvio {
    QString id;
    QString marca;
};

struct Subida {
    bool enviar = false;           // the linked store tells marks
    std::optional<QString> previa; // the mark it last told
    // The linked store's rows going up again, by mark and in the order the till stored them: at least the first
    // entregadas.size() + 1 of them (all when there are fewer).
    std::vector<Reenvio> reenvios;
    Entregadas entregadas;    // the rows going up again that went up in this pass, those of this upload included
    bool llevaNuevas = false; // the upload holds rows never sent
    std::optional<Instante> masNueva; // the newest mark this till made or was told
    Instante ahora{};
};

// The marks of the upload: a new mark (later than ahora and than every mark made or told) when it carries rows never
// sent, which it may only when every row going up again has gone up in this pass (none otherwise: the queue is read
// again first); else the newest mark whose rows have all gone up in this pass, or the one the store told.
std::optional<MarcaEnvio> marcaDeSubida(const Subida& s);

// What an answer says of the mark its store holds of this till.
struct MarcaDicha {
    bool dicha = false; // the answer carries "marca" (a server that tells marks)
    bool nula = false;  // it holds no mark of this till
    std::optional<Instante> marca;
};
// Whether the store took the upload: it tells the upload's claim (a store that took nothing tells the mark it
// holds), or it tells no marks at all (taken on any 2xx, as ever).
bool subidaTomada(const MarcaDicha& dicha, const MarcaEnvio& m);

// ---- An answer of the linked store that tells marks ----

struct Respuesta {
    TiendaRecordada tienda;  // the linked store as it stands after the answer
    bool restaurada = false; // put back from a copy: the download starts again from the beginning
    bool reencolar = false;  // its rows held with a mark past `limite` (all of them without it) wait to go up again
    std::optional<Instante> limite; // it holds its rows up to this mark: those waiting up to it are held again
    std::optional<Instante> ultima; // the newest mark made or told, after the answer

    bool operator==(const Respuesta&) const = default;
};
// `tenida`: the mark it told (none: it holds none of this till); `ultimaTenida`: the newest mark of its rows it held
// before, read only for a store that starts telling marks; `ultima`: the newest mark made or told before.
Respuesta respuesta(const TiendaRecordada& vinculada, const std::optional<Instante>& tenida,
                    const std::optional<Instante>& ultimaTenida, const std::optional<Instante>& ultima);
// Whether respuesta needs `ultimaTenida` for this store.
bool empiezaAContarMarcas(const TiendaRecordada& vinculada);

// ---- A change of store ----

// Rows changing hands, applied in order: outbox rows (`cuales` of `de`, none: the linked store's, become `hacia`'s),
// catalogue rows (`registros_ajenos`), or the linked store's rows going up again turned into rows never sent.
struct Traspaso {
    enum class Que {
        filas,              // every outbox row of `de`
        recibidas,          // the outbox rows of `de` its store took
        catalogo,           // the catalogue rows `registros_ajenos` gives to `de` (to the linked store: not ajenas)
        catalogoEntero,     // every catalogue row here not another store's already: `hacia`'s
        reenviosComoNuevos, // the linked store's rows waiting to go up again: never sent
        reconstruir // everything the lost store `de` held of the linked store's (its documents, catalogue and stock)
                    // goes to `hacia`, the store made in its place, once (see sync/reconstruccion.h)
    };
    Que que;
    std::optional<QString> de;
    std::optional<QString> hacia;

    bool operator==(const Traspaso&) const = default;
};

// What the store that answers a link is to this till.
enum class HechoDeVinculo {
    mismaTienda,   // the linked store: its identity or an alias
    tiendaDeNuevo, // the linked store made again without a copy: another identity at its address, made after the
                   // till last heard from the linked one
    otraTienda     // any other store
};

// What the till knows of the store that answers a link.
struct Contestacion {
    std::optional<QString> identidad;
    bool enSuDireccion = false;     // the link is at the address the till is linked to
    bool diceCreacion = false;      // its server tells when `crear` made its store ("tienda_creada")
    std::optional<Instante> creada; // that instant, when it reads
};
// The fact of a link. A server that does not tell when its store was made (the version before) is taken, as then, for
// the store made again when another identity answers at the linked store's address.
HechoDeVinculo hechoDeVinculo(const TiendasDeCaja& t, const Contestacion& c);

struct Cambio {
    TiendasDeCaja tiendas;
    std::vector<Traspaso> traspasos;

    bool operator==(const Cambio&) const = default;
};
// What an answer that names its store (`identidad`, and `derivada`: the identity a copy of it made before stores had
// one takes) does to the stores and their rows. A store this till remembers by that identity (or an alias) is that
// store; within a pass (`vinculo` none), another identity than the linked store's is another store (one that says
// none is still the linked one). At a link, by its fact:
// - the same store: nothing changes;
// - another store: the linked store's rows, sent or not, stay its own and wait for it, and so does its catalogue;
//   nothing of it goes to the other store; that store's rows of an earlier stay are the linked ones again;
// - the store made again: everything of the old store (taken by it, never taken, or lost from it) goes to the new
//   store once, as never sent, its catalogue and the stock the old store held of it too; but what the old store took
//   stays its own when the till knew the new store before (its copy put back after all holds it). The old store is
//   remembered as reemplazada.
// A linked store that never said its identity can never be told from another: what it took goes to kTiendaAnterior,
// and everything else of it to the new store.
// `direccion`: the address the till is linked to now, kept with the store it leaves.
Cambio cambioDeTienda(TiendasDeCaja t, const std::optional<QString>& identidad, const std::optional<QString>& derivada,
                      std::optional<HechoDeVinculo> vinculo, const std::optional<QString>& direccion);

// The stores this till forgets: past the kTiendasRecordadas newest of those without rows waiting (`conEspera`: the
// stores with rows waiting for them), never one with rows waiting. Gives the stores it keeps and the identities it
// forgets, whose rows and catalogue become kTiendaAnterior's.
struct Recorte {
    std::vector<TiendaRecordada> otras;
    std::vector<QString> olvidadas;

    bool operator==(const Recorte&) const = default;
};
Recorte recortar(const std::vector<TiendaRecordada>& otras, const std::set<QString>& conEspera);

} // namespace pos::regla
