// Moving a shop's store to the cloud: the shop's real server (on each backend) copies the store to the real cloud
// service (on PostgreSQL); the till's synchroniser asks for the move and follows it.
#include "invariantes.h"
#include "proceso_servidor.h"

#include "servidor/certificado.h"
#include "servidor/credenciales.h"
#include "servidor/postgres.h"
#include "sync/tablas_sync.h"

#include <algorithm>
#include <atomic>
#include <future>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;

namespace {

OpcionesNube opcionesNube() {
    return OpcionesNube{.urlPublica = "https://nube.prueba/", .iteraciones = 1000};
}

// An owner's account and a one-time code of it.
std::string codigoDeCuenta(ServicioNube& nube, const std::string& email = "lupita@tienda.mx") {
    const auto s = nube.registrar("Abarrotes Lupita", email, "secreta123", {});
    return nube.codigoNube(nube.cuentaDeToken(s.token));
}

std::string tokenDe(CajaPrueba& caja) {
    return caja.secretos().leer(kClaveToken)->toStdString();
}

// The store a till's token opens on a server.
qint64 tiendaDe(Almacen& almacen, CajaPrueba& caja) {
    return almacen.dispositivoDeToken(huella(tokenDe(caja)))->tienda;
}

// Every row of a store with its place: what a move must carry whole.
std::map<std::string, std::string> filasConNumero(Almacen& almacen, qint64 tienda) {
    std::map<std::string, std::string> r;
    auto t = almacen.leer(tienda);
    std::vector<std::string> tablas(kOrdenSubida.begin(), kOrdenSubida.end());
    tablas.push_back("existencias");
    for (const auto& tabla : tablas) {
        for (const auto& [id, f] : t->filas(tabla)) {
            r[tabla + "/" + id] = nlohmann::json(f.datos).dump() +
                                  " n=" + (f.numero ? std::to_string(*f.numero) : "-") +
                                  " e=" + std::to_string(f.espera) + " b=" + std::to_string(f.borrado) +
                                  " c=" + (f.cargo ? std::to_string(*f.cargo) : "-");
        }
    }
    return r;
}

qint64 contarEnNube(const BaseDePrueba& base, const char* sql) {
    return pg::Conexion(base.conninfo()).consulta(sql).entero(0, 0);
}

} // namespace

// The cloud serves TLS with a certificate that the tills and the shop's server trust as the system trusts the real
// cloud's; the shop's server serves TLS with its own, which each till pins when it links, as the program does.
class Mudanza : public ConMotor {
protected:
    // A shop's server whose store moves to this cloud.
    OpcionesServidor haciaLaNube(OpcionesServidor o = {}) const {
        o.tls = crearIdentidad({});
        o.nubeUrl = nube.base().toStdString();
        o.autoridadesNube = QByteArray::fromStdString(identidadNube.certificado);
        return o;
    }
    OpcionesSincronizador opcionesCaja() const {
        return {.urlNube = QStringLiteral("https://127.0.0.1/"),
                .autoridades = QByteArray::fromStdString(identidadNube.certificado)};
    }
    void laUltimaEntradaDecideLaMudanza(bool unaPasada);

    QTemporaryDir dir;
    const IdentidadTls identidadNube = crearIdentidad({});
    ServidorEnPrueba nube{OpcionesServidor{.tls = identidadNube}, Motor::postgres, opcionesNube()};
};
INSTANCIAR_MOTORES(Mudanza);

