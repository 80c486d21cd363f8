// The folio series a store gives a till: never one that a till it holds, a sale or payment on it, or a till's own
// sales carry; a till's own where nobody else can hold it; after the store may have been put back from a copy, from a
// block the store it forgot never reached, measured at a link and never on a clock behind the store. How a start
// finds that change: a copy put back in place of the storage or written over it, a store of an earlier version, and
// not a restart; and how a till's report finds it. On the real program: every folio once after each way a copy comes
// back.
#include "proceso_servidor.h"
#include "servidor_en_prueba.h"

#include "servidor/administracion.h"
#include "servidor/credenciales.h"
#include "servidor/errores.h"
#include "servidor/fusion.h"
#include "servidor/postgres.h"
#include "servidor/series.h"
#include "servidor/sqlite.h"
#include "sync/errores_sync.h"

#include <QDirIterator>

#include <chrono>
#include <functional>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_series {

namespace {

// Links the till `id` with a new code made at `ahora`, telling these series; gives the series the store gave it.
std::string vincularCaja(Almacen& a, const std::string& id, const SeriesDeCaja& series = {},
                         Instante ahora = relojDelSistema()) {
    const qint64 tienda = a.tiendaLocal();
    return vincular(a, crearCodigo(a, tienda, ahora), id, "Caja", series, ahora).serie;
}

// An upload of a sale and a payment on account with these series, as the store's merge takes it.
void subirVentaYAbono(Almacen& a, const std::string& serieVenta, const std::string& serieAbono) {
    const Json registros{
        {"ventas", {{{"id", nuevoId().toStdString()}, {"serie", serieVenta}, {"folio", 1}, {"estado", "pagada"}}}},
        {"abonos_cliente",
         {{{"id", nuevoId().toStdString()},
           {"cliente_id", nuevoId().toStdString()},
           {"monto", 100},
           {"serie", serieAbono},
           {"folio", 1}}}}};
    validarSubida(registros);
    auto t = a.escribir(a.tiendaLocal());
    pos::servidor::Fusion(*t, relojDelSistema).aplicarSubida(registros);
    t->confirmar();
}

void quitar(Almacen& a, const std::string& id) {
    auto t = a.escribir(a.tiendaLocal());
    t->quitarCaja(id, huella(nuevoToken()), relojDelSistema());
    t->confirmar();
}

Instante creadaEn(Almacen& a) {
    return a.leer(a.tiendaLocal())->creadaEn();
}

// The store as if it may have been put back, measured at `despues` of its creation.
void restauradaA(Almacen& a, std::chrono::seconds despues) {
    a.guardarAjuste(kAjusteRestaurada, iso(creadaEn(a) + despues));
}

// Statements run on the storage apart from any server.
void ejecutar(const BaseDePrueba& base, const char* sql) {
    if (base.motor() == Motor::sqlite) {
        sql::Conexion(base.archivo().toStdString()).ejecutar(sql);
    } else {
        pg::Conexion(base.conninfo()).ejecutar(sql);
    }
}

// The store (stopped) as the version before the series were recorded left it: format 4, no series recorded, nothing
// recorded of where it is kept, and no start's mark.
void comoLaVersion4(const BaseDePrueba& base) {
    ejecutar(base, "DELETE FROM series_usadas; DELETE FROM ajustes WHERE clave IN ('soporte_almacen', "
                   "'restaurada_en', 'restaurada_pendiente', 'arranque_almacen', 'ancla_almacen', "
                   "'ancla_almacen_xmin')");
    ejecutar(base, base.motor() == Motor::sqlite ? "PRAGMA user_version = 4" : "UPDATE esquema SET version = 4");
    for (const QString& marca : QDir(base.carpeta()).entryList({QStringLiteral("arranque-*")}, QDir::Files)) {
        QFile::remove(QDir(base.carpeta()).filePath(marca));
    }
}

} // namespace

class Series : public ConMotor {};
INSTANCIAR_MOTORES(Series);

