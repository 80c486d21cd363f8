/*
 * Exercises EstadoApp, the object that keeps a cached copy of the till's settings, session and
 * shift and runs its work against the database through futures. Tests build their own
 * EntornoPrueba, usually store settings or users, call cargar() to fill the cache, and then act.
 * An action is waited for with aguardar(), while work that goes on after the answer, such as a
 * backup, is polled with esperarQue(). Results are checked on both sides: in the cache through
 * e.estado(), and in the database through e.config() and e.bd(). What a test writes through those
 * two does not reach the cache until EstadoApp reads it again.
 */
#include "entorno_prueba.h"
#include "estado/servicios.h"

#include "raiz.h"
#include "servicios/dispositivo.h"
#include "widgets/formato.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>

using namespace pos;
using namespace pos::app;

namespace {

// The backups written to a folder.
QStringList respaldosEn(const QString& carpeta) {
    // A folder that does not exist gives an empty list, so callers can ask before the first backup
    // has created it.
    return QDir(carpeta).entryList({QStringLiteral("respaldo_*.sqlite")}, QDir::Files);
}

} // namespace

// Pins what a till with an empty database shows after its first load: cargando() holds from
// construction until cargar() ends, and each setting falls back to its default.
TEST(Estado, UnaBaseVaciaCargaLosValoresDeInicio) {
    EntornoPrueba e;
    EXPECT_TRUE(e.estado().cargando());
    // The program's start stored the till's identity.
    EXPECT_EQ(e.config(kClaveSerie), QStringLiteral("A"));
    // A missing value becomes an empty text, so the check fails on size 0 instead of throwing.
    EXPECT_EQ(e.config(kClaveDispositivo).value_or(QString()).size(), 36);

    // The spy is connected before the load so that its notices are counted. The test asks for at
    // least one, not for an exact number.
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    e.cargar();
    const EstadoApp& s = e.estado();
    EXPECT_FALSE(s.cargando());
    EXPECT_GE(avisos.count(), 1);
    EXPECT_FALSE(s.hayUsuarios());
    EXPECT_TRUE(s.nombreNegocio().isEmpty());
    EXPECT_FALSE(s.turno());
    EXPECT_FALSE(s.sesion());
    EXPECT_EQ(s.configTicket().pie, QStringLiteral("¡Gracias por su compra!"));
    EXPECT_EQ(s.configTicket().papel, AnchoPapel::mm80);
    EXPECT_EQ(s.configTicket(), ConfigTicket{});
    EXPECT_FALSE(s.configBascula().conectada);
    EXPECT_EQ(s.configBascula().baudios, 9600);
    EXPECT_EQ(s.configBascula().protocolo, ProtocoloBascula::torrey);
    EXPECT_EQ(s.tema(), ModoTema::sistema);
    EXPECT_TRUE(s.descargarFotos());
    EXPECT_FALSE(s.tieneCuenta());
    EXPECT_EQ(s.serie(), QStringLiteral("A"));
    EXPECT_FALSE(s.servidorUrl());
    EXPECT_EQ(s.pendientes(), 0);
    EXPECT_EQ(s.temporizadorSincronizacion(), nullptr);
    EXPECT_EQ(s.preferencias().giro, Giro::otro);
    EXPECT_FALSE(s.impuestoAdicional().activo);
    // The first start makes the first backup, into the Documents folder.
    EXPECT_TRUE(
        esperarQue([&] { return respaldosEn(e.carpetaDocumentos() + QStringLiteral("/Respaldos POS")).size() == 1; }));
    EXPECT_FALSE(s.errorRespaldo());
}