TEST_P(Mudanza, LaTiendaPasaConSusNumerosCajasYSeriesYLasCajasLaSiguen) {
    ServidorEnPrueba tienda(haciaLaNube({.filasPorParte = 7}));
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), tienda, QStringLiteral("Caja A"), opcionesCaja());
    CajaEnTienda b(dir.filePath(QStringLiteral("b")), tienda, QStringLiteral("Caja B"), opcionesCaja());
    const auto dueno = a.dueno();
    a.abrirCaja(dueno);
    std::vector<QString> productos;
    for (int i = 0; i < 4; ++i) {
        productos.push_back(a.crearProducto(dueno, QStringLiteral("Producto %1").arg(i), 1000 + 100 * i, 50000));
    }
    const QString cliente = a.cliente(dueno, QStringLiteral("Doña Rosa"), 1'000'000);
    a.vender(dueno, productos[0], 2000, 2000);
    a.venderACredito(dueno, productos[1], 1000, 1100, cliente);
    a.entrar(dueno); // the owner's login on the till that asks for the move reaches the server
    a.sincronizarHastaTerminar();
    b.sincronizarHastaTerminar();

    // B sells and has not uploaded it when the store moves.
    const auto enB = b.sesionDe(dueno.usuario.id);
    b.abrirCaja(enB);
    b.vender(enB, productos[2], 1000, 1200);
    const qint64 cursorB = b.config(QStringLiteral("cursor_bajada"))->toLongLong();
    const qint64 ultimo = tienda.ultimoNumero();
    const auto enLaTienda = filasConNumero(tienda.almacen(), tienda.tienda());
    const std::string codigo = codigoDeCuenta(nube.nube());

    // The owner's till asks for the move and follows it at once.
    EXPECT_EQ(a.sync().pasarTiendaALaNube(QString::fromStdString(codigo).toLower(), dueno), nube.base());
    EXPECT_EQ(a.config(QStringLiteral("servidor_url")), nube.base());
    EXPECT_EQ(a.config(QStringLiteral("serie")), QStringLiteral("A"));

    // The cloud holds the store as the shop held it: every row at its number, the last number, every till.
    const qint64 enNube = tiendaDe(nube.almacen(), a);
    EXPECT_EQ(filasConNumero(nube.almacen(), enNube), enLaTienda);
    EXPECT_EQ(nube.almacen().leer(enNube)->ultimoNumero(), ultimo);
    std::vector<std::string> series;
    for (const auto& d : nube.almacen().leer(enNube)->dispositivosGuardados()) {
        series.push_back(d.dispositivo.serie);
    }
    EXPECT_EQ(series.size(), 2u);
    EXPECT_EQ(std::set<std::string>(series.begin(), series.end()), (std::set<std::string>{"A", "B"}));
    // It is the same store, holding what the shop held of each till: the tills send it nothing again.
    EXPECT_EQ(nube.almacen().leer(enNube)->identidad(), tienda.almacen().leer(tienda.tienda())->identidad());
    for (CajaPrueba* caja : {&a, &b}) {
        const std::string id = caja->dispositivo.toStdString();
        EXPECT_EQ(nube.almacen().leer(enNube)->dispositivo(id)->marca,
                  tienda.almacen().leer(tienda.tienda())->dispositivo(id)->marca);
    }
    EXPECT_EQ(a.sync().sincronizar().enviados, 0);
    EXPECT_EQ(a.pendientes(), 0);

    // From now on the shop's server answers every till with the move, and stays up for those that were off.
    auto r = tienda.get("/api/v1/sync/bajada?desde=0&limite=5", tokenDe(b));
    ASSERT_EQ(r->status, 409);
    EXPECT_EQ(Json::parse(r->body)["mudanza"], nube.base().toStdString());
    EXPECT_FALSE(Json::parse(r->body)["mensaje"].get<std::string>().empty());
    r = tienda.post("/api/v1/dispositivos/vincular",
                    Json{{"codigo", tienda.nuevoCodigo()}, {"dispositivo_id", "caja-nueva"}, {"nombre", "C"}}.dump());
    ASSERT_EQ(r->status, 409);
    EXPECT_EQ(Json::parse(r->body)["mudanza"], nube.base().toStdString());
    r = tienda.post("/api/v1/nube/mudar", Json{{"codigo", codigo}}.dump(), tokenDe(b));
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body)["mudanza"], nube.base().toStdString());
    // The cloud itself moves nowhere.
    r = nube.post("/api/v1/nube/mudar", Json{{"codigo", codigo}}.dump(), tokenDe(a));
    EXPECT_EQ(r->status, 409);
    EXPECT_EQ(Json::parse(r->body), Json::parse(R"({"mensaje":"Este negocio ya está en la nube"})"));

    // B follows on its next pass, told over the connection it pinned: its sale reaches the cloud, whose certificate
    // the system checks, and its download goes on from its own cursor.
    EXPECT_TRUE(b.config(QStringLiteral("servidor_huella")));
    const qint64 porSubirEnB = b.pendientes();
    const auto resumen = b.sync().sincronizar();
    EXPECT_EQ(b.config(QStringLiteral("servidor_url")), nube.base());
    EXPECT_FALSE(b.config(QStringLiteral("servidor_huella")));
    EXPECT_GT(resumen.enviados, 0);
    EXPECT_EQ(resumen.enviados, porSubirEnB);
    EXPECT_LT(resumen.recibidos, 10);
    EXPECT_GT(resumen.cursor, cursorB);
    EXPECT_EQ(b.config(QStringLiteral("serie")), QStringLiteral("B"));
    a.sincronizarHastaTerminar();
    b.sincronizarHastaTerminar();
    a.sync().sincronizar();
    const Invariantes inv = revisarInvariantes(nube.almacen(), enNube, {&a, &b});
    EXPECT_TRUE(inv.sano()) << inv.resumen();
    EXPECT_EQ(a.existencia(productos[2]), 49000);

    // The account sees its store; the code did its work and a till used the copy: it moves nothing more.
    const auto perfil =
        nube.nube().perfil(nube.nube().cuentaDeToken(nube.nube().entrar("lupita@tienda.mx", "secreta123", {}).token));
    ASSERT_TRUE(perfil.nube);
    EXPECT_EQ(perfil.nube->negocio, "Abarrotes Lupita");
    EXPECT_EQ(perfil.nube->cajas, 2);
    r = nube.post("/api/v1/nube/copia", Json{{"codigo", codigo}}.dump());
    EXPECT_EQ(r->status, 422);
    EXPECT_EQ(contarEnNube(nube.baseDeDatos(), "SELECT COUNT(*) FROM tiendas"), 1);
}

