// The till's account client (ServicioCuenta) against the real cloud service on PostgreSQL: sign-up, sign-in,
// sessions per till, failed sign-ins, the mails with their pages, the account's code and store, deletion.
#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "cuentas/cuenta.h"
#include "servidor/credenciales.h"
#include "servidor/postgres.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;

namespace {

Json cuerpo(const httplib::Result& r) {
    return Json::parse(r->body);
}

// The ErrorCuenta that f raises: its message and flag; "(sin error)" when it raises none.
template <class F> std::pair<QString, bool> errorCuentaDe(F&& f) {
    try {
        f();
    } catch (const ErrorCuenta& e) {
        return {e.mensaje(), e.requiereSesion()};
    }
    return {QStringLiteral("(sin error)"), false};
}

} // namespace

// The cloud service with a clock of its own and a mail command that appends every message to a file of the test
// (the file's name holds a ";": a shell would have cut it there).
class Cuentas : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString buzon = dir.filePath(QStringLiteral("buzon; echo hola"));
    RelojManual reloj{*leerFechaHoraIso(QStringLiteral("2025-06-01T12:00:00Z"))};
    ServidorEnPrueba nube{OpcionesServidor{}, Motor::postgres,
                          OpcionesNube{.urlPublica = "https://nube.prueba/",
                                       .iteraciones = 1000,
                                       .comandoCorreo = "tee -a \"" + buzon.toStdString() + "\"",
                                       .reloj = reloj.reloj()}};
    CajaPrueba caja{dir.filePath(QStringLiteral("caja"))};
    ServicioCuenta cuenta{caja.hilo(), caja.secretos(), OpcionesCuenta{.urlNube = nube.base()}};

    std::optional<QString> token(CajaPrueba& c) { return c.secretos().leer(kClaveCuentaToken); }
    int estadoPerfil(const std::optional<QString>& t) {
        return nube.get(kCuenta, t ? t->toStdString() : std::string())->status;
    }
    // The mails the command received so far.
    QString correos() {
        QFile f(buzon);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The path and query of the last link of that kind in the mails.
    std::string ultimaLiga(const char* tipo) {
        const auto ligas =
            QRegularExpression(
                QStringLiteral("https://nube\\.prueba(/cuenta/%1\\?t=[A-Za-z0-9_-]+)").arg(QLatin1String(tipo)))
                .globalMatch(correos());
        std::string ultima;
        for (auto it = ligas; it.hasNext();) {
            ultima = it.next().captured(1).toStdString();
        }
        return ultima;
    }
    qint64 contar(const char* sql) { return pg::Conexion(nube.baseDeDatos().conninfo()).consulta(sql).entero(0, 0); }
};

