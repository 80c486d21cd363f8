/*
 * Tests the PIN login and the open-shift screen of a till through their own widgets, with a router
 * that picks the screen to show. Each test builds its fixture on the stack: Entrada stops at the
 * login, and Apertura extends it by logging the owner in. The tests press buttons found by object
 * name or send keys, wait for the answer that comes later, and then check the widgets, the
 * application state and the database. A screen pointer belongs to the screen shown when it was
 * taken, so once the router moves on the tests ask it for the current screen again.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include "pantallas/caja/pantalla_abrir_caja.h"
#include "pantallas/entrar/pantalla_entrar.h"

#include <QLineEdit>
#include <QPushButton>

using namespace pos;
using namespace Qt::StringLiterals;
using namespace pos::app;

namespace {

// A till with its three users, nobody logged in, the PIN login on screen.
struct Entrada {
    // Order matters: the users and the business name are stored before cargar(), and the router is
    // built only after that, so the first rule it gives is the login and not the first-use wizard.
    Entrada() {
        e.crearUsuarios();
        e.guardarConfig(QStringLiteral("nombre_negocio"), QStringLiteral("Abarrotes Lupita"));
        e.cargar();
        r.emplace(e);
        EXPECT_EQ(r->inicio().regla(), Regla::entrar);
        pantalla = qobject_cast<PantallaEntrar*>(r->pantalla());
        EXPECT_TRUE(pantalla);
        pin = hijo<QLineEdit>(pantalla, QStringLiteral("pin"));
    }
    // Presses one keypad button per character, found as "tecla" plus that character: "123" presses
    // tecla1, tecla2 and tecla3. This goes through the buttons and not the keyboard, so only
    // characters with a button of their own can be given.
    void teclear(const QString& teclas) {
        for (QChar c : teclas) {
            pulsar(pantalla, QStringLiteral("tecla") + c);
        }
    }
    // A hidden label counts as no error, whatever text it still holds.
    QString error() {
        auto* l = hijo<QLabel>(pantalla, QStringLiteral("errorPin"));
        return l->isVisible() ? l->text() : QString();
    }
    // Looks at every push button below the screen, so a single disabled one is enough to give
    // false.
    bool tecladoHabilitado() {
        for (auto* b : pantalla->findChildren<QPushButton*>()) {
            if (!b->isEnabled()) {
                return false;
            }
        }
        return true;
    }

    // Declared before the router because members are destroyed in reverse order: the router, built
    // on this environment, goes first.
    EntornoPrueba e;
    // Optional so that the constructor can fill the environment before the router is built on it.
    std::optional<RaizPrueba> r;
    PantallaEntrar* pantalla = nullptr;
    QLineEdit* pin = nullptr;
};

} // namespace

TEST(Entrar, MuestraElNegocioYElTeclado) {
    Entrada x;
    EXPECT_EQ(textoDe(x.pantalla, QStringLiteral("nombreNegocio")), QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(textoDe(x.pantalla, QStringLiteral("indicacion")), QStringLiteral("Escribe tu PIN"));
    QStringList teclas;
    for (const QString& nombre : {u"tecla1"_s, u"tecla2"_s, u"tecla3"_s, u"tecla4"_s, u"tecla5"_s, u"tecla6"_s,
                                  u"tecla7"_s, u"tecla8"_s, u"tecla9"_s, u"teclaBorrar"_s, u"tecla0"_s, u"teclaOk"_s}) {
        teclas << hijo<QAbstractButton>(x.pantalla, nombre)->text();
    }
    EXPECT_EQ(teclas, QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"⌫"_s,
                                   u"0"_s, u"OK"_s}));
    EXPECT_TRUE(x.pin->hasFocus());
}

TEST(Entrar, ElPinSeEscribeOcultoYSinPasarDeOchoDigitos) {
    Entrada x;
    x.teclear(QStringLiteral("123"));
    EXPECT_EQ(x.pin->text(), QStringLiteral("123"));
    EXPECT_EQ(x.pin->displayText(), QStringLiteral("•••"));
    // "OK" with three digits does nothing: no message, no audit row.
    pulsar(x.pantalla, QStringLiteral("teclaOk"));
    // Not busy right after the press means that no login attempt was started.
    EXPECT_FALSE(x.pantalla->ocupado());
    // Pending work and events are let through first, so that a late message or audit row would be
    // seen by the checks below.
    x.e.asentar();
    vaciarEventos();
    EXPECT_EQ(x.error(), QString());
    EXPECT_EQ(eventosBitacora(x.e, QStringLiteral("pin_fallido")), 0);

    // Three digits are already there, so these six make nine and the last one, 9, is dropped.
    x.teclear(QStringLiteral("456789"));
    EXPECT_EQ(x.pin->text(), QStringLiteral("12345678")); // the ninth digit is ignored
    pulsar(x.pantalla, QStringLiteral("teclaBorrar"));
    EXPECT_EQ(x.pin->text(), QStringLiteral("1234567"));
    // Seven digits are left: seven presses empty the field and the eighth falls on an empty PIN.
    for (int i = 0; i < 8; ++i) {
        pulsar(x.pantalla, QStringLiteral("teclaBorrar")); // on an empty PIN it changes nothing
    }
    EXPECT_EQ(x.pin->text(), QString());

    // From the keyboard: digits only, at most eight.
    QTest::keyClicks(x.pin, QStringLiteral("12a3-4567 89"));
    // The letter, the dash and the space are dropped, which leaves nine digits, and the ninth is
    // cut.
    EXPECT_EQ(x.pin->text(), QStringLiteral("12345678"));
}

TEST(Entrar, UnPinIncorrectoSeAvisaYQuedaEnLaBitacora) {
    Entrada x;
    x.teclear(QStringLiteral("9999"));
    pulsar(x.pantalla, QStringLiteral("teclaOk"));
    // One attempt at a time: the keypad waits.
    EXPECT_TRUE(x.pantalla->ocupado());
    // Checked before any waiting, while the answer to the attempt is still pending.
    EXPECT_FALSE(x.tecladoHabilitado());
    EXPECT_TRUE(esperarQue([&] { return !x.pantalla->ocupado(); }));
    EXPECT_EQ(x.error(), QStringLiteral("PIN incorrecto"));
    // The field is emptied and has the focus again, so the next PIN can be typed at once, as
    // happens below.
    EXPECT_EQ(x.pin->text(), QString());
    EXPECT_TRUE(x.pin->hasFocus());
    EXPECT_TRUE(x.tecladoHabilitado());
    EXPECT_EQ(eventosBitacora(x.e, QStringLiteral("pin_fallido")), 1);
    EXPECT_FALSE(x.e.estado().sesion());

    // Enter in the field logs in; the router moves on to opening the shift.
    QTest::keyClicks(x.pin, EntornoPrueba::kPinCajero);
    QTest::keyClick(x.pin, Qt::Key_Return);
    ASSERT_TRUE(x.r->esperarRegla(Regla::abrirCaja));
    EXPECT_EQ(textoDe(x.r->pantalla(), QStringLiteral("saludo")), QStringLiteral("Hola, Carla"));
    // Still the one row of the failed attempt: a good login adds its own kind of event only.
    EXPECT_EQ(eventosBitacora(x.e, QStringLiteral("pin_fallido")), 1);
    EXPECT_EQ(eventosBitacora(x.e, QStringLiteral("inicio_sesion")), 1);
}

TEST(Entrar, ConUnTurnoAbiertoVaDirectoALaPantallaPrincipal) {
    Entrada x;
    // The shift is opened through the services by one user and the login below is by another, so
    // what counts for the router is that a shift is open, not who opened it.
    x.e.bd([](Servicios& s) {
        const auto ana = s.usuarios.entrar(EntornoPrueba::kPinDueno);
        s.caja.abrir(*ana, 5000);
    });
    x.teclear(EntornoPrueba::kPinEncargado);
    pulsar(x.pantalla, QStringLiteral("teclaOk"));
    ASSERT_TRUE(x.r->esperarRegla(Regla::principal));
    EXPECT_EQ(x.e.estado().turno()->fondoInicial, 5000);
}

TEST(Entrar, UnFalloQueNoEsElPinDejaElTecladoUsable) {
    Entrada x;
    // The database refuses the login.
    x.e.bd([](Servicios&, db::BaseDatos& datos) {
        // With the table renamed, a query that names it fails, which gives an error of another
        // kind than a PIN nobody has.
        datos.ejecutar(QStringLiteral("ALTER TABLE usuarios RENAME TO usuarios_fuera"));
    });
    x.teclear(EntornoPrueba::kPinDueno);
    pulsar(x.pantalla, QStringLiteral("teclaOk"));
    EXPECT_TRUE(esperarQue([&] { return !x.pantalla->ocupado(); }));
    EXPECT_FALSE(x.error().isEmpty());
    EXPECT_NE(x.error(), QStringLiteral("PIN incorrecto"));
    EXPECT_FALSE(x.error().contains(EntornoPrueba::kPinDueno)); // the PIN is never shown
    EXPECT_TRUE(x.tecladoHabilitado());
    EXPECT_EQ(x.pin->text(), QString());
    EXPECT_TRUE(x.pin->hasFocus());

    x.e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("ALTER TABLE usuarios_fuera RENAME TO usuarios"));
    });
    // The same screen, not a new one, must accept the login once the table is back.
    x.teclear(EntornoPrueba::kPinDueno);
    pulsar(x.pantalla, QStringLiteral("teclaOk"));
    EXPECT_TRUE(x.r->esperarRegla(Regla::abrirCaja));
}

namespace {

// The owner logged in, the open-shift screen on show.
struct Apertura : Entrada {
    // The base constructor has already shown the login. Logging in here replaces that screen, so
    // tests on this fixture use caja and fondo, not the inherited pantalla and pin.
    Apertura() {
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        caja = qobject_cast<PantallaAbrirCaja*>(r->pantalla());
        EXPECT_TRUE(caja);
        fondo = campo(caja, QStringLiteral("fondoInicial"));
    }
    PantallaAbrirCaja* caja = nullptr;
    Campo* fondo = nullptr;
};

} // namespace

TEST(AbrirCaja, SaludaYAbreConElFondo) {
    Apertura x;
    EXPECT_EQ(textoDe(x.caja, QStringLiteral("saludo")), QStringLiteral("Hola, Ana"));
    EXPECT_EQ(textoDe(x.caja, QStringLiteral("texto")),
              QStringLiteral("Para vender, abre la caja con el efectivo que hay en el cajón."));
    EXPECT_EQ(textoDe(x.caja, QStringLiteral("titulo")), QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(hijo<QLabel>(x.fondo, QStringLiteral("etiqueta"))->text(), QStringLiteral("Fondo inicial"));
    EXPECT_EQ(x.fondo->texto(), QStringLiteral("0"));
    EXPECT_EQ(x.fondo->edicion()->prefijo(), QStringLiteral("$ "));
    EXPECT_TRUE(x.fondo->edicion()->hasFocus());

    // The expected amounts are in cents: "$ 1,000.50" loses its sign and its thousands comma and
    // gives 1000.50 x 100 = 100050.
    const std::vector<std::pair<QString, qint64>> validos{
        {QStringLiteral("0"), 0}, {QStringLiteral("2.5"), 250}, {QStringLiteral("$ 1,000.50"), 100050}};
    for (const auto& [texto, centavos] : validos) {
        escribir(x.fondo, texto);
        pulsar(x.caja, QStringLiteral("botonAbrirCaja"));
        ASSERT_TRUE(esperarQue([&] { return x.e.estado().turno().has_value(); })) << texto.toStdString();
        EXPECT_EQ(x.e.estado().turno()->fondoInicial, centavos) << texto.toStdString();
        // The shift has to be closed before the next amount is tried, because a till with an open
        // shift refuses another.
        ASSERT_TRUE(aguardar(x.e.estado().cerrarCaja(centavos)));
        x.e.asentar();
        // Closing the shift brings a new open-shift screen.
        x.caja = qobject_cast<PantallaAbrirCaja*>(x.r->pantalla());
        ASSERT_TRUE(x.caja);
        // The field belongs to the new screen, so it is looked up again along with it.
        x.fondo = campo(x.caja, QStringLiteral("fondoInicial"));
    }
}

TEST(AbrirCaja, UnMontoInvalidoNoAbreNada) {
    Apertura x;
    // No text, a negative amount, three decimals and letters: each is refused in the field, and
    // the text stays there to be corrected.
    for (const QString& texto : {QString(), QStringLiteral("-5"), QStringLiteral("1.234"), QStringLiteral("abc")}) {
        escribir(x.fondo, texto);
        QTest::keyClick(x.fondo->edicion(), Qt::Key_Return); // Enter does what the button does
        EXPECT_EQ(errorDe(x.fondo), QStringLiteral("Monto inválido")) << texto.toStdString();
        EXPECT_EQ(x.fondo->texto(), texto);
    }
    x.e.asentar();
    vaciarEventos();
    EXPECT_FALSE(x.e.estado().turno());
    // The table is counted as well as the state, since a row could have been written without the
    // state knowing it.
    EXPECT_EQ(x.e.bd([](Servicios&, db::BaseDatos& datos) {
        return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM turnos")).valor(0).aEntero();
    }),
              0);
}

TEST(AbrirCaja, UnSegundoTurnoSeRechazaYSalirVuelveAlPin) {
    Apertura x;
    // Another opening got there first (the state does not know it yet).
    x.e.bd([](Servicios& s) {
        const auto beto = s.usuarios.entrar(EntornoPrueba::kPinEncargado);
        s.caja.abrir(*beto, 0);
    });
    escribir(x.fondo, QStringLiteral("100"));
    pulsar(x.caja, QStringLiteral("botonAbrirCaja"));
    // The refusal comes from the service after the press, so the test waits for the field's error.
    EXPECT_TRUE(esperarQue([&] { return x.fondo->error().has_value(); }));
    EXPECT_EQ(errorDe(x.fondo), QStringLiteral("Ya hay un turno abierto en esta caja"));
    EXPECT_EQ(x.fondo->texto(), QStringLiteral("100"));

    pulsar(x.caja, QStringLiteral("salir"));
    // Read right after the press: leaving needs no waiting, and although a shift is open the
    // router goes to the login because nobody is logged in.
    EXPECT_EQ(x.r->inicio().regla(), Regla::entrar);
    EXPECT_FALSE(x.e.estado().sesion());
}
