/*
 * Runs a real store server inside the test process and gives tests two views of it: HTTP requests
 * against its port, and direct reads of the storage beneath it. Tills with their own databases
 * link to that server through a code it issues, then write locally and sync. The server's loop
 * runs on its own thread, so start, stop and restart follow a strict order around the storage it
 * refers to. The free functions at the end settle several tills and gather rows for comparison.
 */
#include "servidor_en_prueba.h"

#include "servicios/clientes.h"
#include "servidor/credenciales.h"

using namespace pos;
using namespace pos::servidor;

// Cloud options override `motor`: the storage is then PostgreSQL whatever was asked for. The
// storage is opened before the cloud service, because almacenPostgres() casts the object that
// m_almacen holds.
ServidorEnPrueba::ServidorEnPrueba(OpcionesServidor opciones, Motor motor, std::optional<OpcionesNube> nube)
    : m_base(nube ? Motor::postgres : motor) {
    if (!nube) {
        m_base.crearTienda(); // as a shop's installation does; the cloud makes its stores as its accounts ask
    }
    m_almacen = m_base.abrir();
    if (nube) {
        m_nube = std::make_unique<ServicioNube>(almacenPostgres(), *nube);
    } else {
        m_tienda = m_almacen->tiendaLocal();
    }
    m_tls = opciones.tls.has_value();
    opciones.direccion = "127.0.0.1";
    // Port 0 makes the system pick a free one; arrancar() keeps the number that abrir() returns.
    opciones.puerto = 0;
    // The server may log from its own threads while a test reads the lines, hence the lock here
    // and in bitacora().
    opciones.bitacora = [this](const std::string& linea) {
        std::lock_guard bloqueo(m_mutex);
        m_bitacora.push_back(linea);
    };
    m_opciones = std::move(opciones);
    arrancar();
}

// Needs an open m_almacen and an m_hilo that is not joinable, since assigning over a running
// std::thread ends the process. The port is opened before the thread starts, so m_puerto is known
// once this returns.
void ServidorEnPrueba::arrancar() {
    m_servidor = std::make_unique<ServidorTienda>(*m_almacen, m_opciones, m_nube.get());
    m_puerto = m_servidor->abrir();
    m_hilo = std::thread([this] { m_servidor->atender(); });
    // stop() does nothing before the loop runs, so the destructor needs it running.
    while (!m_servidor->enMarcha()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ServidorEnPrueba::reiniciar(const std::function<void()>& entretanto) {
    if (m_nube) {
        throw std::logic_error("solo se reinicia el servidor de una tienda");
    }
    // The order matters: the loop ends, its thread is joined, and only then does the server go,
    // followed by the storage it holds by reference.
    m_servidor->detener();
    m_hilo.join();
    m_servidor.reset();
    m_almacen.reset();
    if (entretanto) {
        entretanto();
    }
    m_almacen = m_base.abrir();
    // The stored options still say port 0 after the first start; without this the restart would
    // land on another port and linked tills would lose their server.
    m_opciones.puerto = m_puerto;
    arrancar();
}

ServidorEnPrueba::~ServidorEnPrueba() {
    // A restart that failed (the test says so) left no server running.
    if (m_servidor) {
        m_servidor->detener();
    }
    // After a failed restart the thread may be joined already, and a second join would throw.
    // Leaving it joinable would end the process when the member is destroyed.
    if (m_hilo.joinable()) {
        m_hilo.join();
    }
}

QString ServidorEnPrueba::base() const {
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_puerto);
}

std::string ServidorEnPrueba::nuevoCodigo() {
    return crearCodigo(*m_almacen, m_tienda, relojDelSistema());
}

// An empty `dispositivoId` gets a fresh id; passing the same id again links that device once more,
// with a new code.
std::string ServidorEnPrueba::tokenNuevo(const std::string& dispositivoId) {
    const std::string id = dispositivoId.empty() ? nuevoId().toStdString() : dispositivoId;
    return vincular(*m_almacen, nuevoCodigo(), id, "Caja directa", {}, relojDelSistema()).token;
}

std::optional<Fila> ServidorEnPrueba::fila(std::string_view tabla, const QString& id) {
    return m_almacen->leer(m_tienda)->fila(tabla, id.toStdString());
}

std::vector<std::pair<std::string, Fila>> ServidorEnPrueba::filas(std::string_view tabla) {
    return m_almacen->leer(m_tienda)->filas(tabla);
}

qint64 ServidorEnPrueba::ultimoNumero() {
    return m_almacen->leer(m_tienda)->ultimoNumero();
}

qint64 ServidorEnPrueba::apartadas() {
    return m_almacen->leer(m_tienda)->apartadas();
}

std::vector<std::string> ServidorEnPrueba::bitacora() const {
    std::lock_guard bloqueo(m_mutex);
    return m_bitacora;
}

std::unique_ptr<httplib::Client> ServidorEnPrueba::cliente() const {
    auto c = std::make_unique<httplib::Client>(base().chopped(1).toStdString());
    c->enable_server_certificate_verification(false); // the server's own certificate, made for the test
    return c;
}

httplib::Result ServidorEnPrueba::post(const std::string& ruta, const std::string& cuerpo, const std::string& token) {
    const auto c = cliente();
    httplib::Headers h;
    // An empty token sends no Authorization header at all, rather than an empty bearer.
    if (!token.empty()) {
        h.emplace("Authorization", "Bearer " + token);
    }
    return c->Post(ruta, h, cuerpo, "application/json");
}

httplib::Result ServidorEnPrueba::get(const std::string& ruta, const std::string& token) {
    const auto c = cliente();
    httplib::Headers h;
    if (!token.empty()) {
        h.emplace("Authorization", "Bearer " + token);
    }
    return c->Get(ruta, h);
}

int ServidorEnPrueba::subir(const std::string& token, const Json& registros) {
    const auto r = post("/api/v1/sync/subida", Json{{"registros", registros}}.dump(), token);
    // -1 means that no HTTP response came back, so it can't be confused with a status.
    return r ? r->status : -1;
}

CajaEnTienda::CajaEnTienda(const QString& carpeta, ServidorEnPrueba& servidor, const QString& nombre,
                           OpcionesSincronizador opciones)
    : CajaPrueba(carpeta, std::move(opciones)) {
    sync().vincular(QString::fromStdString(servidor.nuevoCodigo()), nombre, servidor.base());
}

QString CajaEnTienda::producto(const QString& nombre, qint64 precio, const QString& actualizado) {
    const QString id = nuevoId();
    bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, ?, ?, ?)"),
                   {id, nombre, precio, actualizado});
    });
    return id;
}

