// Faults: the server process killed in the middle of a till's uploads, an answer lost after its commit, and the
// same body twice.
#include "invariantes.h"
#include "proceso_servidor.h"

#include "servicios/bandeja.h"
#include "servicios/clientes.h"
#include "servidor/credenciales.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <future>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;

namespace {

QString correrCodigo(const QStringList& datos) {
    QProcess p;
    p.start(QStringLiteral(QUORVEL_SERVIDOR), QStringList{QStringLiteral("codigo")} + datos);
    p.waitForFinished(20000);
    const QString salida = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Código de vinculación: ([A-Z0-9]{10})")).match(salida);
    if (p.exitCode() != 0 || !m.hasMatch()) {
        throw std::runtime_error("codigo falló: " + salida.toStdString() + p.readAllStandardError().toStdString());
    }
    return m.captured(1);
}

// An outbox of `total` rows: products, their stock movements (queued like the ledger queues them), a customer
// and credit sales through the sale service.
void llenarBandeja(CajaPrueba& caja, int total) {
    const auto dueno = caja.dueno();
    const QString cliente = caja.bd([&](db::BaseDatos& d) {
        return ServicioClientes(d).crear(dueno, DatosCliente{.nombre = QStringLiteral("Fiado")}, 1'000'000'000).id;
    });
    caja.abrirCaja(dueno);
    const QString vendido = caja.crearProducto(dueno, QStringLiteral("Refresco"), 1500, 1'000'000);
    for (int i = 0; i < 20; ++i) {
        caja.bd([&](db::BaseDatos& d) {
            ServicioVentas(d).registrar({{.productoId = vendido, .cantidad = 1000}}, cliente,
                                        {{QStringLiteral("credito"), 1500}}, std::nullopt, dueno);
        });
    }
    caja.bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                  "INSERT INTO productos (id, nombre, precio, actualizado_en) SELECT "
                                  "printf('%08d-0000-7000-8000-000000000000', i), 'P' || i, 100, "
                                  "'2025-01-01T00:00:00.000Z' FROM n"));
        const qint64 faltan = total - d.seleccionarUna(QStringLiteral("SELECT COUNT(*) AS n FROM bandeja_salida WHERE "
                                                                      "enviado_en IS NULL"))
                                          .entero(QStringLiteral("n"));
        d.transaccion([&] {
            for (qint64 i = 0; i < faltan; ++i) {
                const QString id = nuevoId();
                const QString producto =
                    QStringLiteral("%1-0000-7000-8000-000000000000").arg(1 + i % 100, 8, 10, QLatin1Char('0'));
                const QString fecha = fechaHoraIso(relojDelSistema());
                d.ejecutar(QStringLiteral("INSERT INTO movimientos (id, producto_id, tipo, cantidad, fecha) VALUES "
                                          "(?, ?, 'ajuste', ?, ?)"),
                           {id, producto, (i % 3 == 0 ? -1 : 2) * (1000 + i), fecha});
                encolarSalida(d, db::TablaSalida::movimientos, id, fecha);
            }
        });
    });
}

