// The store server on loopback, on each backend: its SQLite file on disk with full synchronous commits, and
// PostgreSQL over its unix socket with its own fsync and synchronous commits on (a cluster of the benchmark's own,
// started by scripts/postgres-prueba.sh, unless QUORVEL_PG_PRUEBA names the file with a connection text); over plain
// http and over TLS with the server's own certificate, as the till talks to it: its own HTTP client, a new
// connection (and, over TLS, a new handshake against the pinned certificate) for every request.
// A 500-row upload (sales with their lines, payments and stock movements, plus customers and products) into a
// store that already holds 20,000 sales, and a 1000-row download page read from a store of some 8,500 offered rows.
#include "dominio/fechas.h"
#include "dominio/ids.h"
#include "servidor/almacen_postgres.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/certificado.h"
#include "servidor/credenciales.h"
#include "servidor/postgres.h"
#include "servidor/servidor_http.h"
#include "sync/cliente_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

using namespace pos;
using namespace pos::servidor;

namespace {

constexpr int kProductos = 200;
constexpr int kClientes = 50;

enum Motor { kSqlite = 0, kPostgres = 1 };

// The PostgreSQL of the run: its connection text, and the benchmark's own cluster when it started one.
struct Postgres {
    QTemporaryDir estado;
    std::string conexion;
    bool propio = false;
    int esquemas = 0;

    Postgres() {
        if (const char* archivo = std::getenv("QUORVEL_PG_PRUEBA")) {
            QFile f(QString::fromLocal8Bit(archivo));
            if (f.open(QIODevice::ReadOnly)) {
                conexion = QString::fromUtf8(f.readAll()).trimmed().toStdString();
                return;
            }
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(QUORVEL_SCRIPT_PG),
                {QStringLiteral("iniciar"), estado.path(), QStringLiteral("durable")});
        p.waitForFinished(120000);
        QFile f(QDir(estado.path()).filePath(QStringLiteral("conexion")));
        if (p.exitCode() != 0 || !f.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("no se pudo iniciar PostgreSQL para el benchmark");
        }
        conexion = QString::fromUtf8(f.readAll()).trimmed().toStdString();
        propio = true;
    }
    ~Postgres() {
        if (propio) {
            QProcess::execute(QStringLiteral(QUORVEL_SCRIPT_PG), {QStringLiteral("detener"), estado.path()});
        }
    }
    // A new empty schema for one store.
    std::string nuevoEsquema() {
        const std::string nombre =
            "bench_" + std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(++esquemas);
        pos::servidor::pg::Conexion(conexion).ejecutar(
            ("DROP SCHEMA IF EXISTS " + nombre + " CASCADE; CREATE SCHEMA " + nombre).c_str());
        return conexion + " options='-c search_path=" + nombre + "'";
    }
};

std::unique_ptr<Postgres> g_postgres; // started on first use, stopped before the program ends

Postgres& postgres() {
    if (!g_postgres) {
        g_postgres = std::make_unique<Postgres>();
    }
    return *g_postgres;
}

std::string id() {
    return nuevoId().toStdString();
}

// A server on 127.0.0.1 serving from a fresh file or schema, over http or TLS, with one linked till.
struct Tienda {
    QTemporaryDir dir;
    std::unique_ptr<Almacen> almacen;
    std::unique_ptr<ServidorTienda> servidor;
    std::thread hilo;
    ClienteHttp cliente;
    QString base;
    std::optional<QString> huella;
    QByteArray token;
    std::vector<std::string> productos;
    std::vector<std::string> clientes;

