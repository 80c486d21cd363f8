#include "servicios/fixture_servicios.h"

#include "reportes/resumen_anterior.h"

#include "db/caches.h"
#include "dominio/dinero.h"
#include "reportes/reportes.h"
#include "servicios/ventas.h"

#include <functional>
#include <random>

using namespace pos;
using namespace pos::db;

namespace {

// The lines of two CSV texts that differ, as "resumen | ventas"; empty when they are equal.
std::string diferentes(const QString& a, const QString& b) {
    const QStringList x = a.split(QLatin1Char('\n'));
    const QStringList y = b.split(QLatin1Char('\n'));
    QString r;
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (x.value(i) != y.value(i)) {
            r += x.value(i) + QStringLiteral(" | ") + y.value(i) + QLatin1Char('\n');
        }
    }
    return r.toStdString();
}

// Random histories of a till in Mexico City over both daylight-saving changes of 2021: its own sales and
// cancellations through the sale service, and other tills' sales written the way the sync download writes them
// (an upsert per row, sales that arrive days late, a cancellation that arrives as a later version of the sale, the
// same rows sent twice). The reports read from the per-day summary must always equal the reports read from the
// sales themselves.
class ResumenDiario : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_ana = sesion(Rol::dueno, QStringLiteral("Ana"));
        m_beto = sesion(Rol::encargado, QStringLiteral("Beto"));
        m_turno = abrirTurno(m_ana);
        for (int i = 0; i < 8; ++i) {
            m_productos << producto(QStringLiteral("Producto %1").arg(i), 500 + 375 * i, [i](ProductosCompanion& p) {
                p.costo = qint64{200 + 111 * i};
                if (i % 3 == 0) {
                    p.tasaIva = QStringLiteral("0");
                }
            });
        }
    }

    // A random instant between 2021-03-20 and 2021-11-10, local; one in eight within a millisecond of a local
    // midnight, on either side.
    Instante instante(std::mt19937& g) {
        const QDate dia = QDate(2021, 3, 20).addDays(std::uniform_int_distribution<int>(0, 235)(g));
        const Instante inicio = instanteDe(dia.startOfDay(Qt::LocalTime));
        if (std::uniform_int_distribution<int>(0, 7)(g) == 0) {
            const qint64 micro = std::uniform_int_distribution<qint64>(-1000, 1000)(g);
            return inicio + std::chrono::microseconds(micro);
        }
        const Instante fin = instanteDe(dia.addDays(1).startOfDay(Qt::LocalTime));
        const qint64 lapso = (fin - inicio).count();
        return inicio + std::chrono::microseconds(std::uniform_int_distribution<qint64>(0, lapso - 1)(g));
    }

    static QString forma(std::mt19937& g) {
        static const char* const formas[] = {"efectivo", "tarjeta", "transferencia"};
        return QString::fromLatin1(formas[std::uniform_int_distribution<int>(0, 2)(g)]);
    }

    // One of this till's sales through the sale service, at a random instant.
    void venderAqui(std::mt19937& g) {
        m_reloj.fijar(instante(g));
        std::vector<ItemVenta> items;
        const int lineas = std::uniform_int_distribution<int>(1, 4)(g);
        for (int i = 0; i < lineas; ++i) {
            items.push_back({.productoId = m_productos[std::uniform_int_distribution<int>(0, 7)(g)],
                             .cantidad = 250 * std::uniform_int_distribution<int>(1, 12)(g)});
        }
        const Sesion& quien = std::uniform_int_distribution<int>(0, 1)(g) == 0 ? m_ana : m_beto;
        ServicioVentas ventas(db(), reloj());
        std::vector<PagoIngresado> pagos{{QStringLiteral("efectivo"), 1'000'000}};
        // Paid with two forms when the draw says so: the sale's total, split.
        if (std::uniform_int_distribution<int>(0, 2)(g) == 0) {
            qint64 total = 0;
            for (const auto& item : items) {
                total += importePorCantidad(
                    db().productos().unica(igual(ProductosTable::c::id, item.productoId)).precio, item.cantidad);
            }
            pagos = {{forma(g), total / 3}, {forma(g), total - total / 3}};
        }
        m_propias << ventas.registrar(items, std::nullopt, pagos, std::nullopt, quien).venta.id;
    }

    void cancelarAqui(std::mt19937& g) {
        if (m_propias.isEmpty()) {
            return;
        }
        const QString id = m_propias.takeAt(std::uniform_int_distribution<qsizetype>(0, m_propias.size() - 1)(g));
        ServicioVentas(db(), reloj()).cancelar(id, QStringLiteral("Prueba"), m_ana);
    }

    // Writes a row as the download does: an upsert on the id.
    void bajar(const QString& tabla, const QStringList& columnas, const Parametros& valores) {
        QStringList marcas;
        QStringList asignaciones;
        for (const auto& c : columnas) {
            marcas << QStringLiteral("?");
            if (c != QLatin1String("id")) {
                asignaciones << c + QStringLiteral(" = excluded.") + c;
            }
        }
        db().ejecutar(QStringLiteral("INSERT INTO ") + tabla + QStringLiteral(" (") + columnas.join(QLatin1Char(',')) +
                          QStringLiteral(") VALUES (") + marcas.join(QLatin1Char(',')) +
                          QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") + asignaciones.join(QLatin1Char(',')),
                      valores);
    }

    struct VentaAjena {
        Parametros venta;
        std::vector<Parametros> lineas;
        std::vector<Parametros> pagos;
    };
    const QStringList kColumnasVenta{
        QStringLiteral("id"),         QStringLiteral("dispositivo_id"), QStringLiteral("turno_id"),
        QStringLiteral("usuario_id"), QStringLiteral("serie"),          QStringLiteral("folio"),
        QStringLiteral("fecha"),      QStringLiteral("subtotal"),       QStringLiteral("ieps"),
        QStringLiteral("iva"),        QStringLiteral("descuento"),      QStringLiteral("total"),
        QStringLiteral("estado")};
    const QStringList kColumnasLinea{
        QStringLiteral("id"),     QStringLiteral("venta_id"), QStringLiteral("producto_id"), QStringLiteral("cantidad"),
        QStringLiteral("precio"), QStringLiteral("costo"),    QStringLiteral("base"),        QStringLiteral("ieps"),
        QStringLiteral("iva"),    QStringLiteral("importe")};
    const QStringList kColumnasPago{QStringLiteral("id"), QStringLiteral("venta_id"), QStringLiteral("forma"),
                                    QStringLiteral("monto"), QStringLiteral("recibido")};

    // A sale of another till (another device, its own user ids, one of them without a user row here).
    void venderAlla(std::mt19937& g) {
        VentaAjena v;
        const QString id = nuevoId();
        qint64 total = 0;
        qint64 base = 0;
        const int lineas = std::uniform_int_distribution<int>(1, 5)(g);
        for (int i = 0; i < lineas; ++i) {
            const int p = std::uniform_int_distribution<int>(0, 7)(g);
            const qint64 cantidad = 500 * std::uniform_int_distribution<int>(1, 6)(g);
            const qint64 precio = 500 + 375 * p;
            const qint64 importe = precio * cantidad / 1000;
            const qint64 b = importe * 100 / 116;
            // Costs with a remainder of exactly half a centavo, or a negative one, round per line.
            const qint64 costo = std::uniform_int_distribution<int>(0, 4)(g) == 0 ? -333 : 200 + 111 * p;
            v.lineas.push_back(
                {nuevoId(), id, m_productos[p], cantidad, precio, costo, b, qint64{0}, importe - b, importe});
            total += importe;
            base += b;
        }
        const QString usuario = m_otros[std::uniform_int_distribution<int>(0, 2)(g)];
        v.venta = {id,
                   m_otroDispositivo,
                   m_turno,
                   usuario,
                   QStringLiteral("B"),
                   ++m_folioAjeno,
                   fechaHoraIso(instante(g)),
                   base,
                   qint64{0},
                   total - base,
                   qint64{0},
                   total,
                   QStringLiteral("pagada")};
        const int pagos = std::uniform_int_distribution<int>(1, 3)(g);
        qint64 resto = total;
        const QString repetida = forma(g);
        for (int i = 0; i < pagos; ++i) {
            const qint64 monto = i + 1 == pagos ? resto : resto / 2;
            resto -= monto;
            // Two payments of one form in a sale happen too.
            v.pagos.push_back({nuevoId(), id, i == 1 ? repetida : forma(g), monto, monto});
        }
        m_pendientes.push_back(std::move(v));
    }

    // Sales of other tills arrive some steps later, in the download's order, sometimes twice.
    void recibir(std::mt19937& g, bool todo) {
        while (!m_pendientes.empty() && (todo || std::uniform_int_distribution<int>(0, 2)(g) == 0)) {
            const VentaAjena v = std::move(m_pendientes.front());
            m_pendientes.erase(m_pendientes.begin());
            const int veces = std::uniform_int_distribution<int>(0, 4)(g) == 0 ? 2 : 1;
            for (int i = 0; i < veces; ++i) {
                db().transaccion([&] {
                    db().guardarConfig(QStringLiteral("aplicando_bajada"), QStringLiteral("1"));
                    bajar(QStringLiteral("ventas"), kColumnasVenta, v.venta);
                    for (const auto& l : v.lineas) {
                        bajar(QStringLiteral("venta_lineas"), kColumnasLinea, l);
                    }
                    for (const auto& p : v.pagos) {
                        bajar(QStringLiteral("pagos"), kColumnasPago, p);
                    }
                    db().guardarConfig(QStringLiteral("aplicando_bajada"), QStringLiteral("0"));
                });
            }
            m_recibidas.push_back(v.venta);
        }
        // A sale cancelled on its own till arrives as a later version of the sale.
        if (!m_recibidas.empty() && std::uniform_int_distribution<int>(0, 4)(g) == 0) {
            Parametros venta = m_recibidas[std::uniform_int_distribution<size_t>(0, m_recibidas.size() - 1)(g)];
            venta.back() = QStringLiteral("cancelada");
            bajar(QStringLiteral("ventas"), kColumnasVenta, venta);
        }
    }

    void compararEn(const Periodo& periodo) {
        SCOPED_TRACE(periodo.descripcion().toStdString());
        ServicioReportes resumen(db(), reloj());
        ServicioReportes ventas(db(), reloj());
        ventas.usarResumen(false);
        const auto a = resumen.ventas(m_ana, periodo);
        const auto b = ventas.ventas(m_ana, periodo);
        EXPECT_EQ(a.tickets, b.tickets);
        EXPECT_EQ(a.total, b.total);
        EXPECT_EQ(a.subtotal, b.subtotal);
        EXPECT_EQ(a.descuento, b.descuento);
        EXPECT_EQ(a.costo, b.costo);
        EXPECT_EQ(a.canceladas, b.canceladas);
        EXPECT_EQ(a.totalCanceladas, b.totalCanceladas);
        EXPECT_EQ(a.porForma.sumas(), b.porForma.sumas());
        EXPECT_EQ(a.porCajero, b.porCajero);
        EXPECT_EQ(diferentes(ServicioReportes::csvVentasPorDia(a), ServicioReportes::csvVentasPorDia(b)), "");

        EXPECT_EQ(resumen.impuestos(m_ana, periodo), ventas.impuestos(m_ana, periodo));
        EXPECT_EQ(diferentes(ServicioReportes::csvProductos(resumen.productosVendidos(m_ana, periodo)),
                             ServicioReportes::csvProductos(ventas.productosVendidos(m_ana, periodo))),
                  "");
        ++m_comparados;
        m_conVentas += b.tickets > 0 ? 1 : 0;
    }

    void compararVarios(std::mt19937& g) {
        compararEn(Periodo::dias(QDate(2021, 3, 1), QDate(2021, 12, 31)));
        // Whole months with days before and after them, one whole month, the days of the clock changes, and random
        // spans.
        compararEn(Periodo::dias(QDate(2021, 3, 18), QDate(2021, 6, 10)));
        compararEn(Periodo::dias(QDate(2021, 10, 1), QDate(2021, 10, 31)));
        compararEn(Periodo::dias(QDate(2021, 4, 4), QDate(2021, 4, 4)));
        compararEn(Periodo::dias(QDate(2021, 10, 31), QDate(2021, 10, 31)));
        for (int i = 0; i < 3; ++i) {
            const QDate desde = QDate(2021, 3, 18).addDays(std::uniform_int_distribution<int>(0, 240)(g));
            compararEn(Periodo::dias(desde, desde.addDays(std::uniform_int_distribution<int>(0, 20)(g))));
        }
    }

    // One random history of `pasos` steps: this till's sales and cancellations, other tills' sales arriving;
    // `trasElPaso`, when given, runs after each step with its number.
    void historia(std::mt19937& g, int pasos, const std::function<void(int)>& trasElPaso = {}) {
        for (int paso = 0; paso < pasos; ++paso) {
            switch (std::uniform_int_distribution<int>(0, 5)(g)) {
            case 0:
            case 1:
                venderAqui(g);
                break;
            case 2:
                cancelarAqui(g);
                break;
            default:
                venderAlla(g);
                break;
            }
            recibir(g, false);
            if (trasElPaso) {
                trasElPaso(paso);
            }
        }
        recibir(g, true);
    }

    // Every summary row that holds something, in key order: the triggers leave rows whose sums went back to zero
    // (a day whose only sale was cancelled), a rebuild from the rows does not.
    QStringList volcadoResumen() {
        QStringList filas;
        const char* const consultas[] = {
            "SELECT * FROM resumen_ventas_dia WHERE tickets OR total OR subtotal OR descuento OR iva OR ieps OR costo "
            "OR canceladas OR total_canceladas ORDER BY dia, usuario_id",
            "SELECT * FROM resumen_pagos_dia WHERE pagos OR monto ORDER BY dia, forma",
            "SELECT * FROM resumen_productos_dia WHERE lineas OR cantidad OR importe OR base OR costo "
            "ORDER BY dia, producto_id",
            "SELECT * FROM resumen_productos_mes WHERE lineas OR cantidad OR importe OR base OR costo "
            "ORDER BY mes, producto_id"};
        for (const char* sql : consultas) {
            for (const auto& f : db().seleccionar(QString::fromUtf8(sql))) {
                QStringList valores;
                for (int i = 0; i < f.columnas(); ++i) {
                    valores << f.valor(i).aTexto();
                }
                filas << valores.join(QLatin1Char('|'));
            }
        }
        return filas;
    }

    Sesion m_ana;
    Sesion m_beto;
    QString m_turno;
    QStringList m_productos;
    QStringList m_propias;
    const QString m_otroDispositivo = nuevoId();
    const QStringList m_otros{nuevoId(), nuevoId(), nuevoId()};
    qint64 m_folioAjeno = 0;
    std::vector<VentaAjena> m_pendientes;
    std::vector<Parametros> m_recibidas;
    int m_comparados = 0;
    int m_conVentas = 0;
};

} // namespace

