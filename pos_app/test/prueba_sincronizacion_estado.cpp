#include "entorno_prueba.h"
#include "estado/servicios.h"
#include "sync/rutas_prueba.h"

#include "dominio/ids.h"
#include "estado/estado_servidor.h"
#include "sync/servidor_tls_prueba.h"
#include "sync/tienda_falsa.h"

#include <QSignalSpy>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// A till linked to a fake store on loopback, its state loaded.
class Sincronizacion : public ::testing::Test {
protected:
    void SetUp() override {
        e.cargar();
        vincular();
    }
    // Links the till to a new fake store and reads the link.
    void vincular() {
        tienda = std::make_unique<TiendaFalsa>();
        const QString codigo = QString::fromStdString(tienda->nuevoCodigo());
        const QString base = tienda->base();
        Sincronizador* sync = &e.estado().sincronizador();
        auto vinculo =
            e.estado().enTrabajador([sync, codigo, base] { sync->vincular(codigo, QStringLiteral("Caja 1"), base); });
        ASSERT_TRUE(aguardar(vinculo));
        vinculo.waitForFinished();
        e.cargar(); // reads the link
        ASSERT_TRUE(e.estado().servidorUrl());
    }

    void sincronizar() { ASSERT_TRUE(aguardar(e.estado().sincronizarAhora())); }
    std::optional<QString> error() { return e.estado().errorSincronizacion(); }

    EntornoPrueba e;
    std::unique_ptr<TiendaFalsa> tienda;
};

} // namespace

TEST_F(Sincronizacion, UnaPasadaBuenaLlevaLaHoraYBorraElError) {
    e.estado().salir(); // any notice
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    auto pasada = e.estado().sincronizarAhora();
    EXPECT_TRUE(e.estado().sincronizando());
    ASSERT_TRUE(aguardar(pasada));
    EXPECT_FALSE(e.estado().sincronizando());
    EXPECT_FALSE(error());
    ASSERT_TRUE(e.estado().ultimaSincronizacion());
    EXPECT_EQ(*e.estado().ultimaSincronizacion(), fechaHoraLocal(EntornoPrueba::inicio()));
    EXPECT_EQ(e.estado().pendientes(), 0);
    EXPECT_GE(avisos.count(), 2); // at the start and at the end
}

TEST_F(Sincronizacion, LosEstadosDelServidorSeVuelvenFrases) {
    struct Caso {
        int estado;
        std::string cuerpo;
        QString texto;
    };
    const std::vector<Caso> casos{
        {401, R"({"mensaje":"Token"})", QStringLiteral("El servidor ya no reconoce este equipo: vuelve a conectarlo")},
        {503, R"({"mensaje":" En mantenimiento "})", QStringLiteral("En mantenimiento")},
        {503, R"({"mensaje":"   "})", QStringLiteral("El servidor respondió con un error (503)")},
        {402, R"({"mensaje":"Tu plan venció"})", QStringLiteral("Tu plan venció")},
        {403, "<html>prohibido</html>", QStringLiteral("El servidor respondió con un error (403)")},
        {500, R"({"mensaje":"Falla interna"})", QStringLiteral("El servidor respondió con un error (500)")},
        // A move announced over plain http is not followed.
        {409, R"({"mudanza":"https://127.0.0.1:1/","mensaje":"La tienda se mudó a la nube; esta caja se cambia sola"})",
         QStringLiteral("El servidor dice que la tienda se mudó y esta caja no la siguió: vuelve a conectarla con un "
                        "código de su nueva dirección")},
        {409, R"({"mensaje":"Otra cosa"})", QStringLiteral("El servidor respondió con un error (409)")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estado);
        tienda->servidor().encolar(kBajada, respuesta(c.estado, c.cuerpo));
        sincronizar();
        EXPECT_EQ(error(), c.texto);
        EXPECT_FALSE(e.estado().ultimaSincronizacion()); // kept: none yet
    }
    // The next good pass clears it.
    sincronizar();
    EXPECT_FALSE(error());
    EXPECT_TRUE(e.estado().ultimaSincronizacion());
}