TEST_F(Cuentas, RegistroEntradaPerfilYSesionesPorCaja) {
    const CuentaCliente alta = cuenta.registrar(QStringLiteral(" Ana@Tienda.mx "), QStringLiteral("Abarrotes Ana"),
                                                QStringLiteral("secreta123"));
    EXPECT_EQ(alta.nombre, QStringLiteral("Abarrotes Ana"));
    EXPECT_EQ(alta.email, QStringLiteral("Ana@Tienda.mx"));
    EXPECT_FALSE(alta.verificada);
    EXPECT_FALSE(alta.nube);
    ASSERT_TRUE(cuenta.tieneCuenta());
    const auto primerToken = token(caja);
    EXPECT_EQ(cuenta.perfil().email, QStringLiteral("Ana@Tienda.mx"));

    // The e-mail is one account in any case.
    CajaPrueba otra(dir.filePath(QStringLiteral("otra")));
    ServicioCuenta cuentaOtra(otra.hilo(), otra.secretos(), OpcionesCuenta{.urlNube = nube.base()});
    EXPECT_EQ(errorCuentaDe([&] {
                  cuentaOtra.registrar(QStringLiteral("ana@TIENDA.MX"), QStringLiteral("Otra"),
                                       QStringLiteral("otraclave1"));
              }),
              std::pair(QStringLiteral("Ya hay una cuenta con ese correo: entra con tu contraseña"), false));

    // A wrong password is a 400 with its sentence: the till that asked keeps its own sign-in.
    EXPECT_EQ(errorCuentaDe([&] { cuenta.entrar(QStringLiteral("ana@tienda.mx"), QStringLiteral("secreta12")); }),
              std::pair(QStringLiteral("Correo o contraseña incorrectos"), false));
    EXPECT_TRUE(cuenta.tieneCuenta());
    EXPECT_EQ(estadoPerfil(primerToken), 200);

    // Signing in again on the same till replaces its session; another till has one of its own.
    cuenta.entrar(QStringLiteral("ANA@tienda.mx"), QStringLiteral("secreta123"));
    EXPECT_NE(token(caja), primerToken);
    EXPECT_EQ(estadoPerfil(primerToken), 401);
    EXPECT_EQ(estadoPerfil(token(caja)), 200);
    cuentaOtra.entrar(QStringLiteral("ana@tienda.mx"), QStringLiteral("secreta123"));
    EXPECT_EQ(estadoPerfil(token(otra)), 200);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM sesiones"), 2);

    // Signing out ends that till's session only.
    const auto tokenSalido = token(caja);
    cuenta.salir();
    EXPECT_FALSE(cuenta.tieneCuenta());
    EXPECT_EQ(estadoPerfil(tokenSalido), 401);
    EXPECT_EQ(estadoPerfil(token(otra)), 200);

    // The database holds hashes: no token, no password; the password's hash names its iterations.
    const QByteArray guardado = nube.baseDeDatos().volcado();
    EXPECT_FALSE(guardado.contains(token(otra)->toUtf8()));
    EXPECT_FALSE(guardado.contains("secreta123"));
    EXPECT_TRUE(guardado.contains(QByteArray::fromStdString(huella(token(otra)->toStdString()))));
    EXPECT_TRUE(guardado.contains("pbkdf2-sha256$1000$"));

    // What the service refuses before storing anything.
    const struct {
        Json cuerpo;
        const char* mensaje;
    } malos[] = {
        {{{"nombre", "  "}, {"email", "b@c.mx"}, {"password", "12345678"}}, "Escribe tu nombre o el de tu negocio"},
        {{{"nombre", "Beto"}, {"email", "sin-arroba"}, {"password", "12345678"}}, "Escribe un correo válido"},
        {{{"nombre", "Beto"}, {"email", "b@c.mx\r\nBcc: x@y.mx"}, {"password", "12345678"}},
         "Escribe un correo válido"},
        {{{"nombre", "Beto"}, {"email", "b@c.mx"}, {"password", "1234567"}},
         "La contraseña debe tener al menos 8 caracteres"},
        {{{"nombre", "Beto"}, {"email", "b@c.mx"}}, "La contraseña debe tener al menos 8 caracteres"},
    };
    for (const auto& m : malos) {
        const auto r = nube.post(kCuenta + "/registro", m.cuerpo.dump());
        EXPECT_EQ(r->status, 400) << m.cuerpo.dump();
        EXPECT_EQ(cuerpo(r)["mensaje"], m.mensaje);
    }
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cuentas"), 1);
}

TEST_F(Cuentas, DiezFallosEnQuinceMinutosPorCorreoDan429HastaQuePasan) {
    cuenta.registrar(QStringLiteral("beto@tienda.mx"), QStringLiteral("Beto"), QStringLiteral("secreta123"));
    for (int i = 0; i < 10; ++i) {
        // Any case counts for the same e-mail.
        const auto r =
            nube.post(kCuenta + "/entrar",
                      Json{{"email", i % 2 ? "BETO@tienda.mx" : "beto@tienda.mx"}, {"password", "mala"}}.dump());
        ASSERT_EQ(r->status, 400) << i;
        reloj.avanzar(1min);
    }
    // The 11th, even with the right password, waits; so does the deletion with the password.
    EXPECT_EQ(errorCuentaDe([&] { cuenta.entrar(QStringLiteral("beto@tienda.mx"), QStringLiteral("secreta123")); }),
              std::pair(QStringLiteral("Demasiados intentos fallidos con este correo. Espera 15 minutos y vuelve a "
                                       "intentarlo."),
                        false));
    EXPECT_EQ(nube.post(kCuenta + "/borrar", R"({"password":"secreta123"})", token(caja)->toStdString())->status, 429);
    // Another e-mail is not held back.
    EXPECT_EQ(nube.post(kCuenta + "/entrar", R"({"email":"otro@tienda.mx","password":"mala"})")->status, 400);

    // Once the first failures are 15 minutes old, it opens again.
    reloj.avanzar(6min + 1s);
    EXPECT_EQ(cuenta.entrar(QStringLiteral("beto@tienda.mx"), QStringLiteral("secreta123")).nombre,
              QStringLiteral("Beto"));
}

