#pragma once

#include "servidor/almacen.h"
#include "servidor/postgres.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pos::servidor {

// The storage in PostgreSQL, for many stores (the cloud service) or the one store of a shop. One connection per
// concurrent request from a pool. A store's writers are serialised by a row lock on the store (SELECT … FOR UPDATE
// on its row of `tiendas`), held to the end of the transaction that writes the store's last number, so numbers
// commit in the order they were issued and a reader never sees a later number without every earlier one. Readers
// work on one snapshot (REPEATABLE READ, read only) and never wait for a writer.
class AlmacenPostgres : public Almacen {
public:
    // Connects and creates or upgrades the schema (under an advisory lock, so two processes starting together do
    // not race). What the server's start does here (the schema, its settings, its store) waits for a lock another
    // session holds, and says so in `bitacora` (standard error when empty): what it waits for, after a few seconds
    // and then once a minute. An index that is there is not made again (making it takes its table's lock, and waits
    // for every session that writes the table). Bringing a schema of an earlier format up to this one is said there
    // too, from which format to which.
    explicit AlmacenPostgres(std::string conninfo, std::function<void(const std::string&)> bitacora = {});
    // Makes the schema (or completes one that holds no store) and the one store of a shop with its settings, all in
    // one transaction; ErrorEstado, with nothing of it written, when a store is there.
    AlmacenPostgres(std::string conninfo, const TiendaNueva& nueva);
    ~AlmacenPostgres() override;

    std::unique_ptr<TransaccionTienda> escribir(qint64 tienda) override;
    std::unique_ptr<TransaccionTienda> leer(qint64 tienda) override;
    std::optional<Dispositivo> dispositivoDeToken(const std::string& huella) override;
    void marcarTiendaUsada(qint64 tienda) override;
    std::optional<qint64> tiendaDeCodigo(const std::string& huella) override;
    void guardarCodigo(qint64 tienda, const std::string& huella, Instante creado, Instante vence) override;
    qint64 tiendaLocal() override;
    qint64 crearTiendaLocal() override;
    std::optional<std::string> ajuste(const std::string& clave) override;
    void guardarAjuste(const std::string& clave, const std::string& valor) override;
    std::vector<std::pair<std::string, Instante>> equiposDeCajas(std::size_t cuantos) override;
    bool anotarEquipoDeCaja(const std::string& equipo, Instante cuando, std::size_t cuantos) override;
    bool anotarVisita(qint64 tienda, const std::string& dispositivoId, const std::string& direccion,
                      Instante cuando) override;
    std::string revisarIntegridad() override;
    std::string soporte() override;
    // Each start writes, once, a row of the settings and records the id of the transaction that wrote it (xmin): a dump
    // loaded again into the same tables writes that row anew, under another id.
    bool contenidoRepuesto() override;
    void marcarArranque() override;

    // A new store that serves tills at once, with its business name (none for a shop's own).
    qint64 crearTienda(const std::optional<std::string>& negocio = std::nullopt);

    // A connection of the pool for work outside a store's transaction (the accounts of the cloud), given back when
    // the loan ends; a broken connection is dropped instead.
    class Prestamo {
    public:
        explicit Prestamo(AlmacenPostgres& a);
        ~Prestamo();
        Prestamo(const Prestamo&) = delete;
        Prestamo& operator=(const Prestamo&) = delete;
        pg::Conexion* operator->() { return m_c.get(); }
        pg::Conexion& operator*() { return *m_c; }

    private:
        AlmacenPostgres& m_a;
        std::unique_ptr<pg::Conexion> m_c;
    };

private:
    friend struct DialectoPostgres;

    std::unique_ptr<pg::Conexion> tomar();
    void devolver(std::unique_ptr<pg::Conexion> c);
    // Runs f(conexion) in a transaction whose statements wait a few seconds at most for a lock another session
    // holds; then it is rolled back, the wait said in the log and run again, until it goes through.
    template <class F> auto sinEsperarCallado(F&& f) -> decltype(f(std::declval<pg::Conexion&>()));
    // A line of the server's start for its journal: to `bitacora`, or standard error.
    void decir(const std::string& linea) const;

    std::string m_conninfo;
    std::function<void(const std::string&)> m_bitacora;
    std::mutex m_pool;
    std::vector<std::unique_ptr<pg::Conexion>> m_libres;
};

// Runs f(conexion) inside BEGIN … COMMIT on a loaned connection; a failure rolls back and passes on.
template <class F> auto enTransaccion(AlmacenPostgres& a, F&& f) -> decltype(f(std::declval<pg::Conexion&>())) {
    AlmacenPostgres::Prestamo c(a);
    c->ejecutar("BEGIN");
    try {
        if constexpr (std::is_void_v<decltype(f(*c))>) {
            f(*c);
            c->ejecutar("COMMIT");
        } else {
            auto r = f(*c);
            c->ejecutar("COMMIT");
            return r;
        }
    } catch (...) {
        try {
            c->ejecutar("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

} // namespace pos::servidor