// A store put back from a backup tells the till an older mark of its uploads: the status says that the rows the store
// lost go up again, while they do.
TEST_F(Sincronizacion, LoQueElServidorPerdioAlVolverAUnRespaldoSeDiceMientrasSube) {
    const auto pagina = [](const nlohmann::ordered_json& marca) {
        return RespuestaPrueba::json(nlohmann::ordered_json{{"registros", nlohmann::ordered_json::object()},
                                                            {"cursor", 0},
                                                            {"marca", marca},
                                                            {"tienda", "0123456789abcdef0123456789abcdef"}});
    };
    tienda->servidor().encolar(kBajada, pagina(nullptr)); // the server tells marks from now on
    sincronizar();
    auto alta = conDatos(e.estado(), [](Servicios&, db::BaseDatos& datos) {
        for (const char* nombre : {"Pan", "Leche"}) {
            datos.actualizarRaw(u"INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, ?, 100, "
                                "'2025-01-01T00:00:00.000Z')"_s,
                                {nuevoId(), QString::fromLatin1(nombre)}, {u"productos"_s});
        }
    });
    ASSERT_TRUE(aguardar(alta));
    tienda->servidor().encolar(kBajada, pagina(nullptr)); // taken, and then the store went back to a backup
    sincronizar();
    EXPECT_FALSE(error());
    EXPECT_EQ(e.estado().pendientes(), 2);
    EXPECT_EQ(e.estado().reenviosPorRespaldo(), 2);
    EXPECT_EQ(estadoServidor(e.estado()).toStdString(),
              "Conectado · hace un momento · 2 por subir · el servidor volvió a una copia de respaldo: se vuelven a "
              "subir 2 registros");
    sincronizar();
    EXPECT_EQ(e.estado().reenviosPorRespaldo(), 0);
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Conectado · hace un momento · todo al día"));
}

// A device between the till and the server refuses with its own 413 the one row waiting, alone: the status names that
// device and the size it refuses (the server was never asked), and the row waits.
TEST_F(Sincronizacion, UnProxyQueRechazaUnaFilaSolaSeNombraEnElEstado) {
    auto alta = conDatos(e.estado(), [](Servicios&, db::BaseDatos& datos) {
        datos.actualizarRaw(u"INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, 'Pan', 100, "
                            "'2025-01-01T00:00:00.000Z')"_s,
                            {nuevoId()}, {u"productos"_s});
    });
    ASSERT_TRUE(aguardar(alta));
    tienda->servidor().encolar(kSubida, paginaDeProxy(413));
    sincronizar();
    ASSERT_TRUE(error());
    EXPECT_TRUE(
        error()->startsWith(u"Un equipo entre esta caja y el servidor (un proxy) rechaza las solicitudes de "_s))
        << error()->toStdString();
    EXPECT_TRUE(error()->contains(u" bytes o más"_s)) << error()->toStdString();
    EXPECT_EQ(e.estado().pendientes(), 1);
}

// A store that answers every upload with a mark that is not the one sent (it takes nothing): the pass stops after 3
// such batches, says so on the status line in a sentence, and the row waits for the next pass.
TEST_F(Sincronizacion, TresLotesQueLaTiendaNoTomaTerminanLaPasadaConUnaFrase) {
    auto alta = conDatos(e.estado(), [](Servicios&, db::BaseDatos& datos) {
        datos.actualizarRaw(u"INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, 'Pan', 100, "
                            "'2025-01-01T00:00:00.000Z')"_s,
                            {nuevoId()}, {u"productos"_s});
    });
    ASSERT_TRUE(aguardar(alta));
    const auto otraMarca = RespuestaPrueba::json(nlohmann::ordered_json{
        {"recibidos", 0}, {"marca", "2000-01-01T00:00:00.000Z"}, {"tienda", "0123456789abcdef0123456789abcdef"}});
    for (int i = 0; i < 4; ++i) {
        tienda->servidor().encolar(kSubida, otraMarca);
    }
    sincronizar();
    EXPECT_EQ(tienda->servidor().peticionesA(kSubida).size(), 3u);
    EXPECT_EQ(error(),
              QStringLiteral("El servidor no tomó lo que esta caja le mandó 3 veces seguidas: lo que falta por "
                             "subir espera a la siguiente sincronización. Si sigue igual, revisa que el "
                             "servidor y la caja tengan la fecha y la hora correctas"));
    EXPECT_TRUE(estadoServidor(e.estado()).startsWith(*error())) << estadoServidor(e.estado()).toStdString();
    EXPECT_EQ(e.estado().pendientes(), 1);
}

TEST_F(Sincronizacion, SinServidorSeReintentaSolo) {
    tienda.reset(); // nobody listens on its port any more
    sincronizar();
    EXPECT_EQ(error(), QStringLiteral("Sin conexión con el servidor; se reintenta solo"));
    EXPECT_FALSE(e.estado().sincronizando());
    EXPECT_TRUE(e.estado().servidorUrl()); // still linked
}