TEST_P(Mudanza, UnCodigoQueLaNubeNoAceptaNoCambiaNadaEnLaTienda) {
    ServidorEnPrueba tienda(haciaLaNube());
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), tienda, QStringLiteral("Caja"), opcionesCaja());
    const auto dueno = a.dueno();
    a.crearProducto(dueno, QStringLiteral("Pan"), 500, 1000);
    a.entrar(dueno);
    a.sincronizarHastaTerminar();
    try {
        a.sync().pasarTiendaALaNube(QStringLiteral("NOEXISTE"), dueno);
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 422);
        EXPECT_TRUE(e.cuerpo().contains(QStringLiteral("Código no válido"))) << e.cuerpo().toStdString();
    }
    EXPECT_EQ(a.config(QStringLiteral("servidor_url")), tienda.base());
    a.crearProducto(a.dueno(), QStringLiteral("Leche"), 2500, 1000);
    EXPECT_GT(a.sync().sincronizar().enviados, 0);
    EXPECT_EQ(contarEnNube(nube.baseDeDatos(), "SELECT COUNT(*) FROM tiendas"), 0);

    // A cloud that cannot be reached: 502 with the sentence for the owner; nothing changes either.
    ServidorEnPrueba sinNube(OpcionesServidor{.nubeUrl = "http://127.0.0.1:1/"});
    CajaEnTienda b(dir.filePath(QStringLiteral("b")), sinNube);
    const auto duenoB = b.dueno();
    b.entrar(duenoB);
    EXPECT_EQ(b.sync().sincronizar().enviados, 2); // the owner and the login
    try {
        b.sync().pasarTiendaALaNube(QStringLiteral("ABCDEFGH"), duenoB);
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 502);
        EXPECT_TRUE(e.cuerpo().contains(QStringLiteral("No se pudo copiar la tienda a la nube")));
    }
    EXPECT_EQ(b.sync().sincronizar().enviados, 0);
}