TEST_F(ResumenDiario, SiempreIgualAlCalculoSobreLasVentas) {
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheResumenVentas));
    for (const unsigned semilla : {7u, 20211031u, 404u}) {
        SCOPED_TRACE(semilla);
        std::mt19937 g(semilla);
        historia(g, 60, [&](int paso) {
            if (paso % 20 == 19) {
                compararVarios(g);
            }
        });
        compararVarios(g);
    }
    EXPECT_GT(m_conVentas, m_comparados / 2);

    // Rebuilt from the rows alone, it says the same.
    const auto antes =
        ServicioReportes(db(), reloj()).ventas(m_ana, Periodo::dias(QDate(2021, 3, 1), QDate(2021, 12, 31)));
    quitarCaches(db().conexion());
    EXPECT_FALSE(cacheLista(db().conexion(), kCacheResumenVentas));
    m_db = std::make_unique<BaseDatos>(ruta());
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheResumenVentas));
    const auto despues =
        ServicioReportes(db(), reloj()).ventas(m_ana, Periodo::dias(QDate(2021, 3, 1), QDate(2021, 12, 31)));
    EXPECT_EQ(despues.porDia, antes.porDia);
    EXPECT_EQ(despues.porCajero, antes.porCajero);
    EXPECT_EQ(despues.costo, antes.costo);
    std::mt19937 g(1);
    compararVarios(g);
}