// Each case prepares a store, then a till links telling its series: the one it gets, and the one the till after it
// (telling none) gets.
TEST_P(Series, UnaTiendaNoDaUnaSerieTomada) {
    const struct {
        const char* caso;
        std::function<void(Almacen&)> preparar;
        SeriesDeCaja dice;
        const char* serie;
        const char* siguiente;
        std::string caja = nuevoId().toStdString(); // the till that links
    } casos[] = {
        {"una tienda nueva", [](Almacen&) {}, {}, "A", "B"},
        {"dos cajas vinculadas",
         [](Almacen& a) {
             vincularCaja(a, "caja-1");
             vincularCaja(a, "caja-2");
         },
         {},
         "C",
         "D"},
        {"una caja quitada conserva su serie",
         [](Almacen& a) {
             vincularCaja(a, "caja-1");
             vincularCaja(a, "caja-2");
             quitar(a, "caja-2");
         },
         {},
         "C",
         "D"},
        {"ventas y abonos en la tienda sin su caja", [](Almacen& a) { subirVentaYAbono(a, "A", "C"); }, {}, "B", "D"},
        {"las series de las ventas de la caja", [](Almacen&) {}, {{"A", "C", "Ñ"}}, "B", "D"},
        {"una caja que vuelve conserva su serie aunque diga otras",
         [](Almacen& a) {
             vincularCaja(a, "caja-1");
             vincularCaja(a, "caja-2");
         },
         {{"A", "C"}, "C"},
         "A",
         "D",
         "caja-1"},
        {"una caja que vendió sola conserva su serie", [](Almacen&) {}, {{"A"}, "A"}, "A", "B"},
        {"una caja de otra tienda conserva la suya", [](Almacen&) {}, {{"A", "K"}, "K"}, "K", "B"},
        {"la serie de otra caja no se conserva", [](Almacen& a) { vincularCaja(a, "caja-1"); }, {{"A"}, "A"}, "B", "C"},
        {"la serie que llevan ventas de la tienda no se conserva",
         [](Almacen& a) { subirVentaYAbono(a, "A", "C"); },
         {{"A"}, "A"},
         "B",
         "D"},
        {"la serie que otra caja dijo de sus ventas no se conserva",
         [](Almacen& a) { vincularCaja(a, "caja-1", {{"A"}}); },
         {{"A"}, "A"},
         "C",
         "D"},
        {"tienda restaurada al minuto y medio de hecha",
         [](Almacen& a) {
             vincularCaja(a, "caja-1");
             restauradaA(a, 90s);
         },
         {},
         "AIQ", // 26 + 10 × 90 = 926
         "AIR"},
        {"tienda restaurada con series tomadas en su bloque",
         [](Almacen& a) {
             restauradaA(a, 90s);
             subirVentaYAbono(a, "AIQ", "A");
         },
         {{"AIR"}},
         "AIS",
         "AIT"},
        {"una caja que vendió sola no conserva su serie en una tienda restaurada",
         [](Almacen& a) { restauradaA(a, 90s); },
         {{"A"}, "A"},
         "AIQ",
         "AIR"},
        {"tienda restaurada en su primer décimo de segundo", [](Almacen& a) { restauradaA(a, 0s); }, {}, "AA", "AB"},
        {"tienda restaurada a los 3 días",
         [](Almacen& a) { restauradaA(a, 72h + 30s); },
         {},
         "EQLTW", // 26 + 10 × 259230 = 2592326
         "EQLTX"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const BaseDePrueba base(motor());
        base.crearTienda();
        const auto almacen = base.abrir();
        c.preparar(*almacen);
        EXPECT_EQ(vincularCaja(*almacen, c.caja, c.dice), c.serie);
        EXPECT_EQ(vincularCaja(*almacen, nuevoId().toStdString()), c.siguiente);
    }
}

// After the store may have been put back, a link whose clock reads behind the newest instant the store holds (a
// clock once ahead wrote it, or the clock is behind now) is not refused: the block is measured at that instant, and
// the next link takes the block that link measured. A moment recorded before the store's creation (a clock behind it,
// read by an earlier version) is measured again the same way.
TEST_P(Series, UnRelojAtrasadoMideElBloqueEnLoMasNuevoQueGuardoLaTienda) {
    for (const char* anotado : {kAjusteRestauradaPendiente, kAjusteRestaurada}) {
        for (const auto atrasado : {-1h, 1h}) {
            SCOPED_TRACE(std::string(anotado) + (atrasado < 0h ? ", antes de crearla" : ", después de crearla"));
            const BaseDePrueba base(motor());
            base.crearTienda();
            const auto a = base.abrir();
            const Instante creada = creadaEn(*a);
            EXPECT_EQ(vincularCaja(*a, "caja-1", {}, creada + 2h), "A");
            a->guardarAjuste(anotado, std::string(anotado) == kAjusteRestaurada ? iso(creada - 1h) : "si");

            const std::string codigo = crearCodigo(*a, a->tiendaLocal(), creada + 3h); // the newest instant held
            EXPECT_EQ(vincular(*a, codigo, "caja-2", "Caja", {}, creada + atrasado).serie,
                      serieNumero(inicioDeSeries(creada, creada + 3h)));
            EXPECT_EQ(a->ajuste(kAjusteRestaurada), iso(creada + 3h));
            EXPECT_EQ(a->ajuste(kAjusteRestauradaPendiente), std::nullopt);
            EXPECT_EQ(vincularCaja(*a, "caja-3", {}, creada + 4h),
                      serieNumero(inicioDeSeries(creada, creada + 3h) + 1));
        }
    }
}

// A server whose clock was a day ahead while a till linked and sold, and a till the copy then forgot; the copy put
// back with the clock right again (a restore signal at the start): a new till links and sells, its series is new, the
// forgotten till links again and sells, and every folio is once in the store.
TEST_P(Series, TrasUnRelojQueIbaUnDiaAdelanteUnaCajaNuevaSeConectaTrasUnaCopia) {
    RelojManual reloj(relojDelSistema() + 24h);
    OpcionesServidor op;
    op.reloj = [&reloj] { return reloj.ahora(); };
    ServidorEnPrueba s(op, motor());
    QTemporaryDir dir;
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), s);
    const auto ana = a.dueno();
    const QString pan = a.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    a.abrirCaja(ana);
    a.vender(ana, pan, 1000, 500);
    a.vender(ana, pan, 1000, 500);
    a.sincronizarHastaTerminar();
    const QString copia = dir.filePath(QStringLiteral("copia"));
    s.reiniciar([&] { s.baseDeDatos().respaldar(copia); });

    CajaEnTienda b(dir.filePath(QStringLiteral("b")), s);
    b.sincronizarHastaTerminar();
    const auto anaEnB = b.sesionDe(ana.usuario.id);
    b.abrirCaja(anaEnB);
    b.vender(anaEnB, pan, 1000, 500);
    b.sincronizarHastaTerminar();

    reloj.fijar(relojDelSistema());
    s.reiniciar([&] { s.baseDeDatos().restaurar(copia); });
    ASSERT_TRUE(revisarSoporte(s.almacen(), reloj.ahora()));
    std::unique_ptr<CajaEnTienda> n;
    try {
        n = std::make_unique<CajaEnTienda>(dir.filePath(QStringLiteral("n")), s);
    } catch (const ErrorSincronizacion& e) {
        FAIL() << e.mensajeDelServidor().value_or(QString()).toStdString();
    }
    const QString serie = n->config(QStringLiteral("serie")).value_or(QString());
    EXPECT_NE(serie, a.config(QStringLiteral("serie")));
    EXPECT_NE(serie, b.config(QStringLiteral("serie")));
    n->sincronizarHastaTerminar();
    const auto anaEnN = n->sesionDe(ana.usuario.id);
    n->abrirCaja(anaEnN);
    n->vender(anaEnN, pan, 1000, 500);
    n->vender(anaEnN, pan, 1000, 500);
    n->sincronizarHastaTerminar();

    EXPECT_ANY_THROW(b.sync().sincronizar()); // the copy does not know it
    b.sync().vincular(QString::fromStdString(s.nuevoCodigo()), QStringLiteral("Caja"), s.base());
    b.vender(anaEnB, pan, 1000, 500);
    hastaQuietas({&a, &b, n.get()});
    const auto folios = foliosEnTienda(s.baseDeDatos());
    for (const auto& [folio, ventas] : folios) {
        EXPECT_EQ(ventas, 1) << folio;
    }
    EXPECT_EQ(folios.size(), 6u);
}