// Shows that stored texts are matched exactly. "no" turns the photos off, while "No", an empty
// text and no value leave them on; "Claro" with a capital is not a known theme and falls back to
// sistema.
TEST(Estado, DescargaDeFotosYTemaSegunLoGuardado) {
    EntornoPrueba e;
    struct Caso {
        std::optional<QString> fotos;
        bool descargar;
        std::optional<QString> tema;
        ModoTema modo;
    };
    const std::vector<Caso> casos{
        {QStringLiteral("si"), true, QStringLiteral("claro"), ModoTema::claro},
        {QString(), true, QStringLiteral("oscuro"), ModoTema::oscuro},
        {std::nullopt, true, QStringLiteral("Claro"), ModoTema::sistema},
        {QStringLiteral("no"), false, QStringLiteral("sistema"), ModoTema::sistema},
        {QStringLiteral("No"), true, std::nullopt, ModoTema::sistema},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fotos.value_or(QStringLiteral("(sin valor)")).toStdString());
        // One environment serves all the cases, so both keys are written anew each time, and a
        // case without a value cannot inherit the one before it. The repeated cargar() is what
        // brings them into the cache.
        e.guardarConfig(kClaveDescargarFotos, c.fotos);
        e.guardarConfig(kClaveTema, c.tema);
        e.cargar();
        EXPECT_EQ(e.estado().descargarFotos(), c.descargar);
        EXPECT_EQ(e.estado().tema(), c.modo);
    }
}

// Holds the catalogue reader on a semaphore to prove that cargar() finishes without it and that
// the rows arrive later. The semaphores are declared before the environment because the reader
// captures them by reference and they must outlive it.
TEST(Estado, UnLectorDelCatalogoLentoNoDetieneLaCarga) {
    QSemaphore soltar;
    QSemaphore leyendo;
    OpcionesEntorno o;
    o.lectorCatalogo = [&]() -> std::optional<QString> {
        // Signals that the reader has started, then blocks it until the test releases soltar.
        leyendo.release();
        soltar.acquire();
        return QStringLiteral("codigo,nombre\n7501055300075,Agua natural 1 l\n");
    };
    EntornoPrueba e(std::move(o));
    auto carga = e.estado().cargar();
    ASSERT_TRUE(aguardar(carga)); // not held by the reader
    EXPECT_FALSE(e.estado().cargando());
    // Waits up to 10 seconds, since the load may end before the reader has even started.
    ASSERT_TRUE(leyendo.tryAcquire(1, 10000)); // the reader is still at work
    // This query is answered while the reader is blocked, so the reader cannot be occupying the
    // database thread.
    EXPECT_EQ(e.bd([](Servicios& s) { return s.catalogoBase.cantidad(); }), 0);
    soltar.release();
    // The text has a header and one data row, hence a count of 1. It is polled because nothing
    // here returns a future for the storing.
    EXPECT_TRUE(esperarQue([&] { return e.bd([](Servicios& s) { return s.catalogoBase.cantidad(); }) == 1; }));
}

TEST(Estado, UnCatalogoQueNoSeLeeNoDetieneNada) {
    OpcionesEntorno o;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    o.lectorCatalogo = []() -> std::optional<QString> { throw ErrorFormato(QStringLiteral("gzip dañado")); };
    EntornoPrueba e(std::move(o));
    e.cargar();
    EXPECT_FALSE(e.estado().cargando());
    // Called directly to get a future to wait on. It has to end even though the reader throws, and
    // the database must still answer afterwards with an empty catalogue.
    auto futuro = e.estado().prepararCatalogoBase();
    ASSERT_TRUE(aguardar(futuro));
    EXPECT_EQ(e.bd([](Servicios& s) { return s.catalogoBase.cantidad(); }), 0);
}

// A stored server address makes the load create the 30000 ms timer, and a second load must not
// leave two of them running. The address is written before cargar(), which is when it is read.
TEST(Estado, UnaCajaVinculadaTieneUnSoloTemporizadorAunqueCargueDosVeces) {
    EntornoPrueba e;
    e.guardarConfig(kClaveServidorUrl, QStringLiteral("http://127.0.0.1:9/"));
    e.cargar();
    e.cargar();
    ASSERT_NE(e.estado().temporizadorSincronizacion(), nullptr);
    EXPECT_EQ(e.estado().temporizadorSincronizacion()->interval(), 30000);
    int activos = 0;
    // Counts among the children of EstadoApp instead of trusting the accessor, which returns one
    // pointer and would hide an extra timer.
    for (const QTimer* t : e.estado().findChildren<QTimer*>()) {
        // The condition groups as (active && 30000 ms) ? 1 : 0, so stopped timers and those with
        // another interval add nothing.
        activos += t->isActive() && t->interval() == 30000 ? 1 : 0;
    }
    EXPECT_EQ(activos, 1);
    EXPECT_EQ(e.estado().servidorUrl(), QStringLiteral("http://127.0.0.1:9/"));
}

