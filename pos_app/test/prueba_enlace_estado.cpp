// Linking the till from the state: a store server (the real program and a scripted one), joining during first use,
// moving to the cloud, and the cloud account.
#include "entorno_prueba.h"
#include "estado/servicios.h"
#include "sync/rutas_prueba.h"

#include "cuentas/cuenta.h"
#include "estado/estado_servidor.h"
#include "pantallas/enlace/nube.h"
#include "servidor_real.h"
#include "sync/tienda_falsa.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace pos;
using namespace pos::app;

namespace {

// Compared word for word, both where the address is parsed and where a whole link attempt is
// refused, so a change to the sentence in the app has to be made here too.
const QString kSoloHttps =
    QStringLiteral("Para conectarte a un servidor fuera de tu red local, la dirección debe empezar con https://");

// A port on loopback where nobody listens any more.
int puertoCerrado() {
    // The number is read before s is destroyed at the end of the function, and it is that
    // destruction that stops the listening.
    ServidorPrueba s;
    return s.puerto();
}

// The outcome of a link, join or move: "" when it went well, else its sentence.
template <class T> QString resultado(const QFuture<T>& futuro) {
    // falloDe reports success as the text "(sin error)", which is turned into an empty string
    // here. A null and an empty QString compare equal, so tests can write EXPECT_EQ(resultado(x),
    // QString()) for success and compare against the sentence for a failure.
    const QString fallo = falloDe<Error>(futuro);
    return fallo == QStringLiteral("(sin error)") ? QString() : fallo;
}

} // namespace

