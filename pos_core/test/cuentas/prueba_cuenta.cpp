/*
 * Runs ServicioCuenta against a loopback server that plays the cloud. A test first queues an
 * answer for a path, then calls the service, and then checks three things: the request the server
 * recorded, the value or error that came back, and what the till kept. The token is kept in the
 * secret store, while the name is read back from the till's configuration. Most tests start from
 * iniciarSesion, which leaves the till signed in with "t-1", so a later change of token or e-mail
 * shows what a call did to the session.
 */
#include "cuentas/cuenta.h"

#include "sync/caja_prueba.h"
#include "sync/servidor_prueba.h"

#include "servicios/negocio.h"

using namespace pos;
using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

// The profile is asked for at this path itself; the other operations add their own suffix to it.
const std::string kRaiz = "/api/v1/cuenta";

Json perfilJson(const std::string& nombre = "Ana", const std::string& email = "a@b.mx") {
    return Json{{"nombre", nombre}, {"email", email}, {"verificada", true}};
}

// The shape that signing in and registering both expect: the profile under "cuenta" and, beside
// it, the token.
RespuestaPrueba sesionJson(const std::string& token, const Json& cuenta = perfilJson()) {
    return RespuestaPrueba::json(Json{{"cuenta", cuenta}, {"token", token}});
}

// The ErrorCuenta that f raises: its message and flag; "(sin error)" when it raises none.
template <class F> std::pair<QString, bool> errorCuentaDe(F&& f) {
    // Just ErrorCuenta is turned into a value. Another exception, such as ErrorFormato for a
    // malformed answer, passes through and fails the test instead of being compared as a message.
    try {
        f();
    } catch (const ErrorCuenta& e) {
        return {e.mensaje(), e.requiereSesion()};
    }
    return {QStringLiteral("(sin error)"), false};
}

} // namespace

// One till (its database, database thread and secret store) and the cloud service on loopback.
class Cuenta : public ::testing::Test {
protected:
    // The till comes first because the service is built on its database thread and secret store.
    // opciones() is called here and not in a constructor, so that a derived fixture's override
    // takes effect.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_caja = std::make_unique<CajaPrueba>(m_dir.filePath(QStringLiteral("caja")));
        m_cuenta = std::make_unique<ServicioCuenta>(m_caja->hilo(), m_caja->secretos(), opciones());
    }
    // The service goes first, while the thread, the secret store and the server it was given still
    // exist.
    void TearDown() override { m_cuenta.reset(); }

    // Fields not named here keep their defaults, the time limit among them; CuentaLenta overrides
    // this to shorten it.
    virtual OpcionesCuenta opciones() { return OpcionesCuenta{.urlNube = m_nube.base()}; }

    ServicioCuenta& cuenta() { return *m_cuenta; }
    CajaPrueba& caja() { return *m_caja; }
    // Reads the secret store directly, so a test sees what was really stored and not what the
    // service reports.
    std::optional<QString> token() { return caja().secretos().leer(kClaveCuentaToken); }

    // Signs in as Ana with the token "t-1" and forgets the requests.
    void iniciarSesion() {
        m_nube.encolar(kRaiz + "/entrar", sesionJson("t-1"));
        cuenta().entrar(QStringLiteral("a@b.mx"), QStringLiteral("secreta123"));
        m_nube.olvidarPeticiones();
    }

    // Members are destroyed in reverse order, so the folder must be declared before the till whose
    // database lives in it.
    QTemporaryDir m_dir;
    ServidorPrueba m_nube;
    std::unique_ptr<CajaPrueba> m_caja;
    std::unique_ptr<ServicioCuenta> m_cuenta;
};

TEST_F(Cuenta, SinSesionLasLlamadasConTokenFallanSinPedirNada) {
    EXPECT_FALSE(cuenta().tieneCuenta());
    // The calls that need a token. Each must fail before any request goes out, with the flag that
    // asks for a sign-in set.
    const std::function<void()> llamadas[] = {
        [&] { cuenta().perfil(); },
        [&] { cuenta().reenviarVerificacion(); },
        [&] { cuenta().borrar(QStringLiteral("secreta123")); },
        [&] { cuenta().codigoNube(); },
    };
    for (const auto& llamada : llamadas) {
        EXPECT_EQ(errorCuentaDe(llamada), std::pair(QStringLiteral("Inicia sesión con tu cuenta"), true));
    }
    // Signing out while signed out asks nothing either, and stays signed out.
    cuenta().salir();
    // Checked once at the end, this covers the four refused calls and the sign-out together.
    EXPECT_TRUE(m_nube.peticiones().empty());
    EXPECT_FALSE(cuenta().tieneCuenta());
}

