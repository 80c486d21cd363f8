#pragma once

#include "dominio/errores.h"
#include "dominio/fechas.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The storage of the store server: what the protocol and the merge rules need of it, and nothing about how the
// backend keeps it. Every table name that reaches a backend comes from the fixed lists of the sync protocol, and
// every value is bound.
namespace pos::servidor {

using Json = nlohmann::ordered_json;

// Times as both backends store them: ISO text. A stored text that does not read back is a format error.
inline std::string iso(Instante t) {
    return fechaHoraIso(t).toStdString();
}
inline Instante deIso(const std::string& texto) {
    const auto t = leerFechaHoraIso(QString::fromStdString(texto));
    if (!t) {
        throw ErrorFormato(QStringLiteral("Fecha guardada ilegible: ") + QString::fromStdString(texto));
    }
    return *t;
}
// A row's stored JSON text.
inline Json leerDatos(const std::string& texto) {
    return Json::parse(texto);
}

// One stored row of a synced table (the nine catalogue tables, the documents, the ledgers and the stock rows the
// server derives).
struct Fila {
    Json datos = Json::object();  // the row as merged, keyed by column name
    std::optional<qint64> numero; // its place in the store's change sequence; none while it is not offered
    bool espera = false;          // offered once the parent that the store lacks or removed arrives
    bool borrado = false;         // a product removed from the store: offered as removed
    // What the row adds to the balance of the customer it names, from its own stored rows: a paid sale its
    // "credito" payments, a payment on account minus its amount. None for every other row.
    std::optional<qint64> cargo;
};

// A row offered to the downloads, as a page reads it.
struct FilaNumerada {
    std::string tabla;
    std::string id;
    qint64 numero = 0;
    bool borrado = false;
    Json datos;
};

// A till linked to a store.
struct Dispositivo {
    qint64 tienda = 0;
    std::string id; // the till's own dispositivo_id
    std::string nombre;
    std::string serie;
    // Filled by dispositivoDeToken: the address its store moved to (none while it lives here), and whether a till
    // has used the store yet (the cloud replaces a copy no till has used).
    std::optional<std::string> mudanza{};
    bool tiendaUsada = true;
    // Filled by TransaccionTienda::dispositivo: the id of the audit event of the last login on this till that the
    // store received (in the order it received them, whatever the till's clock said).
    std::optional<std::string> ultimoInicio{};
    // Filled by TransaccionTienda::dispositivo and dispositivosGuardados: the newest mark of an upload of this till
    // that the store took (the till's own time of sending, ISO text), stored with the upload's rows. The store holds
    // every row the till marked sent up to it; a store put back from a backup holds the backup's, and the till sends
    // again what it marked after it. None before the first.
    std::optional<std::string> marca{};
};

// A till as the server's command `cajas` lists it.
struct CajaVinculada {
    std::string id; // its dispositivo_id
    std::string nombre;
    std::string serie;
    Instante vinculadaEn;
    std::optional<Instante> vistaEn;       // its last request the store recorded
    std::optional<std::string> vistaDesde; // the address that request came from
    std::optional<Instante> quitadaEn;     // shut out with `quitar-caja`: its token no longer works
};

// A till as a move copies it: with the hash of its token, so it keeps working at the new address.
struct DispositivoGuardado {
    Dispositivo dispositivo;
    std::string huellaToken;
    Instante vinculadoEn;
};

// A stored row with its table and id, as a move copies it.
struct FilaGuardada {
    std::string tabla;
    std::string id;
    Fila fila;
};

// A ledger row kept aside.
struct Apartada {
    std::string tabla;
    std::string id;
    Json datos;
    Instante recibido;
};

// A link code, kept by its SHA-256 only.
struct CodigoVinculo {
    qint64 tienda = 0;
    Instante venceEn;
    bool usado = false;
};

// One open transaction on one store. A write transaction holds the store's lock from its opening to its end (a
// backend serves many stores with a row lock per store; one file serves one shop under its write lock), so the
// numbers it issues commit in the order they were issued. Not confirmed when it goes away: rolled back.
class TransaccionTienda {
public:
    virtual ~TransaccionTienda() = default;