TEST(Estado, ElPinEquivocadoNoEntraPeroLeeElTurno) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    ASSERT_FALSE(e.estado().turno());
    // Another till user opened the shift behind the cached state's back.
    const QString turnoId = e.bd([](Servicios& s) {
        // Goes straight to the services, so the shift exists in the database while the cached
        // turno() is still empty.
        const auto ana = s.usuarios.entrar(EntornoPrueba::kPinDueno);
        return s.caja.abrir(*ana, 10000).id;
    });

    // A refused PIN leaves no session but still refreshes the shift, which is how the one opened
    // above becomes visible.
    EXPECT_FALSE(e.entrar(QStringLiteral("9999")));
    EXPECT_FALSE(e.estado().sesion());
    ASSERT_TRUE(e.estado().turno());
    EXPECT_EQ(e.estado().turno()->id, turnoId);
    // Without a session the route is the login, even with a shift open.
    EXPECT_EQ(reglaDe(e.estado()), Regla::entrar);

    EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    EXPECT_EQ(e.estado().sesion()->usuario.nombre, QStringLiteral("Ana"));
    EXPECT_EQ(e.estado().sesion()->rol, Rol::dueno);
    EXPECT_EQ(reglaDe(e.estado()), Regla::principal); // the shift is open: straight to the main screen

    e.estado().salir();
    EXPECT_FALSE(e.estado().sesion());
    EXPECT_TRUE(e.estado().turno()); // the shift belongs to the till
    EXPECT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    EXPECT_EQ(e.estado().sesion()->rol, Rol::cajero);
    EXPECT_EQ(e.estado().turno()->id, turnoId);
}

// Without a session each of these actions fails with the same ErrorEstado text, and the database
// is then read to confirm that nothing was written.
TEST(Estado, SinSesionLasAccionesFallanAntesDelServicio) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    EstadoApp& s = e.estado();
    const QString inicia = QStringLiteral("Inicia sesión primero");
    EXPECT_EQ(falloDe<ErrorEstado>(s.abrirCaja(0)), inicia);
    EXPECT_EQ(falloDe<ErrorEstado>(s.cerrarCaja(0)), inicia);
    ConfigTicket ticket;
    // Given a name so that a save slipping through would leave a value under
    // clave_ticket::negocio, which the last check looks for.
    ticket.negocio = QStringLiteral("Otra");
    EXPECT_EQ(falloDe<ErrorEstado>(s.guardarConfigTicket(ticket)), inicia);
    EXPECT_EQ(falloDe<ErrorEstado>(s.guardarPreferencias(PreferenciasNegocio{})), inicia);
    EXPECT_EQ(falloDe<ErrorEstado>(s.guardarConfigBascula(ConfigBascula{})), inicia);
    EXPECT_EQ(falloDe<ErrorEstado>(s.guardarImpuestoAdicional(ImpuestoAdicional{})), inicia);
    EXPECT_EQ(e.bd([](Servicios&, db::BaseDatos& datos) {
        return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM turnos")).valor(0).aEntero();
    }),
              0);
    EXPECT_FALSE(e.config(clave_ticket::negocio));
}

