#pragma once

#include "servidor/almacen.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pos::servidor {

namespace sql {
class Conexion;
}

// The storage in one SQLite file, for a shop server: write-ahead log with full synchronous commits (a commit is on
// disk before the answer leaves), one connection per concurrent request from a pool, and one write lock for the
// file, so the writers of its store are serialised. Readers see a snapshot and never wait for the writer.
class AlmacenSqlite : public Almacen {
public:
    // Opens or creates the file and its schema. Bringing a file of an earlier format up to this one is said in
    // `bitacora` (standard error when empty), from which format to which.
    explicit AlmacenSqlite(std::string ruta, std::function<void(const std::string&)> bitacora = {});
    // Makes the file's schema and the one store of a shop with its settings, all in one transaction; ErrorEstado, with
    // nothing of it written, when the file holds a store.
    AlmacenSqlite(std::string ruta, const TiendaNueva& nueva);
    ~AlmacenSqlite() override;

    std::unique_ptr<TransaccionTienda> escribir(qint64 tienda) override;
    std::unique_ptr<TransaccionTienda> leer(qint64 tienda) override;
    std::optional<Dispositivo> dispositivoDeToken(const std::string& huella) override;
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
    // The file's device, inode and birth time: a file put back in its place is another file, even where the system
    // reuses the inode number of the one removed.
    std::string soporte() override;
    // Each start leaves beside the file a mark "arranque-N" (N one more than the last) and keeps its N in the file: a
    // copy written over the store's own files brings back an older N and leaves the newer mark beside it.
    bool contenidoRepuesto() override;
    void marcarArranque() override;

    const std::string& ruta() const { return m_ruta; }

private:
    friend struct DialectoSqlite;
    class Prestamo;

    // Opens the file and makes or upgrades its schema, and with `nueva` its store, in one transaction.
    void preparar(const TiendaNueva* nueva, const std::function<void(const std::string&)>& bitacora);
    std::unique_ptr<sql::Conexion> tomar();
    void devolver(std::unique_ptr<sql::Conexion> c);

    std::string m_ruta;
    std::mutex m_escritura; // the file's one writer at a time
    std::mutex m_pool;
    std::vector<std::unique_ptr<sql::Conexion>> m_libres;
};

} // namespace pos::servidor
