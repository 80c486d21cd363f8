#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "servidor/certificado.h"
#include "servidor/credenciales.h"
#include "servidor/fusion.h"
#include "servidor/postgres.h"
#include "servidor/sqlite.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_protocolo {

namespace {

Json cuerpo(const httplib::Result& r) {
    return Json::parse(r->body);
}

std::string mensaje(const httplib::Result& r) {
    const Json c = cuerpo(r);
    return c.contains("mensaje") ? c["mensaje"].get<std::string>() : std::string("(sin mensaje)");
}

Json vinculo(const std::string& codigo, const std::string& dispositivo, const std::string& nombre = "Caja 1") {
    return Json{{"codigo", codigo}, {"dispositivo_id", dispositivo}, {"nombre", nombre}};
}

Json producto(const std::string& id, const std::string& nombre, const std::string& actualizado,
              long long precio = 1000) {
    return Json{{"id", id}, {"nombre", nombre}, {"precio", precio}, {"actualizado_en", actualizado}};
}

std::string id() {
    return nuevoId().toStdString();
}

} // namespace

class Vinculacion : public ConMotor {};
class Protocolo : public ConMotor {};
class Bajada : public ConMotor {};
INSTANCIAR_MOTORES(Vinculacion);
INSTANCIAR_MOTORES(Protocolo);
INSTANCIAR_MOTORES(Bajada);