TEST(DireccionDelServidor, SinEsquemaVaPorHttpsYEnLaRedLocalTambienPuedeIrPorHttp) {
    struct Caso {
        QString tecleada, base, plana; // plana: "" when plain http is never tried (both as parsed, ending in "/")
    };
    const std::vector<Caso> buenas{
        {QStringLiteral("192.168.1.20:8080"), QStringLiteral("https://192.168.1.20:8080/"),
         QStringLiteral("http://192.168.1.20:8080/")},
        {QStringLiteral(" servidor "), QStringLiteral("https://servidor/"), QStringLiteral("http://servidor/")},
        {QStringLiteral("localhost:5000/api"), QStringLiteral("https://localhost:5000/api/"),
         QStringLiteral("http://localhost:5000/api/")},
        {QStringLiteral("tienda.ejemplo.mx"), QStringLiteral("https://tienda.ejemplo.mx/"), {}},
        {QStringLiteral("200.1.2.3:8000"), QStringLiteral("https://200.1.2.3:8000/"), {}},
        {QStringLiteral("https://192.168.1.20:8000"), QStringLiteral("https://192.168.1.20:8000/"), {}},
        {QStringLiteral("http://10.0.0.5/"), QStringLiteral("http://10.0.0.5/"), {}},
    };
    for (const auto& c : buenas) {
        SCOPED_TRACE(c.tecleada.toStdString());
        try {
            const auto d = normalizarDireccionServidor(c.tecleada);
            EXPECT_EQ(d.base.texto, c.base);
            // conEsquema may come without the final slash that base has, so one is added when
            // needed before the two are compared.
            EXPECT_EQ(d.conEsquema + (d.conEsquema.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")),
                      c.base);
            EXPECT_EQ(d.plana ? d.plana->texto : QString(), c.plana);
        } catch (const Error& e) {
            ADD_FAILURE() << e.mensaje().toStdString();
        }
    }
    const std::vector<std::pair<QString, QString>> malas{
        {QStringLiteral("  "), QStringLiteral("Escribe la dirección del servidor")},
        {QStringLiteral("http://tienda.ejemplo.mx"), kSoloHttps},
        {QStringLiteral("http://200.1.2.3:8000"), kSoloHttps},
        {QStringLiteral("https://"), QStringLiteral("La dirección del servidor no es válida")},
    };
    for (const auto& [tecleada, texto] : malas) {
        SCOPED_TRACE(tecleada.toStdString());
        try {
            normalizarDireccionServidor(tecleada);
            ADD_FAILURE() << "aceptada";
        } catch (const ErrorArgumento& e) {
            EXPECT_EQ(e.mensaje(), texto);
        }
    }
    // Four characters are enough, as "ab_1" and "ABCD" show, and three are not. "abcñ" has the
    // length but is refused for its letter; fromUtf8 matters there, because ñ takes two bytes in
    // the source and must arrive as one character.
    for (const char* codigo : {"abc", "ab cd", "ab-cd", "", "abcñ"}) {
        EXPECT_FALSE(codigoDeVinculoValido(QString::fromUtf8(codigo))) << codigo;
    }
    for (const char* codigo : {"ab_1", "ABCD", "K7P2QX9M3A"}) {
        EXPECT_TRUE(codigoDeVinculoValido(QString::fromUtf8(codigo))) << codigo;
    }
}

namespace {

// A till without users (first use) and a scripted store on loopback.
class Vinculo : public ::testing::Test {
protected:
    // Loading with no users leaves the till in first use, where linking needs nobody signed in.
    // Tests that want the permission checks create users afterwards.
    void SetUp() override { e.cargar(); }
    QFuture<void> conectar(const QString& codigo, const QString& direccion, const QString& nombre = {}) {
        return e.estado().conectarServidor(codigo, direccion, nombre);
    }

    EntornoPrueba e;
    TiendaFalsa tienda;
};

} // namespace

TEST_F(Vinculo, LosRechazosDelServidorSeVuelvenFrases) {
    const QString direccion = QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto());
    struct Caso {
        RespuestaPrueba respuesta;
        QString texto;
    };
    // Which text the user sees depends on the status. A 404 gives the fixed sentence about the
    // code even when the server sent its own message. A 422 gives that same sentence for an
    // expired code or an empty body, but passes on another message such as "Caja duplicada". A 409
    // shows the server's message with its outer spaces trimmed. The 403 without a message and the
    // 500 show only the number, and the 500 does so although its body says "Falla".
    const std::vector<Caso> casos{
        {respuesta(404, R"({"mensaje":"No existe"})"), QStringLiteral("El código no es válido o ya se usó")},
        {respuesta(422, R"({"mensaje":"Código vencido"})"), QStringLiteral("El código no es válido o ya se usó")},
        {respuesta(422, R"({"mensaje":"Caja duplicada"})"), QStringLiteral("Caja duplicada")},
        {respuesta(422, "{}"), QStringLiteral("El código no es válido o ya se usó")},
        {respuesta(403, "{}"), QStringLiteral("El servidor respondió con un error (403)")},
        {respuesta(409, R"({"mensaje":" Ya vinculada "})"), QStringLiteral("Ya vinculada")},
        {respuesta(500, R"({"mensaje":"Falla"})"), QStringLiteral("El servidor respondió con un error (500)")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        tienda.servidor().encolar(kVincular, c.respuesta);
        EXPECT_EQ(resultado(conectar(QStringLiteral("abcd"), direccion)), c.texto);
        // A refused link must leave no address behind. It also keeps the cases independent, since
        // the same till goes through all of them and each has to start unlinked.
        EXPECT_FALSE(e.estado().servidorUrl());
    }
    EXPECT_FALSE(e.estado().temporizadorSincronizacion());

    // Nobody listens: the address is named with the scheme it was tried with (https when none was typed; plain
    // http only for a server that answers it).
    const int puerto = puertoCerrado();
    EXPECT_EQ(resultado(conectar(QStringLiteral("abcd"), QStringLiteral("127.0.0.1:%1").arg(puerto))),
              QStringLiteral("No se pudo conectar con https://127.0.0.1:%1: revisa la dirección y que el servidor "
                             "esté encendido")
                  .arg(puerto));
}

TEST_F(Vinculo, LaLineaDeEstadoSigueAlVinculoYAlReloj) {
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Este equipo trabaja solo"));
    EXPECT_EQ(estadoNube(e.estado()), QStringLiteral("Pasar mi negocio a la nube"));
    // Linked, no pass yet in this run.
    Sincronizador* sync = &e.estado().sincronizador();
    const QString codigo = QString::fromStdString(tienda.nuevoCodigo());
    const QString base = tienda.base();
    // Links through the synchronizer on the worker instead of through conectarServidor, which also
    // runs a first pass. That is the way to reach the state of being linked with no pass made yet.
    // The state does not take part in this link, so the load that follows is what makes it show
    // up.
    ASSERT_TRUE(aguardar(e.estado().enTrabajador([=] { sync->vincular(codigo, QStringLiteral("Caja"), base); })));
    e.cargar();
    EXPECT_EQ(estadoServidor(e.estado()),
              QStringLiteral("Vinculado · sin sincronizar desde que se abrió la app · todo al día"));
    ASSERT_TRUE(aguardar(e.estado().sincronizarAhora()));
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Conectado · hace un momento · todo al día"));
    // Three rows waiting, the last pass 2 min 59 s ago.
    e.bd([](Servicios&, db::BaseDatos& datos) {
        // The rows go straight into the table, behind the back of the state, and no pass runs
        // afterwards, so all three are still waiting to be uploaded when the line is read again.
        for (const char* id : {"p-1", "p-2", "p-3"}) {
            datos.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, "
                                          "'Pan', 100, '2025-01-01T00:00:00.000Z')"),
                           {QString::fromLatin1(id)});
        }
    });
    // 179 seconds are 2 whole minutes and 59 seconds, and the line must say 2: elapsed time is cut
    // down to full minutes, not rounded to 3. The clock is the environment's own, so nothing
    // really waits.
    e.reloj().avanzar(std::chrono::seconds(179));
    e.cargar();
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Conectado · hace 2 min · 3 por subir"));
    EXPECT_EQ(estadoNube(e.estado()), QStringLiteral("Pasar mi negocio a la nube")); // a store server is no cloud
}

