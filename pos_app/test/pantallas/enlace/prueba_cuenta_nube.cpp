// The cloud account pages: sign-up and sign-in, and "Mi cuenta".
#include "pantallas/ayuda_pantallas.h"
#include "sync/rutas_prueba.h"

#include "cuentas/cuenta.h"
#include "pantallas/enlace/cuenta.h"
#include "pantallas/enlace/mi_cuenta.h"
#include "pantallas/enlace/nube.h"
#include "pantallas/principal/pantalla_principal.h"
#include "sync/servidor_prueba.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"

#include <QPushButton>

using namespace pos;
using namespace pos::app;

namespace {

// Compared whole with the label "falloPerfil", so a new wording on the page has to be made here
// too.
const QString kSinConexion =
    QStringLiteral("No hay conexión. Para tu cuenta se necesita internet; revisa la conexión e inténtalo de nuevo.");

// The "cuenta" object of the scripted answers. Without a cloud store the key "nube" is left out,
// not sent as null, so the pages are tested against an absent key.
nlohmann::ordered_json perfil(bool verificada, bool conNube) {
    nlohmann::ordered_json p{{"nombre", "Ana"}, {"email", "ana@lupita.mx"}, {"verificada", verificada}};
    if (conNube) {
        p["nube"] = {{"negocio", "Abarrotes Lupita"}};
    }
    return p;
}

// A till on its main screen, logged in, with the cloud's account service scripted on loopback (or unreachable).
struct ConCuenta {
    // The order matters: the server exists before the options because its address goes into them,
    // the users exist before the login, and the register is opened by the user who logged in. With
    // `servicio` false `nube` stays null, so such a test must not queue answers or read requests.
    explicit ConCuenta(bool servicio = true) {
        if (servicio) {
            nube = std::make_unique<ServidorPrueba>();
        }
        OpcionesEntorno o;
        // Port 1 on loopback normally has no listener: the connection is refused at once and
        // nothing leaves the machine.
        o.urlNube = nube ? nube->base() : QStringLiteral("http://127.0.0.1:1/");
        // Well above the 200 ms by which the sign-up test delays its answer, so that answer still
        // counts as slow and not as a failure.
        o.limiteCuenta = std::chrono::milliseconds(2000);
        e.emplace(o);
        e->crearUsuarios();
        e->cargar();
        // A narrow window: hidden under a page the main screen keeps the form it had, and the wide one would hold
        // the window above 500 px.
        r.emplace(*e, 500);
        EXPECT_TRUE(e->entrar(EntornoPrueba::kPinCajero));
        EXPECT_TRUE(aguardar(e->estado().abrirCaja(0)));
    }
    // An account signed in on this till, as a sign-in leaves it.
    void conSesion() {
        // The token goes to the secrets and the address to the settings. The constructor's load
        // ran before either was stored, hence the second one; call this before opening the page
        // under test.
        e->estado().secretos().guardar(kClaveCuentaToken, QStringLiteral("tok-1"));
        e->guardarConfig(kClaveCuentaEmail, QStringLiteral("ana@lupita.mx"));
        e->cargar();
    }
    PilaPaginas* pila() { return PilaPaginas::de(r->pantalla()); }
    // Null when the page on top is of another type, which is why the tests assert on it after
    // opening a page.
    template <class T> T* arriba() { return qobject_cast<T*>(pila()->arriba()); }
    // Takes the page wide and narrow. The window starts at 500 px but is left at 1280x720, so the
    // steps after a capture run in the wide form.
    void capturas(const QString& nombre) {
        r->raiz.resize(1280, 720);
        capturar(&r->raiz, nombre + QStringLiteral("_1280"));
        r->raiz.resize(500, 720);
        capturar(&r->raiz, nombre + QStringLiteral("_500"));
        r->raiz.resize(1280, 720);
    }