TEST(Credenciales, CodigosTokensHuellasYSeries) {
    const QRegularExpression forma(QStringLiteral("^[A-HJ-NP-Z2-9]{10}$"));
    std::set<std::string> vistos;
    for (int i = 0; i < 200; ++i) {
        const std::string c = nuevoCodigoAleatorio();
        EXPECT_TRUE(forma.match(QString::fromStdString(c)).hasMatch()) << c;
        vistos.insert(c);
    }
    EXPECT_EQ(vistos.size(), 200u);
    const std::string token = nuevoToken();
    EXPECT_EQ(token.size(), 43u); // 32 bytes in base64url, no padding
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(QString::fromStdString(token)).hasMatch());
    EXPECT_EQ(huella("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(normalizarCodigo(" ab2cd3efgh "), "AB2CD3EFGH");
    const std::pair<qint64, std::string> series[] = {{0, "A"},   {1, "B"},    {25, "Z"},   {26, "AA"},
                                                     {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [n, s] : series) {
        EXPECT_EQ(serieNumero(n), s) << n;
    }
}

TEST_P(Vinculacion, UnCodigoUnaCajaSeriesPorEquipoYElTokenNuevoReemplazaAlViejo) {
    ServidorEnPrueba s;
    const std::string a = id();
    const std::string b = id();

    // Compared in capitals, blanks around it ignored.
    std::string codigo = s.nuevoCodigo();
    QString minusculas = QStringLiteral(" %1 ").arg(QString::fromStdString(codigo).toLower());
    auto r = s.post(kVincular, vinculo(minusculas.toStdString(), a).dump());
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    const std::string tokenA = cuerpo(r)["token"];
    EXPECT_EQ(cuerpo(r)["serie"], "A");

    // The same code again: used.
    r = s.post(kVincular, vinculo(codigo, b).dump());
    EXPECT_EQ(r->status, 422);
    EXPECT_EQ(mensaje(r).rfind("Código", 0), 0u) << mensaje(r);

    r = s.post(kVincular, vinculo(s.nuevoCodigo(), b).dump());
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(cuerpo(r)["serie"], "B");

    // A links again: it keeps its series, its old token stops working.
    r = s.post(kVincular, vinculo(s.nuevoCodigo(), a, "Caja de enfrente").dump());
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(cuerpo(r)["serie"], "A");
    const std::string tokenNuevo = cuerpo(r)["token"];
    EXPECT_NE(tokenNuevo, tokenA);
    EXPECT_EQ(s.get(kBajada + "?desde=0&limite=5", tokenA)->status, 401);
    EXPECT_EQ(s.get(kBajada + "?desde=0&limite=5", tokenNuevo)->status, 200);

    // Unknown code; a code for no till at all.
    r = s.post(kVincular, vinculo("ZZZZZZZZZZ", b).dump());
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(mensaje(r).rfind("Código", 0), 0u);
    const struct {
        std::string cuerpo;
        int estado;
    } malos[] = {
        {R"({"dispositivo_id":"x","nombre":"C"})", 400},
        {R"({"codigo":5,"dispositivo_id":"x"})", 400},
        {R"({"codigo":"ABCDEFGHJK","nombre":"C"})", 400},
        {R"({"codigo":"ABCDEFGHJK","dispositivo_id":""})", 400},
        {"no es json", 400},
        {"[]", 400},
    };
    for (const auto& m : malos) {
        r = s.post(kVincular, m.cuerpo);
        EXPECT_EQ(r->status, m.estado) << m.cuerpo;
        EXPECT_FALSE(mensaje(r).empty());
    }
}

// A till tries https first for an address typed without a scheme: a server without TLS says so at once, and is
// told apart from a server over TLS by whether it answers plain http.
TEST_P(Vinculacion, SinTlsElServidorRespondeAlSaludoDeHttpsYSoloEseRespondeHttpPlano) {
    ServidorEnPrueba plano;
    ServidorEnPrueba conTls(OpcionesServidor{.tls = crearIdentidad({})});
    QTemporaryDir dir;
    CajaPrueba caja(dir.filePath(QStringLiteral("caja")));
    const QString codigo = QString::fromStdString(plano.nuevoCodigo());
    const auto inicio = std::chrono::steady_clock::now();
    try {
        caja.sync().vincular(codigo, QStringLiteral("Caja"),
                             QStringLiteral("https://127.0.0.1:%1/").arg(plano.puerto()));
        ADD_FAILURE() << "vinculó por https con un servidor sin TLS";
    } catch (const ErrorRed& e) {
        EXPECT_EQ(e.motivo(), ErrorRed::Motivo::sinTls) << e.mensaje().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s); // not after the server's head deadline
    const auto en = [](int puerto) { return *parsearDireccion(QStringLiteral("http://127.0.0.1:%1/").arg(puerto)); };
    EXPECT_TRUE(caja.sync().respondeHttpPlano(en(plano.puerto())));
    EXPECT_FALSE(caja.sync().respondeHttpPlano(en(conTls.puerto())));
    // The code was not spent by the attempt: the same one links over plain http.
    caja.sync().vincular(codigo, QStringLiteral("Caja"), QStringLiteral("http://127.0.0.1:%1").arg(plano.puerto()));
    EXPECT_EQ(caja.config(QStringLiteral("servidor_url")), QStringLiteral("http://127.0.0.1:%1/").arg(plano.puerto()));
}

TEST_P(Vinculacion, UnCodigoVenceALas24Horas) {
    RelojManual reloj(*leerFechaHoraIso(QStringLiteral("2025-03-01T10:00:00Z")));
    ServidorEnPrueba s(OpcionesServidor{.reloj = reloj.reloj()});
    const std::string vigente = crearCodigo(s.almacen(), s.tienda(), reloj.ahora());
    const std::string vencido = crearCodigo(s.almacen(), s.tienda(), reloj.ahora());
    reloj.avanzar(23h + 59min);
    EXPECT_EQ(s.post(kVincular, vinculo(vigente, id()).dump())->status, 200);
    reloj.avanzar(1min);
    const auto r = s.post(kVincular, vinculo(vencido, id()).dump());
    EXPECT_EQ(r->status, 422);
    EXPECT_EQ(mensaje(r).rfind("Código", 0), 0u);
}

TEST_P(Vinculacion, ElAlmacenGuardaSoloHuellasDeCodigosYTokens) {
    ServidorEnPrueba s;
    const std::string codigo = s.nuevoCodigo();
    const auto r = s.post(kVincular, vinculo(codigo, id()).dump());
    ASSERT_EQ(r->status, 200);
    const std::string token = cuerpo(r)["token"];
    const QByteArray bytes = s.baseDeDatos().volcado();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(codigo)));
    EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(token)));
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(huella(token))));
}

TEST_P(Protocolo, SinTokenValido401EnCadaLlamada) {
    ServidorEnPrueba s;
    const std::string valido = s.tokenNuevo();
    for (const std::string& token : {std::string(), std::string("no-existe"), valido + "x"}) {
        const httplib::Result respuestas[] = {
            s.post(kSubida, R"({"registros":{}})", token),
            s.get(kBajada + "?desde=0&limite=10", token),
            s.post(kQuitar, R"({"ids":[]})", token),
            s.post("/api/v1/nube/mudar", R"({"codigo":"X"})", token),
        };
        for (const auto& r : respuestas) {
            EXPECT_EQ(r->status, 401) << token;
            EXPECT_EQ(mensaje(r), "Este equipo no está vinculado a esta tienda: vuelve a conectarlo");
        }
    }
    const auto mudar = s.post("/api/v1/nube/mudar", R"({"codigo":""})", valido);
    EXPECT_EQ(mudar->status, 400);
    EXPECT_FALSE(mensaje(mudar).empty());
}