TEST_F(Vinculo, LoQueNoSeMandaNiSiquieraLlegaAlServidor) {
    const QString direccion = QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto());
    EXPECT_EQ(resultado(conectar(QStringLiteral("abcd"), QStringLiteral("  "))),
              QStringLiteral("Escribe la dirección del servidor"));
    EXPECT_EQ(resultado(conectar(QStringLiteral("abcd"), QStringLiteral("http://tienda.ejemplo.mx"))), kSoloHttps);
    EXPECT_EQ(resultado(conectar(QStringLiteral("abcd"), QStringLiteral("http://200.1.2.3:8000"))), kSoloHttps);
    for (const char* codigo : {"abc", "ab cd", "ab-cd"}) {
        EXPECT_EQ(resultado(conectar(QString::fromLatin1(codigo), direccion)),
                  QStringLiteral("Escribe el código de vinculación"));
    }
    // All the attempts above fail on the address or the code alone, so no request of any kind may
    // have reached the store, not even those whose address was the right one.
    EXPECT_TRUE(tienda.servidor().peticiones().empty());
}

TEST_F(Vinculo, ConUsuariosSoloQuienConfiguraYLaBaseLoDiceAunqueElEstadoNoLoSepa) {
    // Users came down after the state was loaded: its cached flag is stale, the database is not.
    e.crearUsuarios();
    ASSERT_FALSE(e.estado().hayUsuarios());
    const QString direccion = QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto());
    const QString codigo = QString::fromStdString(tienda.nuevoCodigo());
    EXPECT_EQ(resultado(conectar(codigo, direccion)), QStringLiteral("Inicia sesión primero"));
    // A signed-in cashier is refused as well, not only a till with nobody signed in. Neither
    // attempt sends the code, which is why the owner can still use the same one below.
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    EXPECT_FALSE(resultado(conectar(codigo, direccion)).isEmpty());
    EXPECT_TRUE(tienda.servidor().peticionesA(kVincular).empty());

    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    // A device name made only of spaces counts as not given, and the request carries the default
    // "Caja" instead.
    EXPECT_EQ(resultado(conectar(codigo, direccion, QStringLiteral("  "))), QString());
    const auto peticion = tienda.servidor().peticionesA(kVincular).at(0).json();
    EXPECT_EQ(peticion["nombre"], "Caja");
    EXPECT_EQ(peticion["codigo"], codigo.toStdString());
}

// A till of the version that kept its stores in settings of their own: as its database opens, before anything reads
// the link's state, they become the stores it remembers, and those settings go.
TEST(VinculoReal, LasTiendasDeLaVersionAnteriorPasanAlAbrirLaBase) {
    const QString tienda = QStringLiteral("0123456789abcdef0123456789abcde1");
    EntornoPrueba e;
    e.guardarConfig(QStringLiteral("servidor_url"), QStringLiteral("http://127.0.0.1:9/"));
    e.guardarConfig(QStringLiteral("servidor_tienda"), tienda);
    // The newer setting is removed so that finding it after the restart can only mean that opening
    // the database wrote it. The restart is the step under test: no load or link call comes
    // between it and the reading of the settings.
    e.guardarConfig(QStringLiteral("tiendas"), std::nullopt);
    e.reiniciar();
    const auto [tiendas, vieja] = e.bd([](Servicios&, db::BaseDatos& d) {
        return std::pair(d.leerConfig(QStringLiteral("tiendas")), d.leerConfig(QStringLiteral("servidor_tienda")));
    });
    ASSERT_TRUE(tiendas);
    EXPECT_TRUE(tiendas->contains(tienda)) << tiendas->toStdString();
    EXPECT_FALSE(vieja);
}

TEST(VinculoReal, ConectarAlServidorDeLaTiendaYSincronizar) {
    ServidorReal servidor;
    EntornoPrueba e;
    e.cargar();
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    // One call does the link and the first pass. The checks below rely on both: the address and
    // the series come from the link, the time of the last synchronization from the pass. From then
    // on the timer repeats passes every 30000 ms, half a minute.
    ASSERT_EQ(resultado(e.estado().conectarServidor(servidor.codigo(), servidor.direccion(), QStringLiteral("Caja 2"))),
              QString());
    EXPECT_EQ(e.estado().servidorUrl(), servidor.base());
    EXPECT_FALSE(e.estado().huellaServidor()); // plain http pins nothing
    EXPECT_FALSE(e.estado().errorSincronizacion());
    EXPECT_TRUE(e.estado().ultimaSincronizacion()); // the first pass ran
    EXPECT_FALSE(e.estado().serie().isEmpty());
    EXPECT_EQ(e.estado().temporizadorSincronizacion()->interval(), 30000);
    EXPECT_GE(avisos.count(), 2);
    // A used code does not link a second time.
    EntornoPrueba otra;
    otra.cargar();
    EXPECT_EQ(resultado(otra.estado().conectarServidor(QStringLiteral("ZZZZ2345"), servidor.direccion(), {})),
              QStringLiteral("El código no es válido o ya se usó"));
}