// A store kept by the version before the series were recorded: its sales and payments already stored are taken once
// it is upgraded.
TEST_P(Series, LasSeriesDeLasVentasDeUnaTiendaDeLaVersionAnteriorQuedanTomadas) {
    const BaseDePrueba base(motor());
    base.crearTienda();
    subirVentaYAbono(*base.abrir(), "A", "B");
    ejecutar(base, "DELETE FROM series_usadas");
    ejecutar(base, motor() == Motor::sqlite ? "PRAGMA user_version = 4" : "UPDATE esquema SET version = 4");
    EXPECT_EQ(vincularCaja(*base.abrir(), "caja-1"), "C");
}

// The link's list of series and the till's own series are optional; anything but a short list of texts, or a text,
// is refused, and nothing is linked.
TEST_P(Series, LasSeriesDeUnVinculoSeValidan) {
    EXPECT_TRUE(leerSeriesDeCaja(Json::object()).empty());
    EXPECT_TRUE(leerSeriesDeCaja(Json{{"series", nullptr}}).empty());
    EXPECT_EQ(leerSeriesDeCaja(Json{{"series", {"A", "B-2", "ÑANDÚ"}}}),
              (std::vector<std::string>{"A", "B-2", "ÑANDÚ"}));
    EXPECT_EQ(leerSeriesDeCaja(Json{{"series", std::vector<std::string>(500, "A")}}).size(), 500u);
    EXPECT_EQ(leerSerieDeCaja(Json::object()), std::nullopt);
    EXPECT_EQ(leerSerieDeCaja(Json{{"serie", nullptr}}), std::nullopt);
    EXPECT_EQ(leerSerieDeCaja(Json{{"serie", "ÑA"}}), std::optional<std::string>("ÑA"));
    const Json malas[] = {Json{{"series", "A"}},
                          Json{{"series", {"A", 5}}},
                          Json{{"series", {""}}},
                          Json{{"series", {std::string(33, 'A')}}},
                          Json{{"series", {std::string("A\0B", 3)}}},
                          Json{{"series", std::vector<std::string>(501, "A")}},
                          Json{{"serie", 5}},
                          Json{{"serie", ""}},
                          Json{{"serie", std::string(33, 'A')}},
                          Json{{"serie", {"A"}}}};
    for (const Json& mala : malas) {
        const bool lista = mala.contains("series");
        try {
            lista ? (void)leerSeriesDeCaja(mala) : (void)leerSerieDeCaja(mala);
            ADD_FAILURE() << mala.dump();
        } catch (const ErrorSolicitud& e) {
            EXPECT_EQ(e.estado(), 400);
            EXPECT_EQ(e.mensaje(),
                      lista ? QStringLiteral("\"series\" debe ser una lista de a lo más 500 series de folios.")
                            : QStringLiteral("\"serie\" debe ser la serie de folios de la caja."));
        }
    }
}