// The move is the owner's: the server asks for it only from a till whose last login was of a user who may
// configure the store, whatever the till itself lets through.
TEST_P(Mudanza, SoloUnaCajaDondeEntroElDuenoPideLaMudanza) {
    ServidorEnPrueba tienda(haciaLaNube());
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), tienda, QStringLiteral("Caja A"), opcionesCaja());
    CajaEnTienda b(dir.filePath(QStringLiteral("b")), tienda, QStringLiteral("Caja B"), opcionesCaja());
    const auto dueno = a.dueno();
    const auto cajero = a.usuario(QStringLiteral("Beto"), Rol::cajero);
    a.entrar(dueno);
    std::this_thread::sleep_for(5ms);
    a.entrar(cajero); // the cashier took the till after the owner
    a.sincronizarHastaTerminar();
    b.sincronizarHastaTerminar(); // nobody ever logged in on B
    const std::string codigo = codigoDeCuenta(nube.nube());
    const std::string pedido = Json{{"codigo", codigo}}.dump();
    for (CajaEnTienda* caja : {&a, &b}) {
        const auto r = tienda.post("/api/v1/nube/mudar", pedido, tokenDe(*caja));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_EQ(Json::parse(r->body)["mensaje"], "Solo el dueño puede pasar la tienda a la nube: entra con su PIN en "
                                                   "esta caja y vuelve a intentarlo.");
    }
    EXPECT_EQ(contarEnNube(nube.baseDeDatos(), "SELECT COUNT(*) FROM tiendas"), 0);
    EXPECT_EQ(a.config(QStringLiteral("servidor_url")), tienda.base());

    // The owner logs in again on A: the same request moves the store.
    std::this_thread::sleep_for(5ms);
    a.entrar(dueno);
    a.sync().subir();
    const auto r = tienda.post("/api/v1/nube/mudar", pedido, tokenDe(a));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(Json::parse(r->body)["mudanza"], nube.base().toStdString());
}

// The till's last login is the one the store received last, whatever the till's clock said: a clock that ran months
// ahead neither keeps a cashier's login "the latest" once it is set right, nor an owner's. With `unaPasada` both logins
// go up in one pass, where the till sends them in the order it stored them and the store takes that order as the order
// they came, whatever times and ids the till's clock gave them; otherwise each login goes up in a pass of its own.
void Mudanza::laUltimaEntradaDecideLaMudanza(bool unaPasada) {
    ServidorEnPrueba tienda(haciaLaNube());
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), tienda, QStringLiteral("Caja A"), opcionesCaja());
    const auto dueno = a.dueno();
    const auto cajero = a.usuario(QStringLiteral("Beto"), Rol::cajero);
    const Instante adelantado = relojDelSistema() + std::chrono::days(167);
    const std::string pedido = Json{{"codigo", codigoDeCuenta(nube.nube())}}.dump();
    const auto entrar = [&](const Sesion& quien, Instante cuando) {
        unaPasada ? a.anotarEntrada(quien, cuando) : a.entrarA(quien, cuando);
    };
    const auto mudar = [&] {
        if (unaPasada) {
            const qint64 pendientes = a.pendientes();
            EXPECT_EQ(a.sync().sincronizar().enviados, pendientes);
            EXPECT_EQ(a.pendientes(), 0);
        }
        return tienda.post("/api/v1/nube/mudar", pedido, tokenDe(a));
    };

    // The owner logged in while the clock ran ahead; the cashier took the till once it was set right.
    entrar(dueno, adelantado);
    entrar(cajero, relojDelSistema());
    auto r = mudar();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << r->body;

    // The cashier's login stamped months ahead, the clock set right, then the owner's: the owner moves the store.
    entrar(cajero, adelantado);
    entrar(dueno, relojDelSistema());
    r = mudar();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(Json::parse(r->body)["mudanza"], nube.base().toStdString());
}

TEST_P(Mudanza, LaUltimaEntradaEsLaQueLlegoUltimaAunqueElRelojDeLaCajaSeAdelantara) {
    laUltimaEntradaDecideLaMudanza(false);
}

TEST_P(Mudanza, LasDosEntradasEnUnaPasadaCuentanEnElOrdenEnQueLaCajaLasGuardo) {
    laUltimaEntradaDecideLaMudanza(true);
}