    // Members are destroyed from last to first: the window goes before the environment it shows,
    // and the server outlives both. The optionals let the constructor fill in the options before
    // it builds the environment.
    std::unique_ptr<ServidorPrueba> nube;
    std::optional<EntornoPrueba> e;
    std::optional<RaizPrueba> r;
};

// The deletion box on screen, or none.
DialogoBorrarCuenta* dialogoAbierto(QWidget* pagina) {
    // Being a child of the page is not enough: a box already closed may still be waiting for its
    // deletion, and the deletion test opens three in a row.
    for (auto* d : pagina->findChildren<DialogoBorrarCuenta*>()) {
        if (d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// A missing label, a hidden one and an empty one all give the empty string. A label also counts as
// hidden while its page is, so this tells what the user can read, not what the label holds.
QString visible(QWidget* pagina, const QString& nombre) {
    auto* l = hijo<QLabel>(pagina, nombre);
    return l && l->isVisible() ? l->text() : QString();
}

} // namespace

TEST(PantallaCuenta, RegistroConElTecladoYSeCierraSolaAlEntrar) {
    ConCuenta c;
    // Offered on "Nube" while no account is signed in.
    abrirPantallaNube(c.r->pantalla(), c.e->estado());
    pulsar(c.arriba<PantallaNube>(), QStringLiteral("abrirCuenta"));
    // Signing in closes and deletes the page; the guarded pointer then turns null, and that is
    // what the wait after the slow answer looks for. A plain pointer would dangle.
    QPointer<PantallaCuenta> pagina = c.arriba<PantallaCuenta>();
    ASSERT_TRUE(pagina);
    EXPECT_FALSE(hijo<QWidget>(pagina, QStringLiteral("olvide"))->isVisible());
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("continuar"))->text(), QStringLiteral("Crear cuenta"));
    c.capturas(QStringLiteral("cuenta_registro"));

    // The name has the keyboard; Enter goes on to the next field.
    ASSERT_TRUE(esperarQue([&] { return campo(pagina, QStringLiteral("nombre"))->edicion()->hasFocus(); }));
    // The keys go to whichever widget has the focus, not to a named field, so the texts land
    // rightly only if Enter moves from name to address to password. "ana.mx" has no @ while
    // "secreta88" has 9 characters: only the address can be refused.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ana"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ana.mx"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(campo(pagina, QStringLiteral("password"))->edicion()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secreta88"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_EQ(visible(pagina, QStringLiteral("error")), QStringLiteral("Escribe un correo válido"));
    // Four ñ and three a: 7 characters but 11 bytes in UTF-8, so a check that counted bytes would
    // let it through. The password typed later adds one letter and passes with exactly 8.
    escribir(campo(pagina, QStringLiteral("password")), QStringLiteral("ñañañañ")); // 7 characters
    escribir(campo(pagina, QStringLiteral("correo")), QStringLiteral("ana@lupita.mx"));
    pagina->continuar();
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_EQ(visible(pagina, QStringLiteral("error")),
              QStringLiteral("La contraseña debe tener al menos 8 caracteres"));
    // Both refusals were decided on the till: no request has gone out so far.
    EXPECT_TRUE(c.nube->peticiones().empty());

    // A slow answer: "Un momento…", and a second press does nothing.
    RespuestaPrueba alta = RespuestaPrueba::json({{"cuenta", perfil(false, false)}, {"token", "tok-1"}});
    // The delay keeps the request under way while the button's text is read and continuar() is
    // called again; the single request counted at the end shows that the second call was ignored.
    alta.retraso = std::chrono::milliseconds(200);
    c.nube->encolar(kCuenta + "/registro", alta);
    escribir(campo(pagina, QStringLiteral("password")), QStringLiteral("ñañañañs"));
    QTest::keyClick(campo(pagina, QStringLiteral("password"))->edicion(), Qt::Key_Return);
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("continuar"))->text(), QStringLiteral("Un momento…"));
    pagina->continuar();
    ASSERT_TRUE(esperarQue([&] { return !pagina; }));
    EXPECT_EQ(c.nube->peticionesA(kCuenta + "/registro").size(), 1u);
    EXPECT_TRUE(c.e->estado().tieneCuenta());
    // Back on "Nube", where the offer is gone.
    EXPECT_FALSE(hijo<QWidget>(c.arriba<PantallaNube>(), QStringLiteral("abrirCuenta"))->isVisible());
}