TEST(VinculoReal, PorHttpsFijaElCertificadoDelServidorYNoLeCreeAOtro) {
    // Held by pointer so that it can be shut down in the middle of the test and replaced by
    // another server on the same port.
    auto servidor = std::make_unique<ServidorReal>(true);
    EntornoPrueba e;
    e.cargar();
    const QString codigo = servidor->codigo();
    const QString conocida = servidor->huella();
    ASSERT_FALSE(conocida.isEmpty());
    ASSERT_EQ(resultado(e.estado().conectarServidor(codigo, QStringLiteral("https://") + servidor->direccion(), {})),
              QString());
    EXPECT_EQ(e.estado().servidorUrl(), servidor->base());
    // The till was never told the fingerprint. It accepts the certificate it meets while linking
    // and remembers it, and from then on that one is the measure for every later pass.
    EXPECT_EQ(e.estado().huellaServidor(), conocida);
    EXPECT_FALSE(e.estado().errorSincronizacion());

    // Another machine with another certificate answers at that address: its sentence, with both fingerprints, is
    // the sync status; the pinned one stays.
    const int puerto = servidor->puerto();
    // The old server has to go first. Assigning straight from make_unique would build the new one
    // while the old one still held the port, because the pointer lets go of its former object only
    // after the new one exists.
    servidor.reset();
    servidor = std::make_unique<ServidorReal>(true, puerto);
    servidor->codigo();
    const QString otra = servidor->huella();
    ASSERT_NE(otra, conocida);
    // Waiting only tells that the pass ended. Its failure is read from errorSincronizacion, where
    // the till keeps it for the screens.
    ASSERT_TRUE(aguardar(e.estado().sincronizarAhora()));
    ASSERT_TRUE(e.estado().errorSincronizacion());
    EXPECT_TRUE(e.estado().errorSincronizacion()->contains(conocida));
    EXPECT_TRUE(e.estado().errorSincronizacion()->contains(otra));
    // A mismatch must not replace the pinned fingerprint. If it did, the next pass would accept
    // the other machine without a word.
    EXPECT_EQ(e.estado().huellaServidor(), conocida);
}

// A second till links with the address typed exactly as `quorvel_servidor codigo` prints it, or in the form the
// screens' example shows ("192.168.1.10:8000", no scheme): to a server over https (the program's default), and to
// one started without TLS.
TEST(VinculoReal, LaDireccionComoLaImprimeCodigoOComoElEjemploConecta) {
    // Both kinds of server are tried with both ways of typing the address. The hardest combination
    // is no scheme against a server without TLS: https is tried first, gets no proper answer, and
    // the plain http alternative for a local address makes the link. No fingerprint is kept in
    // that case.
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls);
        ServidorReal servidor(tls);
        const QString primero = servidor.codigo();
        const QString impresa = (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + servidor.direccion();
        ASSERT_EQ(servidor.direccionesImpresas(), QStringList{impresa});
        for (const QString& tecleada : {impresa, servidor.direccion()}) {
            SCOPED_TRACE(tecleada.toStdString());
            EntornoPrueba e;
            e.cargar();
            // Each code links one till, so the printed form spends the code that was requested
            // first and the bare form asks for one of its own.
            const QString codigo = tecleada == impresa ? primero : servidor.codigo();
            ASSERT_EQ(resultado(e.estado().conectarServidor(codigo, tecleada, QStringLiteral("Caja 2"))), QString());
            EXPECT_EQ(e.estado().servidorUrl(), servidor.base());
            EXPECT_EQ(e.estado().huellaServidor(), tls ? std::optional(servidor.huella()) : std::nullopt);
            EXPECT_FALSE(e.estado().errorSincronizacion());
        }
    }
}

namespace {

// A store on the real server whose owner's till is linked and has uploaded its users.
struct TiendaConUsuarios {
    // Users must exist and the owner must be signed in before linking, since a till with users
    // lets only someone with permission connect it. Zero pending rows at the end shows that the
    // users have reached the server, which the tests using this store depend on. The checks are
    // EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    TiendaConUsuarios() {
        duena.crearUsuarios();
        duena.cargar();
        EXPECT_TRUE(duena.entrar(EntornoPrueba::kPinDueno));
        EXPECT_EQ(resultado(duena.estado().conectarServidor(servidor.codigo(), servidor.direccion(), {})), QString());
        EXPECT_EQ(duena.estado().pendientes(), 0);
    }
    // Declared before the till so that it is built first and destroyed last, and the till never
    // outlives the server it is linked to.
    ServidorReal servidor;
    EntornoPrueba duena;
};

} // namespace

TEST(UnirseReal, ConUsuariosEnElServidorElPinDeSiempreEntra) {
    TiendaConUsuarios tienda;
    EntornoPrueba e;
    e.cargar();
    auto union_ = e.estado().unirseAServidor(tienda.servidor.codigo(), tienda.servidor.direccion(),
                                             QStringLiteral(" Abarrotes Lupita "), QStringLiteral(" Caja 2 "));
    ASSERT_EQ(resultado(union_), QString());
    // True means that users came down with the first pass. This till never created any itself, so
    // the manager's PIN further down can only work with the downloaded ones. The business and
    // device names are stored without the spaces typed around them.
    EXPECT_TRUE(union_.result());
    EXPECT_TRUE(e.estado().hayUsuarios());
    EXPECT_EQ(e.config(QStringLiteral("nombre_negocio")), QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(e.config(QStringLiteral("catalogo_precargado")), QStringLiteral("no"));
    EXPECT_EQ(e.estado().preferencias().nombreDispositivo, QStringLiteral("Caja 2"));
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinEncargado));
    EXPECT_EQ(e.estado().sesion()->usuario.nombre, QStringLiteral("Beto"));
}

