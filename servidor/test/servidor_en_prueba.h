#pragma once

#include "motor_prueba.h"
#include "servidor/almacen_postgres.h"
#include "servidor/nube.h"
#include "servidor/servidor_http.h"
#include "sync/caja_prueba.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::ordered_json;

// Takes from a store (either backend) what the server's version before the tills' marks did not keep: the store's
// identity, the tills' marks, where and when they were seen and whether they were shut out.
inline constexpr const char* kSinVersion4 =
    "ALTER TABLE tiendas DROP COLUMN identidad; ALTER TABLE dispositivos DROP COLUMN marca; ALTER TABLE dispositivos "
    "DROP COLUMN visto_en; ALTER TABLE dispositivos DROP COLUMN visto_desde; ALTER TABLE dispositivos DROP COLUMN "
    "quitada_en";

// A store server on 127.0.0.1, on a free port, over a fresh storage of the test's backend with a store made as `crear`
// makes it, serving on its own thread; its log lines are kept for the tests. With cloud options, the cloud service
// (on PostgreSQL), without a store.
class ServidorEnPrueba {
public:
    explicit ServidorEnPrueba(pos::servidor::OpcionesServidor opciones = {}, Motor motor = motorDePrueba(),
                              std::optional<pos::servidor::OpcionesNube> nube = std::nullopt);
    ~ServidorEnPrueba();
    ServidorEnPrueba(const ServidorEnPrueba&) = delete;
    ServidorEnPrueba& operator=(const ServidorEnPrueba&) = delete;

    int puerto() const { return m_puerto; }
    // Stops the server and starts it again on the same port over the same data, as a restart of the program does
    // (a shop's server only); `entretanto` runs while it is stopped.
    void reiniciar(const std::function<void()>& entretanto = {});
    QString base() const; // "http://127.0.0.1:<port>/", or https when it serves TLS
    pos::servidor::Almacen& almacen() { return *m_almacen; }
    // The shop's one store (none in the cloud).
    qint64 tienda() const { return m_tienda; }
    const BaseDePrueba& baseDeDatos() const { return m_base; }
    pos::servidor::ServicioNube& nube() { return *m_nube; }
    pos::servidor::AlmacenPostgres& almacenPostgres() {
        return dynamic_cast<pos::servidor::AlmacenPostgres&>(*m_almacen);
    }

    // A new link code of the store.
    std::string nuevoCodigo();
    // Links a till that has no database (raw protocol requests); gives its token.
    std::string tokenNuevo(const std::string& dispositivoId = {});

    std::optional<pos::servidor::Fila> fila(std::string_view tabla, const QString& id);
    std::vector<std::pair<std::string, pos::servidor::Fila>> filas(std::string_view tabla);
    qint64 ultimoNumero();
    qint64 apartadas();
    std::vector<std::string> bitacora() const;

    // Raw requests with an optional bearer token (over TLS when it serves TLS, its certificate unchecked).
    httplib::Result post(const std::string& ruta, const std::string& cuerpo, const std::string& token = {});
    httplib::Result get(const std::string& ruta, const std::string& token = {});
    // An upload of these rows by the till of the token; gives the status.
    int subir(const std::string& token, const Json& registros);

private:
    std::unique_ptr<httplib::Client> cliente() const;
    void arrancar();

    BaseDePrueba m_base;
    std::unique_ptr<pos::servidor::Almacen> m_almacen;
    std::unique_ptr<pos::servidor::ServicioNube> m_nube;
    qint64 m_tienda = 0;
    pos::servidor::OpcionesServidor m_opciones;
    std::unique_ptr<pos::servidor::ServidorTienda> m_servidor;
    int m_puerto = 0;
    bool m_tls = false;
    std::thread m_hilo;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_bitacora;
};

// A till of the tests linked to the server: its own database in `carpeta`. The cloud of the tests runs on 127.0.0.1
// like every server here, and the till knows it by that host (over plain http it goes to the cloud only when its
// owner asks for it).
class CajaEnTienda : public CajaPrueba {
public:
    CajaEnTienda(const QString& carpeta, ServidorEnPrueba& servidor, const QString& nombre = QStringLiteral("Caja"),
                 pos::OpcionesSincronizador opciones = {.urlNube = QStringLiteral("https://127.0.0.1/")});

    // A product straight into its table, with its time of change (its trigger queues it).
    QString producto(const QString& nombre, qint64 precio, const QString& actualizado);
    // A customer with credit, through the customer service.
    QString cliente(const pos::Sesion& s, const QString& nombre, qint64 limite);
    // A sale of one line paid on the customer's credit.
    QString venderACredito(const pos::Sesion& s, const QString& productoId, qint64 cantidad, qint64 monto,
                           const QString& clienteId);
    void abonar(const pos::Sesion& s, const QString& clienteId, qint64 monto);
    // A login recorded while the till's clock said `cuando`, then synced.
    void entrarA(const pos::Sesion& s, pos::Instante cuando);
    // The balance as the till stores it (the server's).
    qint64 saldoGuardado(const QString& clienteId);
    // Syncs until the outbox is empty and a page says no more.
    void sincronizarHastaTerminar();
};

// The row objects of a till's table, keyed by id (as the upload reads them).
std::map<std::string, Json> filasDeCaja(CajaPrueba& caja, const char* tabla);

// Sync passes of the tills until none sends anything and none has rows waiting (a failure of the test after 8 rounds).
void hastaQuietas(std::initializer_list<CajaPrueba*> cajas);

// The folios of the sales a store holds ("B-2"), each with how many sales carry it, read apart from its server.
std::map<std::string, int> foliosEnTienda(const BaseDePrueba& base);