TEST(PantallaCuenta, OlvideYCambioDeModo) {
    ConCuenta c;
    abrirPantallaCuenta(c.r->pantalla(), c.e->estado());
    auto* pagina = c.arriba<PantallaCuenta>();
    ASSERT_TRUE(pagina);
    pulsar(hijo<QWidget>(pagina, QStringLiteral("modo")), QStringLiteral("opcion_entrar"));
    EXPECT_FALSE(campo(pagina, QStringLiteral("nombre"))->isVisible());
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("continuar"))->text(), QStringLiteral("Entrar"));
    EXPECT_EQ(textoDe(campo(pagina, QStringLiteral("password")), QStringLiteral("etiqueta")),
              QStringLiteral("Contraseña"));
    c.capturas(QStringLiteral("cuenta_entrar"));

    // With no address typed the page asks for one and sends nothing.
    pulsar(pagina, QStringLiteral("olvide"));
    EXPECT_EQ(visible(pagina, QStringLiteral("error")),
              QStringLiteral("Escribe tu correo arriba y vuelve a tocar «Olvidé mi contraseña»"));
    EXPECT_TRUE(c.nube->peticiones().empty());

    // A refused sign-in, then a reset request: the error stays with the confirmation under it.
    escribir(campo(pagina, QStringLiteral("correo")), QStringLiteral("ana@lupita.mx"));
    // No password is typed in this test, yet the request goes out: the 8-character minimum of
    // sign-up does not hold back a sign-in. The text shown is the "mensaje" of the answer.
    c.nube->encolar(kCuenta + "/entrar",
                    RespuestaPrueba{.estado = 403, .cuerpo = R"({"mensaje":"Contraseña incorrecta"})"});
    pagina->continuar();
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_EQ(visible(pagina, QStringLiteral("error")), QStringLiteral("Contraseña incorrecta"));
    c.nube->encolar(kCuenta + "/olvide", RespuestaPrueba::json({{"enviado", true}}));
    pulsar(pagina, QStringLiteral("olvide"));
    ASSERT_TRUE(esperarQue([&] { return !visible(pagina, QStringLiteral("info")).isEmpty(); }));
    EXPECT_EQ(visible(pagina, QStringLiteral("info")),
              QStringLiteral("Si el correo tiene cuenta, te enviamos una liga para elegir una contraseña nueva."));
    EXPECT_EQ(c.nube->peticionesA(kCuenta + "/olvide").at(0).json()["email"], "ana@lupita.mx");
    // Back to sign-up: the error goes, the confirmation stays.
    pulsar(hijo<QWidget>(pagina, QStringLiteral("modo")), QStringLiteral("opcion_registro"));
    EXPECT_EQ(visible(pagina, QStringLiteral("error")), QString());
    EXPECT_FALSE(visible(pagina, QStringLiteral("info")).isEmpty());
}

TEST(PantallaMiCuenta, SinVerificarOfreceReenviar) {
    ConCuenta c;
    c.conSesion();
    // Queued before the page opens, since opening it is what asks for the profile.
    c.nube->encolar(kCuenta, RespuestaPrueba::json({{"cuenta", perfil(false, true)}}));
    abrirMiCuenta(c.r->pantalla(), c.e->estado());
    auto* pagina = c.arriba<PantallaMiCuenta>();
    ASSERT_TRUE(pagina);
    ASSERT_TRUE(esperarQue([&] { return pagina->perfilListo(); }));
    EXPECT_EQ(textoDe(hijo<QWidget>(pagina, QStringLiteral("cabeza")), QStringLiteral("titulo")),
              QStringLiteral("Ana"));
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("confirma"))->isVisible());
    EXPECT_EQ(textoDe(pagina, QStringLiteral("confirmaTexto")), QStringLiteral("Te enviamos una liga a ana@lupita.mx"));
    EXPECT_EQ(textoDe(hijo<QWidget>(pagina, QStringLiteral("nubeCuenta")), QStringLiteral("titulo")),
              QStringLiteral("Nube · Abarrotes Lupita"));
    c.capturas(QStringLiteral("mi_cuenta"));
    // The body is empty: the confirmation shown is the page's own sentence, not one sent by the
    // service.
    c.nube->encolar(kCuenta + "/verificacion", RespuestaPrueba::json({}));
    pulsar(pagina, QStringLiteral("reenviar"));
    ASSERT_TRUE(esperarQue([&] { return !visible(pagina, QStringLiteral("mensaje")).isEmpty(); }));
    EXPECT_EQ(visible(pagina, QStringLiteral("mensaje")),
              QStringLiteral("Te enviamos de nuevo el correo para confirmar tu cuenta."));
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("confirma"))->isVisible()); // not asked again

    // A verified account without a cloud store: neither the card nor the cloud row.
    c.nube->encolar(kCuenta, RespuestaPrueba::json({{"cuenta", perfil(true, false)}}));
    abrirMiCuenta(c.r->pantalla(), c.e->estado());
    auto* otra = c.arriba<PantallaMiCuenta>();
    ASSERT_TRUE(esperarQue([&] { return otra->perfilListo(); }));
    EXPECT_FALSE(hijo<QWidget>(otra, QStringLiteral("confirma"))->isVisible());
    EXPECT_FALSE(hijo<QWidget>(otra, QStringLiteral("nubeCuenta"))->isVisible());
}