TEST_F(Sincronizacion, OtroCertificadoEnLaDireccionDelServidorSeDiceConSusHuellas) {
    // The till was linked to a server whose certificate it pinned; another machine now answers at that address.
    ServidorTlsPrueba otro;
    const QString conocida = textoHuella(QByteArray(32, '\x11'));
    const QString direccion = otro.base();
    auto guardado = conDatos(e.estado(), [&](Servicios&, db::BaseDatos& datos) {
        datos.guardarConfig(QStringLiteral("servidor_url"), direccion);
        datos.guardarConfig(QStringLiteral("servidor_huella"), conocida);
    });
    ASSERT_TRUE(aguardar(guardado));
    sincronizar();
    ASSERT_TRUE(error());
    EXPECT_TRUE(error()->contains(conocida)) << error()->toStdString();
    EXPECT_TRUE(error()->contains(otro.huella())) << error()->toStdString();
    EXPECT_EQ(otro.atendidas(), 0);
}

TEST_F(Sincronizacion, UnRegistroQueElServidorRechazaSeApartaYLaLineaDeEstadoLoCuenta) {
    sincronizar();
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Conectado · hace un momento · todo al día"));
    e.reloj().avanzar(std::chrono::minutes(3));
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Conectado · hace 3 min · todo al día"));

    // A product the server refuses on its own, and another it takes.
    auto alta = conDatos(e.estado(), [](Servicios&, db::BaseDatos& datos) {
        for (const char* nombre : {"Pan", "Leche"}) {
            datos.ejecutar(
                QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, ?, 100, "
                               "'2025-01-01T00:00:00.000Z')"),
                {nuevoId(), QString::fromLatin1(nombre)});
        }
    });
    ASSERT_TRUE(aguardar(alta));
    // A proxy's page is no answer about the rows: the pass fails and nothing is set aside.
    tienda->servidor().encolar(kSubida, paginaDeProxy(400));
    sincronizar();
    EXPECT_TRUE(error());
    EXPECT_EQ(e.estado().pendientes(), 2);
    EXPECT_EQ(e.estado().apartadas(), 0);
    const RespuestaPrueba motivo = rechazoDelServidor("La fila de \"productos\" no es válida");
    tienda->servidor().encolar(kSubida, motivo);            // both
    tienda->servidor().encolar(kSubida, RespuestaPrueba{}); // an empty upload: the server takes uploads
    tienda->servidor().encolar(kSubida, motivo);            // the first alone
    sincronizar();
    EXPECT_FALSE(error());
    EXPECT_EQ(e.estado().pendientes(), 0);
    EXPECT_EQ(e.estado().apartadas(), 1);
    EXPECT_EQ(estadoServidor(e.estado()).toStdString(),
              "Conectado · hace un momento · todo al día · 1 registro apartado por el servidor; el servidor dijo: «La "
              "fila de \"productos\" no es válida»");
    // It stays counted whatever the next pass does.
    tienda->servidor().encolar(kBajada, respuesta(503, R"({"mensaje":"En mantenimiento"})"));
    sincronizar();
    EXPECT_EQ(estadoServidor(e.estado()).toStdString(),
              "En mantenimiento · última sincronización hace un momento · 1 registro apartado por el servidor; el "
              "servidor dijo: «La fila de \"productos\" no es válida»");
    // A new row waits beside it, counted as it commits: the one set aside is not counted as waiting.
    auto otra = conDatos(e.estado(), [](Servicios&, db::BaseDatos& datos) {
        datos.actualizarRaw(u"INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, 'Sal', 900, "
                            "'2025-01-01T00:00:00.000Z')"_s,
                            {nuevoId()}, {u"productos"_s});
    });
    ASSERT_TRUE(aguardar(otra));
    ASSERT_TRUE(esperarQue([&] { return e.estado().pendientes() == 1; }, 5000)) << e.estado().pendientes();
    EXPECT_EQ(e.estado().apartadas(), 1);
    EXPECT_EQ(estadoServidor(e.estado()).toStdString(),
              "En mantenimiento · última sincronización hace un momento · 1 por subir · 1 registro apartado por el "
              "servidor; el servidor dijo: «La fila de \"productos\" no es válida»");
}