TEST_F(Cuenta, EntrarEnviaElCorreoRecortadoYLaContrasenaTalCualYGuardaLaSesion) {
    // The answer carries a different e-mail from the one typed, so the checks below can tell which
    // of the two is returned and stored: the service's.
    m_nube.encolar(kRaiz + "/entrar", sesionJson("t-1", perfilJson("Ana López", "ana@tienda.mx")));
    // Blanks around the e-mail are cut, but those around the password must arrive untouched, since
    // they may be part of it.
    const CuentaCliente c = cuenta().entrar(QStringLiteral(" a@b.mx "), QStringLiteral(" pw "));
    EXPECT_EQ(c.nombre, QStringLiteral("Ana López"));
    EXPECT_EQ(c.email, QStringLiteral("ana@tienda.mx"));
    EXPECT_TRUE(c.verificada);
    // The answer has no "nube" key, which reads as an account without a cloud and not as an error.
    EXPECT_FALSE(c.nube);

    const auto peticiones = m_nube.peticiones();
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(peticiones.size(), 1u);
    const auto& p = peticiones[0];
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.ruta, kRaiz + "/entrar");
    EXPECT_EQ(p.cabecera("Accept"), "application/json");
    EXPECT_EQ(p.cabecera("Content-Type"), "application/json");
    EXPECT_FALSE(p.tiene("Authorization"));
    // No till name stored: null, keys in the service's order.
    EXPECT_EQ(p.cuerpo, R"({"email":"a@b.mx","password":" pw ","equipo_id":")" + caja().dispositivo.toStdString() +
                            R"(","equipo_nombre":null})");

    EXPECT_TRUE(cuenta().tieneCuenta());
    EXPECT_EQ(token(), QStringLiteral("t-1"));
    EXPECT_EQ(cuenta().correo(), QStringLiteral("ana@tienda.mx"));
    EXPECT_EQ(caja().config(kClaveCuentaNombre), QStringLiteral("Ana López"));
    // The token never reaches the database.
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM configuracion WHERE clave = 'cuenta_token'")), 0);
}

TEST_F(Cuenta, CadaOperacionPideSuRutaConSuCuerpoEnOrden) {
    // With a name stored for the till, "equipo_nombre" carries it instead of null.
    caja().bd([](db::BaseDatos& d) { d.guardarConfig(kClaveNombreDispositivo, QStringLiteral("Caja 1")); });
    const std::string equipo = R"("equipo_id":")" + caja().dispositivo.toStdString() + R"(","equipo_nombre":"Caja 1")";
    // Answers by path for the whole test. It has no case for /entrar and would reply "{}", which
    // is no valid session, so iniciarSesion relies on its queued answer being used before this
    // function.
    m_nube.alRecibir([](const PeticionRecibida& p) {
        if (p.ruta == kRaiz + "/registro") {
            return sesionJson("t-2");
        }
        if (p.ruta == kRaiz + "/nube/codigo") {
            return RespuestaPrueba::json(Json{{"codigo", "NUBE42"}});
        }
        if (p.ruta == kRaiz) {
            return RespuestaPrueba::json(Json{{"cuenta", perfilJson()}});
        }
        return RespuestaPrueba{.cuerpo = "{}"};
    });
    iniciarSesion();

    // The order of the rows matters. Registering comes first and replaces "t-1" with "t-2", the
    // token the later rows expect; deleting the account comes last because it signs the till out.
    // The row without a token after registering shows that a stored session is not sent where it
    // is not needed.
    const struct {
        std::function<void()> llamada;
        std::string metodo;
        std::string ruta;
        std::string cuerpo;
        bool conToken;
    } casos[] = {
        {[&] {
             cuenta().registrar(QStringLiteral(" a@b.mx "), QStringLiteral(" Tienda Sol "), QStringLiteral("ocho 888"));
         },
         "POST", "/registro", R"({"nombre":"Tienda Sol","email":"a@b.mx","password":"ocho 888",)" + equipo + "}",
         false},
        {[&] { cuenta().olvide(QStringLiteral(" a@b.mx ")); }, "POST", "/olvide", R"({"email":"a@b.mx"})", false},
        {[&] { cuenta().reenviarVerificacion(); }, "POST", "/verificacion", "{}", true},
        {[&] { cuenta().perfil(); }, "GET", "", "", true},
        {[&] { EXPECT_EQ(cuenta().codigoNube(), QStringLiteral("NUBE42")); }, "POST", "/nube/codigo", "{}", true},
        {[&] { cuenta().borrar(QStringLiteral(" pw ")); }, "POST", "/borrar", R"({"password":" pw "})", true},
    };
    for (const auto& c : casos) {
        // Forgetting the earlier requests lets each row demand exactly one and read it at index 0.
        m_nube.olvidarPeticiones();
        c.llamada();
        const auto peticiones = m_nube.peticiones();
        ASSERT_EQ(peticiones.size(), 1u) << c.ruta;
        EXPECT_EQ(peticiones[0].metodo, c.metodo) << c.ruta;
        EXPECT_EQ(peticiones[0].ruta, kRaiz + c.ruta);
        EXPECT_EQ(peticiones[0].cuerpo, c.cuerpo) << c.ruta;
        EXPECT_EQ(peticiones[0].cabecera("Accept"), "application/json") << c.ruta;
        // The empty string stands for a header that was not sent.
        EXPECT_EQ(peticiones[0].cabecera("Authorization"), c.conToken ? "Bearer t-2" : "") << c.ruta;
    }
    // The registration signed in with its own token; deleting the account signed out and kept the e-mail.
    EXPECT_FALSE(cuenta().tieneCuenta());
    EXPECT_EQ(cuenta().correo(), QStringLiteral("a@b.mx"));

    // Signing out posts an empty object with the token.
    iniciarSesion();
    cuenta().salir();
    const auto salida = m_nube.peticionesA(kRaiz + "/salir");
    ASSERT_EQ(salida.size(), 1u);
    EXPECT_EQ(salida[0].cuerpo, "{}");
    EXPECT_EQ(salida[0].cabecera("Authorization"), "Bearer t-1");
    EXPECT_FALSE(cuenta().tieneCuenta());
}