TEST(UnirseReal, SinUsuariosEnElServidorLaCajaQuedaConectada) {
    ServidorReal servidor;
    EntornoPrueba e;
    e.cargar();
    auto union_ = e.estado().unirseAServidor(servidor.codigo(), servidor.direccion(), QStringLiteral("Lupita"),
                                             QStringLiteral("Caja 2"));
    ASSERT_EQ(resultado(union_), QString());
    // False is not a failure: the link stands, but the server had no users to hand over, so the
    // till still has to create its own.
    EXPECT_FALSE(union_.result());
    EXPECT_FALSE(e.estado().hayUsuarios());
    EXPECT_EQ(e.estado().servidorUrl(), servidor.base());
    // Every field blank: the business name is asked for first.
    EntornoPrueba otra;
    otra.cargar();
    EXPECT_EQ(resultado(otra.estado().unirseAServidor({}, {}, {}, {})),
              QStringLiteral("Escribe el nombre del negocio"));
}

TEST_F(Vinculo, UnServidorQueRechazaTodoLoDiceEntreComillasYLaCajaNoApartaNada) {
    ASSERT_EQ(resultado(conectar(QString::fromStdString(tienda.nuevoCodigo()),
                                 QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto()))),
              QString());
    // A device at the server's address answers 400 to every upload, in words of its own.
    tienda.servidor().alRecibir([](const PeticionRecibida& p) {
        return p.ruta == "/api/v1/sync/subida" ? respuesta(400, R"({"mensaje":"Actualiza la caja\u202e ahora\nmismo"})")
                                               : RespuestaPrueba::json({{"cursor", 0}});
    });
    e.bd([](Servicios&, db::BaseDatos& datos) {
        for (const char* id : {"p-1", "p-2", "p-3"}) {
            datos.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, "
                                          "'Pan', 100, '2025-01-01T00:00:00.000Z')"),
                           {QString::fromLatin1(id)});
        }
    });
    ASSERT_TRUE(aguardar(e.estado().sincronizarAhora()));
    EXPECT_EQ(e.estado().errorSincronizacion().value_or(QString()).toStdString(),
              "El servidor rechazó lo que esta caja le mandó (400); no se apartó nada y se reintenta solo. El servidor "
              "dijo: «Actualiza la caja ahora mismo»");
    // A 400 to everything says more about the server than about the rows, so none is set aside and
    // all three stay queued for the next pass.
    EXPECT_EQ(e.estado().apartadas(), 0);
    EXPECT_EQ(e.estado().pendientes(), 3);
}

TEST_F(Vinculo, UnaPaginaQueLaCajaNoPuedeGuardarNoCulpaALaRed) {
    ASSERT_EQ(resultado(conectar(QString::fromStdString(tienda.nuevoCodigo()),
                                 QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto()))),
              QString());
    // A product without its name: this till's table refuses it, and the whole page with it.
    tienda.servidor().encolar(
        kBajada,
        RespuestaPrueba::json({{"registros", {{"productos", {{{"id", "p-9"}, {"precio", 100}}}}}}, {"cursor", 3}}));
    ASSERT_TRUE(aguardar(e.estado().sincronizarAhora()));
    EXPECT_EQ(e.estado().errorSincronizacion().value_or(QString()).toStdString(),
              "El servidor mandó datos que esta caja no pudo guardar; se reintenta solo. Si sigue igual, actualiza la "
              "caja y el servidor a la misma versión");
    // The cursor stays at 0 although the page carried 3. Moving it would skip that page for good,
    // whereas now the next pass asks for it again.
    EXPECT_EQ(e.config(QStringLiteral("cursor_bajada")), QStringLiteral("0"));
}

// A failed first pass without users leaves the link and the names typed (a later pass that brings the users finishes
// the join with them); the wizard stays.
TEST_F(Vinculo, UnaPrimeraBajadaFallidaDejaElVinculoYLosNombres) {
    // A queued answer is used once. The first download gets the 500, and the second attempt below
    // finds the scripted store answering normally again.
    tienda.servidor().encolar(kBajada, respuesta(500, "{}"));
    const QString direccion = QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto());
    auto union_ = e.estado().unirseAServidor(QString::fromStdString(tienda.nuevoCodigo()), direccion,
                                             QStringLiteral("Lupita"), QStringLiteral("Caja 2"));
    EXPECT_EQ(resultado(union_), QStringLiteral("El servidor respondió con un error (500)"));
    EXPECT_TRUE(e.estado().servidorUrl());
    EXPECT_FALSE(e.estado().hayUsuarios());
    EXPECT_EQ(e.config(QStringLiteral("nombre_negocio")), QStringLiteral("Lupita"));
    // The screen's next attempt repeats the pass on the link it has, and this time the pass goes through.
    auto otra = e.estado().unirseAServidor(QString::fromStdString(tienda.nuevoCodigo()), direccion,
                                           QStringLiteral("Lupita"), QStringLiteral("Caja 2"));
    EXPECT_EQ(resultado(otra), QString());
    EXPECT_EQ(e.config(QStringLiteral("nombre_negocio")), QStringLiteral("Lupita"));
}