TEST_F(Sincronizacion, TrasReiniciarConElServidorApagadoDiceLoQueSabeYNoConectado) {
    using namespace std::chrono;
    const auto reiniciar = [&] {
        e.reiniciar();
        e.cargar();
        EXPECT_FALSE(e.estado().ultimaSincronizacion()); // no pass in this run yet
    };
    // Linked, but no pass of this version ever ran: it says only that.
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Vinculado · sin sincronizar desde que se abrió la app · "
                                                         "todo al día"));

    sincronizar(); // 10:00
    auto alta = conDatos(e.estado(), [](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, 'Pan', "
                                      "100, '2025-01-01T00:00:00.000Z')"),
                       {nuevoId()});
    });
    ASSERT_TRUE(aguardar(alta));
    tienda.reset(); // the server is stopped
    e.reloj().avanzar(minutes(25));
    reiniciar();
    EXPECT_EQ(estadoServidor(e.estado()),
              QStringLiteral("Vinculado · última sincronización hace 25 min · 1 por subir"));
    e.reloj().avanzar(hours(2));
    EXPECT_EQ(estadoServidor(e.estado()),
              QStringLiteral("Vinculado · última sincronización hoy a las 10:00 · 1 por subir"));

    // The first pass finds the server stopped: its failure, and when the till last synced.
    sincronizar(); // 12:25
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Sin conexión con el servidor; se reintenta solo · última "
                                                         "sincronización hoy a las 10:00 · 1 por subir"));
    // Started again the next day: that failure and when, not "Conectado".
    e.reloj().avanzar(hours(24));
    reiniciar();
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Sin conexión con el servidor; se reintenta solo · último "
                                                         "intento ayer a las 12:25 · última sincronización ayer a las "
                                                         "10:00 · 1 por subir"));
    e.reloj().avanzar(hours(24));
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Sin conexión con el servidor; se reintenta solo · último "
                                                         "intento el 2026-12-14 a las 12:25 · última sincronización "
                                                         "el 2026-12-14 a las 10:00 · 1 por subir"));

    // A good pass puts the failure behind it, in this run and the next.
    vincular();
    sincronizar();
    EXPECT_EQ(estadoServidor(e.estado()), QStringLiteral("Conectado · hace un momento · todo al día"));
    reiniciar();
    EXPECT_EQ(estadoServidor(e.estado()),
              QStringLiteral("Vinculado · última sincronización hace un momento · todo al día"));
}

// What waits is the till's own outbox, counted at the start and after every login, sale or product saved, before
// any pass: after a restart with the server stopped the line never says all went up while sales wait.
TEST_F(Sincronizacion, TrasReiniciarSinServidorCadaVentaSeCuentaSinPasada) {
    using namespace std::chrono;
    e.crearUsuarios();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    ASSERT_TRUE(aguardar(e.estado().abrirCaja(0)));
    const Sesion duena = *e.estado().sesion();
    const QString pan = e.bd([&](Servicios& s) { return s.catalogo.crearProducto(duena, u"Pan"_s, 500).id; });
    const auto vender = [&] {
        e.bd([&](Servicios& s) {
            s.ventas.registrar({{.productoId = pan, .cantidad = 1000}}, std::nullopt, {{u"efectivo"_s, 500}},
                               std::nullopt, duena);
        });
    };
    const auto enLaBandeja = [&] {
        return e.bd([](Servicios&, db::BaseDatos& d) {
            return d.seleccionarUna(u"SELECT COUNT(*) AS n FROM bandeja_salida WHERE enviado_en IS NULL"_s)
                .entero(u"n"_s);
        });
    };
    // The state's count follows the outbox by itself; false when it did not within 5 s.
    const auto cuentaLaBandeja = [&] {
        const qint64 esperan = enLaBandeja();
        return esperarQue([&] { return e.estado().pendientes() == esperan; }, 5000) && esperan > 0;
    };
    const auto linea = [&] { return estadoServidor(e.estado()).toStdString(); };
    sincronizar(); // 10:00, all up
    ASSERT_EQ(e.estado().pendientes(), 0);

    tienda.reset(); // the server is stopped
    e.reloj().avanzar(minutes(2));
    e.reiniciar();
    e.cargar();
    EXPECT_EQ(linea(), "Vinculado · última sincronización hace 2 min · todo al día");
    QSignalSpy avisos(&e.estado(), &EstadoApp::sincronizacionCambio);

    // The login's record and a sale's, with no pass: the line says how many wait.
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    vender();
    ASSERT_TRUE(cuentaLaBandeja()) << e.estado().pendientes();
    EXPECT_GE(e.estado().pendientes(), 5); // the login, the sale, its line, its payment, its stock movement
    EXPECT_EQ(
        linea(),
        u"Vinculado · última sincronización hace 2 min · %1 por subir"_s.arg(e.estado().pendientes()).toStdString());
    EXPECT_GE(avisos.count(), 1);                    // the screens that show it hear of it
    EXPECT_FALSE(e.estado().ultimaSincronizacion()); // no pass ran
    EXPECT_FALSE(error());

    // A product saved is queued by the database's own trigger: counted too.
    const qint64 antes = e.estado().pendientes();
    e.bd([&](Servicios& s) { s.catalogo.crearProducto(duena, u"Leche"_s, 2600); });
    ASSERT_TRUE(cuentaLaBandeja());
    EXPECT_EQ(e.estado().pendientes(), antes + 1);

    // A pass that finds nobody is no synchronisation: the line keeps the last good one, and what waits.
    sincronizar();
    EXPECT_FALSE(e.estado().ultimaSincronizacion());
    const auto sinConexion = [](qint64 n) {
        return u"Sin conexión con el servidor; se reintenta solo · última sincronización hace 2 min · %1 por subir"_s
            .arg(n)
            .toStdString();
    };
    EXPECT_EQ(linea(), sinConexion(antes + 1));
    vender();
    ASSERT_TRUE(cuentaLaBandeja());
    EXPECT_GT(e.estado().pendientes(), antes + 1);
    EXPECT_EQ(linea(), sinConexion(e.estado().pendientes()));
}