// For an error status other than 401, the service's "mensaje" is shown when it is a text with
// something in it. If it is blank, a number, or the body is not valid JSON, the sentence is built
// from the status code. The last case is JSON cut off inside the text, so even its readable part
// must not be shown.
TEST_F(Cuenta, LosEstadosDeErrorDanSuFrase) {
    iniciarSesion();
    const struct {
        RespuestaPrueba respuesta;
        QString mensaje;
    } casos[] = {
        {RespuestaPrueba{500, "text/html", "<html><body>Error</body></html>"},
         QStringLiteral("El servidor respondió con un error (500)")},
        {RespuestaPrueba::json(Json{{"mensaje", "Correo ya registrado"}}, 400), QStringLiteral("Correo ya registrado")},
        {RespuestaPrueba::json(Json{{"mensaje", "  "}}, 400),
         QStringLiteral("El servidor respondió con un error (400)")},
        {RespuestaPrueba::json(Json{{"mensaje", 7}}, 403), QStringLiteral("El servidor respondió con un error (403)")},
        {RespuestaPrueba{400, "text/plain; charset=utf-8", R"({"mensaje":"Cuenta bloqueada)"},
         QStringLiteral("El servidor respondió con un error (400)")},
    };
    for (const auto& c : casos) {
        m_nube.encolar(kRaiz, c.respuesta);
        // The flag must be false: these errors do not ask the user to sign in again.
        EXPECT_EQ(errorCuentaDe([&] { cuenta().perfil(); }), std::pair(c.mensaje, false));
    }
    // None of those signed the till out.
    EXPECT_EQ(token(), QStringLiteral("t-1"));
}

// A 401 deletes the token whichever call receives it, and raises the flag that asks for a sign-in.
// The e-mail stays. The message is the service's own if it sent one, otherwise the sentence about
// the ended session.
TEST_F(Cuenta, Un401CierraLaSesionAunEnLasLlamadasSinToken) {
    iniciarSesion();
    m_nube.encolar(kRaiz, RespuestaPrueba{401, "text/plain", "no"});
    EXPECT_EQ(errorCuentaDe([&] { cuenta().perfil(); }),
              std::pair(QStringLiteral("Tu sesión terminó: vuelve a iniciar sesión"), true));
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_FALSE(cuenta().tieneCuenta());
    EXPECT_EQ(cuenta().correo(), QStringLiteral("a@b.mx"));

    // A wrong password on sign-in: the service's message, and the previous login is gone too.
    iniciarSesion();
    m_nube.encolar(kRaiz + "/entrar", RespuestaPrueba::json(Json{{"mensaje", "Contraseña incorrecta"}}, 401));
    EXPECT_EQ(errorCuentaDe([&] { cuenta().entrar(QStringLiteral("a@b.mx"), QStringLiteral("otra")); }),
              std::pair(QStringLiteral("Contraseña incorrecta"), true));
    EXPECT_FALSE(cuenta().tieneCuenta());
}