TEST_F(Vinculo, UnirseDuranteUnaPasadaLentaLaEsperaYCorreLaSuya) {
    // Linked after a failed first pass: its error is still there when a slow timer pass starts (one that would go
    // well).
    const QString direccion = QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto());
    tienda.servidor().encolar(kBajada, respuesta(500, "{}"));
    EXPECT_FALSE(resultado(e.estado().unirseAServidor(QString::fromStdString(tienda.nuevoCodigo()), direccion,
                                                      QStringLiteral("Lupita"), {}))
                     .isEmpty());
    // An empty page whose cursor is the store's current position, with nothing more to fetch, so
    // the timer's pass ends well after this single answer. The 500 ms delay keeps it running long
    // enough for the join to arrive in the middle of it.
    RespuestaPrueba lenta = RespuestaPrueba::json(
        {{"registros", nlohmann::ordered_json::object()}, {"cursor", tienda.secuencia()}, {"hay_mas", false}});
    lenta.retraso = std::chrono::milliseconds(500);
    tienda.servidor().encolar(kBajada, lenta);
    // The failed first pass already made a download request. Forgetting it here is what lets the
    // count at the end be exactly two.
    tienda.servidor().olvidarPeticiones();
    auto temporizador = e.estado().sincronizarAhora();
    ASSERT_TRUE(e.estado().sincronizando());

    auto union_ = e.estado().unirseAServidor(QString::fromStdString(tienda.nuevoCodigo()), direccion,
                                             QStringLiteral("Lupita"), {});
    EXPECT_EQ(resultado(union_), QString());
    // The join may finish only after the pass that was under way. It then runs a pass of its own,
    // so the old 500 left by the earlier attempt is not mistaken for its result.
    EXPECT_TRUE(temporizador.isFinished());
    EXPECT_EQ(tienda.servidor().peticionesA(kBajada).size(), 2u); // the timer's and its own
    EXPECT_EQ(e.config(QStringLiteral("nombre_negocio")), QStringLiteral("Lupita"));
}

namespace {

// The cloud is a scripted store at 127.0.0.1 (its host is the cloud's); store servers are reached as "localhost".
class Nube : public ::testing::Test {
protected:
    // The options read the address of the scripted cloud, so nube has to be built before e.
    // Members are built in the order they are declared, and moving e above nube would read a
    // server that does not exist yet.
    Nube() : e(opciones()) {}
    OpcionesEntorno opciones() {
        OpcionesEntorno o;
        o.urlNube = nube.base();
        o.sincronizador.urlNube = nube.base();
        return o;
    }
    void SetUp() override {
        e.crearUsuarios();
        e.cargar();
        ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    }
    void vincularATienda() {
        ASSERT_EQ(
            resultado(e.estado().conectarServidor(
                QString::fromStdString(tienda->nuevoCodigo()),
                QStringLiteral("http://localhost:%1").arg(tienda->servidor().puerto()), QStringLiteral("Caja 1"))),
            QString());
        ASSERT_FALSE(e.estado().enLaNube());
    }
    // The cloud's answer to a link with `codigo`.
    void nubeAceptaVinculo() {
        // The answer is queued, so the code itself is not checked by the scripted cloud. Tests
        // read it from the recorded request instead.
        nube.servidor().encolar(kVincular, RespuestaPrueba::json({{"token", "tok-nube"}, {"serie", "N"}}));
    }
    QFuture<void> pasar(const QString& codigo) { return e.estado().pasarALaNube(codigo); }

    TiendaFalsa nube;
    std::unique_ptr<TiendaFalsa> tienda = std::make_unique<TiendaFalsa>();
    EntornoPrueba e;
};

} // namespace

TEST_F(Nube, UnaCajaSolaSeVinculaALaNubeConElCodigoEnMayusculas) {
    // Three characters are too few, and an empty code is refused as well because no account is
    // signed in that could supply one. Neither attempt sends anything.
    EXPECT_EQ(resultado(pasar(QStringLiteral("ab1"))), QStringLiteral("Escribe el código que te dimos"));
    EXPECT_EQ(resultado(pasar(QString())), QStringLiteral("Escribe el código que te dimos"));
    EXPECT_TRUE(nube.servidor().peticiones().empty());

    nubeAceptaVinculo();
    EXPECT_EQ(resultado(pasar(QStringLiteral(" ab12 "))), QString());
    const auto vinculos = nube.servidor().peticionesA(kVincular);
    ASSERT_EQ(vinculos.size(), 1u);
    // The typed " ab12 " is sent as "AB12", trimmed and in capitals.
    EXPECT_EQ(vinculos[0].json()["codigo"], "AB12");
    EXPECT_TRUE(e.estado().enLaNube());
    EXPECT_EQ(resultado(pasar(QStringLiteral("CD34"))), QStringLiteral("Este negocio ya está en la nube"));
}