TEST(Estado, AbrirYCerrarLaCajaRespaldaSinEsperar) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    auto apertura = e.estado().abrirCaja(50000);
    ASSERT_TRUE(aguardar(apertura));
    // aguardar() tells only that the future ended; waitForFinished() rethrows an exception stored
    // in it, so a failed opening cannot pass unnoticed.
    apertura.waitForFinished();
    ASSERT_TRUE(e.estado().turno());
    EXPECT_EQ(e.estado().turno()->fondoInicial, 50000);

    // A folder of its own, so that backups already made in the default one do not enter the counts
    // below.
    const QString carpeta = e.carpeta() + QStringLiteral("/cierres");
    e.guardarConfig(kClaveCarpetaRespaldos, carpeta);
    // The database thread is held right behind the close: the backup can only run after it is let go.
    QSemaphore soltar;
    auto cierre = e.estado().cerrarCaja(50000);
    auto retenido = e.estado().bd([&soltar](Servicios&) { soltar.acquire(); });
    ASSERT_TRUE(aguardar(cierre));
    const CorteCaja corte = cierre.result();
    // The opening fund of 50000 with no sales or cash movements after it leaves 50000 expected.
    EXPECT_EQ(corte.efectivoEsperado(), 50000);
    EXPECT_FALSE(e.estado().turno());
    EXPECT_TRUE(respaldosEn(carpeta).isEmpty()); // answered before its backup
    soltar.release();
    EXPECT_TRUE(esperarQue([&] { return respaldosEn(carpeta).size() == 1; }));
    EXPECT_FALSE(e.estado().errorRespaldo());

    // A backup that fails does not fail the close: its text stays in errorRespaldo.
    QFile estorbo(e.carpeta() + QStringLiteral("/archivo"));
    // Creates a plain file where the backup path needs a folder: ".../archivo/respaldos" cannot be
    // made below it, so the backup fails.
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    e.guardarConfig(kClaveCarpetaRespaldos, estorbo.fileName() + QStringLiteral("/respaldos"));
    // The first shift was closed above, so another has to be opened before there is anything to
    // close.
    ASSERT_TRUE(aguardar(e.estado().abrirCaja(0)));
    auto otro = e.estado().cerrarCaja(0);
    ASSERT_TRUE(aguardar(otro));
    otro.waitForFinished();
    // Polled because the close answers before its backup has run, and so before the error is set.
    ASSERT_TRUE(esperarQue([&] { return e.estado().errorRespaldo().has_value(); }));
    EXPECT_TRUE(e.estado().errorRespaldo()->startsWith(QStringLiteral("No se pudo respaldar: ")))
        << e.estado().errorRespaldo()->toStdString();
}