// The two operations treat failure in opposite ways. Signing out ends the local session even when
// the service answers 500 or cannot be reached, and raises nothing. Deleting the account gives up
// the session only after the service accepts, so a refused or unsent request keeps the token.
TEST_F(Cuenta, SalirSinRedOConErrorCierraLaSesionYBorrarFallidoLaConserva) {
    iniciarSesion();
    m_nube.encolar(kRaiz + "/salir", RespuestaPrueba{500, "text/plain", "caído"});
    cuenta().salir();
    EXPECT_FALSE(cuenta().tieneCuenta());

    iniciarSesion();
    // The status is 403 on purpose: a 401 here would sign the till out and the token check below
    // would fail.
    m_nube.encolar(kRaiz + "/borrar", RespuestaPrueba::json(Json{{"mensaje", "Contraseña incorrecta"}}, 403));
    EXPECT_EQ(errorCuentaDe([&] { cuenta().borrar(QStringLiteral("mala")); }),
              std::pair(QStringLiteral("Contraseña incorrecta"), false));
    EXPECT_EQ(token(), QStringLiteral("t-1"));

    // Nobody listening at the cloud's address.
    auto* cerrado = new ServidorPrueba;
    // The address is read before the server is destroyed. After that its port has no listener, so
    // connecting fails.
    const QString url = cerrado->base();
    delete cerrado;
    // A second service over the same thread and secret store: it finds the session that the
    // fixture's service left, without signing in itself.
    ServicioCuenta sinRed(caja().hilo(), caja().secretos(), OpcionesCuenta{.urlNube = url});
    EXPECT_EQ(errorCuentaDe([&] { sinRed.borrar(QStringLiteral("secreta123")); }).first,
              QStringLiteral(
                  "No hay conexión. Para tu cuenta se necesita internet; revisa la conexión e inténtalo de nuevo."));
    EXPECT_TRUE(sinRed.tieneCuenta());
    sinRed.salir();
    EXPECT_FALSE(sinRed.tieneCuenta());
    EXPECT_EQ(sinRed.correo(), QStringLiteral("a@b.mx"));
}

// The whole answer has to be checked before anything is written. A session "t-1" for Ana is in
// place first, so a token or name stored too early from one of Beto's answers would show up in the
// checks after the loop.
TEST_F(Cuenta, UnaRespuestaExitosaMalFormadaNoGuardaNada) {
    iniciarSesion();
    // After the token cases come a missing account, an account without e-mail, a "nube" that is
    // not an object, one without its business name, one whose "cajas" is a text, and a body that
    // is not JSON.
    const RespuestaPrueba malas[] = {
        RespuestaPrueba::json(Json{{"cuenta", perfilJson("Beto", "b@c.mx")}}),                // no token
        RespuestaPrueba::json(Json{{"cuenta", perfilJson("Beto", "b@c.mx")}, {"token", ""}}), // an empty token
        RespuestaPrueba::json(Json{{"cuenta", perfilJson("Beto", "b@c.mx")}, {"token", 5}}),
        RespuestaPrueba::json(Json{{"token", "t-9"}}),
        RespuestaPrueba::json(Json{{"cuenta", {{"nombre", "Beto"}}}, {"token", "t-9"}}),
        sesionJson("t-9", Json{{"nombre", "Beto"}, {"email", "b@c.mx"}, {"nube", "sí"}}),
        sesionJson("t-9", Json{{"nombre", "Beto"}, {"email", "b@c.mx"}, {"nube", {{"cajas", 2}}}}),
        sesionJson("t-9", Json{{"nombre", "Beto"}, {"email", "b@c.mx"}, {"nube", {{"negocio", "X"}, {"cajas", "2"}}}}),
        RespuestaPrueba{200, "text/html", "<html></html>"},
    };
    for (const auto& r : malas) {
        m_nube.encolar(kRaiz + "/entrar", r);
        try {
            // A 200 with a bad body must raise ErrorFormato; an ErrorCuenta would escape the
            // handler below and fail the test.
            cuenta().entrar(QStringLiteral("b@c.mx"), QStringLiteral("secreta123"));
            ADD_FAILURE() << r.cuerpo;
        } catch (const ErrorFormato& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("La respuesta del servicio de cuentas no es válida")) << r.cuerpo;
        }
    }
    EXPECT_EQ(token(), QStringLiteral("t-1"));
    EXPECT_EQ(cuenta().correo(), QStringLiteral("a@b.mx"));
    EXPECT_EQ(caja().config(kClaveCuentaNombre), QStringLiteral("Ana"));

    m_nube.encolar(kRaiz + "/nube/codigo", RespuestaPrueba::json(Json{{"codigo", 42}}));
    EXPECT_THROW(cuenta().codigoNube(), ErrorFormato);
    // The profile is valid but sits under the wrong key, so it counts as missing.
    m_nube.encolar(kRaiz, RespuestaPrueba::json(Json{{"perfil", perfilJson()}}));
    EXPECT_THROW(cuenta().perfil(), ErrorFormato);
    // An answer whose content is not used may be anything.
    m_nube.encolar(kRaiz + "/olvide", RespuestaPrueba{200, "text/html", "<p>Listo</p>"});
    EXPECT_NO_THROW(cuenta().olvide(QStringLiteral("a@b.mx")));
}