TEST_F(Cuentas, CorreosDeVerificacionYDeOlvideConSusPaginas) {
    cuenta.registrar(QStringLiteral("carla@tienda.mx"), QStringLiteral("Papelería Carla"),
                     QStringLiteral("secreta123"));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 1);
    EXPECT_EQ(nube.nube().enviarCorreos(), 1);
    // Run without a shell: the whole name, ";" and all, is the file the command wrote.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("buzon"))));
    const QString primero = correos();
    EXPECT_TRUE(primero.contains(QStringLiteral("To: carla@tienda.mx\r\n")));
    EXPECT_TRUE(primero.contains(QStringLiteral("Content-Type: text/plain; charset=UTF-8")));
    EXPECT_TRUE(primero.contains(QStringLiteral("Hola, Papelería Carla:")));
    // Once sent, the mail leaves the queue.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 0);

    const std::string verificar = ultimaLiga("verificar");
    ASSERT_FALSE(verificar.empty()) << primero.toStdString();
    auto r = nube.get(verificar);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("Tu correo quedó confirmado"), std::string::npos);
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_TRUE(cuenta.perfil().verificada);
    EXPECT_EQ(nube.get("/cuenta/verificar?t=otra")->status, 404);
    // Verified: asking again sends nothing.
    cuenta.reenviarVerificacion();
    EXPECT_EQ(nube.nube().enviarCorreos(), 0);

    // "olvide" answers the same for any e-mail; only an account gets a mail.
    cuenta.olvide(QStringLiteral("nadie@tienda.mx"));
    EXPECT_EQ(nube.post(kCuenta + "/olvide", "no es json")->status, 200);
    EXPECT_EQ(nube.nube().enviarCorreos(), 0);
    cuenta.olvide(QStringLiteral(" CARLA@tienda.mx "));
    EXPECT_EQ(nube.nube().enviarCorreos(), 1);
    const std::string restablecer = ultimaLiga("restablecer");
    ASSERT_FALSE(restablecer.empty());
    const std::string enlace = restablecer.substr(restablecer.find("t=") + 2);
    r = nube.get(restablecer);
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("name=\"t\" value=\"" + enlace + "\""), std::string::npos);

    const auto enviar = [&](const std::string& password, const std::string& confirmacion) {
        httplib::Client c("127.0.0.1", nube.puerto());
        return c.Post("/cuenta/restablecer",
                      httplib::Params{{"t", enlace}, {"password", password}, {"confirmacion", confirmacion}});
    };
    r = enviar("corta", "corta");
    EXPECT_EQ(r->status, 400);
    EXPECT_NE(r->body.find("al menos 8 caracteres"), std::string::npos);
    r = enviar("nuevaclave9", "otraclave99");
    EXPECT_EQ(r->status, 400);
    EXPECT_NE(r->body.find("no son iguales"), std::string::npos);
    r = enviar("nuevaclave9", "nuevaclave9");
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("Tu contraseña cambió"), std::string::npos);
    // The link works once; every till signs in again; the new password is the one.
    EXPECT_EQ(enviar("otraclave99", "otraclave99")->status, 404);
    EXPECT_EQ(nube.get(restablecer)->status, 404);
    EXPECT_EQ(errorCuentaDe([&] { cuenta.perfil(); }).second, true);
    EXPECT_FALSE(cuenta.tieneCuenta());
    EXPECT_EQ(
        errorCuentaDe([&] { cuenta.entrar(QStringLiteral("carla@tienda.mx"), QStringLiteral("secreta123")); }).first,
        QStringLiteral("Correo o contraseña incorrectos"));
    cuenta.entrar(QStringLiteral("carla@tienda.mx"), QStringLiteral("nuevaclave9"));
    EXPECT_EQ(nube.get("/cuenta")->status, 200);
}

TEST_F(Cuentas, UnCorreoQueElComandoNoEntregaEsperaYSeReintenta) {
    ServicioNube sinEntrega(
        nube.almacenPostgres(),
        OpcionesNube{.urlPublica = "https://nube.prueba/", .comandoCorreo = "false", .reloj = reloj.reloj()});
    cuenta.registrar(QStringLiteral("dora@tienda.mx"), QStringLiteral("Dora"), QStringLiteral("secreta123"));
    EXPECT_EQ(sinEntrega.enviarCorreos(), 0);
    EXPECT_EQ(contar("SELECT intentos FROM correos"), 1);
    // Not due again yet; later the working command delivers it.
    EXPECT_EQ(nube.nube().enviarCorreos(), 0);
    reloj.avanzar(5min);
    EXPECT_EQ(nube.nube().enviarCorreos(), 1);
    EXPECT_TRUE(correos().contains(QStringLiteral("To: dora@tienda.mx")));
}