    virtual std::optional<Fila> fila(std::string_view tabla, std::string_view id) = 0;
    // The rows of `tabla` with those ids that the store holds (one look-up for a whole upload).
    virtual std::vector<std::pair<std::string, Fila>> filasPorId(std::string_view tabla,
                                                                 const std::vector<std::string>& ids) = 0;
    // Whether any row of the store waits for a parent (when none does, a new parent releases nothing).
    virtual bool hayEnEspera() = 0;
    // Inserts or replaces the row. `referencias` are the ids it names, that the look-ups below find it by; none
    // keeps those stored with it (a row whose content did not change).
    virtual void guardar(std::string_view tabla, std::string_view id, const Fila& fila,
                         const std::vector<std::string>* referencias) = 0;
    // The rows of `tabla` whose references hold `valor`, with their ids.
    virtual std::vector<std::pair<std::string, Fila>> referentes(std::string_view valor, std::string_view tabla) = 0;
    // The sum of `cargo` over the rows that name the customer: its balance.
    virtual qint64 sumaCargos(std::string_view clienteId) = 0;
    // Whether a row of any of the tables names `valor`.
    virtual bool referido(std::string_view valor, const std::vector<std::string_view>& tablas) = 0;
    // Every row of a table (inspection and checks).
    virtual std::vector<std::pair<std::string, Fila>> filas(std::string_view tabla) = 0;

    // The highest number the store has issued; the transaction writes the new one at its end.
    virtual qint64 ultimoNumero() = 0;
    virtual void fijarUltimoNumero(qint64 numero) = 0;
    // Rows numbered above `desde`, in number order, at most `limite`.
    virtual std::vector<FilaNumerada> numeradas(qint64 desde, int limite) = 0;

    // A ledger row that came again with other content: kept aside, never merged.
    virtual void apartar(std::string_view tabla, std::string_view id, const Json& datos, Instante recibido) = 0;
    virtual qint64 apartadas() = 0;

    virtual std::optional<CodigoVinculo> codigo(const std::string& huella) = 0;
    virtual void usarCodigo(const std::string& huella, Instante cuando) = 0;
    virtual std::optional<Dispositivo> dispositivo(const std::string& id) = 0;
    // The folio series the store may not give a new till (see series.h): those of every till it ever linked (shut
    // out included), and those recorded with tomarSeries or carried by the sales and payments on account stored
    // through `guardar` (each row's serieDeFila, kept as it is stored, for good).
    virtual std::set<std::string> seriesTomadas() = 0;
    virtual void tomarSeries(const std::vector<std::string>& series) = 0;
    // When the store was made.
    virtual Instante creadaEn() = 0;
    // A setting of the server, read in this transaction; written in it (none removes it).
    virtual std::optional<std::string> ajuste(const std::string& clave) = 0;
    virtual void guardarAjuste(const std::string& clave, const std::optional<std::string>& valor) = 0;
    // The newest instant the storage holds from this server's clock (a store made, a till linked, seen or shut out, a
    // link code made or used, a row kept aside, a device seen): a clock behind it is behind what the server wrote.
    // None when it holds none.
    virtual std::optional<Instante> instanteMasNuevo() = 0;
    // Inserts or replaces the till with the hash of its new token (its old token stops working); a till shut out
    // comes back. Its mark stays.
    virtual void guardarDispositivo(const Dispositivo& d, const std::string& huellaToken, Instante cuando) = 0;
    // The newest mark of an upload of the till that the store took (see Dispositivo::marca).
    virtual void fijarMarca(const std::string& dispositivoId, const std::string& marca) = 0;
    // Every till of the store, by series.
    virtual std::vector<CajaVinculada> cajas() = 0;
    // Shuts the till out: its token's hash becomes `huellaNueva` (of a token nobody holds), so its requests get 401;
    // its row, and so its series, stays.
    virtual void quitarCaja(const std::string& dispositivoId, const std::string& huellaNueva, Instante cuando) = 0;
    // The store's identity: made with the store and kept in its backups and in its move to the cloud. A till tells
    // by it whether a store is the one it sent its rows to.
    virtual std::string identidad() = 0;
    // The identity an upgrade gives a copy of this store made before stores had one (identidadHeredada): a store
    // upgraded by the version that gave it a random one tells it too, so its tills know such a copy as this store.
    virtual std::string identidadDerivada() = 0;
    // The audit event of a login on the till `dispositivoId` has just been received: it is its last login.
    virtual void fijarUltimoInicio(const std::string& dispositivoId, const std::string& bitacoraId) = 0;