// Optional fields differ in strictness. "verificada" is true just for the JSON value true: the
// text "true" and the number 1 read as false without an error. "nube" may be null, which means the
// same as leaving it out, but a value of the wrong type is refused, as the malformed sign-in
// answers show.
TEST_F(Cuenta, ElPerfilLeeVerificadaYLaNubeYGuardaElNombre) {
    iniciarSesion();
    m_nube.encolar(kRaiz, RespuestaPrueba::json(Json{{"cuenta",
                                                      {{"nombre", "Ana María"},
                                                       {"email", "a@b.mx"},
                                                       {"verificada", "true"},
                                                       {"nube", {{"negocio", "Abarrotes Sol"}, {"cajas", 3}}}}}}));
    const CuentaCliente c = cuenta().perfil();
    EXPECT_FALSE(c.verificada); // a text is not true
    ASSERT_TRUE(c.nube);
    EXPECT_EQ(c.nube->negocio, QStringLiteral("Abarrotes Sol"));
    // Asking for the profile also refreshes the stored name, which was "Ana" from the sign-in.
    EXPECT_EQ(caja().config(kClaveCuentaNombre), QStringLiteral("Ana María"));
    EXPECT_EQ(cuenta().correo(), QStringLiteral("a@b.mx")); // the profile writes only the name

    m_nube.encolar(
        kRaiz, RespuestaPrueba::json(
                   Json{{"cuenta", {{"nombre", "Ana"}, {"email", "a@b.mx"}, {"verificada", 1}, {"nube", nullptr}}}}));
    const CuentaCliente sinNube = cuenta().perfil();
    EXPECT_FALSE(sinNube.verificada);
    EXPECT_FALSE(sinNube.nube);
}

class CuentaLenta : public Cuenta {
protected:
    // The limit is well below the 1 s delay that the test gives its answer, so the call has to
    // give up first.
    OpcionesCuenta opciones() override { return OpcionesCuenta{.urlNube = m_nube.base(), .limite = 300ms}; }
};

// An answer that comes after the limit is reported like a missing connection, not as an ended
// session. The answer itself is a valid sign-in, so the last check also shows that nothing of it
// was stored.
TEST_F(CuentaLenta, UnaRespuestaTardiaEsFaltaDeConexion) {
    RespuestaPrueba tarde = sesionJson("t-1");
    tarde.retraso = 1s;
    m_nube.encolar(kRaiz + "/entrar", tarde);
    const auto inicio = std::chrono::steady_clock::now();
    try {
        cuenta().entrar(QStringLiteral("a@b.mx"), QStringLiteral("mi-clave-secreta"));
        ADD_FAILURE();
    } catch (const ErrorCuenta& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("No hay conexión. Para tu cuenta se necesita internet; revisa la "
                                              "conexión e inténtalo de nuevo."));
        EXPECT_FALSE(e.requiereSesion());
        // The password was in the request body, and must not be carried into the text of the
        // error.
        EXPECT_FALSE(e.aTexto().contains(QStringLiteral("mi-clave-secreta")));
    }
    // Giving up at 300 ms leaves 600 ms of slack for a busy machine, yet 900 ms is still less than
    // the 1 s a call would take if it waited for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 900ms);
    EXPECT_FALSE(cuenta().tieneCuenta());
}

// The page is appended to the service's address without doubling the final slash, and a path
// already in the address, such as /pos, is kept.
TEST(CuentaWeb, EsLaPaginaCuentaDelServicio) {
    EXPECT_EQ(urlCuentaWeb(QStringLiteral("https://nube.ejemplo.mx/")),
              QStringLiteral("https://nube.ejemplo.mx/cuenta"));
    EXPECT_EQ(urlCuentaWeb(QStringLiteral("https://nube.ejemplo.mx/pos/")),
              QStringLiteral("https://nube.ejemplo.mx/pos/cuenta"));
}
