/*
 * Checks which screen the window shows for each condition of the till, and which colours it wears.
 * The choice of screen is a plain function of four conditions, tested first by itself; the window
 * is then driven through loading, login, shift and logout to see that a screen is replaced when
 * the rule changes and kept when it does not. The theme tests change the mode through the state
 * and read the palettes of open windows.
 */
#include "entorno_prueba.h"
#include "estado/servicios.h"

#include "raiz.h"
#include "tema.h"
#include "widgets/confirmacion.h"

#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

using namespace pos;
using namespace pos::app;

TEST(Router, LaPrimeraReglaQueSeCumpleGana) {
    // Every combination of loading, users, session and shift.
    for (int i = 0; i < 16; ++i) {
        // Each bit of i is one condition. For example, i = 6 has users and a session but no
        // loading and no shift, so the expected rule is abrirCaja.
        const bool cargando = i & 1;
        const bool usuarios = i & 2;
        const bool sesion = i & 4;
        const bool turno = i & 8;
        Regla esperada = Regla::principal;
        // The order of these branches is the priority being tested: with i = 15 everything holds,
        // and loading still wins.
        if (cargando) {
            esperada = Regla::cargando;
        } else if (!usuarios) {
            esperada = Regla::primerUso;
        } else if (!sesion) {
            esperada = Regla::entrar;
        } else if (!turno) {
            esperada = Regla::abrirCaja;
        }
        EXPECT_EQ(reglaDe(cargando, usuarios, sesion, turno), esperada) << i;
    }
}

TEST(Router, LaMismaReglaConservaLaMismaPantalla) {
    EntornoPrueba e;
    e.crearUsuarios();
    // Built before the state loads, so the loading screen can be seen first.
    PosApp raiz(e.estado());
    Inicio& inicio = raiz.inicio();
    EXPECT_EQ(inicio.regla(), Regla::cargando);
    EXPECT_EQ(inicio.pantalla()->objectName(), QStringLiteral("paginaCarga"));
    EXPECT_TRUE(inicio.pantalla()->findChild<IndicadorProgreso*>());

    e.cargar();
    EXPECT_EQ(inicio.regla(), Regla::entrar);
    QPointer<QWidget> entrar = inicio.pantalla();
    EXPECT_EQ(entrar->objectName(), QStringLiteral("entrar"));
    e.estado().salir(); // a notice, same rule
    EXPECT_FALSE(e.entrar(QStringLiteral("0000")));
    // The very same widget, after both a notice and a wrong PIN. A rebuilt screen would lose what
    // had been typed into it.
    EXPECT_EQ(inicio.pantalla(), entrar.data());

    EXPECT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    EXPECT_EQ(inicio.regla(), Regla::abrirCaja);
    EXPECT_NE(inicio.pantalla(), entrar.data());
    EXPECT_EQ(inicio.pantalla()->findChild<QLabel*>(QStringLiteral("saludo"))->text(), QStringLiteral("Hola, Carla"));
    ASSERT_TRUE(aguardar(e.estado().abrirCaja(0)));
    EXPECT_EQ(inicio.regla(), Regla::principal);
    QPointer<QWidget> principal = inicio.pantalla();
    // A theme change also reaches the window, but the rule stays the same and so must the screen.
    ASSERT_TRUE(aguardar(e.estado().cambiarTema(ModoTema::oscuro)));
    EXPECT_EQ(inicio.pantalla(), principal.data());
    e.estado().salir();
    EXPECT_EQ(inicio.regla(), Regla::entrar);
    // The replaced screens are deleted once pending events run, so the pointers are checked after
    // that.
    vaciarEventos();
    EXPECT_TRUE(entrar.isNull()); // a replaced screen is gone, with what it held
    EXPECT_TRUE(principal.isNull());
}