QString CajaEnTienda::cliente(const Sesion& s, const QString& nombre, qint64 limite) {
    return bd(
        [&](db::BaseDatos& d) { return ServicioClientes(d).crear(s, DatosCliente{.nombre = nombre}, limite).id; });
}

// `monto` goes in as the one credit payment just as given; it is not worked out from the price and
// `cantidad`.
QString CajaEnTienda::venderACredito(const Sesion& s, const QString& productoId, qint64 cantidad, qint64 monto,
                                     const QString& clienteId) {
    return bd([&](db::BaseDatos& d) {
        return ServicioVentas(d)
            .registrar({{.productoId = productoId, .cantidad = cantidad}}, clienteId,
                       {{QStringLiteral("credito"), monto}}, std::nullopt, s)
            .venta.id;
    });
}

void CajaEnTienda::abonar(const Sesion& s, const QString& clienteId, qint64 monto) {
    bd([&](db::BaseDatos& d) { ServicioClientes(d).abonar(s, clienteId, db::FormaPago::efectivo, monto); });
}

void CajaEnTienda::entrarA(const Sesion& s, Instante cuando) {
    anotarEntrada(s, cuando);
    sincronizarHastaTerminar();
}

qint64 CajaEnTienda::saldoGuardado(const QString& clienteId) {
    return contar(QStringLiteral("SELECT saldo FROM clientes WHERE id = ?"), {clienteId});
}

// Makes at least one pass even with an empty outbox, so the till still downloads. The limit of 50
// turns an outbox that never drains into an exception instead of a hang.
void CajaEnTienda::sincronizarHastaTerminar() {
    for (int i = 0; i < 50; ++i) {
        sync().sincronizar(); // a pass downloads until a page says no more
        if (pendientes() == 0) {
            return;
        }
    }
    throw std::runtime_error("la bandeja no se vació");
}

std::map<std::string, Json> filasDeCaja(CajaPrueba& caja, const char* tabla) {
    return caja.bd([&](db::BaseDatos& d) {
        QStringList ids;
        // The table name is joined into the SQL text because a name can't be a bound parameter.
        for (const auto& f : d.seleccionar(QStringLiteral("SELECT id FROM ") + QString::fromLatin1(tabla))) {
            ids << f.texto(QStringLiteral("id"));
        }
        std::map<std::string, Json> r;
        for (auto& f : leerFilas(d, QString::fromLatin1(tabla), ids)) {
            r[f["id"].get<std::string>()] = f;
        }
        return r;
    });
}

void hastaQuietas(std::initializer_list<CajaPrueba*> cajas) {
    for (int vuelta = 0; vuelta < 8; ++vuelta) {
        bool quietas = true;
        for (CajaPrueba* c : cajas) {
            // `quietas` comes last so that && never skips a till's sync. If the first till sends 3
            // rows, the second still syncs in that round; the next round returns only if both send
            // 0 and have nothing waiting.
            quietas = c->sync().sincronizar().enviados == 0 && c->pendientes() == 0 && quietas;
        }
        if (quietas) {
            return;
        }
    }
    ADD_FAILURE() << "las cajas siguen mandando filas";
}

std::map<std::string, int> foliosEnTienda(const BaseDePrueba& base) {
    const auto almacen = base.abrir();
    std::map<std::string, int> r;
    for (const auto& [id, fila] : almacen->leer(almacen->tiendaLocal())->filas("ventas")) {
        // A new key starts at 0, so a count above 1 shows a repeated folio. Series "B" with the
        // number 2 gives "B-2"; a sale without a series gives "?-2".
        ++r[fila.datos.value("serie", std::string("?")) + "-" + fila.datos["folio"].dump()];
    }
    return r;
}