    Tienda(int motor, bool tls) {
        if (motor == kPostgres) {
            almacen = std::make_unique<AlmacenPostgres>(postgres().nuevoEsquema());
        } else {
            almacen =
                std::make_unique<AlmacenSqlite>(QDir(dir.path()).filePath(QStringLiteral("s.sqlite")).toStdString());
        }
        const qint64 tienda = almacen->crearTiendaLocal();
        OpcionesServidor opciones{.direccion = "127.0.0.1", .puerto = 0, .bitacora = [](const std::string&) {}};
        if (tls) {
            opciones.tls = crearIdentidad({});
            huella = huellaDe(*opciones.tls);
        }
        servidor = std::make_unique<ServidorTienda>(*almacen, opciones);
        const int puerto = servidor->abrir();
        hilo = std::thread([this] { servidor->atender(); });
        while (!servidor->enMarcha()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        base = QStringLiteral("%1://127.0.0.1:%2/")
                   .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                   .arg(puerto);
        const auto v =
            vincular(*almacen, crearCodigo(*almacen, tienda, relojDelSistema()), id(), "Caja", {}, relojDelSistema());
        token = QByteArray::fromStdString(v.token);
        nlohmann::ordered_json p = nlohmann::ordered_json::array();
        for (int i = 0; i < kProductos; ++i) {
            productos.push_back(id());
            p.push_back(producto(productos.back(), i));
        }
        nlohmann::ordered_json c = nlohmann::ordered_json::array();
        for (int i = 0; i < kClientes; ++i) {
            clientes.push_back(id());
            c.push_back({{"id", clientes.back()},
                         {"nombre", "Cliente " + std::to_string(i)},
                         {"limite_credito", 100000},
                         {"saldo", 0},
                         {"actualizado_en", "2026-01-01T00:00:00.000Z"}});
        }
        subir({{"productos", p}, {"clientes", c}});
    }
    ~Tienda() {
        servidor->detener();
        hilo.join();
    }

    static nlohmann::ordered_json producto(const std::string& pid, int i) {
        return {{"id", pid},
                {"codigo_barras", "7501000" + std::to_string(100000 + i)},
                {"plu", nullptr},
                {"grupo_id", nullptr},
                {"atributos", nullptr},
                {"nombre", "Producto " + std::to_string(i)},
                {"unidad", "pieza"},
                {"precio", 1500 + i},
                {"costo", 900},
                {"tasa_iva", "16"},
                {"tasa_ieps_pb", 0},
                {"maneja_lotes", 0},
                {"stock_minimo", 0},
                {"es_kit", 0},
                {"categoria", "Abarrotes"},
                {"precio_libre", 0},
                {"sin_inventario", 0},
                {"requiere_receta", 0},
                {"antibiotico", 0},
                {"registro_sanitario", nullptr},
                {"lleva_adicional", 0},
                {"ganancia_en", "pct"},
                {"activo", 1},
                {"actualizado_en", "2026-01-01T00:00:00.000Z"}};
    }

    // `ventas` sales of one line each, a quarter of them on credit: 4 rows a sale (sale, line, payment, movement).
    nlohmann::ordered_json lote(int ventas, int desde) const {
        nlohmann::ordered_json v = nlohmann::ordered_json::array(), l = nlohmann::ordered_json::array(),
                               p = nlohmann::ordered_json::array(), m = nlohmann::ordered_json::array();
        for (int i = 0; i < ventas; ++i) {
            const std::string vid = id();
            const std::string pr = productos[static_cast<size_t>((desde + i) % kProductos)];
            const bool credito = i % 4 == 0;
            v.push_back({{"id", vid},
                         {"dispositivo_id", "d"},
                         {"turno_id", "t"},
                         {"usuario_id", "u"},
                         {"cliente_id", credito ? nlohmann::ordered_json(clientes[static_cast<size_t>(i % kClientes)])
                                                : nlohmann::ordered_json()},
                         {"serie", "A"},
                         {"folio", desde + i},
                         {"fecha", "2026-01-01T12:00:00.000Z"},
                         {"subtotal", 1293},
                         {"ieps", 0},
                         {"iva", 207},
                         {"descuento", 0},
                         {"adicional", 0},
                         {"total", 1500},
                         {"estado", "pagada"}});
            l.push_back({{"id", id()},
                         {"venta_id", vid},
                         {"producto_id", pr},
                         {"lote_id", nullptr},
                         {"cantidad", 1000},
                         {"precio", 1500},
                         {"costo", 900},
                         {"promocion_id", nullptr},
                         {"descuento_promocion", 0},
                         {"descuento", 0},
                         {"base", 1293},
                         {"ieps", 0},
                         {"iva", 207},
                         {"importe", 1500},
                         {"adicional", 0},
                         {"descripcion", nullptr}});
            p.push_back({{"id", id()},
                         {"venta_id", vid},
                         {"forma", credito ? "credito" : "efectivo"},
                         {"monto", 1500},
                         {"recibido", 2000},
                         {"cambio", 500},
                         {"referencia", nullptr}});
            m.push_back({{"id", id()},
                         {"producto_id", pr},
                         {"lote_id", nullptr},
                         {"tipo", "venta"},
                         {"cantidad", -1000},
                         {"documento_tipo", "venta"},
                         {"documento_id", vid},
                         {"dispositivo_id", "d"},
                         {"fecha", "2026-01-01T12:00:00.000Z"},
                         {"revisar", 0}});
        }
        return {{"ventas", v}, {"venta_lineas", l}, {"pagos", p}, {"movimientos", m}};
    }

    // One request as the till sends it.
    RespuestaHttp pedir(const QByteArray& metodo, const QString& ruta, const std::string& cuerpo = {}) const {
        PeticionHttp p;
        p.metodo = metodo;
        p.url = base + ruta;
        p.cabeceras = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
        p.cuerpo = QByteArray::fromStdString(cuerpo);
        p.huellaFijada = huella;
        return cliente.enviar(p);
    }

    void subir(const nlohmann::ordered_json& registros) const {
        if (pedir("POST", QStringLiteral("api/v1/sync/subida"), nlohmann::ordered_json{{"registros", registros}}.dump())
                .estado != 200) {
            throw std::runtime_error("la subida falló");
        }
    }
};

std::string etiqueta(const benchmark::State& state) {
    return std::string(state.range(0) == kPostgres ? "postgres" : "sqlite") + (state.range(1) ? " tls" : " http");
}

// The stores are filled once per benchmark, backend and transport, and kept for every run Google Benchmark makes of
// that benchmark (the runs that find the iteration count, the repetitions): filling one takes far longer than
// measuring it. They go before PostgreSQL stops.
struct TiendaLlena {
    std::unique_ptr<Tienda> tienda;
    int subidas = 0; // the upload benchmark's batches sent so far
};
std::map<std::tuple<std::string, int, bool>, TiendaLlena> g_tiendas;

template <class Llenar> TiendaLlena& tiendaLlena(const std::string& nombre, int motor, bool tls, Llenar llenar) {
    TiendaLlena& t = g_tiendas[{nombre, motor, tls}];
    if (!t.tienda) {
        t.tienda = std::make_unique<Tienda>(motor, tls);
        llenar(*t.tienda);
    }
    return t;
}

void BM_Subida500Filas(benchmark::State& state) {
    TiendaLlena& llena = tiendaLlena("subida", static_cast<int>(state.range(0)), state.range(1) != 0, [](Tienda& t) {
        for (int i = 0; i < 200; ++i) { // 20,000 earlier sales
            t.subir(t.lote(100, i * 100));
        }
    });
    const Tienda& t = *llena.tienda;
    state.SetLabel(etiqueta(state));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string cuerpo =
            nlohmann::ordered_json{{"registros", t.lote(125, 1'000'000 + llena.subidas++ * 125)}}.dump();
        state.ResumeTiming();
        if (t.pedir("POST", QStringLiteral("api/v1/sync/subida"), cuerpo).estado != 200) {
            state.SkipWithError("la subida falló");
            break;
        }
    }
    state.counters["filas/s"] =
        benchmark::Counter(500.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Subida500Filas)->ArgsProduct({{kSqlite, kPostgres}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pagina1000Filas(benchmark::State& state) {
    // About 8,500 offered rows: 40 batches of 200 new products, and the stock rows the sales move; the pages go round
    // them from the first, so a few are the short last page (rows/s counts the rows actually served).
    const Tienda& t = *tiendaLlena("pagina", static_cast<int>(state.range(0)), state.range(1) != 0, [](Tienda& llena) {
                           for (int lote = 0; lote < 40; ++lote) {
                               nlohmann::ordered_json p = nlohmann::ordered_json::array();
                               for (int i = 0; i < 200; ++i) {
                                   auto f = Tienda::producto(id(), i);
                                   f["nombre"] = "Producto " + std::to_string(lote * 200 + i);
                                   p.push_back(std::move(f));
                               }
                               llena.subir({{"productos", p}});
                               llena.subir(llena.lote(75, lote * 75));
                           }
                       }).tienda;
    state.SetLabel(etiqueta(state));
    const auto r0 = t.pedir("GET", QStringLiteral("api/v1/sync/bajada?desde=0&limite=1"));
    const qint64 primero = nlohmann::json::parse(r0.cuerpo.toStdString())["cursor"].get<qint64>();
    qint64 desde = primero - 1;
    size_t filas = 0;
    double total = 0;
    for (auto _ : state) {
        const auto r = t.pedir("GET", QStringLiteral("api/v1/sync/bajada?desde=%1&limite=1000").arg(desde));
        if (r.estado != 200) {
            state.SkipWithError("la bajada falló");
            break;
        }
        filas = 0;
        state.PauseTiming();
        const auto pagina = nlohmann::json::parse(r.cuerpo.toStdString());
        for (const auto& [tabla, lista] : pagina["registros"].items()) {
            filas += lista.size();
        }
        desde = pagina["hay_mas"].get<bool>() ? pagina["cursor"].get<qint64>() : primero - 1;
        total += static_cast<double>(filas);
        state.ResumeTiming();
    }
    state.counters["filas/pagina"] =
        total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["filas/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pagina1000Filas)
    ->ArgsProduct({{kSqlite, kPostgres}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_tiendas.clear();
    g_postgres.reset();
    return 0;
}