TEST_F(ResumenDiario, UnResumenIncompletoOViejoSeRehaceAlAbrir) {
    std::mt19937 g(99);
    for (int i = 0; i < 10; ++i) {
        venderAlla(g);
    }
    recibir(g, true);
    const Periodo anio = Periodo::dias(QDate(2021, 1, 1), QDate(2021, 12, 31));
    const auto bueno = ServicioReportes(db(), reloj()).ventas(m_ana, anio);
    ASSERT_GT(bueno.tickets, 0);
    struct Caso {
        const char* nombre;
        const char* sql;
    };
    const std::vector<Caso> casos{
        {"sin un disparador", "DROP TRIGGER resumen_linea_alta"},
        {"un disparador cambiado", "DROP TRIGGER resumen_venta_baja; CREATE TRIGGER resumen_venta_baja AFTER DELETE "
                                   "ON ventas BEGIN SELECT 1; END"},
        {"sin una tabla", "DROP TABLE resumen_pagos_dia"},
        {"hecho con otra zona horaria", "UPDATE caches_estado SET firma = 'otra zona'"},
        {"con sumas falsas", "UPDATE resumen_ventas_dia SET total = total + 1; "
                             "UPDATE caches_estado SET firma = 'otra zona'"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        db().conexion().ejecutarVarias(QString::fromUtf8(caso.sql));
        EXPECT_FALSE(cacheLista(db().conexion(), kCacheResumenVentas));
        m_db = std::make_unique<BaseDatos>(ruta());
        EXPECT_TRUE(cacheLista(db().conexion(), kCacheResumenVentas));
        const auto r = ServicioReportes(db(), reloj()).ventas(m_ana, anio);
        EXPECT_EQ(r.total, bueno.total);
        EXPECT_EQ(r.porDia, bueno.porDia);
    }
}

// A till whose file the previous version made keeps that version's summary triggers, which put each sale's day in a
// one-row subquery. On opening, the program puts its own triggers in their place and reads the days anew from the
// rows; the summaries the old triggers kept, the rebuilt ones and those the new triggers keep are all the same as
// summing the rows.
TEST_F(ResumenDiario, LosDisparadoresDeLaVersionAnteriorSeCambianAlAbrir) {
    auto& c = db().conexion();
    for (const char* anterior : prueba::kDisparadoresResumenAnteriores) {
        const QString sql = QString::fromUtf8(anterior);
        const QString nombre = sql.section(QLatin1Char(' '), 2, 2);
        const QString actual =
            db().seleccionarUna(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {nombre})
                .valor(0)
                .aTexto();
        ASSERT_NE(actual, sql) << nombre.toStdString();
        c.ejecutarVarias(QStringLiteral("DROP TRIGGER ") + nombre);
        c.ejecutarVarias(sql);
        // The signature that version wrote: the same text with its own definitions in it.
        db().ejecutar(QStringLiteral("UPDATE caches_estado SET firma = replace(firma, ?, ?) WHERE nombre = ?"),
                      {actual, sql, kCacheResumenVentas});
    }
    ASSERT_FALSE(cacheLista(c, kCacheResumenVentas));
    std::mt19937 g(2024);
    historia(g, 60);
    const QStringList deLosAnteriores = volcadoResumen();
    ASSERT_GT(deLosAnteriores.size(), 20);

    m_db = std::make_unique<BaseDatos>(ruta());
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheResumenVentas));
    const auto subconsultas =
        db().seleccionar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                        "'resumen%' AND sql LIKE '%FROM (SELECT%'"));
    EXPECT_TRUE(subconsultas.empty());
    EXPECT_EQ(volcadoResumen(), deLosAnteriores);

    historia(g, 60);
    const QStringList deLosNuevos = volcadoResumen();
    db().ejecutar(QStringLiteral("UPDATE caches_estado SET firma = 'otra' WHERE nombre = ?"), {kCacheResumenVentas});
    m_db = std::make_unique<BaseDatos>(ruta());
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheResumenVentas));
    EXPECT_EQ(volcadoResumen(), deLosNuevos);
    compararVarios(g);
}