TEST_F(Nube, SinCodigoConCuentaPideElCodigoALaCuenta) {
    // Signs the account in without the service: the token goes to the secret store and the address
    // to the settings, and the load picks both up.
    e.estado().secretos().guardar(kClaveCuentaToken, QStringLiteral("tok-cuenta"));
    e.guardarConfig(kClaveCuentaEmail, QStringLiteral("ana@lupita.mx"));
    e.cargar();
    ASSERT_TRUE(e.estado().tieneCuenta());
    nube.servidor().encolar("/api/v1/cuenta/nube/codigo", RespuestaPrueba::json({{"codigo", "NUBE77"}}));
    nubeAceptaVinculo();
    // Spaces alone count as no code. With an account the till then makes two requests, one to get
    // a code and one to link with it, and the code of the first, NUBE77, has to appear in the
    // second.
    EXPECT_EQ(resultado(pasar(QStringLiteral("   "))), QString());
    ASSERT_EQ(nube.servidor().peticionesA("/api/v1/cuenta/nube/codigo").size(), 1u);
    EXPECT_EQ(nube.servidor().peticionesA(kVincular).at(0).json()["codigo"], "NUBE77");
}

TEST_F(Nube, UnaCajaDeUnaTiendaPideAlServidorQueSeMude) {
    vincularATienda();
    // The code is given in capitals here and typed in lower case below, so the move only works if
    // the till raises it before asking its store server.
    tienda->aceptarMudanzaANube("AB12", nube);
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    EXPECT_EQ(resultado(pasar(QStringLiteral("ab12"))), QString());
    EXPECT_TRUE(e.estado().enLaNube());
    EXPECT_FALSE(nube.servidor().peticionesA(kBajada).empty()); // synced with the cloud afterwards
    EXPECT_GE(avisos.count(), 1);
}

TEST_F(Nube, LosFallosDelServidorDeLaTienda) {
    vincularATienda();
    // A 402 carries a message meant for the user and is shown as it is, while the 500 gives only
    // its number, with a sentence that names the store's server and not the cloud. After each
    // failure the till is still linked to the store, so the next attempt takes the same path.
    tienda->servidor().encolar("/api/v1/nube/mudar", respuesta(402, R"({"mensaje":"Tu plan no incluye la nube"})"));
    EXPECT_EQ(resultado(pasar(QStringLiteral("AB12"))), QStringLiteral("Tu plan no incluye la nube"));
    tienda->servidor().encolar("/api/v1/nube/mudar", respuesta(500, "{}"));
    EXPECT_EQ(resultado(pasar(QStringLiteral("AB12"))),
              QStringLiteral("El servidor de la tienda respondió con un error (500)"));
    tienda.reset(); // the server's computer is off
    EXPECT_EQ(resultado(pasar(QStringLiteral("AB12"))),
              QStringLiteral("No se pudo hablar con el servidor de la tienda. Revisa que esté encendido y vuelve a "
                             "intentarlo."));
    EXPECT_FALSE(e.estado().enLaNube());
}

TEST_F(Nube, SiOtroEntraMientrasSeSincronizaLaMudanzaNoSePide) {
    vincularATienda();
    tienda->aceptarMudanzaANube("AB12", nube);
    // The pass that goes first is slow; meanwhile the cashier takes the till.
    RespuestaPrueba lenta = RespuestaPrueba::json({{"cursor", tienda->secuencia()}});
    lenta.retraso = std::chrono::milliseconds(1500);
    // Queued after linking, otherwise the link's own first pass would use up the slow answer and
    // the move would have no delay for the cashier to slip into.
    tienda->servidor().encolar(kBajada, lenta);
    auto mudanza = pasar(QStringLiteral("AB12"));
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    // The owner was signed in when the move was asked for, so a check at the start alone would let
    // it through. Permission has to be checked again after the pass, against whoever is signed in
    // by then, and before the store is asked to move.
    EXPECT_THAT(resultado(mudanza).toStdString(), ::testing::HasSubstr("no tiene permiso"));
    EXPECT_TRUE(tienda->servidor().peticionesA("/api/v1/nube/mudar").empty());
    EXPECT_FALSE(e.estado().enLaNube());
}

TEST_F(Nube, UnCajeroNoPuedeMudarLaTienda) {
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    EXPECT_FALSE(resultado(pasar(QStringLiteral("AB12"))).isEmpty());
    EXPECT_TRUE(nube.servidor().peticiones().empty());
}