// Sets up a new business in a single call and checks where the arguments end up. The name is
// trimmed, the branch and address go to the ticket settings, and the owner exists but still has to
// enter with the PIN.
TEST(Estado, ConfigurarNegocioDejaAlDuenoSinSesion) {
    EntornoPrueba e;
    e.cargar();
    PreferenciasNegocio p;
    p.giro = Giro::abarrotes;
    p.nombreDispositivo = QStringLiteral("Caja 1");
    p.ivaPorOmision = QStringLiteral("16");
    p.unidadPorOmision = QStringLiteral("pieza");
    p.gananciaPb = 2500;
    auto alta = e.estado().configurarNegocio(QStringLiteral("Calle 5 #10"), QStringLiteral("Ana"),
                                             QStringLiteral("  Abarrotes Lupita  "), QStringLiteral("4321"), p,
                                             QStringLiteral("Centro"), QStringLiteral("5551234567"));
    ASSERT_TRUE(aguardar(alta));
    alta.waitForFinished();
    const EstadoApp& s = e.estado();
    EXPECT_TRUE(s.hayUsuarios());
    EXPECT_FALSE(s.sesion());
    EXPECT_EQ(s.nombreNegocio(), QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(s.configTicket().sucursal, QStringLiteral("Centro"));
    EXPECT_EQ(s.configTicket().direccion, QStringLiteral("Calle 5 #10"));
    EXPECT_EQ(s.preferencias().giro, Giro::abarrotes);
    EXPECT_EQ(s.preferencias().gananciaPb, 2500);
    EXPECT_EQ(e.config(kClaveCatalogoPrecargado), QStringLiteral("no"));
    EXPECT_EQ(e.bd([](Servicios& x) { return x.usuarios.activos().front().rol; }), QStringLiteral("dueno"));

    EXPECT_TRUE(e.entrar(QStringLiteral("4321")));
    EXPECT_EQ(e.estado().sesion()->usuario.nombre, QStringLiteral("Ana"));
    EXPECT_FALSE(e.estado().turno()); // the open-shift screen comes next
}

// The setup is all or nothing: when the preferences are refused, the owner created just before
// must be gone too.
TEST(Estado, UnNegocioQueNoSeConfiguraNoDejaNadaAMedias) {
    EntornoPrueba e;
    e.cargar();
    PreferenciasNegocio p;
    p.ivaPorOmision = QStringLiteral("19"); // refused when the preferences are saved, after the owner was created
    p.unidadPorOmision = QStringLiteral("pieza");
    auto alta = e.estado().configurarNegocio({}, QStringLiteral("Ana"), QStringLiteral("Lupita"),
                                             QStringLiteral("4321"), p, {}, {});
    ASSERT_TRUE(aguardar(alta));
    // The refusal travels inside the future and comes out here, not at the call to
    // configurarNegocio().
    EXPECT_THROW(alta.waitForFinished(), Error);
    // Checked in the cache and then in the database, since either could keep the owner without the
    // other.
    EXPECT_FALSE(e.estado().hayUsuarios());
    EXPECT_FALSE(e.bd([](Servicios& s) { return s.usuarios.hayUsuarios(); }));
    EXPECT_FALSE(e.config(clave_ticket::negocio));
}

// Saves each group of settings as the owner and checks that the cache takes the stored form, not
// the text passed in: spaces are trimmed and the RFC becomes upper case. Then it checks that a
// refused save changes nothing in the cache.
TEST(Estado, LosAjustesSeGuardanYSeLeenDeVuelta) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    EstadoApp& s = e.estado();

    // Starts from the cached copy so that the fields not touched here keep their values when the
    // whole struct is saved.
    ConfigTicket ticket = s.configTicket();
    ticket.negocio = QStringLiteral(" Tienda Sol ");
    ticket.rfc = QStringLiteral("xaxx010101000");
    ASSERT_TRUE(aguardar(s.guardarConfigTicket(ticket)));
    EXPECT_EQ(s.nombreNegocio(), QStringLiteral("Tienda Sol"));
    EXPECT_EQ(s.configTicket().rfc, QStringLiteral("XAXX010101000")); // as the service stored it

    ConfigBascula bascula;
    bascula.conectada = true;
    bascula.puerto = QStringLiteral("  /dev/ttyUSB0 ");
    ASSERT_TRUE(aguardar(s.guardarConfigBascula(bascula)));
    EXPECT_EQ(s.configBascula().puerto, QStringLiteral("/dev/ttyUSB0"));

    ImpuestoAdicional impuesto{true, QStringLiteral("Municipal"), 300};
    ASSERT_TRUE(aguardar(s.guardarImpuestoAdicional(impuesto)));
    EXPECT_EQ(s.impuestoAdicional(), impuesto);

    PreferenciasNegocio p = s.preferencias();
    p.nombreDispositivo = QStringLiteral("Mostrador");
    ASSERT_TRUE(aguardar(s.guardarPreferencias(p)));
    EXPECT_EQ(s.preferencias().nombreDispositivo, QStringLiteral("Mostrador"));

    // A failed save keeps the cached copy and sends no notice.
    ConfigBascula mala = s.configBascula();
    mala.etiquetas.digitosPlu = 9; // leaves too few value digits
    QSignalSpy avisos(&s, &EstadoApp::cambio);
    EXPECT_NE(falloDe<Error>(s.guardarConfigBascula(mala)), QStringLiteral("(sin error)"));
    // mala was a copy, so the cache still has the earlier 5 and not the rejected 9.
    EXPECT_EQ(s.configBascula().etiquetas.digitosPlu, 5);

    s.salir();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    // Logging out and in may send notices of its own, so the count restarts here and covers just
    // the cashier's refused save.
    avisos.clear();
    ticket.negocio = QStringLiteral("Del cajero");
    EXPECT_NE(falloDe<SinPermiso>(s.guardarConfigTicket(ticket)), QStringLiteral("(sin error)"));
    EXPECT_EQ(s.nombreNegocio(), QStringLiteral("Tienda Sol"));
    EXPECT_EQ(avisos.count(), 0);
}