// Each case starts from a store whose storage a start recorded and marked, with a till and a sale, the store closed:
// what is done to it, and whether the next start finds it may have been put back. A change found is recorded for the
// next link to measure (and, for an earlier version, with that start's time); the start after it finds nothing new.
TEST_P(Series, UnArranqueNotaUnaCopiaPuestaDeVueltaYNoUnReinicio) {
    const Instante t0 = relojDelSistema();
    const Instante t1 = t0 + 1h;
    const struct {
        const char* caso;
        std::function<void(const BaseDePrueba&, const QString& copia)> hacer;
        bool restaurada;
    } casos[] = {
        {"un reinicio tras trabajar",
         [](const BaseDePrueba& base, const QString&) {
             const auto a = base.abrir();
             vincularCaja(*a, "caja-2");
             subirVentaYAbono(*a, "B", "B");
         },
         false},
        {"una copia puesta en su lugar",
         [](const BaseDePrueba& base, const QString& copia) {
             base.respaldar(copia);
             vincularCaja(*base.abrir(), "caja-2");
             base.restaurar(copia);
         },
         true},
        {"una copia escrita encima de la tienda",
         [t0](const BaseDePrueba& base, const QString& copia) {
             base.respaldarDatos(copia);
             {
                 const auto a = base.abrir();
                 EXPECT_FALSE(revisarSoporte(*a, t0 + 30min)); // a start after the copy, and a till linked
                 vincularCaja(*a, "caja-2");
             }
             base.escribirEncima(copia);
         },
         true},
        {"una tienda de la versión que no anotaba dónde estaba",
         [](const BaseDePrueba& base, const QString&) { comoLaVersion4(base); }, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const BaseDePrueba base(motor());
        base.crearTienda();
        QTemporaryDir dir;
        {
            const auto a = base.abrir();
            EXPECT_FALSE(revisarSoporte(*a, t0)); // a store `crear` made: recorded, no restore
            vincularCaja(*a, "caja-1");
            subirVentaYAbono(*a, "A", "A");
        }
        c.hacer(base, dir.filePath(QStringLiteral("copia")));
        const auto a = base.abrir();
        EXPECT_EQ(revisarSoporte(*a, t1), c.restaurada);
        const auto anotado = [&] {
            return std::pair(a->ajuste(kAjusteRestaurada), a->ajuste(kAjusteRestauradaPendiente));
        };
        const auto esperado = c.restaurada ? std::pair(std::optional(iso(t1)), std::optional<std::string>("si"))
                                           : std::pair(std::optional<std::string>(), std::optional<std::string>());
        EXPECT_EQ(anotado(), esperado);
        EXPECT_FALSE(revisarSoporte(*a, t1 + 1h));
        EXPECT_EQ(anotado(), esperado);
    }
}

// A till whose upload tells a mark the store no longer holds (the store lost what it had taken) makes the store count
// as put back: the next new till gets a series from the block measured at its link.
TEST_P(Series, UnaMarcaQueLaTiendaPerdioLaDaPorRestaurada) {
    ServidorEnPrueba s;
    const std::string token = s.tokenNuevo("caja-1");
    const auto subir = [&](std::chrono::hours previa) {
        const Json cuerpo{{"registros", Json::object()},
                          {"marca", iso(relojDelSistema() + 2h)},
                          {"marca_previa", iso(relojDelSistema() + previa)}};
        const auto r = s.post("/api/v1/sync/subida", cuerpo.dump(), token);
        EXPECT_TRUE(r && r->status == 200);
    };
    subir(-1h); // the store holds no mark of it yet: a till that says one it was told by this store is ahead
    EXPECT_EQ(s.almacen().ajuste(kAjusteRestauradaPendiente), std::optional<std::string>("si"));
    const std::string serie = vincularCaja(s.almacen(), "caja-2");
    const auto medida = s.almacen().ajuste(kAjusteRestaurada);
    ASSERT_TRUE(medida);
    EXPECT_EQ(serie, serieNumero(inicioDeSeries(creadaEn(s.almacen()), deIso(*medida))));
}

// The shop's cases on the real program, one for each way a copy of the store comes back: a till that sold alone links
// first and keeps its series; a copy is taken; till F links and sells; the copy comes back; a new till N links and
// sells, then F (which the copy forgot) links again and sells: the store holds every sale of the three, each folio
// once, and the first till's series stays its own.
TEST_P(Series, CadaFolioUnaVezTrasCadaManeraDeVolverAUnaCopia) {
    const struct {
        const char* caso;
        std::function<void(const BaseDePrueba&, const QString& copia)> copiar;
        std::function<void(const BaseDePrueba&, const QString& copia)> volver;
    } casos[] = {
        {"la copia de antes de actualizar, puesta en su lugar",
         [](const BaseDePrueba& base, const QString& copia) {
             comoLaVersion4(base);
             base.respaldar(copia);
         },
         [](const BaseDePrueba& base, const QString& copia) { base.restaurar(copia); }},
        {"una copia escrita encima de la tienda",
         [](const BaseDePrueba& base, const QString& copia) { base.respaldarDatos(copia); },
         [](const BaseDePrueba& base, const QString& copia) { base.escribirEncima(copia); }},
        {"una copia puesta en su lugar (con PostgreSQL, el volcado cargado en la misma base)",
         [](const BaseDePrueba& base, const QString& copia) { base.respaldar(copia); },
         [](const BaseDePrueba& base, const QString& copia) { base.restaurar(copia); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const BaseDePrueba base(motor());
        instalarTienda(base.argumentos());
        ProcesoServidor servidor(base.argumentos());
        const int puerto = servidor.iniciar();
        const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);
        const auto vincularA = [&](CajaPrueba& caja) {
            caja.sync().vincular(codigoNuevo(base.argumentos()), QStringLiteral("Caja"), direccion);
            return caja.config(QStringLiteral("serie")).value_or(QString());
        };
        const auto detenidoMientras = [&](const std::function<void()>& f) {
            servidor.detener();
            f();
            ASSERT_EQ(servidor.iniciar(puerto), puerto);
        };
        QTemporaryDir dir;

        CajaPrueba sola(dir.filePath(QStringLiteral("sola")));
        const auto ana = sola.dueno();
        const QString pan = sola.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
        sola.abrirCaja(ana);
        sola.vender(ana, pan, 1000, 500); // A-1, before any store
        EXPECT_EQ(vincularA(sola), QStringLiteral("A"));
        hastaQuietas({&sola});
        const QString copia = dir.filePath(QStringLiteral("copia"));
        detenidoMientras([&] { c.copiar(base, copia); });

        CajaPrueba f(dir.filePath(QStringLiteral("f")));
        const QString serieF = vincularA(f);
        hastaQuietas({&f});
        const auto anaEnF = f.sesionDe(ana.usuario.id);
        f.abrirCaja(anaEnF);
        f.vender(anaEnF, pan, 1000, 500);
        f.vender(anaEnF, pan, 1000, 500);
        hastaQuietas({&f});

        detenidoMientras([&] { c.volver(base, copia); });
        CajaPrueba n(dir.filePath(QStringLiteral("n")));
        EXPECT_NE(vincularA(n), serieF);
        hastaQuietas({&n});
        const auto anaEnN = n.sesionDe(ana.usuario.id);
        n.abrirCaja(anaEnN);
        n.vender(anaEnN, pan, 1000, 500);
        n.vender(anaEnN, pan, 1000, 500);
        hastaQuietas({&sola, &n});

        EXPECT_ANY_THROW(f.sync().sincronizar()); // the store does not know it: it asks to be linked again
        vincularA(f);
        f.vender(anaEnF, pan, 1000, 500);
        hastaQuietas({&sola, &f, &n});
        const auto folios = foliosEnTienda(base);
        for (const auto& [folio, ventas] : folios) {
            EXPECT_EQ(ventas, 1) << folio;
        }
        EXPECT_EQ(folios.size(), 6u);
        EXPECT_TRUE(folios.contains("A-1"));
        EXPECT_EQ(sola.config(QStringLiteral("serie")), QStringLiteral("A"));
    }
}

} // namespace pruebas_series