TEST_F(Sincronizacion, UnaSegundaLlamadaDuranteUnaPasadaNoEnviaNada) {
    tienda->servidor().olvidarPeticiones();
    sincronizar();
    const size_t porPasada = tienda->servidor().peticiones().size();
    ASSERT_GE(porPasada, 1u);

    tienda->servidor().olvidarPeticiones();
    RespuestaPrueba lenta = RespuestaPrueba::json(
        {{"registros", nlohmann::ordered_json::object()}, {"cursor", tienda->secuencia()}, {"hay_mas", false}});
    lenta.retraso = std::chrono::milliseconds(400);
    tienda->servidor().encolar(kBajada, lenta);
    auto primera = e.estado().sincronizarAhora();
    auto segunda = e.estado().sincronizarAhora();
    EXPECT_TRUE(segunda.isFinished()); // nothing to wait for
    ASSERT_TRUE(aguardar(primera));
    EXPECT_EQ(tienda->servidor().peticiones().size(), porPasada);
}

TEST_F(Sincronizacion, ElTemporizadorCorreUnaPasada) {
    tienda->servidor().olvidarPeticiones();
    EXPECT_EQ(e.estado().temporizadorSincronizacion()->interval(), 30000);
    // The timer's tick is what the state does every 30 seconds.
    QMetaObject::invokeMethod(const_cast<QTimer*>(e.estado().temporizadorSincronizacion()), "timeout",
                              Qt::DirectConnection);
    EXPECT_TRUE(e.estado().sincronizando());
    EXPECT_TRUE(esperarQue([&] { return !e.estado().sincronizando(); }));
    EXPECT_FALSE(tienda->servidor().peticionesA(kBajada).empty());
}

TEST(MensajeDelServidor, SoloUnTextoQueNoEsteEnBlanco) {
    const std::vector<std::pair<QString, std::optional<QString>>> casos{
        {QStringLiteral(R"({"mensaje":" Cerrado "})"), QStringLiteral("Cerrado")},
        {QStringLiteral(R"({"mensaje":"  "})"), std::nullopt},
        {QStringLiteral(R"({"mensaje":5})"), std::nullopt},
        {QStringLiteral(R"({"error":"x"})"), std::nullopt},
        {QStringLiteral(R"(["mensaje"])"), std::nullopt},
        {QStringLiteral("no es json"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [cuerpo, texto] : casos) {
        SCOPED_TRACE(cuerpo.toStdString());
        EXPECT_EQ(EstadoApp::mensajeDelServidor(ErrorSincronizacion(503, cuerpo)), texto);
    }
}

TEST(SincronizacionSinServidor, UnaCajaSolaNoSincroniza) {
    EntornoPrueba e;
    e.cargar();
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    auto pasada = e.estado().sincronizarAhora();
    EXPECT_TRUE(pasada.isFinished());
    EXPECT_EQ(avisos.count(), 0);
    EXPECT_FALSE(e.estado().ultimaSincronizacion());
}