// A batch that the store refuses for one bad row goes up in the order the till stored its rows all the same: its first
// half, split again while the store refuses it, before its second half. The cashier's login, before the batch's
// middle, reaches the store before the owner's, after it: the owner's is the till's last login and moves the store.
TEST_P(Mudanza, UnLoteConUnaFilaMalaSubeEnOrdenYLaUltimaEntradaSigueSiendoLaDelDueno) {
    ServidorEnPrueba tienda(haciaLaNube());
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), tienda, QStringLiteral("Caja A"), opcionesCaja());
    const QString cambio = QStringLiteral("2025-01-01T00:00:00.000Z");
    // One batch of eight rows: the two users, a product whose time of change holds a NUL character (no store takes
    // it), the cashier's login, two products, the owner's login and one more product.
    const auto dueno = a.dueno();
    const auto cajero = a.usuario(QStringLiteral("Beto"), Rol::cajero);
    const QString mala = a.producto(QStringLiteral("Mala"), 100, cambio + QChar(0));
    a.entrar(cajero);
    std::vector<QString> productos{a.producto(QStringLiteral("Pan"), 100, cambio),
                                   a.producto(QStringLiteral("Leche"), 100, cambio)};
    a.entrar(dueno);
    productos.push_back(a.producto(QStringLiteral("Sal"), 100, cambio));
    ASSERT_EQ(a.pendientes(), 8);

    EXPECT_EQ(a.sync().subir(), 7);
    EXPECT_EQ(a.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ? AND enviado_en IS "
                                      "NULL AND apartado LIKE 'La fila % de \"productos\" no es válida: %'"),
                       {mala}),
              1);
    EXPECT_FALSE(tienda.fila("productos", mala));
    // The store numbers its rows as they come: the users before the products.
    std::vector<qint64> numeros;
    for (const auto& [tabla, id] : {std::pair("usuarios", dueno.usuario.id), std::pair("usuarios", cajero.usuario.id),
                                    std::pair("productos", productos[0]), std::pair("productos", productos[1]),
                                    std::pair("productos", productos[2])}) {
        const auto fila = tienda.fila(tabla, id);
        ASSERT_TRUE(fila && fila->numero) << tabla;
        numeros.push_back(*fila->numero);
    }
    EXPECT_TRUE(std::is_sorted(numeros.begin(), numeros.end()));

    const auto r = tienda.post("/api/v1/nube/mudar", Json{{"codigo", codigoDeCuenta(nube.nube())}}.dump(), tokenDe(a));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
}