// The theme can be changed with no session, unlike the settings that need a login. The cache
// starts at sistema, so claro, oscuro and sistema are three real changes, with one notice each.
TEST(Estado, ElTemaSeGuardaSinSesion) {
    EntornoPrueba e;
    e.cargar();
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    for (const auto& [modo, texto] :
         std::vector<std::pair<ModoTema, QString>>{{ModoTema::claro, QStringLiteral("claro")},
                                                   {ModoTema::oscuro, QStringLiteral("oscuro")},
                                                   {ModoTema::sistema, QStringLiteral("sistema")}}) {
        ASSERT_TRUE(aguardar(e.estado().cambiarTema(modo)));
        EXPECT_EQ(e.estado().tema(), modo);
        EXPECT_EQ(e.config(kClaveTema), texto);
    }
    EXPECT_EQ(avisos.count(), 3);
}

// The session keeps the role it was opened with until recargarSesion() reads the user again; with
// no session the call sends no notice.
TEST(Estado, RecargarSesionTomaElRolNuevo) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    ASSERT_TRUE(aguardar(e.estado().recargarSesion())); // nobody logged in: nothing happens
    EXPECT_EQ(avisos.count(), 0);

    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinEncargado));
    EXPECT_EQ(e.estado().sesion()->rol, Rol::encargado);
    const QString beto = e.estado().sesion()->usuario.id;
    // Changes Beto's role through the services, with the owner as the authorising user. The
    // session cached in EstadoApp still says encargado after this.
    e.bd([beto](Servicios& s) {
        const auto ana = s.usuarios.entrar(EntornoPrueba::kPinDueno);
        s.usuarios.actualizar(beto, *ana, QStringLiteral("Beto"), std::nullopt, Rol::cajero);
    });
    ASSERT_TRUE(aguardar(e.estado().recargarSesion()));
    EXPECT_EQ(e.estado().sesion()->rol, Rol::cajero);
    EXPECT_EQ(e.estado().sesion()->usuario.id, beto);
}

// Follows respaldar() through its outcomes: made, failed and not due. cargar() is not called
// because a first load makes its own backup, and the plain respaldar() below would then no longer
// be due.
TEST(Estado, RespaldosCuandoTocanYSuCarpeta) {
    EntornoPrueba e;
    const QString porOmision = e.carpetaDocumentos() + QStringLiteral("/Respaldos POS");
    auto carpeta = e.estado().carpetaRespaldos();
    ASSERT_TRUE(aguardar(carpeta));
    EXPECT_EQ(carpeta.result(), porOmision);
    e.guardarConfig(kClaveCarpetaRespaldos, QString()); // stored empty: the default
    carpeta = e.estado().carpetaRespaldos();
    ASSERT_TRUE(aguardar(carpeta));
    EXPECT_EQ(carpeta.result(), porOmision);
    EXPECT_EQ(e.estado().archivoBaseDatos(), e.carpeta() + QStringLiteral("/pos.sqlite"));

    auto hecho = e.estado().respaldar();
    ASSERT_TRUE(aguardar(hecho));
    // The result holds the path of the backup when one was made, and is empty both when it failed
    // and when it was not due.
    ASSERT_TRUE(hecho.result());
    EXPECT_TRUE(hecho.result()->startsWith(porOmision));

    QFile estorbo(e.carpeta() + QStringLiteral("/archivo"));
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    e.guardarConfig(kClaveCarpetaRespaldos, estorbo.fileName());
    // Passing true forces the backup; without it the one just made would keep this from running,
    // and the bad folder would never be tried.
    auto fallido = e.estado().respaldar(true);
    ASSERT_TRUE(aguardar(fallido));
    EXPECT_FALSE(fallido.result());
    ASSERT_TRUE(e.estado().errorRespaldo());
    const QString error = *e.estado().errorRespaldo();
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se pudo respaldar: "))) << error.toStdString();

    // Not due (the last good one is minutes old): nothing happens, the last failure stays.
    e.reloj().avanzar(std::chrono::hours(1));
    auto noToca = e.estado().respaldar();
    ASSERT_TRUE(aguardar(noToca));
    EXPECT_FALSE(noToca.result());
    // An empty result alone does not tell "not due" from "failed"; the unchanged error text shows
    // that no new attempt replaced it.
    EXPECT_EQ(e.estado().errorRespaldo(), error);
}