TEST_F(Cuentas, LaColaDeCorreosNoGuardaLigasYSueltaLasQueVencieron) {
    cuenta.registrar(QStringLiteral("gil@tienda.mx"), QStringLiteral("Gil"), QStringLiteral("secreta123"));
    cuenta.olvide(QStringLiteral("gil@tienda.mx"));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 2);
    // Waiting to be sent, nothing in the database opens the account: no link, no text with one.
    QByteArray guardado = nube.baseDeDatos().volcado();
    EXPECT_FALSE(guardado.contains("?t=")) << guardado.toStdString();
    EXPECT_EQ(contar("SELECT COUNT(*) FROM enlaces"), 0);

    // The reset link lasts an hour: an hour later its mail is dropped unsent, the verification still goes.
    reloj.avanzar(1h + 1s);
    EXPECT_EQ(nube.nube().enviarCorreos(), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 0);
    EXPECT_TRUE(ultimaLiga("restablecer").empty());
    const std::string liga = ultimaLiga("verificar");
    ASSERT_FALSE(liga.empty());
    // The database knows the link that went out by its hash only, and the link works.
    const std::string enlace = liga.substr(liga.find("t=") + 2);
    guardado = nube.baseDeDatos().volcado();
    EXPECT_FALSE(guardado.contains(QByteArray::fromStdString(enlace)));
    EXPECT_TRUE(guardado.contains(QByteArray::fromStdString(huella(enlace))));
    EXPECT_EQ(nube.get(liga)->status, 200);

    // Without a mail command mails wait, holding nothing secret, until their link would have run out.
    ServicioNube sinComando(nube.almacenPostgres(),
                            OpcionesNube{.urlPublica = "https://nube.prueba/", .reloj = reloj.reloj()});
    cuenta.olvide(QStringLiteral("gil@tienda.mx"));
    EXPECT_EQ(sinComando.enviarCorreos(), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 1);
    reloj.avanzar(1h);
    sinComando.enviarCorreos();
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 0);
}

TEST_F(Cuentas, UnaColaDeCorreosDeLaPrimeraVersionSeCambiaSinSusLigas) {
    // A cloud database of the first version, whose queue kept each mail with its link in the clear.
    const std::string conninfo = nube.baseDeDatos().conninfo();
    {
        pg::Conexion c(conninfo);
        c.ejecutar("DROP TABLE correos; UPDATE esquema SET version = 1; CREATE TABLE correos (id BIGINT GENERATED "
                   "ALWAYS AS IDENTITY PRIMARY KEY, para TEXT NOT NULL, asunto TEXT NOT NULL, cuerpo TEXT NOT NULL, "
                   "creado_en BIGINT NOT NULL, siguiente_en BIGINT NOT NULL, intentos INTEGER NOT NULL DEFAULT 0, "
                   "enviado_en BIGINT, fallido BOOLEAN NOT NULL DEFAULT false); INSERT INTO correos (para, asunto, "
                   "cuerpo, creado_en, siguiente_en) VALUES ('ana@tienda.mx', 'Confirma', "
                   "'https://nube.prueba/cuenta/verificar?t=secreto', 0, 0)");
    }
    AlmacenPostgres otra(conninfo);
    EXPECT_EQ(contar("SELECT version FROM esquema"), 5);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 0);
    EXPECT_FALSE(nube.baseDeDatos().volcado().contains("secreto"));
    cuenta.registrar(QStringLiteral("hugo@tienda.mx"), QStringLiteral("Hugo"), QStringLiteral("secreta123"));
    EXPECT_EQ(nube.nube().enviarCorreos(), 1);
}