// The cloud's real program killed in the middle of a copy: the move fails, the shop goes on as before, the copy
// cut short never serves, and a second attempt with the same code replaces it.
TEST_P(Mudanza, LaNubeMatadaAMitadDeLaCopiaYElReintentoReemplazaLaCopia) {
    const BaseDePrueba baseNube(Motor::postgres);
    const auto almacenNube = baseNube.abrir();
    ServicioNube servicio(dynamic_cast<AlmacenPostgres&>(*almacenNube), opcionesNube());
    const std::string codigo = codigoDeCuenta(servicio);
    ProcesoServidor proceso(baseNube.argumentos() + QStringList{QStringLiteral("--nube"),
                                                                QStringLiteral("--iteraciones"),
                                                                QStringLiteral("1000")});
    const int puerto = proceso.iniciar();
    const QString direccion = QStringLiteral("http://127.0.0.1:%1/").arg(puerto);

    std::promise<void> enTercera;
    std::promise<void> seguir;
    std::atomic<bool> cortada{false};
    ServidorEnPrueba tienda(
        OpcionesServidor{.nubeUrl = direccion.toStdString(), .filasPorParte = 10, .antesDeParte = [&](int parte) {
                             if (parte == 3 && !cortada.exchange(true)) {
                                 enTercera.set_value();
                                 seguir.get_future().wait();
                             }
                         }});
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), tienda);
    const auto dueno = a.dueno();
    for (int i = 0; i < 12; ++i) {
        a.crearProducto(dueno, QStringLiteral("Producto %1").arg(i), 1000, 5000);
    }
    a.entrar(dueno);
    a.sincronizarHastaTerminar();
    ASSERT_GT(filasConNumero(tienda.almacen(), tienda.tienda()).size(), 30u); // four parts of ten at least

    auto mudanza = std::async(std::launch::async,
                              [&] { return a.sync().pasarTiendaALaNube(QString::fromStdString(codigo), dueno); });
    ASSERT_EQ(enTercera.get_future().wait_for(60s), std::future_status::ready);
    proceso.matar();
    seguir.set_value();
    try {
        mudanza.get();
        ADD_FAILURE() << "la mudanza no debió terminar";
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 502);
    }
    // Two parts arrived and wait out of service; the shop goes on as before.
    EXPECT_EQ(contarEnNube(baseNube, "SELECT COUNT(*) FROM tiendas WHERE NOT activa"), 1);
    EXPECT_EQ(contarEnNube(baseNube, "SELECT COUNT(*) FROM registros"), 20);
    EXPECT_EQ(a.config(QStringLiteral("servidor_url")), tienda.base());
    a.crearProducto(dueno, QStringLiteral("Después"), 1000, 5000);
    EXPECT_GT(a.sync().sincronizar().enviados, 0);
    // A till of the store cannot reach the copy cut short.
    ASSERT_EQ(proceso.iniciar(puerto), puerto);
    httplib::Client c("127.0.0.1", puerto);
    EXPECT_EQ(c.Get("/api/v1/sync/bajada?desde=0", {{"Authorization", "Bearer " + tokenDe(a)}})->status, 401);

    // Again with the same code: the new copy replaces the one cut short.
    EXPECT_EQ(a.sync().pasarTiendaALaNube(QString::fromStdString(codigo), dueno), direccion);
    EXPECT_EQ(contarEnNube(baseNube, "SELECT COUNT(*) FROM tiendas"), 1);
    EXPECT_EQ(contarEnNube(baseNube, "SELECT COUNT(*) FROM tiendas WHERE activa"), 1);
    a.sincronizarHastaTerminar();
    a.sync().sincronizar();
    const qint64 enNube = tiendaDe(*almacenNube, a);
    const Invariantes inv = revisarInvariantes(*almacenNube, enNube, {&a});
    EXPECT_TRUE(inv.sano()) << inv.resumen();
    EXPECT_EQ(filasConNumero(*almacenNube, enNube).size(), filasConNumero(tienda.almacen(), tienda.tienda()).size());
    EXPECT_EQ(proceso.detener(), 0);
}