// Whether a connection to 127.0.0.1:puerto holds bytes of a request that the server has not read, as the kernel
// lists its sockets. With the server stopped, that request is in flight and will never be answered.
bool peticionSinLeer(int puerto) {
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("no se pudo leer /proc/net/tcp");
    }
    const QString local = QStringLiteral("0100007F:%1").arg(puerto, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& linea : f.readAll().split('\n')) {
        // "sl local rem st tx_queue:rx_queue …"
        const QStringList campos = QString::fromLatin1(linea).simplified().split(QLatin1Char(' '));
        if (campos.size() > 4 && campos[1] == local && campos[3] == QLatin1String("01") &&
            campos[4].section(QLatin1Char(':'), 1).toULongLong(nullptr, 16) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace

class Fallos : public ConMotor {};
INSTANCIAR_MOTORES(Fallos);

TEST_P(Fallos, ElServidorMatadoTrasLaPrimeraTerceraYQuintaSubidaNoPierdeNada) {
    QTemporaryDir dir;
    const BaseDePrueba almacenamiento(motor());
    const QStringList datos = almacenamiento.argumentos();
    instalarTienda(datos);
    ProcesoServidor servidor(datos + QStringList{QStringLiteral("--sin-tls")});
    const int puerto = servidor.iniciar();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(puerto);

    CajaPrueba caja(dir.filePath(QStringLiteral("caja")), OpcionesSincronizador{.limites = {.sinDatos = 10s}});
    caja.sync().vincular(correrCodigo(datos), QStringLiteral("Caja"), base);
    llenarBandeja(caja, 3000);
    ASSERT_EQ(caja.pendientes(), 3000);

    // The till syncs over and over, as its timer would, until every kill is done, its outbox is empty and a pass
    // went through after the last kill. Until then there is always a next request: a batch or a download.
    std::atomic<bool> matanzasHechas{false};
    std::atomic<bool> vacia{false};
    std::atomic<bool> listo{false};
    std::atomic<int> fallidas{0};
    std::thread hilo([&] {
        while (!listo) {
            try {
                caja.sync().sincronizar();
                vacia = caja.pendientes() == 0;
                if (vacia && matanzasHechas) {
                    listo = true;
                }
            } catch (const std::exception&) {
                ++fallidas;
                std::this_thread::sleep_for(20ms);
            }
        }
    });
    // Each kill lands while a request of the till is in flight: the server is stopped first, and killed once a
    // request of the till waits unread in its socket (one the server had read before it stopped runs into the
    // till's time limit, and the one after it waits there). A kill is due after the first, third and fifth upload
    // seen in the server's log; should the log miss one (a line not yet written when the server stopped) and the
    // outbox run dry, the kills still due land on the download passes.
    int subidas = 0;
    const auto contarSubidas = [&] {
        for (const auto& l : servidor.leer()) {
            subidas += l.contains(QStringLiteral("POST /api/v1/sync/subida 200")) ? 1 : 0;
        }
    };
    int enVuelo = 0;
    std::vector<int> matarTras{1, 3, 5};
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (!listo && std::chrono::steady_clock::now() < deadline) {
        contarSubidas();
        if (!matarTras.empty() && (subidas >= matarTras.front() || vacia)) {
            matarTras.erase(matarTras.begin());
            servidor.pausar();
            const auto limite = std::chrono::steady_clock::now() + 60s;
            while (!peticionSinLeer(puerto) && std::chrono::steady_clock::now() < limite) {
                std::this_thread::sleep_for(5ms);
            }
            enVuelo += peticionSinLeer(puerto) ? 1 : 0;
            servidor.matar();
            contarSubidas(); // what it wrote before it stopped
            ASSERT_EQ(servidor.iniciar(puerto), puerto);
            matanzasHechas = matarTras.empty();
        }
    }
    const bool terminado = listo;
    listo = true;
    hilo.join();
    ASSERT_TRUE(matarTras.empty()) << "subidas vistas: " << subidas;
    ASSERT_TRUE(terminado) << "la caja no terminó de sincronizar; subidas vistas: " << subidas;
    EXPECT_EQ(enVuelo, 3);
    EXPECT_GE(fallidas.load(), 3); // every kill cut a request short
    ASSERT_EQ(caja.pendientes(), 0);
    caja.sync().sincronizar(); // once more: the last changes come down
    EXPECT_EQ(servidor.detener(), 0);

    const auto almacen = almacenamiento.abrir();
    EXPECT_EQ(almacen->revisarIntegridad(), "ok");
    const Invariantes r = revisarInvariantes(*almacen, almacen->tiendaLocal(), {&caja});
    std::cout << "[ fallos ] subidas: " << subidas << ", pasadas fallidas: " << fallidas << "\n[ fallos ] "
              << r.resumen() << std::endl;
    EXPECT_TRUE(r.sano()) << r.resumen();
    EXPECT_EQ(r.faltanEnServidor, 0);
    EXPECT_EQ(almacen->leer(almacen->tiendaLocal())->apartadas(), 0);
}

TEST_P(Fallos, UnaRespuestaPerdidaTrasGuardarHaceReenviarElLoteSinDuplicarExistencias) {
    std::atomic<int> subidas{0};
    ServidorEnPrueba s(OpcionesServidor{.soltarRespuestaSubida = [&] { return ++subidas == 2; }});
    QTemporaryDir dir;
    CajaEnTienda caja(dir.filePath(QStringLiteral("caja")), s);
    llenarBandeja(caja, 1200);

    EXPECT_THROW(caja.sync().sincronizar(), ErrorRed);
    // The second batch is stored though its answer never came; the till still holds it as unsent.
    EXPECT_EQ(caja.pendientes(), 700);
    const auto movimientos = s.filas("movimientos").size();
    const qint64 ultimo = s.ultimoNumero();

    caja.sincronizarHastaTerminar();
    EXPECT_EQ(subidas.load(), 4); // the lost batch again, then the last
    EXPECT_GT(s.filas("movimientos").size(), movimientos);
    EXPECT_GT(s.ultimoNumero(), ultimo);
    EXPECT_EQ(s.apartadas(), 0);
    caja.sync().sincronizar();
    const Invariantes r = revisarInvariantes(s.almacen(), s.tienda(), {&caja});
    EXPECT_TRUE(r.sano()) << r.resumen();
}

TEST_P(Fallos, ElMismoCuerpoDosVecesSeguidasODosALaVezSeGuardaUnaVezSinNumeroNuevo) {
    const auto cuerpo = [](const std::string& sufijo) {
        const std::string p = "00000000-0000-7000-8000-0000000000" + sufijo;
        const std::string c = "00000000-0000-7000-8000-0000000001" + sufijo;
        const std::string v = "00000000-0000-7000-8000-0000000002" + sufijo;
        return Json{
            {"productos", {{{"id", p}, {"nombre", "Pan"}, {"precio", 500}, {"actualizado_en", "2025-01-01T00:00Z"}}}},
            {"clientes", {{{"id", c}, {"nombre", "Ana"}, {"saldo", 0}, {"actualizado_en", "2025-01-01T00:00Z"}}}},
            {"ventas", {{{"id", v}, {"cliente_id", c}, {"estado", "pagada"}}}},
            {"pagos",
             {{{"id", "00000000-0000-7000-8000-0000000003" + sufijo},
               {"venta_id", v},
               {"forma", "credito"},
               {"monto", 500}}}},
            {"abonos_cliente",
             {{{"id", "00000000-0000-7000-8000-0000000004" + sufijo}, {"cliente_id", c}, {"monto", 200}}}},
            {"movimientos",
             {{{"id", "00000000-0000-7000-8000-0000000005" + sufijo},
               {"producto_id", p},
               {"lote_id", nullptr},
               {"cantidad", -1000},
               {"fecha", "2025-01-01T00:00Z"}}}}};
    };
    const Instante inicio = *leerFechaHoraIso(QStringLiteral("2025-06-01T00:00:00Z"));
    RelojManual relojUno(inicio);
    RelojManual relojDos(inicio);
    ServidorEnPrueba una(OpcionesServidor{.reloj = relojUno.reloj()});
    ServidorEnPrueba dos(OpcionesServidor{.reloj = relojDos.reloj()});
    const std::string tokenUna = una.tokenNuevo();
    const std::string tokenDos = dos.tokenNuevo();

    // Twice in a row: the repeat changes nothing.
    ASSERT_EQ(una.subir(tokenUna, cuerpo("01")), 200);
    const qint64 tras = una.ultimoNumero();
    ASSERT_EQ(una.subir(tokenUna, cuerpo("01")), 200);
    EXPECT_EQ(una.ultimoNumero(), tras);

    // Twice at once on a twin store: stored once, with the numbers a single upload takes.
    ASSERT_EQ(dos.subir(tokenDos, cuerpo("01")), 200);
    auto a = std::async(std::launch::async, [&] { return dos.subir(tokenDos, cuerpo("02")); });
    auto b = std::async(std::launch::async, [&] { return dos.subir(tokenDos, cuerpo("02")); });
    EXPECT_EQ(a.get(), 200);
    EXPECT_EQ(b.get(), 200);
    ASSERT_EQ(una.subir(tokenUna, cuerpo("02")), 200);
    EXPECT_EQ(dos.ultimoNumero(), una.ultimoNumero());

    for (ServidorEnPrueba* s : {&una, &dos}) {
        EXPECT_EQ(s->apartadas(), 0);
        EXPECT_EQ(s->filas("movimientos").size(), 2u);
        for (const char* sufijo : {"01", "02"}) {
            const QString p = QStringLiteral("00000000-0000-7000-8000-0000000000") + QLatin1String(sufijo);
            const QString c = QStringLiteral("00000000-0000-7000-8000-0000000001") + QLatin1String(sufijo);
            EXPECT_EQ(s->fila("existencias", idExistencia(p, std::nullopt))->datos["cantidad"], -1000);
            EXPECT_EQ(s->fila("clientes", c)->datos["saldo"], 300);
        }
    }
}