TEST_F(Cuentas, ElCodigoDeLaCuentaVinculaCajasASuTiendaHechaAlPrimerUso) {
    cuenta.registrar(QStringLiteral("eva@tienda.mx"), QStringLiteral("Farmacia Eva"), QStringLiteral("secreta123"));
    EXPECT_FALSE(cuenta.perfil().nube);
    const QString codigo = cuenta.codigoNube();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\w{4,}$")).match(codigo).hasMatch());

    // A till that works alone links straight to the cloud with it.
    caja.sync().vincular(codigo, QStringLiteral("Caja 1"), nube.base());
    EXPECT_EQ(caja.config(QStringLiteral("serie")), QStringLiteral("A"));
    const auto perfil = cuenta.perfil();
    ASSERT_TRUE(perfil.nube);
    EXPECT_EQ(perfil.nube->negocio, QStringLiteral("Farmacia Eva"));
    EXPECT_EQ(cuenta.perfil().nube->negocio, QStringLiteral("Farmacia Eva"));
    EXPECT_EQ(cuerpo(nube.get(kCuenta, token(caja)->toStdString()))["cuenta"]["nube"]["cajas"], 1);

    // Used: a second till needs a new code, which joins the same store.
    CajaPrueba segunda(dir.filePath(QStringLiteral("segunda")));
    try {
        segunda.sync().vincular(codigo, QStringLiteral("Caja 2"), nube.base());
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 422);
        EXPECT_TRUE(e.cuerpo().contains(QStringLiteral("\"mensaje\":\"Código")));
    }
    segunda.sync().vincular(cuenta.codigoNube(), QStringLiteral("Caja 2"), nube.base());
    EXPECT_EQ(segunda.config(QStringLiteral("serie")), QStringLiteral("B"));
    EXPECT_EQ(cuerpo(nube.get(kCuenta, token(caja)->toStdString()))["cuenta"]["nube"]["cajas"], 2);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM tiendas"), 1);

    // Both sync through the store of the account.
    const auto dueno = caja.dueno();
    const QString producto = caja.crearProducto(dueno, QStringLiteral("Paracetamol"), 3500, 20000);
    caja.sync().sincronizar();
    segunda.sync().sincronizar();
    EXPECT_EQ(segunda.existencia(producto), 20000);
    // The cloud refuses a row it does not take as a shop's server does: marked as its own refusal of the rows.
    const auto rechazo = nube.post(kSubida, R"({"registros":{"productos":[{"id":"corto"}]}})",
                                   caja.secretos().leer(kClaveToken)->toStdString());
    EXPECT_EQ(rechazo->status, 400);
    EXPECT_EQ(cuerpo(rechazo)[kClaveRechazo], kRechazoDeContenido);
    EXPECT_EQ(nube.post("/api/v1/dispositivos/vincular",
                        Json{{"codigo", "ZZZZZZZZZZ"}, {"dispositivo_id", "x"}, {"nombre", "X"}}.dump())
                  ->status,
              404);
}

TEST_F(Cuentas, BorrarPideLaContrasenaYDejaLaTiendaConSusCajas) {
    cuenta.registrar(QStringLiteral("fer@tienda.mx"), QStringLiteral("Fer"), QStringLiteral("secreta123"));
    caja.sync().vincular(cuenta.codigoNube(), QStringLiteral("Caja 1"), nube.base());

    EXPECT_EQ(errorCuentaDe([&] { cuenta.borrar(QStringLiteral("equivocada")); }),
              std::pair(QStringLiteral("La contraseña no es correcta"), false));
    EXPECT_TRUE(cuenta.tieneCuenta());
    const auto tokenCuenta = token(caja);
    cuenta.borrar(QStringLiteral("secreta123"));
    EXPECT_FALSE(cuenta.tieneCuenta());
    EXPECT_EQ(estadoPerfil(tokenCuenta), 401);
    EXPECT_EQ(
        errorCuentaDe([&] { cuenta.entrar(QStringLiteral("fer@tienda.mx"), QStringLiteral("secreta123")); }).first,
        QStringLiteral("Correo o contraseña incorrectos"));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cuentas"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM sesiones"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM correos"), 0);

    // The store and its till stay.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM tiendas WHERE cuenta_id IS NULL"), 1);
    caja.crearProducto(caja.dueno(), QStringLiteral("Pan"), 500, 1000);
    EXPECT_GT(caja.sync().sincronizar().enviados, 0);
}

TEST(CuentasEnTienda, UnServidorDeTiendaNoTieneCuentasNiRecibeCopias) {
    ServidorEnPrueba tienda(OpcionesServidor{}, Motor::sqlite);
    EXPECT_EQ(tienda.post(kCuenta + "/registro", R"({"nombre":"A","email":"a@b.mx","password":"12345678"})")->status,
              404);
    EXPECT_EQ(tienda.post("/api/v1/nube/copia", R"({"codigo":"ABCD"})")->status, 404);
    EXPECT_EQ(tienda.get("/cuenta")->status, 404);
}