TEST(Router, UnaCargaQueFallaMuestraElErrorYReintentar) {
    EntornoPrueba e;
    e.bd([](Servicios&, db::BaseDatos& datos) {
        // Renaming the table makes the load fail without losing any data, and it can be undone
        // further down.
        datos.ejecutar(QStringLiteral("ALTER TABLE turnos RENAME TO turnos_fuera"));
    });
    PosApp raiz(e.estado());
    // isVisible is true only inside a window that is shown, so the checks below need this.
    raiz.show();
    auto carga = e.estado().cargar();
    ASSERT_TRUE(aguardar(carga));
    // The wait above succeeds even for a failed load; the exception comes out here.
    EXPECT_ANY_THROW(carga.waitForFinished());
    // A failed load still counts as loading, so the rule does not change and the error appears on
    // the loading page, in place of the spinner.
    EXPECT_TRUE(e.estado().cargando());
    QWidget* pagina = raiz.inicio().pantalla();
    auto* error = pagina->findChild<QLabel*>(QStringLiteral("errorCarga"));
    auto* reintentar = pagina->findChild<QPushButton*>(QStringLiteral("reintentar"));
    ASSERT_TRUE(error && reintentar);
    EXPECT_TRUE(error->isVisible());
    // A Spanish sentence with SQLite's code (1: the table is missing), never SQLite's English text.
    EXPECT_EQ(error->text(), QStringLiteral("La base de datos no pudo completar la operación (código 1)"));
    EXPECT_TRUE(reintentar->isVisible());
    EXPECT_FALSE(pagina->findChild<IndicadorProgreso*>()->isVisible());

    e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("ALTER TABLE turnos_fuera RENAME TO turnos"));
    });
    reintentar->click();
    // The click leaves no future to wait on, so the test watches the rule instead. This till has
    // no users, and a good load therefore ends at primerUso.
    EXPECT_TRUE(esperarQue([&] { return raiz.inicio().regla() == Regla::primerUso; }));
    EXPECT_FALSE(e.estado().errorCarga());
}

TEST(Tema, CambiaCadaVentanaAbiertaALaVez) {
    EntornoPrueba e;
    e.cargar();
    PosApp raiz(e.estado());
    raiz.show();
    // The question does not block: it returns the open dialog, which serves as a second window to
    // watch while the theme changes.
    auto* dialogo = Confirmacion::preguntar(&raiz, QStringLiteral("Tema"), QStringLiteral("Abierto"),
                                            QStringLiteral("Aceptar"), [](bool) {});
    ASSERT_TRUE(dialogo);
    // Lightness goes from 0 to 255, so above 200 is clearly light and below 60 clearly dark.
    const auto claridad = [](QWidget* w) { return w->palette().color(QPalette::Window).lightness(); };
    // Following the system: the palette the application started with was light.
    EXPECT_FALSE(sistemaOscuro());
    EXPECT_GT(claridad(&raiz), 200);

    ASSERT_TRUE(aguardar(e.estado().cambiarTema(ModoTema::oscuro)));
    EXPECT_LT(claridad(&raiz), 60);
    EXPECT_LT(claridad(dialogo), 60);
    // Fusion, under the till's own touches (the focus of every button in sight).
    const auto* propio = qobject_cast<const QProxyStyle*>(QApplication::style());
    const QStyle* base = propio ? propio->baseStyle() : QApplication::style();
    EXPECT_EQ(base->name().toLower(), QStringLiteral("fusion"));

    ASSERT_TRUE(aguardar(e.estado().cambiarTema(ModoTema::claro)));
    EXPECT_GT(claridad(dialogo), 200);
    dialogo->close();
}

TEST(Tema, LasPaletasSalenDeLaSemilla) {
    const QPalette clara = paletaDesdeSemilla(QColor::fromRgb(kColorSemilla), false);
    const QPalette oscura = paletaDesdeSemilla(QColor::fromRgb(kColorSemilla), true);
    // The light palette uses the seed colour exactly. The dark one may change how light it is, so
    // only the hue is compared.
    EXPECT_EQ(clara.color(QPalette::Highlight), QColor(21, 101, 192));
    EXPECT_EQ(oscura.color(QPalette::Highlight).hslHue(), QColor(21, 101, 192).hslHue());
    // Text stands out from its background in both.
    for (const QPalette& p : {clara, oscura}) {
        // The absolute difference serves both palettes, with dark text on light or light text on
        // dark.
        EXPECT_GT(std::abs(p.color(QPalette::Text).lightness() - p.color(QPalette::Base).lightness()), 150);
        EXPECT_GT(std::abs(p.color(QPalette::WindowText).lightness() - p.color(QPalette::Window).lightness()), 150);
        // The limit is lower because the highlight is a middle tone: (21 + 192) / 2 gives a
        // lightness of about 106, so even white text at 255 stands only about 149 away.
        EXPECT_GT(std::abs(p.color(QPalette::HighlightedText).lightness() - p.color(QPalette::Highlight).lightness()),
                  90);
    }
}