TEST_P(Protocolo, RutasDesconocidasYCuerposDemasiadoGrandes) {
    ServidorEnPrueba s;
    const std::string token = s.tokenNuevo();
    auto r = s.get("/api/v1/nada", token);
    EXPECT_EQ(r->status, 404);
    EXPECT_FALSE(mensaje(r).empty());
    EXPECT_FALSE(cuerpo(r).contains(kClaveRechazo));

    // Over 32 MiB: refused whole, nothing stored.
    const std::string grande = R"({"registros":{"productos":[{"id":")" + id() + R"(","nombre":")" +
                               std::string(kCuerpoMaximo, 'x') + R"(","actualizado_en":"2025-01-01T00:00:00.000Z"}]}})";
    r = s.post(kSubida, grande, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_FALSE(mensaje(r).empty());
    EXPECT_EQ(cuerpo(r)[kClaveRechazo], kRechazoDeContenido); // the store's own refusal of what was sent
    EXPECT_TRUE(s.filas("productos").empty());
}

TEST_P(Protocolo, UnaSubidaMalFormadaSeRechazaEnteraSinGuardarNada) {
    ServidorEnPrueba s;
    const std::string token = s.tokenNuevo();
    const Json bueno = producto(id(), "Pan", "2025-01-01T00:00:00.000Z");
    const Json movimiento{{"id", id()},
                          {"producto_id", bueno["id"]},
                          {"tipo", "inicial"},
                          {"cantidad", 1000},
                          {"fecha", "2025-01-01T00:00:00.000Z"}};
    Json sinCantidad = movimiento;
    sinCantidad.erase("cantidad");
    Json cantidadReal = movimiento;
    cantidadReal["cantidad"] = 1.5;
    Json cortoDeId = bueno;
    cortoDeId["id"] = std::string(35, 'a');
    Json idNumero = bueno;
    idNumero["id"] = 5;
    Json fechaNumero = bueno;
    fechaNumero["actualizado_en"] = 20250101;
    Json anidado = bueno;
    anidado["nombre"] = Json::array({Json::array({"Pan"})});
    const Json malos[] = {
        {{"productos", {bueno}}, {"configuracion", Json::array()}},
        {{"productos", {bueno}}, {"existencias", Json::array()}},
        {{"productos", {bueno, cortoDeId}}},
        {{"productos", {bueno, idNumero}}},
        {{"productos", {bueno, 7}}},
        {{"productos", bueno}},
        {{"productos", {bueno}}, {"movimientos", {sinCantidad}}},
        {{"productos", {bueno}}, {"movimientos", {cantidadReal}}},
        {{"productos", {bueno, fechaNumero}}},
        {{"productos", {bueno, anidado}}},
        Json::array(),
    };
    // A refusal of what the rows hold is marked as the store's own (a till sets such rows aside); one of a request
    // that is no upload at all is not.
    const auto marcado = [](const httplib::Result& r) {
        const Json c = cuerpo(r);
        return c.contains(kClaveRechazo) && c[kClaveRechazo] == kRechazoDeContenido;
    };
    for (const auto& m : malos) {
        const auto r = s.post(kSubida, Json{{"registros", m}}.dump(), token);
        EXPECT_EQ(r->status, 400) << m.dump();
        EXPECT_FALSE(mensaje(r).empty());
        EXPECT_EQ(marcado(r), m.is_object()) << m.dump();
    }
    for (const char* sinSubida : {"{", "{}", R"({"registros":5})"}) {
        const auto r = s.post(kSubida, sinSubida, token);
        EXPECT_EQ(r->status, 400) << sinSubida;
        EXPECT_FALSE(mensaje(r).empty());
        EXPECT_FALSE(marcado(r)) << sinSubida;
    }
    EXPECT_TRUE(s.filas("productos").empty());
    EXPECT_TRUE(s.filas("movimientos").empty());
    EXPECT_EQ(s.ultimoNumero(), 0);

    // Empty lists and an empty object are fine (rows deleted on the till, tables outside the order).
    EXPECT_EQ(s.subir(token, Json::object()), 200);
    EXPECT_EQ(s.subir(token, {{"ventas", Json::array()}}), 200);
}