namespace {

nlohmann::ordered_json perfil(bool verificada = true) {
    return {{"nombre", "Ana"}, {"email", "ana@lupita.mx"}, {"verificada", verificada}};
}

// A till and the cloud's account service, scripted on loopback.
class Cuenta : public ::testing::Test {
protected:
    // The account limit is cut to 300 ms so that the test with a silent service ends quickly. As
    // in the cloud fixture, the server is declared before the till because the options need its
    // address.
    Cuenta() : e(opciones()) {}
    OpcionesEntorno opciones() {
        OpcionesEntorno o;
        o.urlNube = nube->base();
        o.limiteCuenta = std::chrono::milliseconds(300);
        return o;
    }
    void SetUp() override { e.cargar(); }
    // Queues one successful answer and signs in with it. It can be called again in the same test
    // once the session has been closed.
    void entrar() {
        nube->encolar(kCuenta + "/entrar", RespuestaPrueba::json({{"cuenta", perfil()}, {"token", "tok-1"}}));
        ASSERT_EQ(resultado(e.estado().entrarCuenta(QStringLiteral(" ana@lupita.mx "), QStringLiteral("secreta88"))),
                  QString());
        ASSERT_TRUE(e.estado().tieneCuenta());
    }

    std::unique_ptr<ServidorPrueba> nube = std::make_unique<ServidorPrueba>();
    EntornoPrueba e;
};

} // namespace

TEST_F(Cuenta, ElRegistroRevisaAntesDeMandarNada) {
    struct Caso {
        QString email, nombre, password, texto;
    };
    // The checks run in a fixed order: name, then address, then password. The first case has all
    // three wrong and gets the sentence about the name; the second has a bad address and a short
    // password and gets the one about the address.
    const std::vector<Caso> casos{
        {QStringLiteral("ana"), QStringLiteral("  "), QStringLiteral("x"),
         QStringLiteral("Escribe tu nombre o el de tu negocio")},
        {QStringLiteral("ana.mx"), QStringLiteral("Ana"), QStringLiteral("x"),
         QStringLiteral("Escribe un correo válido")},
        {QStringLiteral("a@b.mx"), QStringLiteral("Ana"), QStringLiteral("1234567"),
         QStringLiteral("La contraseña debe tener al menos 8 caracteres")},
        {QStringLiteral("a@b.mx"), QStringLiteral("Ana"), QStringLiteral("ñañañañ"), // 11 bytes, 7 characters
         QStringLiteral("La contraseña debe tener al menos 8 caracteres")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(resultado(e.estado().registrarCuenta(c.email, c.nombre, c.password)), c.texto);
    }
    EXPECT_TRUE(nube->peticiones().empty());

    // The profile comes back not yet verified, and the till still counts as signed in. The
    // password "ñañañañs" has exactly 8 characters, the shortest that is accepted.
    nube->encolar(kCuenta + "/registro", RespuestaPrueba::json({{"cuenta", perfil(false)}, {"token", "tok-1"}}));
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    EXPECT_EQ(resultado(e.estado().registrarCuenta(QStringLiteral("ana@lupita.mx"), QStringLiteral("Ana"),
                                                   QStringLiteral("ñañañañs"))),
              QString());
    EXPECT_TRUE(e.estado().tieneCuenta());
    EXPECT_EQ(e.estado().correo(), QStringLiteral("ana@lupita.mx"));
    EXPECT_EQ(avisos.count(), 1);
}

TEST_F(Cuenta, SinRespuestaATiempoNoHayConexion) {
    RespuestaPrueba lenta;
    // The server takes the request and never answers, so it is the time limit that ends the wait.
    // The user reads the same sentence as for a missing connection.
    lenta.silencio = true;
    nube->encolar(kCuenta + "/entrar", lenta);
    EXPECT_EQ(resultado(e.estado().entrarCuenta(QStringLiteral("a@b.mx"), QStringLiteral("secreta88"))),
              QStringLiteral("No hay conexión. Para tu cuenta se necesita internet; revisa la conexión e inténtalo de "
                             "nuevo."));
    EXPECT_FALSE(e.estado().tieneCuenta());
}

TEST_F(Cuenta, UnaSesionOlvidadaPorElServicioSeCierraAquiTambien) {
    entrar();
    // A 401 means the service no longer knows the token, so the till drops its own sign-in and
    // announces the change once. Keeping it would leave every later request failing the same way.
    nube->encolar(kCuenta, respuesta(401, "{}"));
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    EXPECT_EQ(resultado(e.estado().perfilCuenta()), QStringLiteral("Tu sesión terminó: vuelve a iniciar sesión"));
    EXPECT_FALSE(e.estado().tieneCuenta());
    EXPECT_EQ(avisos.count(), 1);
    // Other refusals leave the sign-in alone.
    entrar();
    nube->encolar(kCuenta + "/verificacion", respuesta(429, R"({"mensaje":"Espera un minuto"})"));
    EXPECT_EQ(resultado(e.estado().reenviarVerificacion()), QStringLiteral("Espera un minuto"));
    EXPECT_TRUE(e.estado().tieneCuenta());
}

TEST_F(Cuenta, SalirFuncionaAunSinServicio) {
    entrar();
    // Taken down only after signing in, which needs an answer. Signing out must then clear the
    // local sign-in without reporting an error, even though the service cannot be told.
    nube.reset(); // the cloud cannot be reached
    EXPECT_EQ(resultado(e.estado().salirDeCuenta()), QString());
    EXPECT_FALSE(e.estado().tieneCuenta());
}