// The owner moves the store while every till sells and syncs: uploads get 503 during the copy and the tills retry
// on their own, every till follows the move, a till that was off follows it later, and nothing is lost.
TEST_P(Mudanza, PasarALaNubeBajoCargaLasCajasSiguenVendiendoYNadaSePierde) {
    constexpr int kCajas = 4;
    constexpr int kVentas = 40;
    std::atomic<int> rechazos{0}; // 503 answers the tills got
    ServidorEnPrueba tienda(haciaLaNube({.filasPorParte = 25, .antesDeParte = [&](int parte) {
                                             // The copy waits for a till to be told to retry.
                                             for (int i = 0; parte == 1 && rechazos == 0 && i < 2000; ++i) {
                                                 std::this_thread::sleep_for(10ms);
                                             }
                                         }}));
    std::vector<std::unique_ptr<CajaEnTienda>> cajas;
    for (int i = 0; i < kCajas; ++i) {
        cajas.push_back(std::make_unique<CajaEnTienda>(dir.filePath(QStringLiteral("caja%1").arg(i)), tienda,
                                                       QStringLiteral("Caja %1").arg(i + 1), opcionesCaja()));
    }
    CajaEnTienda apagada(dir.filePath(QStringLiteral("apagada")), tienda, QStringLiteral("Apagada"), opcionesCaja());
    CajaEnTienda oficina(dir.filePath(QStringLiteral("oficina")), tienda, QStringLiteral("Oficina"), opcionesCaja());
    const auto dueno = cajas[0]->dueno();
    std::vector<QString> productos;
    for (int i = 0; i < 6; ++i) {
        productos.push_back(cajas[0]->crearProducto(dueno, QStringLiteral("P%1").arg(i), 1000 + 10 * i, 10'000'000));
    }
    const QString cliente = cajas[0]->cliente(dueno, QStringLiteral("Fiado"), 1'000'000'000);
    for (auto& c : cajas) {
        c->sincronizarHastaTerminar();
    }
    apagada.sincronizarHastaTerminar();
    oficina.sincronizarHastaTerminar();
    const auto enOficina = oficina.sesionDe(dueno.usuario.id);
    oficina.entrar(enOficina); // the owner asks for the move from the office
    oficina.sync().subir();
    // The till that is off sells and does not sync until the end.
    const auto enApagada = apagada.sesionDe(dueno.usuario.id);
    apagada.abrirCaja(enApagada);
    for (int i = 0; i < 3; ++i) {
        apagada.vender(enApagada, productos[0], 1000, 1000);
    }

    std::atomic<int> vendidas{0};
    std::mutex mutex;
    std::vector<std::string> fallas;
    std::vector<std::thread> hilos;
    for (int n = 0; n < kCajas; ++n) {
        hilos.emplace_back([&, n] {
            CajaEnTienda& caja = *cajas[static_cast<size_t>(n)];
            try {
                caja.bd([](db::BaseDatos& d) { d.ejecutar(QStringLiteral("PRAGMA synchronous = OFF")); });
                const auto s = caja.sesionDe(dueno.usuario.id);
                caja.abrirCaja(s);
                for (int i = 1; i <= kVentas; ++i) {
                    const QString producto = productos[static_cast<size_t>((n + i) % productos.size())];
                    if (i % 4 == 0) {
                        caja.venderACredito(s, producto, 1000, 1000 + 10 * ((n + i) % 6), cliente);
                    } else {
                        caja.vender(s, producto, 1000, 5000);
                    }
                    ++vendidas;
                    if (i % 3 != 0) {
                        continue;
                    }
                    try {
                        caja.sync().sincronizar();
                    } catch (const ErrorSincronizacion& e) {
                        if (e.estado() != 503) {
                            throw;
                        }
                        ++rechazos;
                    }
                }
            } catch (const std::exception& e) {
                std::lock_guard bloqueo(mutex);
                fallas.push_back("caja " + std::to_string(n) + ": " + e.what());
            }
        });
    }
    while (vendidas < kCajas * kVentas / 4) {
        std::this_thread::sleep_for(5ms);
    }
    const std::string codigo = codigoDeCuenta(nube.nube());
    const QString destino = oficina.sync().pasarTiendaALaNube(QString::fromStdString(codigo), enOficina);
    for (auto& h : hilos) {
        h.join();
    }
    ASSERT_TRUE(fallas.empty()) << fallas.front();
    EXPECT_EQ(destino, nube.base());
    EXPECT_GT(rechazos.load(), 0);

    std::vector<CajaPrueba*> todas;
    for (auto& c : cajas) {
        c->sincronizarHastaTerminar();
        todas.push_back(c.get());
    }
    apagada.sincronizarHastaTerminar();
    oficina.sincronizarHastaTerminar();
    todas.push_back(&apagada);
    todas.push_back(&oficina);
    for (CajaPrueba* c : todas) {
        c->sync().sincronizar();
        EXPECT_EQ(c->config(QStringLiteral("servidor_url")), nube.base());
    }
    const qint64 enNube = tiendaDe(nube.almacen(), oficina);
    const Invariantes inv = revisarInvariantes(nube.almacen(), enNube, todas);
    std::cout << "[ mudanza ] rechazos 503: " << rechazos << "\n[ mudanza ] " << inv.resumen() << std::endl;
    EXPECT_TRUE(inv.sano()) << inv.resumen();
    EXPECT_EQ(nube.almacen().leer(enNube)->filas("ventas").size(), static_cast<size_t>(kCajas * kVentas + 3));
    EXPECT_EQ(nube.almacen().leer(enNube)->apartadas(), 0);
}