TEST_P(Protocolo, LaBitacoraLlevaMetodoRutaEstadoYTiempoSinCuerposTokensNiCodigos) {
    ServidorEnPrueba s;
    const std::string codigo = s.nuevoCodigo();
    const auto r = s.post(kVincular, vinculo(codigo, id()).dump());
    const std::string token = cuerpo(r)["token"];
    s.subir(token, {{"productos", {producto(id(), "Secreto del cuerpo", "2025-01-01T00:00:00.000Z")}}});
    s.get(kBajada + "?desde=0&limite=10", token);
    s.get(kBajada + "?desde=0&limite=10", "token-malo");
    // A line is written once its answer has left.
    for (int i = 0; i < 200 && s.bitacora().size() < 4; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    const auto lineas = s.bitacora();
    ASSERT_EQ(lineas.size(), 4u);
    const QRegularExpression forma(QStringLiteral(R"(^\S+Z (GET|POST) /api/v1/\S+ \d{3} \d+\.\d ms$)"));
    for (const auto& l : lineas) {
        EXPECT_TRUE(forma.match(QString::fromStdString(l)).hasMatch()) << l;
        EXPECT_EQ(l.find(codigo), std::string::npos);
        EXPECT_EQ(l.find(token), std::string::npos);
        EXPECT_EQ(l.find("Secreto"), std::string::npos);
        EXPECT_EQ(l.find("desde"), std::string::npos);
    }
    // Each line is written after its answer left, so two requests in a row may log in either order.
    const auto lineasCon = [&](const std::string& texto) {
        return std::count_if(lineas.begin(), lineas.end(),
                             [&](const std::string& l) { return l.find(texto) != std::string::npos; });
    };
    EXPECT_EQ(lineasCon("POST /api/v1/dispositivos/vincular 200"), 1);
    EXPECT_EQ(lineasCon("POST /api/v1/sync/subida 200"), 1);
    EXPECT_EQ(lineasCon("GET /api/v1/sync/bajada 200"), 1);
    EXPECT_EQ(lineasCon("GET /api/v1/sync/bajada 401"), 1);
}

TEST_P(Bajada, PaginasCursorYUnDesdeMasAllaDelUltimoServidoDesdeCero) {
    RelojManual reloj(*leerFechaHoraIso(QStringLiteral("2025-03-01T10:00:00Z")));
    ServidorEnPrueba s(OpcionesServidor{.paginaMaxima = 3, .reloj = reloj.reloj()});
    const std::string token = s.tokenNuevo();

    // An empty store: the cursor stays where it was asked, nothing more (but the till's mark, none yet, and the
    // store's identity and creation).
    auto r = s.get(kBajada + "?desde=0&limite=500", token);
    ASSERT_EQ(r->status, 200);
    const auto [tienda, derivada, creada] = [&] {
        const auto t = s.almacen().leer(s.tienda());
        return std::tuple(t->identidad(), t->identidadDerivada(), servidor::iso(t->creadaEn()));
    }();
    EXPECT_EQ(cuerpo(r), (Json{{"registros", Json::object()},
                               {"cursor", 0},
                               {"hay_mas", false},
                               {"marca", nullptr},
                               {"tienda", tienda},
                               {"tienda_creada", creada},
                               {"tienda_de_nuevo", false},
                               {"tienda_derivada", derivada}}));

    std::vector<Json> productos;
    for (int i = 0; i < 5; ++i) {
        productos.push_back(producto(id(), "P" + std::to_string(i), "2025-01-01T00:00:00.000Z"));
    }
    ASSERT_EQ(s.subir(token, {{"productos", productos}}), 200);
    // Numbers: microseconds since 2020 at the earliest, then one more per change.
    const qint64 primero = microsegundosDesde2020(reloj.ahora());
    EXPECT_EQ(s.ultimoNumero(), primero + 4);

    // The page size is the smaller of the till's and the server's.
    r = s.get(kBajada + "?desde=0&limite=500", token);
    Json p = cuerpo(r);
    ASSERT_EQ(p["registros"]["productos"].size(), 3u);
    EXPECT_EQ(p["registros"]["productos"][0], productos[0]);
    EXPECT_EQ(p["cursor"], primero + 2);
    EXPECT_EQ(p["hay_mas"], true);
    r = s.get(kBajada + "?desde=" + std::to_string(primero + 2) + "&limite=2", token);
    p = cuerpo(r);
    ASSERT_EQ(p["registros"]["productos"].size(), 2u);
    EXPECT_EQ(p["registros"]["productos"][1], productos[4]);
    EXPECT_EQ(p["cursor"], primero + 4);
    EXPECT_EQ(p["hay_mas"], false);
    r = s.get(kBajada + "?desde=" + std::to_string(primero + 4) + "&limite=2", token);
    EXPECT_EQ(cuerpo(r)["cursor"], primero + 4);
    EXPECT_TRUE(cuerpo(r)["registros"].empty());

    // A cursor above the store's last number (a store restored from an older copy): everything again from 0.
    r = s.get(kBajada + "?desde=" + std::to_string(primero + 1000) + "&limite=3", token);
    p = cuerpo(r);
    EXPECT_EQ(p["registros"]["productos"][0], productos[0]);
    EXPECT_EQ(p["cursor"], primero + 2);

    // A clock set back never issues a number again.
    reloj.fijar(*leerFechaHoraIso(QStringLiteral("2024-01-01T00:00:00Z")));
    ASSERT_EQ(s.subir(token, {{"productos", {producto(id(), "Tarde", "2025-01-01T00:00:00.000Z")}}}), 200);
    EXPECT_EQ(s.ultimoNumero(), primero + 5);

    for (const std::string consulta : {"?desde=-1&limite=5", "?desde=x&limite=5", "?desde=0&limite=0",
                                       "?desde=0&limite=5x", "?desde=1.5&limite=5"}) {
        r = s.get(kBajada + consulta, token);
        EXPECT_EQ(r->status, 400) << consulta;
        EXPECT_FALSE(mensaje(r).empty());
    }
}

// A store kept by an earlier version learns each till's last login when the server opens it: the file by the order it
// stored the events in, which is the order they came; PostgreSQL, which kept no such order, by their dates as that
// version decided, until the till's next login comes.
TEST_P(Protocolo, UnaTiendaDeUnaVersionAnteriorSabeLaUltimaEntradaDeCadaCaja) {
    ServidorEnPrueba s;
    QTemporaryDir dir;
    CajaEnTienda caja(dir.filePath(QStringLiteral("caja")), s);
    const auto dueno = caja.dueno();
    const auto cajero = caja.usuario(QStringLiteral("Beto"), Rol::cajero);
    caja.entrarA(cajero, relojDelSistema() + std::chrono::days(167));
    caja.entrarA(dueno, relojDelSistema());
    const std::string esperado = (motor() == Motor::sqlite ? dueno : cajero).usuario.id.toStdString();

    const std::vector<int> versiones = motor() == Motor::sqlite ? std::vector{1, 2} : std::vector{2};
    for (const int version : versiones) {
        SCOPED_TRACE(version);
        // As that version left it: no last login per till (and, in the file's first version, no move either).
        if (motor() == Motor::sqlite) {
            sql::Conexion c(s.baseDeDatos().archivo().toStdString());
            c.ejecutar(kSinVersion4);
            c.ejecutar(version == 1 ? "ALTER TABLE dispositivos DROP COLUMN ultimo_inicio; ALTER TABLE tiendas DROP "
                                      "COLUMN mudanza; PRAGMA user_version = 1"
                                    : "ALTER TABLE dispositivos DROP COLUMN ultimo_inicio; PRAGMA user_version = 2");
        } else {
            pg::Conexion c(s.baseDeDatos().conninfo());
            c.ejecutar(kSinVersion4);
            c.ejecutar("ALTER TABLE dispositivos DROP COLUMN ultimo_inicio; UPDATE esquema SET version = 2");
        }
        const auto almacen = s.baseDeDatos().abrir();
        const auto t = almacen->leer(s.tienda());
        const auto d = t->dispositivo(caja.dispositivo.toStdString());
        ASSERT_TRUE(d && d->ultimoInicio);
        const auto evento = t->fila("bitacora", *d->ultimoInicio);
        ASSERT_TRUE(evento);
        EXPECT_EQ(evento->datos["usuario_id"], esperado);
        EXPECT_FALSE(t->mudanza());
    }
}

// Within one upload a till's last login is the one later in its list, whatever the times and ids that the till's
// clock gave it: a till sends its rows in the order it stored them.
TEST_P(Protocolo, EnUnaSubidaLaUltimaEntradaEsLaQueVaDespuesEnLaLista) {
    ServidorEnPrueba s;
    const std::string caja = id();
    const std::string token = s.tokenNuevo(caja);
    const auto entrada = [&](const std::string& usuario, const char* fecha) {
        const Instante t = *leerFechaHoraIso(QString::fromLatin1(fecha));
        return Json{{"id", idDelReloj(t).toStdString()},
                    {"dispositivo_id", caja},
                    {"usuario_id", usuario},
                    {"accion", "inicio_sesion"},
                    {"detalle", nullptr},
                    {"referencia_id", nullptr},
                    {"fecha", fechaHoraIso(t).toStdString()}};
    };
    const std::string dueno = id();
    const std::string cajero = id();
    // Each order of the two users, in turn; the row later in the list is the older by its time and its id.
    for (const auto& [antes, despues] : {std::pair(dueno, cajero), std::pair(cajero, dueno)}) {
        ASSERT_EQ(s.subir(token, {{"bitacora",
                                   {entrada(antes, "2027-06-01T12:00:00.000Z"),
                                    entrada(despues, "2025-03-01T12:00:00.000Z")}}}),
                  200);
        const auto t = s.almacen().leer(s.tienda());
        const auto d = t->dispositivo(caja);
        ASSERT_TRUE(d && d->ultimoInicio);
        const auto evento = t->fila("bitacora", *d->ultimoInicio);
        ASSERT_TRUE(evento);
        EXPECT_EQ(evento->datos["usuario_id"], despues);
    }
}

TEST_P(Protocolo, QuitarProductosAdmiteHastaMilIds) {
    ServidorEnPrueba s;
    const std::string token = s.tokenNuevo();
    Json ids = Json::array();
    for (int i = 0; i < 1001; ++i) {
        ids.push_back(id());
    }
    auto r = s.post(kQuitar, Json{{"ids", ids}}.dump(), token);
    EXPECT_EQ(r->status, 400);
    EXPECT_FALSE(mensaje(r).empty());
    ids.erase(ids.size() - 1);
    r = s.post(kQuitar, Json{{"ids", ids}}.dump(), token);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(cuerpo(r)["quitados"], ids); // never received: removed
    EXPECT_EQ(s.post(kQuitar, R"({"ids":[1]})", token)->status, 400);
    EXPECT_EQ(s.post(kQuitar, R"({"ids":"a"})", token)->status, 400);
}

// Writers of one store go one at a time and a number commits with every number before it: a till that pages
// while many uploads land never steps over a row that becomes visible behind its cursor.
TEST_P(Bajada, UnaCajaQuePaginaMientrasLleganSubidasNoSeSaltaNingunaFila) {
    constexpr int kEscritores = 6;
    constexpr int kSubidas = 15;
    constexpr int kPorSubida = 4;
    ServidorEnPrueba s;
    const std::string token = s.tokenNuevo();
    std::atomic<int> fallidas{0};
    std::atomic<bool> terminaron{false};
    std::vector<std::thread> escritores;
    for (int e = 0; e < kEscritores; ++e) {
        escritores.emplace_back([&] {
            for (int i = 0; i < kSubidas; ++i) {
                Json lista = Json::array();
                for (int k = 0; k < kPorSubida; ++k) {
                    lista.push_back(producto(id(), "P", "2025-01-01T00:00:00.000Z"));
                }
                if (s.subir(token, {{"productos", lista}}) != 200) {
                    ++fallidas;
                }
            }
        });
    }
    std::set<std::string> vistos;
    qint64 cursor = 0;
    const auto pasar = [&] {
        for (;;) {
            const auto r = s.get(kBajada + "?desde=" + std::to_string(cursor) + "&limite=7", token);
            ASSERT_EQ(r->status, 200);
            const Json p = cuerpo(r);
            for (const auto& f : p["registros"].value("productos", Json::array())) {
                vistos.insert(f["id"].get<std::string>());
            }
            cursor = p["cursor"].get<qint64>();
            if (!p["hay_mas"].get<bool>()) {
                return;
            }
        }
    };
    std::thread vigia([&] {
        for (auto& e : escritores) {
            e.join();
        }
        terminaron = true;
    });
    while (!terminaron) {
        pasar();
    }
    vigia.join();
    pasar();
    EXPECT_EQ(fallidas.load(), 0);
    EXPECT_EQ(vistos.size(), static_cast<size_t>(kEscritores * kSubidas * kPorSubida));
    EXPECT_EQ(s.filas("productos").size(), vistos.size());
    EXPECT_EQ(cursor, s.ultimoNumero());
}

} // namespace pruebas_protocolo
