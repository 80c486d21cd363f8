// The folio series a store gives a till: never one that a till it holds, a sale or payment on it, or a till's own
// sales carry; after a start found its storage changed, from a block the store it forgot never reached. And how a
// start finds that change: a copy put back is found, a plain restart is not.
#include "motor_prueba.h"

#include "dominio/ids.h"
#include "servidor/credenciales.h"
#include "servidor/errores.h"
#include "servidor/fusion.h"
#include "servidor/postgres.h"
#include "servidor/series.h"
#include "servidor/sqlite.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;

namespace {

// Links the till `id` with a new code, telling these series; gives the series the store gave it.
std::string vincularCaja(Almacen& a, const std::string& id, const std::vector<std::string>& series = {}) {
    const qint64 tienda = a.tiendaLocal();
    return vincular(a, crearCodigo(a, tienda, relojDelSistema()), id, "Caja", series, relojDelSistema()).serie;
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

// The store as if a start had found its storage changed at `despues` of its creation.
void restauradaA(Almacen& a, std::chrono::seconds despues) {
    a.guardarAjuste(kAjusteRestaurada, iso(a.leer(a.tiendaLocal())->creadaEn() + despues));
}

// A statement run on the storage apart from any server.
void ejecutar(const BaseDePrueba& base, const char* sql) {
    if (base.motor() == Motor::sqlite) {
        sql::Conexion(base.archivo().toStdString()).ejecutar(sql);
    } else {
        pg::Conexion(base.conninfo()).ejecutar(sql);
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
        std::vector<std::string> declaradas;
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
        {"las series de las ventas de la caja", [](Almacen&) {}, {"A", "C", "Ñ"}, "B", "D"},
        {"una caja que vuelve conserva su serie aunque diga otras",
         [](Almacen& a) {
             vincularCaja(a, "caja-1");
             vincularCaja(a, "caja-2");
         },
         {"A", "C"},
         "A",
         "D",
         "caja-1"},
        {"tienda restaurada al minuto y medio de hecha",
         [](Almacen& a) {
             vincularCaja(a, "caja-1");
             restauradaA(a, 90s);
         },
         {},
         "BA", // 26 × (1 + 1)
         "BB"},
        {"tienda restaurada con series tomadas en su bloque",
         [](Almacen& a) {
             restauradaA(a, 90s);
             subirVentaYAbono(a, "BA", "A");
         },
         {"BB"},
         "BC",
         "BD"},
        {"tienda restaurada en su primer minuto", [](Almacen& a) { restauradaA(a, 0s); }, {}, "AA", "AB"},
        {"tienda restaurada a los 3 días",
         [](Almacen& a) { restauradaA(a, 72h + 30s); },
         {},
         "FJEA", // 26 × (1 + 4320) = 112346
         "FJEB"},
        {"tienda hecha después de la restauración", [](Almacen& a) { restauradaA(a, -1h); }, {}, "A", "B"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const BaseDePrueba base(motor());
        base.crearTienda();
        const auto almacen = base.abrir();
        c.preparar(*almacen);
        EXPECT_EQ(vincularCaja(*almacen, c.caja, c.declaradas), c.serie);
        EXPECT_EQ(vincularCaja(*almacen, nuevoId().toStdString()), c.siguiente);
    }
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

// The link's list of series is optional; anything but a short list of texts is refused, and nothing is linked.
TEST_P(Series, LaListaDeSeriesDeUnVinculoSeValida) {
    EXPECT_TRUE(leerSeriesDeCaja(Json::object()).empty());
    EXPECT_TRUE(leerSeriesDeCaja(Json{{"series", nullptr}}).empty());
    EXPECT_EQ(leerSeriesDeCaja(Json{{"series", {"A", "B-2", "ÑANDÚ"}}}),
              (std::vector<std::string>{"A", "B-2", "ÑANDÚ"}));
    EXPECT_EQ(leerSeriesDeCaja(Json{{"series", std::vector<std::string>(500, "A")}}).size(), 500u);
    for (const Json& mala : {Json{{"series", "A"}}, Json{{"series", {"A", 5}}}, Json{{"series", {""}}},
                             Json{{"series", {std::string(33, 'A')}}}, Json{{"series", {std::string("A\0B", 3)}}},
                             Json{{"series", std::vector<std::string>(501, "A")}}}) {
        try {
            leerSeriesDeCaja(mala);
            ADD_FAILURE() << mala.dump();
        } catch (const ErrorSolicitud& e) {
            EXPECT_EQ(e.estado(), 400);
            EXPECT_EQ(e.mensaje(), QStringLiteral("\"series\" debe ser una lista de a lo más 500 series de folios."));
        }
    }
}

// Each case starts from a store whose storage a start recorded, with a till and a sale, the store closed: what is done
// to it, and whether the next start finds its storage changed. A change found is recorded with that start's time,
// and the start after it finds nothing new.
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
        {"una copia puesta de vuelta",
         [](const BaseDePrueba& base, const QString& copia) {
             base.respaldar(copia);
             vincularCaja(*base.abrir(), "caja-2");
             base.restaurar(copia);
         },
         true},
        {"una tienda de la versión que no anotaba su soporte",
         [](const BaseDePrueba& base, const QString&) {
             ejecutar(base, "DELETE FROM ajustes WHERE clave = 'soporte_almacen'");
         },
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const BaseDePrueba base(motor());
        base.crearTienda();
        QTemporaryDir dir;
        {
            const auto a = base.abrir();
            a->tiendaLocal();
            EXPECT_FALSE(revisarSoporte(*a, t0)); // a new store: recorded, no restore
            vincularCaja(*a, "caja-1");
            subirVentaYAbono(*a, "A", "A");
        }
        c.hacer(base, dir.filePath(QStringLiteral("copia")));
        const auto a = base.abrir();
        EXPECT_EQ(revisarSoporte(*a, t1), c.restaurada);
        EXPECT_EQ(a->ajuste(kAjusteRestaurada), c.restaurada ? std::optional(iso(t1)) : std::nullopt);
        EXPECT_FALSE(revisarSoporte(*a, t1 + 1h));
        EXPECT_EQ(a->ajuste(kAjusteRestaurada), c.restaurada ? std::optional(iso(t1)) : std::nullopt);
    }
}