    // The address the store moved to; none while it lives here.
    virtual std::optional<std::string> mudanza() = 0;
    virtual void fijarMudanza(const std::string& direccion) = 0;
    // What a move copies: the rows after (tabla, id) in that order, at most `limite`; the rows kept aside after the
    // n-th, at most `limite`; and every till.
    virtual std::vector<FilaGuardada> filasDesde(const std::string& tabla, const std::string& id, int limite) = 0;
    virtual std::vector<Apartada> apartadasDesde(qint64 desde, int limite) = 0;
    virtual std::vector<DispositivoGuardado> dispositivosGuardados() = 0;

    virtual void confirmar() = 0;
};

// What `crear` makes a shop's store with, in the one transaction that makes the storage's tables and the store: its
// settings (its mode, its TLS identity where the storage keeps it). Besides them the store gets its identity and the
// server's version, and its storage's identity is recorded (see revisarSoporte).
struct TiendaNueva {
    std::vector<std::pair<std::string, std::string>> ajustes;
};

class Almacen {
public:
    virtual ~Almacen() = default;

    // A write transaction: waits for the store's lock.
    virtual std::unique_ptr<TransaccionTienda> escribir(qint64 tienda) = 0;
    // A read transaction: one consistent snapshot of the store, without the lock.
    virtual std::unique_ptr<TransaccionTienda> leer(qint64 tienda) = 0;

    // The till that holds the token of this hash, in a store that serves tills.
    virtual std::optional<Dispositivo> dispositivoDeToken(const std::string& huella) = 0;
    // Records that a till has used the store (a file of one shop has nothing to record).
    virtual void marcarTiendaUsada(qint64 tienda) { (void)tienda; }
    // The store of a link code.
    virtual std::optional<qint64> tiendaDeCodigo(const std::string& huella) = 0;
    virtual void guardarCodigo(qint64 tienda, const std::string& huella, Instante creado, Instante vence) = 0;

    // The one store of a shop server; ErrorEstado when the storage holds none. Only `crearTiendaLocal` makes it (the
    // program's `crear`): a server started on a storage without its store never makes one by itself.
    virtual qint64 tiendaLocal() = 0;
    // Makes the one store of a shop server, with a new identity, in storage already opened; ErrorEstado, with nothing
    // written, when there is one. A technician's `crear` makes the storage and the store at once instead (TiendaNueva).
    virtual qint64 crearTiendaLocal() = 0;
    // A setting of the server itself (the port it listens on, say).
    virtual std::optional<std::string> ajuste(const std::string& clave) = 0;
    virtual void guardarAjuste(const std::string& clave, const std::string& valor) = 0;
    // The devices (as the connections count them: an IPv4 address, an IPv6 /64) that tills were answered from, with
    // when that was last recorded: the `cuantos` most recent, the least recent first. A restarted server knows them
    // at once.
    virtual std::vector<std::pair<std::string, Instante>> equiposDeCajas(std::size_t cuantos) = 0;
    // Records that a till was answered from the device at that time; only the `cuantos` most recent stay. Never
    // waits for a writer of a store, another writer of the devices or another session's lock: false, with nothing
    // written, while one holds what it would need.
    virtual bool anotarEquipoDeCaja(const std::string& equipo, Instante cuando, std::size_t cuantos) = 0;
    // Records that a till's request came from `direccion` at `cuando` (what `cajas` shows). Never waits for a writer
    // of the store: false, with nothing written, while one holds the lock it would need (or the till is gone).
    virtual bool anotarVisita(qint64 tienda, const std::string& dispositivoId, const std::string& direccion,
                              Instante cuando) = 0;
    // The backend's own consistency check: "ok" when sound.
    virtual std::string revisarIntegridad() = 0;
    // The identity of the storage itself, which its content does not carry: another one after a copy was put back in
    // its place or the store moved to another disk or computer, the same one across restarts (see revisarSoporte).
    virtual std::string soporte() = 0;
    // Whether the content was put back over the storage itself since the last start's mark (a copy's files written
    // over the store's own, a dump loaded again into the same tables), which soporte() does not tell: each start
    // leaves a mark (marcarArranque) where a copy of the content does not carry it. False before any mark.
    virtual bool contenidoRepuesto() = 0;
    virtual void marcarArranque() = 0;
};

} // namespace pos::servidor
