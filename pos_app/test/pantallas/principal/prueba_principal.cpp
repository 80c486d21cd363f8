/*
 * Drives the main screen, its "Más" menu and the way from an empty till to selling, by pressing
 * real widgets and reading back what they show. Most tests build a Principal, which stores users
 * and settings, loads the state, opens the window and logs in with a PIN; the section shown then
 * follows from that user's permissions and the window's width. Time comes from a clock the tests
 * set by hand, and ending the program is only recorded, so the double back press needs no waiting.
 * The damaged-file tests overwrite a page of the database through a hook in the options and wait
 * for the check to report it.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include "db/base_datos.h"
#include "dialogos/salir.h"
#include "pantallas/caja/pantalla_abrir_caja.h"
#include "pantallas/entrar/pantalla_entrar.h"
#include "pantallas/primer_uso/pantalla_primer_uso.h"
#include "pantallas/principal/aviso_base_danada.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/principal/pantalla_principal.h"
#include "widgets/paginas.h"

#include <QLineEdit>
#include <QSemaphore>

using namespace pos;
using namespace Qt::StringLiterals;
using namespace pos::app;
using namespace std::chrono_literals;

namespace {

// A till with its users and an open shift, logged in with the PIN given, on the main screen.
struct Principal {
    // The order matters: users and settings are stored before the load, and the window exists
    // before the login, which makes it change screens. Failures are only recorded with EXPECT, as
    // the ASSERT macros cannot return from a constructor; after a failed login the object still
    // exists, with pantalla possibly null.
    explicit Principal(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, OpcionesEntorno opciones = {})
        : e(std::move(opciones)) {
        e.crearUsuarios();
        e.guardarConfig(QStringLiteral("nombre_negocio"), QStringLiteral("Abarrotes Lupita"));
        e.cargar();
        r.emplace(e, ancho);
        EXPECT_TRUE(e.entrar(pin));
        // A second shift is not opened if the state already has one; otherwise it opens with a
        // float of 0.
        if (!e.estado().turno()) {
            EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        }
        // The cast gives null when the window shows another screen, such as the PIN login, so this
        // also proves that login and shift led to the main screen.
        pantalla = qobject_cast<PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(pantalla);
    }
    // value() gives an empty string for an index out of range, so a wrong index fails the
    // comparison instead of stopping the run.
    QString seccion() { return pantalla->nombresSecciones().value(pantalla->indice()); }
    // Takes the identifier in the button's object name, not the label: "mas", not "Más". It
    // presses the rail, which is hidden below 600 px, so the tests call it while the window is
    // wide.
    void ir(const QString& id) { pulsar(riel(), QStringLiteral("destino_") + id); }
    BarraNavegacion* riel() { return hijo<BarraNavegacion>(pantalla, QStringLiteral("riel")); }
    BarraNavegacion* barraInferior() { return hijo<BarraNavegacion>(pantalla, QStringLiteral("barraInferior")); }
    // The section is built when first chosen, so ir("mas") has to come before this.
    PantallaMas* mas() { return hijo<PantallaMas>(pantalla, QStringLiteral("mas")); }

    // Declared before the window because members are destroyed in reverse order: the window built
    // on this environment goes first. The window is optional since it can only be made after the
    // load, in the constructor's body.
    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    // Set once and not refreshed. After logging out and in again the current screen has to be
    // asked from r.
    PantallaPrincipal* pantalla = nullptr;
};

} // namespace

// Checks the list of sections first with made-up permissions, then on the screens of two real
// roles. "Ventas", "Clientes" and "Más" need no permission; verReportes alone adds "Inventario",
// while administrarCatalogo alone adds both "Productos" and "Inventario".
TEST(Principal, LasSeccionesDependenDeLosPermisos) {
    const auto nombres = [](const std::function<bool(Permiso)>& puede) {
        QStringList lista;
        for (const Seccion& s : secciones(puede)) {
            lista << s.nombre;
        }
        return lista;
    };
    EXPECT_EQ(nombres([](Permiso) { return true; }),
              QStringList({u"Ventas"_s, u"Clientes"_s, u"Productos"_s, u"Inventario"_s, u"Más"_s}));
    EXPECT_EQ(nombres([](Permiso) { return false; }), QStringList({u"Ventas"_s, u"Clientes"_s, u"Más"_s}));
    EXPECT_EQ(nombres([](Permiso p) { return p == Permiso::verReportes; }),
              QStringList({u"Ventas"_s, u"Clientes"_s, u"Inventario"_s, u"Más"_s}));
    EXPECT_EQ(nombres([](Permiso p) { return p == Permiso::administrarCatalogo; }),
              QStringList({u"Ventas"_s, u"Clientes"_s, u"Productos"_s, u"Inventario"_s, u"Más"_s}));

    Principal dueno;
    EXPECT_EQ(dueno.riel()->nombres(),
              QStringList({u"Ventas"_s, u"Clientes"_s, u"Productos"_s, u"Inventario"_s, u"Más"_s}));
    EXPECT_EQ(dueno.seccion(), QStringLiteral("Ventas"));
    Principal cajero(EntornoPrueba::kPinCajero);
    EXPECT_EQ(cajero.riel()->nombres(), QStringList({u"Ventas"_s, u"Clientes"_s, u"Más"_s}));
    // The bottom bar is hidden at 1280 px but must already hold the same sections, since a resize
    // alone brings it into view.
    EXPECT_EQ(cajero.barraInferior()->nombres(), cajero.riel()->nombres());
}

// A till file with one page that selling never reads overwritten: it opens and sells, and only the quick check
// finds the damage.
void danarArchivo(const QString& ruta) {
    qint64 pagina = 0;
    {
        // SQLite is asked where the index begins, so the damage follows the schema. The connection
        // is closed before the raw write, so that nothing it holds is written over the damaged
        // page.
        db::BaseDatos datos(ruta);
        pagina = datos.seleccionarUna(u"SELECT rootpage FROM sqlite_master WHERE name = 'idx_compras_fecha'"_s)
                     .valor(0)
                     .aEntero();
        datos.cerrar();
    }
    QFile f(ruta);
    // ASSERT returns from this helper only, which is why it has to be void; the calling test
    // records the failure and goes on.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so page 5 begins at byte (5 - 1) * 4096 = 16,384. This holds
    // for a page size of 4096; with another, the write would land elsewhere.
    ASSERT_TRUE(f.seek((pagina - 1) * 4096));
    f.write(QByteArray(4096, '\x5A'));
}

TEST(Principal, UnArchivoDanadoSeAvisaArribaDeLasSecciones) {
    // The healthy till is the control. The bar is hidden before the check ends too, so its absence
    // means something only once the check has run.
    Principal sano;
    sano.e.asentar(); // the check started by the load has run
    vaciarEventos();
    auto* aviso = hijo<AvisoBaseDanada>(sano.pantalla, u"avisoBaseDanada"_s);
    EXPECT_FALSE(aviso->isVisible());

    OpcionesEntorno opciones;
    // The options are passed by value, so the same hook damages the file of the owner's till here
    // and that of the cashier's till below.
    opciones.antesDeAbrir = danarArchivo;
    Principal dueno(EntornoPrueba::kPinDueno, 1280, opciones);
    aviso = hijo<AvisoBaseDanada>(dueno.pantalla, u"avisoBaseDanada"_s);
    ASSERT_TRUE(esperarQue([&] { return aviso->isVisible(); }));
    EXPECT_TRUE(dueno.e.estado().baseDanada());
    EXPECT_EQ(aviso->texto(), u"El archivo de datos de esta caja está dañado y lo que se guarde puede perderse. "
                              u"Restaura el último respaldo bueno en Más › Configuración › Ticket y hardware › "
                              u"Respaldos."_s);
    capturar(&dueno.r->raiz, u"principal_base_danada"_s);
    dueno.r->raiz.resize(500, 720);
    capturar(&dueno.r->raiz, u"principal_base_danada_500"_s);

    // The same damage gives another sentence by role: the owner reads where to restore the backup,
    // the cashier is told to call the owner.
    Principal cajero(EntornoPrueba::kPinCajero, 1280, opciones);
    aviso = hijo<AvisoBaseDanada>(cajero.pantalla, u"avisoBaseDanada"_s);
    ASSERT_TRUE(esperarQue([&] { return aviso->isVisible(); }));
    EXPECT_EQ(aviso->texto(), u"El archivo de datos de esta caja está dañado y lo que se guarde puede perderse. "
                              u"Avisa al dueño para que restaure el último respaldo bueno."_s);
}

// The check reads every page of the file on a connection of its own: while the database thread is held (a long
// job, a step of an import), it still finds the damage, and the thread is free for a sale meanwhile.
TEST(Principal, LaRevisionDelArchivoNoOcupaElHiloDeLaBase) {
    OpcionesEntorno opciones;
    opciones.antesDeAbrir = danarArchivo;
    EntornoPrueba e(opciones);
    // Two signals hold the database thread still: abierta says that the job is running with its
    // connection open, and soltar keeps it blocked until the test lets go.
    QSemaphore abierta;
    QSemaphore soltar;
    auto ocupada = conDatos(e.estado(), [&](Servicios&, db::BaseDatos& datos) {
        datos.leerConfig(u"x"_s); // the till's own connection is open, as after the load
        abierta.release();
        soltar.acquire();
    });
    // Without this wait the check could start before the thread is held, and finding the damage
    // would prove nothing about a separate connection.
    abierta.acquire();
    // This test never loads the state, so the check is started directly.
    AccesoPrueba::revisarBase(e.estado());
    // The result is kept and judged at the end. An ASSERT here could leave the test with the job
    // still blocked on semaphores that are being destroyed; they must be released and the job
    // finished first.
    const bool hallada = esperarQue([&] { return e.estado().baseDanada(); }, 10000);
    soltar.release();
    ocupada.waitForFinished();
    EXPECT_TRUE(hallada);
}

// When the check's own connection cannot open the file (here its name is gone for a moment; in a shop the
// shared-memory file out of reach, or the file busy while its log is recovered), the check runs on the database
// thread instead, through the till's open connection, and still finds the damage.
TEST(Principal, SiLaRevisionAparteNoAbreElArchivoLaHaceElHiloDeLaBase) {
    OpcionesEntorno opciones;
    opciones.antesDeAbrir = danarArchivo;
    EntornoPrueba e(opciones);
    const QString ruta = e.estado().archivoBaseDatos();
    // Must come before the rename: a connection opened afterwards would not find the file under
    // its usual name.
    e.bd([](Servicios&, db::BaseDatos& datos) { datos.leerConfig(u"x"_s); }); // the till's connection is open
    ASSERT_TRUE(QFile::rename(ruta, ruta + u".lejos"_s));
    AccesoPrueba::revisarBase(e.estado());
    const bool hallada = esperarQue([&] { return e.estado().baseDanada(); }, 10000);
    // The name is put back before the result is judged, so the environment finds its file in place
    // when it is torn down, whether the check succeeded or not.
    EXPECT_TRUE(QFile::rename(ruta + u".lejos"_s, ruta));
    EXPECT_TRUE(hallada);
}

TEST(Principal, RielOBarraSegunElAncho) {
    // 599 and 600 are the two sides of the limit: at 599 the bottom bar shows, at 600 the rail.
    // Going down to 500 afterwards proves that the change also works backwards.
    Principal x(EntornoPrueba::kPinDueno, 599);
    EXPECT_TRUE(x.barraInferior()->isVisible());
    EXPECT_FALSE(x.riel()->isVisible());
    x.r->raiz.resize(600, 720);
    EXPECT_FALSE(x.barraInferior()->isVisible());
    EXPECT_TRUE(x.riel()->isVisible());
    EXPECT_TRUE(hijo<QWidget>(x.pantalla, QStringLiteral("divisor"))->isVisible());
    x.r->raiz.resize(500, 720);
    EXPECT_TRUE(x.barraInferior()->isVisible());
    // The new-version slot stands above the content in both forms.
    auto* ranura = x.pantalla->ranuraAviso();
    auto* contenido = hijo<QWidget>(x.pantalla, QStringLiteral("contenido"));
    // geometry() is relative to the parent, so this comparison needs both widgets in the same one.
    // bottom() is the last row inside: a slot 0 high at y 0 gives -1 and passes.
    EXPECT_LE(ranura->geometry().bottom(), contenido->geometry().top());
    // A message stands above the bottom bar, not over it.
    ASSERT_TRUE(mostrarMensaje(x.pantalla, QStringLiteral("Guardado")));
    // The bar lies inside the screen, so its top edge is mapped to the root window before it is
    // compared with the message.
    EXPECT_LT(x.r->raiz.mensajes().geometry().bottom(), x.barraInferior()->mapTo(&x.r->raiz, QPoint(0, 0)).y());
}

TEST(Principal, CadaSeccionSeConstruyeUnaVezYSeConserva) {
    Principal x;
    // A QPointer turns null when its widget is destroyed, so the later comparisons fail if the
    // section was rebuilt instead of kept.
    QPointer<QWidget> ventas = x.pantalla->pantallaActual();
    ASSERT_TRUE(ventas);
    EXPECT_EQ(ventas->objectName(), QStringLiteral("venta"));
    EXPECT_FALSE(x.pantalla->findChild<PantallaMas*>()); // not built before it is chosen
    x.ir(QStringLiteral("clientes"));
    EXPECT_EQ(x.seccion(), QStringLiteral("Clientes"));
    EXPECT_TRUE(hijo<QAbstractButton>(x.riel(), QStringLiteral("destino_clientes"))->isChecked());
    // Both bars mark the choice, the hidden one included, so a resize shows the right destination.
    EXPECT_TRUE(hijo<QAbstractButton>(x.barraInferior(), QStringLiteral("destino_clientes"))->isChecked());
    x.ir(QStringLiteral("ventas"));
    EXPECT_EQ(x.pantalla->pantallaActual(), ventas.data());
    // A notice of the state changes nothing of it.
    ASSERT_TRUE(aguardar(x.e.estado().cambiarTema(ModoTema::oscuro)));
    EXPECT_EQ(x.pantalla->pantallaActual(), ventas.data());
    EXPECT_EQ(x.r->pantalla(), x.pantalla);
}

TEST(Principal, AtrasVuelveAVentasYDespuesSale) {
    // Back from another section returns to "Ventas" with no hint. Back in "Ventas" shows the hint,
    // and a second press less than 2 s later ends the program with code 0.
    Principal x;
    x.ir(QStringLiteral("clientes"));
    atras(x.pantalla->pantallaActual());
    EXPECT_EQ(x.seccion(), QStringLiteral("Ventas"));
    EXPECT_EQ(x.r->mensaje(), QString());

    atras(x.pantalla->pantallaActual());
    EXPECT_EQ(x.r->mensaje(), SalirConDobleAtras::textoPista());
    x.e.reloj().fijar(x.e.reloj().ahora() + 2s); // exactly 2 s: the hint again
    // The earlier hint is hidden first, so the text read next can only come from the new press.
    x.r->raiz.mensajes().ocultar();
    atras(x.pantalla->pantallaActual());
    EXPECT_EQ(x.r->mensaje(), SalirConDobleAtras::textoPista());
    EXPECT_TRUE(x.e.terminaciones().isEmpty());
    // The time counts from the latest hint: this press comes 3.9 s after the first one but 1.9 s
    // after the second, so it ends the program.
    x.e.reloj().fijar(x.e.reloj().ahora() + 1900ms);
    atras(x.pantalla->pantallaActual());
    EXPECT_EQ(x.e.terminaciones(), QList<int>{0});
}

TEST(Principal, AtrasEnElPinYEnElAsistenteTambienSale) {
    {
        // Users exist but nobody logs in, so the window stays on the PIN login. The back press
        // starts in the text field and still has to reach the exit logic.
        EntornoPrueba e;
        e.crearUsuarios();
        e.cargar();
        RaizPrueba r(e);
        auto* pin = hijo<QLineEdit>(r.pantalla(), QStringLiteral("pin"));
        atras(pin);
        EXPECT_EQ(r.mensaje(), SalirConDobleAtras::textoPista());
        // 2.1 s is too late, so this press counts as a first one again and only the next, 1.9 s
        // later, ends the program.
        e.reloj().fijar(e.reloj().ahora() + 2100ms);
        atras(pin);
        EXPECT_TRUE(e.terminaciones().isEmpty());
        e.reloj().fijar(e.reloj().ahora() + 1900ms);
        atras(pin);
        EXPECT_EQ(e.terminaciones(), QList<int>{0});
    }
    {
        // With no users stored, the load leads to the first-use wizard instead of the login.
        EntornoPrueba e;
        e.cargar();
        RaizPrueba r(e);
        auto* nombre = campo(r.pantalla(), QStringLiteral("nombreNegocio"))->edicion();
        atras(nombre);
        EXPECT_EQ(r.mensaje(), SalirConDobleAtras::textoPista());
        e.reloj().fijar(e.reloj().ahora() + 1900ms);
        atras(nombre);
        EXPECT_EQ(e.terminaciones(), QList<int>{0});
    }
}

TEST(Principal, BajarDeRolEnMasSigueEnMasYUnNuevoIngresoEmpiezaEnVentas) {
    Principal x;
    x.ir(QStringLiteral("mas"));
    ASSERT_TRUE(x.mas());
    EXPECT_EQ(textoDe(x.mas(), QStringLiteral("rol")), QStringLiteral("Dueño"));
    // The role is changed straight in the table, so the open session still carries the old one
    // until recargarSesion reads it again.
    x.e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("UPDATE usuarios SET rol = 'cajero' WHERE nombre = 'Ana'"));
    });
    ASSERT_TRUE(aguardar(x.e.estado().recargarSesion()));
    EXPECT_EQ(x.riel()->nombres(), QStringList({u"Ventas"_s, u"Clientes"_s, u"Más"_s}));
    // "Más" moves from index 4 of five sections to index 2 of three, so the choice has to follow
    // the section and not its number.
    EXPECT_EQ(x.seccion(), QStringLiteral("Más"));
    EXPECT_EQ(x.pantalla->pantallaActual()->objectName(), QStringLiteral("mas"));
    EXPECT_EQ(textoDe(x.mas(), QStringLiteral("rol")), QStringLiteral("Cajero"));
    EXPECT_EQ(x.mas()->titulosEntradas(), QStringList({u"Ventas del turno"_s, u"Caja y corte"_s, u"Configuración"_s}));
    EXPECT_TRUE(hijo<QWidget>(x.mas(), QStringLiteral("entrada_configuracion"))->isEnabled());

    // "Cerrar sesión": the PIN login, the shift still open.
    pulsar(x.mas(), QStringLiteral("cerrarSesion"));
    EXPECT_EQ(x.r->inicio().regla(), Regla::entrar);
    // The shift outlives the session, which is why the next login, with another user's PIN, goes
    // straight to the main screen without opening one.
    EXPECT_TRUE(x.e.estado().turno());
    EXPECT_TRUE(x.e.entrar(EntornoPrueba::kPinEncargado));
    // Asked from the window again, because x.pantalla was taken before the logout.
    auto* nueva = qobject_cast<PantallaPrincipal*>(x.r->pantalla());
    ASSERT_TRUE(nueva);
    EXPECT_EQ(nueva->indice(), 0);
    EXPECT_EQ(nueva->nombresSecciones().value(0), QStringLiteral("Ventas"));
}

TEST(Mas, CabeceraInsigniaYEntradas) {
    Principal x;
    x.ir(QStringLiteral("mas"));
    PantallaMas* mas = x.mas();
    ASSERT_TRUE(mas);
    EXPECT_EQ(textoDe(mas, QStringLiteral("titulo")), QStringLiteral("Abarrotes Lupita"));
    // No branch nor device name yet: no subtitle.
    EXPECT_EQ(textoDe(mas, QStringLiteral("subtitulo")), QString());
    EXPECT_FALSE(hijo<QWidget>(mas, QStringLiteral("subtitulo"))->isVisible());
    EXPECT_EQ(textoDe(mas, QStringLiteral("insignia")), QStringLiteral("AN"));
    EXPECT_EQ(textoDe(mas, QStringLiteral("nombreUsuario")), QStringLiteral("Ana"));
    EXPECT_EQ(mas->titulosEntradas(),
              QStringList({u"Ventas del turno"_s, u"Caja y corte"_s, u"Compras"_s, u"Reportes"_s, u"Promociones"_s,
                           u"Abrir cajón"_s, u"Configuración"_s}));
    EXPECT_EQ(textoDe(hijo<QWidget>(mas, QStringLiteral("entrada_caja")), QStringLiteral("subtitulo")),
              QStringLiteral("Entradas, retiros y cierre de caja"));
    // "Configuración" opens the settings menu for everybody.
    EXPECT_TRUE(hijo<QWidget>(mas, QStringLiteral("entrada_configuracion"))->isEnabled());

    // The whole configuration is read, one field changed and all of it saved, so the other fields
    // keep their values. The subtitle updates on the same widget and puts the separator only
    // between two names that are both present.
    ConfigTicket config = x.e.estado().configTicket();
    config.sucursal = QStringLiteral("Matriz");
    ASSERT_TRUE(aguardar(x.e.estado().guardarConfigTicket(config)));
    EXPECT_EQ(textoDe(mas, QStringLiteral("subtitulo")), QStringLiteral("Matriz"));
    PreferenciasNegocio preferencias = x.e.estado().preferencias();
    preferencias.nombreDispositivo = QStringLiteral("Caja 1");
    ASSERT_TRUE(aguardar(x.e.estado().guardarPreferencias(preferencias)));
    EXPECT_EQ(textoDe(mas, QStringLiteral("subtitulo")), QStringLiteral("Matriz · Caja 1"));
    config.sucursal.clear();
    ASSERT_TRUE(aguardar(x.e.estado().guardarConfigTicket(config)));
    EXPECT_EQ(textoDe(mas, QStringLiteral("subtitulo")), QStringLiteral("Caja 1"));

    Principal encargado(EntornoPrueba::kPinEncargado);
    encargado.ir(QStringLiteral("mas"));
    EXPECT_EQ(textoDe(encargado.mas(), QStringLiteral("rol")), QStringLiteral("Encargado"));
    // The manager gets the same seven entries as the owner; compared with the first till, which is
    // still open.
    EXPECT_EQ(encargado.mas()->titulosEntradas(), mas->titulosEntradas());
}

TEST(Mas, LasFlechasRecorrenLasEntradasYEnterAbreLaElegida) {
    Principal x;
    x.ir(QStringLiteral("mas"));
    ASSERT_TRUE(x.mas());
    auto* primera = hijo<QWidget>(x.mas(), QStringLiteral("entrada_ventasTurno"));
    primera->setFocus();
    // The focused widget is looked up at each key, so the keys follow the focus from row to row as
    // a real keyboard does.
    const auto tecla = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    tecla(Qt::Key_Up); // the first row keeps the keyboard
    EXPECT_TRUE(primera->hasFocus());
    // Two steps down: from "ventasTurno" past "caja" to "compras".
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Down);
    EXPECT_TRUE(hijo<QWidget>(x.mas(), QStringLiteral("entrada_compras"))->hasFocus());
    tecla(Qt::Key_Up);
    EXPECT_TRUE(hijo<QWidget>(x.mas(), QStringLiteral("entrada_caja"))->hasFocus());
    tecla(Qt::Key_Up);
    ASSERT_TRUE(primera->hasFocus());
    tecla(Qt::Key_Return);
    PilaPaginas* pila = PilaPaginas::de(x.pantalla);
    ASSERT_TRUE(pila && pila->arriba());
    EXPECT_EQ(pila->arriba()->objectName(), QStringLiteral("ventasTurno"));
}

TEST(Principal, ConUnaPaginaAbiertaLaVentanaSeAngostaYAlVolverLaPrincipalEsAngosta) {
    Principal x; // wide: the rail shows, and every section is built in its wide form
    // Sections are built when first chosen, so each is visited while wide. Later they lie hidden
    // under the page, where one that kept its wide minimum could stop the window from shrinking.
    for (const QString& id : {u"clientes"_s, u"productos"_s, u"inventario"_s, u"mas"_s}) {
        x.ir(id);
    }
    ASSERT_TRUE(x.mas());
    EXPECT_TRUE(x.riel()->isVisible());
    pulsar(x.mas(), QStringLiteral("entrada_ventasTurno"));
    PilaPaginas* pila = PilaPaginas::de(x.pantalla);
    ASSERT_TRUE(pila && pila->arriba());
    QPointer<QWidget> pagina = pila->arriba();
    x.r->raiz.resize(500, 720);
    procesarEventos();
    // A window does not shrink below the minimum of its layout, so reaching 500 shows that nothing
    // inside asks for more.
    EXPECT_EQ(x.r->raiz.width(), 500);
    EXPECT_LE(pagina->mapTo(&x.r->raiz, QPoint(pagina->width(), 0)).x(), 500);
    // The page must fit, not merely be cut off at the edge: its own minimum is within 500 too.
    EXPECT_LE(pagina->minimumSizeHint().width(), 500);
    capturar(&x.r->raiz, u"principal_pagina_500"_s);
    // Back: the main screen in its narrow form, and the window as narrow as it was.
    atras(pagina);
    // The page may not leave the stack at once, so the wait ends only when none is on top.
    ASSERT_TRUE(esperarQue([&] { return !pila->arriba(); }));
    procesarEventos();
    EXPECT_EQ(x.r->raiz.width(), 500);
    EXPECT_TRUE(x.barraInferior()->isVisible());
    EXPECT_FALSE(x.riel()->isVisible());
    EXPECT_EQ(x.pantalla->width(), 500);
    capturar(&x.r->raiz, u"principal_vuelta_500"_s);
}

TEST(Mas, InicialesYRoles) {
    // The first letters of the first two words: "ana maría lópez" gives AM and the third word is
    // ignored. A single word gives its first two letters, or one if it has no more, and a blank
    // name gives "?". Tabs and non-breaking spaces separate words like plain spaces.
    const std::vector<std::pair<QString, QString>> casos{
        {QStringLiteral("  ana   maría  lópez "), QStringLiteral("AM")},
        {QStringLiteral("Ana"), QStringLiteral("AN")},
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("ángel"), QStringLiteral("ÁN")},
        {QStringLiteral("\u00A0josé\tpérez"), QStringLiteral("JP")},
    };
    for (const auto& [nombre, esperado] : casos) {
        EXPECT_EQ(iniciales(nombre), esperado) << nombre.toStdString();
    }
    EXPECT_EQ(etiquetaRol(QStringLiteral("dueno")), QStringLiteral("Dueño"));
    EXPECT_EQ(etiquetaRol(QStringLiteral("encargado")), QStringLiteral("Encargado"));
    EXPECT_EQ(etiquetaRol(QStringLiteral("cajero")), QStringLiteral("Cajero"));
    // A role that is not known is labelled as a cashier.
    EXPECT_EQ(etiquetaRol(QStringLiteral("supervisor")), QStringLiteral("Cajero"));
}

// From an empty database to selling: the wizard, the PIN login, opening the shift, the main screen.
TEST(Recorrido, DeUnaCajaNuevaALaPantallaDeVentas) {
    EntornoPrueba e;
    // Unlike in Principal, the window is made before the load, so the loading state can be seen.
    RaizPrueba r(e);
    EXPECT_EQ(r.inicio().regla(), Regla::cargando);
    e.cargar();
    ASSERT_EQ(r.inicio().regla(), Regla::primerUso);
    auto* asistente = r.pantalla();
    EXPECT_EQ(textoDe(asistente, QStringLiteral("numeroPaso")), QStringLiteral("Paso 1 de 4"));
    escribir(campo(asistente, QStringLiteral("nombreNegocio")), QStringLiteral("Abarrotes Lupita"));
    pulsar(asistente, QStringLiteral("giro_abarrotes"));
    pulsar(asistente, QStringLiteral("siguiente"));
    EXPECT_EQ(textoDe(asistente, QStringLiteral("numeroPaso")), QStringLiteral("Paso 2 de 4"));
    // The second step is passed without filling in anything.
    pulsar(asistente, QStringLiteral("siguiente"));
    EXPECT_EQ(textoDe(asistente, QStringLiteral("numeroPaso")), QStringLiteral("Paso 3 de 4"));
    escribir(campo(asistente, QStringLiteral("nombreDueno")), QStringLiteral("Ana"));
    escribir(campo(asistente, QStringLiteral("pin")), QStringLiteral("5678"));
    escribir(campo(asistente, QStringLiteral("pinRepetido")), QStringLiteral("5678"));
    pulsar(asistente, QStringLiteral("siguiente"));
    EXPECT_EQ(textoDe(asistente, QStringLiteral("numeroPaso")), QStringLiteral("Paso 4 de 4"));
    EXPECT_EQ(hijo<QAbstractButton>(asistente, QStringLiteral("siguiente"))->text(), QStringLiteral("Empezar"));
    pulsar(asistente, QStringLiteral("siguiente"));

    // The wizard's last button leads to the login after a wait, not at once. Each change of rule
    // brings another screen, so r.pantalla() is asked again after each one.
    ASSERT_TRUE(r.esperarRegla(Regla::entrar));
    auto* entrar = r.pantalla();
    EXPECT_EQ(textoDe(entrar, QStringLiteral("nombreNegocio")), QStringLiteral("Abarrotes Lupita"));
    // The same digits given to the wizard, now pressed on the keypad, so the PIN is proved from
    // being stored to being checked.
    for (const QString& tecla : {u"tecla5"_s, u"tecla6"_s, u"tecla7"_s, u"tecla8"_s, u"teclaOk"_s}) {
        pulsar(entrar, tecla);
    }

    ASSERT_TRUE(r.esperarRegla(Regla::abrirCaja));
    auto* abrir = r.pantalla();
    EXPECT_EQ(textoDe(abrir, QStringLiteral("saludo")), QStringLiteral("Hola, Ana"));
    EXPECT_EQ(campo(abrir, QStringLiteral("fondoInicial"))->texto(), QStringLiteral("0"));
    pulsar(abrir, QStringLiteral("botonAbrirCaja"));

    ASSERT_TRUE(r.esperarRegla(Regla::principal));
    auto* principal = qobject_cast<PantallaPrincipal*>(r.pantalla());
    ASSERT_TRUE(principal);
    EXPECT_EQ(principal->nombresSecciones().value(principal->indice()), QStringLiteral("Ventas"));
    EXPECT_EQ(principal->pantallaActual()->objectName(), QStringLiteral("venta"));
    // The user created by the wizard must come out as the owner, with that role in the session.
    EXPECT_EQ(e.estado().sesion()->usuario.rol, QStringLiteral("dueno"));
    EXPECT_EQ(e.estado().turno()->fondoInicial, 0);
    // Lets the work started by the load, such as the file check, run before the window and the
    // environment are destroyed.
    e.asentar();
}