TEST(Estado, TerminarProcesoEsperaElRespaldoYCierraLaBase) {
    EntornoPrueba e;
    const QString carpeta = e.carpeta() + QStringLiteral("/final");
    e.guardarConfig(kClaveCarpetaRespaldos, carpeta);
    // The future is dropped on purpose: terminarProceso() has to wait for this backup without help
    // from the test.
    e.estado().respaldar(true);
    e.estado().terminarProceso(0);
    // The environment records the exit code instead of ending the process, which lets the test go
    // on and inspect what was left.
    EXPECT_EQ(e.terminaciones(), QList<int>{0});
    EXPECT_EQ(respaldosEn(carpeta).size(), 1); // the backup under way was finished first
    // Work sent to the database after the shutdown must fail through its future, not hang or run.
    EXPECT_NE(falloDe<Error>(e.estado().bd([](Servicios& s) { return s.usuarios.hayUsuarios(); })),
              QStringLiteral("(sin error)"));
}

// Checks the refusals first, no session and then a bad encoding, and after them a good import with
// its progress notices and its rows in the database.
TEST(Estado, ImportarProductosAvisaSuAvance) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    EXPECT_EQ(falloDe<ErrorEstado>(e.estado().importarProductos("nombre,precio\nPan,3\n", false)),
              QStringLiteral("Inicia sesión primero"));
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    // The byte F3 is "ó" in Latin-1, but in UTF-8 it opens a longer sequence that "n" cannot
    // continue, so the text is not valid UTF-8.
    EXPECT_EQ(falloDe<ErrorFormato>(e.estado().importarProductos("nombre,precio\nJam\xF3n,3\n", false)),
              QStringLiteral("El archivo no está en UTF-8: guárdalo como CSV UTF-8 e inténtalo de nuevo"));

    QByteArray csv("nombre,precio,existencia\n");
    for (int i = 0; i < 300; ++i) {
        // Names differ by number and prices run from 10 to 18; row 299, for example, costs 10 +
        // 299 % 9 = 12. The stock of 1 gives each product one movement, counted at the end.
        csv += QStringLiteral("Producto %1,%2,1\n").arg(i).arg(10 + i % 9).toUtf8();
    }
    std::vector<std::pair<double, int>> avances;
    // The callback appends to a local vector, which therefore has to live until the future has
    // ended.
    auto futuro = e.estado().importarProductos(csv, false,
                                               [&](double avance, int filas) { avances.emplace_back(avance, filas); });
    ASSERT_TRUE(aguardar(futuro));
    EXPECT_EQ(futuro.result().creados, 300);
    ASSERT_FALSE(avances.empty());
    // Each notice moves on: a step may end having read no row (it wrote or committed), and then it says nothing.
    for (size_t i = 1; i < avances.size(); ++i) {
        EXPECT_GE(avances[i].second, avances[i - 1].second);
        // Pairs compare by fraction first and then by rows: (0.5, 100) to (0.5, 150) passes, while
        // repeating a pair fails.
        EXPECT_GT(avances[i], avances[i - 1]);
    }
    // The last notice must be exactly 1.0 with all 300 rows, so a progress bar ends full.
    EXPECT_EQ(avances.back(), std::make_pair(1.0, 300));
    EXPECT_EQ(e.bd([](Servicios&, db::BaseDatos& datos) {
        return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM movimientos")).valor(0).aEntero();
    }),
              300);
}