TEST(PantallaMiCuenta, SinServicioCierraLaSesionYVuelveAlInicio) {
    ConCuenta c(false);
    c.conSesion();
    abrirPantallaNube(c.r->pantalla(), c.e->estado());
    abrirMiCuenta(c.r->pantalla(), c.e->estado());
    auto* pagina = c.arriba<PantallaMiCuenta>();
    ASSERT_TRUE(pagina);
    // True once the request has ended, even in failure: here no profile ever arrives.
    ASSERT_TRUE(esperarQue([&] { return pagina->perfilListo(); }));
    auto* cabeza = hijo<QWidget>(pagina, QStringLiteral("cabeza"));
    // Without a profile there is no name to show, so the stored address serves as both title and
    // subtitle.
    EXPECT_EQ(textoDe(cabeza, QStringLiteral("titulo")), QStringLiteral("ana@lupita.mx"));
    EXPECT_EQ(textoDe(cabeza, QStringLiteral("subtitulo")), QStringLiteral("ana@lupita.mx"));
    EXPECT_EQ(visible(pagina, QStringLiteral("falloPerfil")), kSinConexion);
    c.capturas(QStringLiteral("mi_cuenta_sin_servicio"));

    pagina->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // "Cerrar sesión en este equipo" has the keyboard
    // Two pages were open, "Nube" and "Mi cuenta"; zero means both closed. Signing out needs
    // neither the service nor a confirmation.
    ASSERT_TRUE(esperarQue([&] { return c.pila()->cuantas() == 0; }));
    EXPECT_FALSE(c.e->estado().tieneCuenta());
    EXPECT_TRUE(qobject_cast<PantallaPrincipal*>(c.r->pantalla()));
}

TEST(PantallaMiCuenta, BorrarPideLaContrasena) {
    ConCuenta c;
    c.conSesion();
    c.nube->encolar(kCuenta, RespuestaPrueba::json({{"cuenta", perfil(true, false)}}));
    abrirMiCuenta(c.r->pantalla(), c.e->estado());
    auto* pagina = c.arriba<PantallaMiCuenta>();
    ASSERT_TRUE(esperarQue([&] { return pagina->perfilListo(); }));
    // Cancelled: nothing is sent.
    pulsar(pagina, QStringLiteral("borrar"));
    ASSERT_TRUE(esperarQue([&] { return dialogoAbierto(pagina); }));
    // Guarded because a closed box may be deleted at any turn of the event loop; the wait after
    // "Cancelar" accepts either a deleted box or a hidden one.
    QPointer<DialogoBorrarCuenta> dialogo = dialogoAbierto(pagina);
    capturar(dialogo, QStringLiteral("borrar_cuenta"));
    pulsar(dialogo, QStringLiteral("cancelar"));
    ASSERT_TRUE(esperarQue([&] { return !dialogo || !dialogo->isVisible(); }));
    // A wrong password: the service's sentence in the message line. Enter in the password deletes nothing: it only
    // takes the keyboard to "Cancelar"; deleting is a press of "Borrar para siempre".
    c.nube->encolar(kCuenta + "/borrar",
                    RespuestaPrueba{.estado = 403, .cuerpo = R"({"mensaje":"Contraseña incorrecta"})"});
    pulsar(pagina, QStringLiteral("borrar"));
    ASSERT_TRUE(esperarQue([&] { return dialogoAbierto(pagina); }));
    dialogo = dialogoAbierto(pagina);
    QTest::keyClicks(campo(dialogo, QStringLiteral("password"))->edicion(), QStringLiteral("otra"));
    QTest::keyClick(campo(dialogo, QStringLiteral("password"))->edicion(), Qt::Key_Return);
    // Lets whatever Enter set off run first; otherwise the checks for an open box and no request
    // could pass merely because nothing had happened yet.
    vaciarEventos();
    ASSERT_TRUE(dialogo && dialogo->isVisible());
    EXPECT_TRUE(c.nube->peticionesA(kCuenta + "/borrar").empty());
    EXPECT_EQ(dialogo->focusWidget(), hijo<QWidget>(dialogo, QStringLiteral("cancelar")));
    pulsar(dialogo, QStringLiteral("borrarParaSiempre"));
    // The refusal appears on the page, not in the box. The line was empty until now, so any text
    // in it comes from this attempt.
    ASSERT_TRUE(esperarQue([&] { return !visible(pagina, QStringLiteral("mensaje")).isEmpty(); }));
    EXPECT_EQ(visible(pagina, QStringLiteral("mensaje")), QStringLiteral("Contraseña incorrecta"));
    EXPECT_EQ(c.nube->peticionesA(kCuenta + "/borrar").at(0).json()["password"], "otra");
    // The right one: signed out, back on the main screen.
    c.nube->encolar(kCuenta + "/borrar", RespuestaPrueba::json({}));
    pulsar(pagina, QStringLiteral("borrar"));
    ASSERT_TRUE(esperarQue([&] { return dialogoAbierto(pagina); }));
    dialogo = dialogoAbierto(pagina);
    pulsar(dialogo, QStringLiteral("borrarParaSiempre"));
    ASSERT_TRUE(esperarQue([&] { return c.pila()->cuantas() == 0; }));
    EXPECT_FALSE(c.e->estado().tieneCuenta());
}
