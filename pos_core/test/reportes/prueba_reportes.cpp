/*
 * Runs each report against a real database that the tests fill through the sale and inventory
 * services, or by direct inserts where a precise date or state is needed. Records take their time
 * from a clock the tests move, so setting it before a sale decides which day the sale belongs to.
 * Amounts are in centavos, quantities in thousandths and rates in basis points. Several tests
 * follow a report through to its CSV text, so order, rounding and quoting are checked together.
 * The last test compares two reports over a random history with slower, direct readings of the
 * same tables.
 */
#include "servicios/fixture_servicios.h"

#include "db/caches.h"
#include "reportes/reportes.h"
#include "servicios/bitacora.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"

#include <QSet>

#include <random>

using namespace pos;
using namespace pos::db;

namespace {

QString conBom(const char* texto) {
    return QChar(0xFEFF) + QString::fromUtf8(texto);
}

// A till with an open shift, real sales through the sale service and the reports over the same file. The clock
// starts on 2026-12-14 10:00 in Mexico City.
class Reportes : public ServiciosPrueba {
protected:
    // The base set-up has to come first, since the sessions and the shift are stored in the
    // database it prepares. Ana's shift opens with $500.00 and stays open, so it must not turn up
    // among the closed shifts.
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_ana = sesion(Rol::dueno, QStringLiteral("Ana"));
        m_beto = sesion(Rol::encargado, QStringLiteral("Beto"));
        m_turno = abrirTurno(m_ana, 50000);
    }

    // Builds a new service for each call over the same database and clock, so a report sees the
    // data as it stands at that moment and no setting carries over from an earlier call.
    ServicioReportes reportes() { return ServicioReportes(db(), reloj()); }

    // Moves the clock to a local date and time.
    void a(const QDate& fecha, const QTime& hora) { m_reloj.fijar(instanteDe(QDateTime(fecha, hora, Qt::LocalTime))); }

    // Goes through the real sale service, so stock, folio, taxes and payments are recorded as in a
    // shop and a sale that breaks a rule throws. The sale is dated by the clock, which callers set
    // first.
    VentaRegistrada vender(const Sesion& quien, const std::vector<ItemVenta>& items,
                           const std::vector<PagoIngresado>& pagos, const std::optional<QString>& cliente = {},
                           const std::optional<Receta>& receta = {}) {
        return ServicioVentas(db(), reloj()).registrar(items, cliente, pagos, receta, quien);
    }
    // The cancellation is made by Ana, the owner, whoever sold. It is dated by the clock at the
    // time of the call, which may be later than the sale.
    void cancelar(const QString& ventaId) {
        ServicioVentas(db(), reloj()).cancelar(ventaId, QStringLiteral("Error de captura"), m_ana);
    }

    // The quantity carries its sign, so a negative one takes stock out whatever the type says.
    // Without a batch the movement counts only for the product as a whole. The movement is
    // registered inside a transaction.
    void entrada(const QString& productoId, qint64 cantidad, const std::optional<QString>& loteId = {},
                 TipoMovimiento tipo = TipoMovimiento::compra) {
        db().transaccion(
            [&] { ServicioInventario(db(), reloj()).registrar(cantidad, productoId, tipo, {.loteId = loteId}); });
    }

    // The limit is in centavos: 100000 allows $1,000.00 of credit. Sales paid with "credito" in
    // these tests name such a customer.
    QString cliente(qint64 limite) {
        const QString id = nuevoId();
        db().clientes().insertar(ClientesCompanion{
            .id = id, .nombre = QStringLiteral("Doña Lupe"), .limiteCredito = limite, .actualizadoEn = ahoraIso()});
        return id;
    }

    static PagoIngresado pago(const char* forma, qint64 monto) { return {QString::fromUtf8(forma), monto}; }

    // The day of the examples: at 16% VAT "Refresco" ($11.60, cost $7.00) and at rate 0 "Pan dulce, pieza" ($5.00,
    // cost $3.00); Ana sells in cash and by card, Beto on credit and cash, and one of Ana's sales is cancelled.
    void venderElDia() {
        // $11.60 includes the 16 % VAT, so each unit contributes 1000 to the subtotal and 160 to
        // the tax. Bread at rate 0 contributes its full 500, which keeps the expected sums easy to
        // work out by hand.
        m_refresco = producto(QStringLiteral("Refresco"), 1160, [](ProductosCompanion& p) {
            p.costo = qint64{700};
            p.codigoBarras = QStringLiteral("7501");
        });
        m_pan = producto(QStringLiteral("Pan dulce, pieza"), 500, [](ProductosCompanion& p) {
            p.costo = qint64{300};
            p.tasaIva = QStringLiteral("0");
        });
        const QDate dia(2026, 12, 14);
        a(dia, QTime(9, 0));
        // Two units cost 2320 and 2500 is handed over, so 180 is change. Reports must count the
        // 2320.
        vender(m_ana, {{.productoId = m_refresco, .cantidad = 2000}}, {pago("efectivo", 2500)});
        a(dia, QTime(9, 30));
        // The bread is split over two lines of half a unit, 250 each, around the refresco of 1160:
        // 1660 in all. The product report has to bring the two lines together again.
        vender(m_ana,
               {{.productoId = m_pan, .cantidad = 500},
                {.productoId = m_refresco, .cantidad = 1000},
                {.productoId = m_pan, .cantidad = 500}},
               {{QStringLiteral("tarjeta"), 1660, QStringLiteral("4321")}});
        a(dia, QTime(12, 0));
        // 1500 split between 1000 on credit and 500 in cash, so one ticket adds to two payment
        // forms.
        vender(m_beto, {{.productoId = m_pan, .cantidad = 3000}}, {pago("credito", 1000), pago("efectivo", 500)},
               cliente(100000));
        a(dia, QTime(13, 0));
        const auto cancelada = vender(m_ana, {{.productoId = m_refresco, .cantidad = 1000}}, {pago("efectivo", 1160)});
        cancelar(cancelada.venta.id);
    }

    Sesion m_ana;
    Sesion m_beto;
    QString m_turno;
    QString m_refresco;
    QString m_pan;
};

} // namespace

TEST_F(Reportes, UnDiaConEfectivoTarjetaCreditoYUnaCancelada) {
    venderElDia();
    // The period has an empty day on each side of the sales. The per-day list must show them with
    // zeros, so that a chart or an export has no gaps.
    const auto r = reportes().ventas(m_ana, Periodo::dias(QDate(2026, 12, 13), QDate(2026, 12, 15)));
    EXPECT_EQ(r.tickets, 3);
    // The three sales in the order made: 2320, 1660 and 1500, together 5480. The cancelled 1160 is
    // kept out of here and reported in its own total.
    EXPECT_EQ(r.total, 2320 + 1660 + 1500);
    EXPECT_EQ(r.subtotal, 2000 + 1500 + 1500);
    EXPECT_EQ(r.descuento, 0);
    // The cost recorded on each line: 2 and 1 refrescos at $7.00, 1 and 3 panes at $3.00.
    EXPECT_EQ(r.costo, 2100 + 1200);
    EXPECT_EQ(r.canceladas, 1);
    EXPECT_EQ(r.totalCanceladas, 1160);
    // Margin is taken on the subtotal without tax: (5000 - 3300) / 5000 = 34 %, which is 3400
    // basis points.
    EXPECT_EQ(r.margenPb(), 3400);
    EXPECT_EQ(r.promedio(), 1827); // 5480 / 3 = 1826.67

    // Payment forms in the order first met; cash counts what it covered, not what was handed over.
    EXPECT_EQ(r.porForma.sumas(), (std::vector<std::pair<QString, qint64>>{{QStringLiteral("efectivo"), 2820},
                                                                           {QStringLiteral("tarjeta"), 1660},
                                                                           {QStringLiteral("credito"), 1000}}));
    EXPECT_EQ(r.porCajero,
              (std::vector<VentasCajero>{{QStringLiteral("Ana"), 2, 3980}, {QStringLiteral("Beto"), 1, 1500}}));
    EXPECT_EQ(r.porDia, (std::vector<VentasDia>{{QStringLiteral("2026-12-13"), 0, 0},
                                                {QStringLiteral("2026-12-14"), 3, 5480},
                                                {QStringLiteral("2026-12-15"), 0, 0}}));
    EXPECT_EQ(ServicioReportes::csvVentasPorDia(r),
              conBom("Día,Tickets,Total\n2026-12-13,0,0.00\n2026-12-14,3,54.80\n2026-12-15,0,0.00\n"));
}

TEST_F(Reportes, ProductosVendidosPorImporteAunqueEstenRetirados) {
    venderElDia();
    // The product is retired after it was sold. Its sales must stay in the report, since they are
    // part of what the day brought in.
    db().productos().actualizar(ProductosCompanion{.activo = false}, igual(ProductosTable::c::id, m_pan));
    const auto productos = reportes().productosVendidos(m_ana, Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14)));
    ASSERT_EQ(productos.size(), 2u);
    EXPECT_EQ(productos[0].producto.id, m_refresco);
    // Units 2 and 1 from the two paid sales; the cancelled unit is missing. The amount 3 × 1160 =
    // 3480 includes tax and the base of 3000 does not, and profit is measured against the base:
    // 3000 - 2100 = 900.
    EXPECT_EQ(productos[0].cantidad, 3000);
    EXPECT_EQ(productos[0].importe, 3480);
    EXPECT_EQ(productos[0].base, 3000);
    EXPECT_EQ(productos[0].costo, 2100);
    // Two lines of one sale and a line of another: one product.
    EXPECT_EQ(productos[1].producto.id, m_pan);
    // Half a unit twice plus 3 units make 4. Profit is 4 × 500 - 4 × 300 = 800.
    EXPECT_EQ(productos[1].cantidad, 4000);
    EXPECT_EQ(productos[1].utilidad(), 800);
    EXPECT_EQ(ServicioReportes::csvProductos(productos),
              conBom("Producto,Código,Cantidad,Importe,Venta sin impuestos,Costo,Utilidad\n"
                     "Refresco,7501,3,34.80,30.00,21.00,9.00\n"
                     "\"Pan dulce, pieza\",,4,20.00,20.00,12.00,8.00\n"));
}

// Equal amounts go by name as the database orders text (its bytes: "Zanahoria", "ajo", "Ñame", "ｆresa", "🍞 Pan"), then
// by id; the same from the per-day summary as from the lines themselves.
TEST_F(Reportes, ProductosVendidosConImportesIgualesPorNombreYLuegoPorId) {
    const QStringList nombres{QStringLiteral("🍞 Pan"),  QStringLiteral("Ñame"),      QStringLiteral("ajo"),
                              QStringLiteral("ｆresa"), QStringLiteral("Zanahoria"), QStringLiteral("Ñame")};
    // The products are created in an order unlike the expected one, so a report that kept the
    // order of creation or of the lines would fail.
    QStringList ids;
    for (const auto& n : nombres) {
        ids << producto(n, 1000);
    }
    // A product with a larger amount checks that the amount decides first: 5000 against 2 × 1000 =
    // 2000 for each of the others.
    const QString mayor = producto(QStringLiteral("Mayor"), 5000);
    a(QDate(2026, 12, 14), QTime(11, 0));
    std::vector<ItemVenta> items{{.productoId = mayor, .cantidad = 1000}};
    for (const auto& id : ids) {
        items.push_back({.productoId = id, .cantidad = 2000});
    }
    vender(m_ana, items, {pago("efectivo", 100000)});

    const Periodo dia = Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14));
    ServicioReportes delResumen(db(), reloj());
    ServicioReportes deLasLineas(db(), reloj());
    // Turns the per-day summary off for this service, so it adds up the sale lines themselves.
    // Both ways must give the same list in the same order, or the report would change depending on
    // which one was used.
    deLasLineas.usarResumen(false);
    for (ServicioReportes* r : {&delResumen, &deLasLineas}) {
        const auto lista = r->productosVendidos(m_ana, dia);
        QStringList vistos;
        for (const auto& p : lista) {
            vistos << p.producto.nombre + QLatin1Char('|') + QString::number(p.importe);
        }
        EXPECT_EQ(vistos,
                  QStringList({QStringLiteral("Mayor|5000"), QStringLiteral("Zanahoria|2000"),
                               QStringLiteral("ajo|2000"), QStringLiteral("Ñame|2000"), QStringLiteral("Ñame|2000"),
                               QStringLiteral("ｆresa|2000"), QStringLiteral("🍞 Pan|2000")}));
        ASSERT_EQ(lista.size(), 7u);
        // Two products share the name "Ñame" and the same amount, so positions 3 and 4 can only be
        // told apart by id, in ascending order.
        EXPECT_LT(lista[3].producto.id, lista[4].producto.id);
    }
}

// With nothing sold, the margin and the average have a divisor of zero and must come out as 0. The
// per-day export still lists each day of the period.
TEST_F(Reportes, PeriodoSinVentasOSoloCanceladas) {
    venderElDia();
    const auto vacio = Periodo::dias(QDate(2026, 12, 1), QDate(2026, 12, 2));
    const auto r = reportes().ventas(m_ana, vacio);
    EXPECT_EQ(r.tickets, 0);
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.costo, 0);
    EXPECT_TRUE(r.porForma.vacia());
    EXPECT_TRUE(r.porCajero.empty());
    EXPECT_EQ(r.margenPb(), 0);
    EXPECT_EQ(r.promedio(), 0);
    EXPECT_EQ(ServicioReportes::csvVentasPorDia(r),
              conBom("Día,Tickets,Total\n2026-12-01,0,0.00\n2026-12-02,0,0.00\n"));
    EXPECT_TRUE(reportes().productosVendidos(m_ana, vacio).empty());

    // The hour of the cancelled sale only.
    a(QDate(2026, 12, 15), QTime(10, 0));
    // The only sale of this day is cancelled. It counts among the cancelled ones with its 500, but
    // adds no ticket and no product.
    const auto sola = vender(m_ana, {{.productoId = m_pan, .cantidad = 1000}}, {pago("efectivo", 500)});
    cancelar(sola.venta.id);
    const auto manana = Periodo::dias(QDate(2026, 12, 15), QDate(2026, 12, 15));
    const auto c = reportes().ventas(m_ana, manana);
    EXPECT_EQ(c.tickets, 0);
    EXPECT_EQ(c.canceladas, 1);
    EXPECT_EQ(c.totalCanceladas, 500);
    EXPECT_TRUE(reportes().productosVendidos(m_ana, manana).empty());
}

// The three sales stand on the edges of the period and have different amounts, 500, 1000 and 2000,
// so a sale placed in the wrong day shows up in the sums. The first midnight is included and the
// closing one is not.
TEST_F(Reportes, CadaVentaCaeEnSuDiaLocal) {
    const QString pan =
        producto(QStringLiteral("Pan"), 500, [](ProductosCompanion& p) { p.tasaIva = QStringLiteral("0"); });
    const QDate primero(2026, 12, 14);
    const QDate ultimo(2026, 12, 15);
    a(primero, QTime(0, 0));
    vender(m_ana, {{.productoId = pan, .cantidad = 1000}}, {pago("efectivo", 500)});
    // 23:30 on the last day is 05:30 UTC of the next one.
    a(ultimo, QTime(23, 30));
    vender(m_ana, {{.productoId = pan, .cantidad = 2000}}, {pago("efectivo", 1000)});
    // The closing midnight belongs to the next period.
    a(ultimo.addDays(1), QTime(0, 0));
    vender(m_ana, {{.productoId = pan, .cantidad = 4000}}, {pago("efectivo", 2000)});

    const auto r = reportes().ventas(m_ana, Periodo::dias(primero, ultimo));
    EXPECT_EQ(r.porDia, (std::vector<VentasDia>{{QStringLiteral("2026-12-14"), 1, 500},
                                                {QStringLiteral("2026-12-15"), 1, 1000}}));
    EXPECT_EQ(r.total, 1500);
}

// Deleting a user leaves their sales behind. The report groups by the user of the sale and not by
// the name shown, otherwise the two missing cashiers would merge into a single "?" of 2500.
TEST_F(Reportes, CajerosSinUsuarioSeCuentanAparteComoInterrogacion) {
    const QString pan =
        producto(QStringLiteral("Pan"), 500, [](ProductosCompanion& p) { p.tasaIva = QStringLiteral("0"); });
    const Sesion caro = sesion(Rol::cajero, QStringLiteral("Caro"));
    const Sesion dani = sesion(Rol::cajero, QStringLiteral("Dani"));
    // Dani ends with 1500 in one ticket, Caro with 500 + 500 = 1000 in two and Ana with 500, so
    // the expected order differs from the order in which they sold.
    vender(caro, {{.productoId = pan, .cantidad = 1000}}, {pago("efectivo", 500)});
    vender(dani, {{.productoId = pan, .cantidad = 3000}}, {pago("efectivo", 1500)});
    vender(m_ana, {{.productoId = pan, .cantidad = 1000}}, {pago("efectivo", 500)});
    vender(caro, {{.productoId = pan, .cantidad = 1000}}, {pago("efectivo", 500)});
    // The users are removed only after selling, because a sale needs the session of an existing
    // cashier.
    db().usuarios().borrar(igual(UsuariosTable::c::id, caro.usuario.id) ||
                           igual(UsuariosTable::c::id, dani.usuario.id));

    const auto r = reportes().ventas(m_ana, Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14)));
    // Largest total first; equal totals keep the order first met.
    EXPECT_EQ(r.porCajero,
              (std::vector<VentasCajero>{
                  {QStringLiteral("?"), 1, 1500}, {QStringLiteral("?"), 2, 1000}, {QStringLiteral("Ana"), 1, 500}}));
}

TEST_F(Reportes, FormasDePagoEnElOrdenEnQueAparecen) {
    const QString pan =
        producto(QStringLiteral("Pan"), 500, [](ProductosCompanion& p) { p.tasaIva = QStringLiteral("0"); });
    // Within one sale the card is stored before the cash.
    vender(m_ana, {{.productoId = pan, .cantidad = 4000}}, {pago("efectivo", 1500), pago("tarjeta", 500)});
    // Moves the clock so that the credit sale is later than the first one. With equal times the
    // order of the two sales would not rest on the date.
    m_reloj.avanzar(std::chrono::minutes(5));
    vender(m_ana, {{.productoId = pan, .cantidad = 1000}}, {pago("credito", 500)}, cliente(10000));
    const auto r = reportes().ventas(m_ana, Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14)));
    EXPECT_EQ(r.porForma.sumas(), (std::vector<std::pair<QString, qint64>>{{QStringLiteral("tarjeta"), 500},
                                                                           {QStringLiteral("efectivo"), 1500},
                                                                           {QStringLiteral("credito"), 500}}));
}

TEST_F(Reportes, ImpuestosPorTasaDeVentasYComprasRecibidas) {
    const QString general = producto(QStringLiteral("Refresco"), 1160);
    const QString frontera =
        producto(QStringLiteral("Leche"), 1080, [](ProductosCompanion& p) { p.tasaIva = QStringLiteral("8"); });
    // The price includes both taxes, one on top of the other: 10000 plus 8 % IEPS makes 10800, and
    // 16 % VAT on that is 1728, which gives 12528.
    const QString botana =
        producto(QStringLiteral("Botana"), 12528, [](ProductosCompanion& p) { p.tasaIepsPb = qint64{800}; });
    vender(m_ana,
           {{.productoId = general, .cantidad = 1000},
            {.productoId = frontera, .cantidad = 1000},
            {.productoId = botana, .cantidad = 1000}},
           {pago("efectivo", 20000)});
    // The cancelled sale carries 800 of VAT. If it were counted, the VAT on sales would be 2768
    // instead of 1968.
    const auto cancelada = vender(m_ana, {{.productoId = general, .cantidad = 5000}}, {pago("efectivo", 5800)});
    cancelar(cancelada.venta.id);

    const QString proveedor = nuevoId();
    db().proveedores().insertar(
        ProveedoresCompanion{.id = proveedor, .nombre = QStringLiteral("Distribuidora"), .actualizadoEn = ahoraIso()});
    // Writes the purchase straight into the table, so the test chooses its date, taxes and state
    // without going through a receiving process. The total is kept consistent with its parts.
    auto compra = [&](const QString& fecha, qint64 iva, qint64 ieps, EstadoCompra estado) {
        db().compras().insertar(ComprasCompanion{.id = nuevoId(),
                                                 .dispositivoId = m_dispositivo,
                                                 .usuarioId = m_ana.usuario.id,
                                                 .proveedorId = proveedor,
                                                 .fecha = fecha,
                                                 .subtotal = qint64{10000},
                                                 .ieps = ieps,
                                                 .iva = iva,
                                                 .total = 10000 + ieps + iva,
                                                 .formaPago = codigo(FormaPagoCompra::contado),
                                                 .estado = codigo(estado)});
    };
    // Only the first two purchases count: 1600 + 1600 = 3200 of VAT and 800 of IEPS. The odd
    // amounts on the cancelled one and on the one dated at the next local midnight make it plain
    // in a failure which of them slipped in.
    compra(QStringLiteral("2026-12-14T16:00:00.000Z"), 1600, 800, EstadoCompra::recibida);
    compra(QStringLiteral("2026-12-14T17:00:00.000Z"), 1600, 0, EstadoCompra::recibida);
    compra(QStringLiteral("2026-12-14T18:00:00.000Z"), 9999, 9999, EstadoCompra::cancelada);
    compra(QStringLiteral("2026-12-15T06:00:00.000Z"), 7777, 7777, EstadoCompra::recibida); // the next day

    const auto r = reportes().impuestos(m_ana, Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14)));
    // VAT: 16% of $10.00, 8% of $10.00 and 16% of $108.00 (base $100.00 plus 8% IEPS).
    EXPECT_EQ(
        r, (ResumenImpuestos{.ivaVentas = 160 + 80 + 1728, .iepsVentas = 800, .ivaCompras = 3200, .iepsCompras = 800}));
}

TEST_F(Reportes, CortesCerradosEnElPeriodo) {
    // Inserts a shift directly, with opening and closing users that need not exist. The state and
    // the expected cash follow from whether a closing time is given, so a shift cannot end up
    // closed without a time.
    auto turno = [&](const QString& abrio, const std::optional<QString>& cerro,
                     const std::optional<QString>& cerradoEn) {
        const QString id = nuevoId();
        db().turnos().insertar(
            TurnosCompanion{.id = id,
                            .dispositivoId = nuevoId(),
                            .usuarioId = abrio,
                            .abiertoEn = QStringLiteral("2026-12-14T14:00:00.000Z"),
                            .fondoInicial = qint64{10000},
                            .estado = codigo(cerradoEn ? EstadoTurno::cerrado : EstadoTurno::abierto),
                            .cerradoEn = cerradoEn,
                            .cerradoPor = cerro,
                            .efectivoEsperado = cerradoEn ? std::optional<qint64>(25000) : std::nullopt});
        return id;
    };
    const QString temprano = turno(m_ana.usuario.id, m_beto.usuario.id, QStringLiteral("2026-12-14T18:00:00.000Z"));
    // The last millisecond of December 14 in Mexico City, so it still belongs to the period. Its
    // opener is an id with no user and its closer is missing; both must be shown as "?".
    const QString tarde = turno(nuevoId(), std::nullopt, QStringLiteral("2026-12-15T05:59:59.999Z"));
    turno(m_ana.usuario.id, m_ana.usuario.id, QStringLiteral("2026-12-15T06:00:00.000Z")); // the next period
    turno(m_ana.usuario.id, std::nullopt, std::nullopt);                                   // still open

    const auto cortes = reportes().cortes(m_ana, Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14)));
    // Two shifts are listed, the latest closing first. The one opened in the set-up is still open
    // and is left out like the one above.
    ASSERT_EQ(cortes.size(), 2u);
    EXPECT_EQ(cortes[0].turno.id, tarde);
    EXPECT_EQ(cortes[0].abrio, QStringLiteral("?"));
    EXPECT_EQ(cortes[0].cerro, QStringLiteral("?"));
    EXPECT_EQ(cortes[1].turno.id, temprano);
    EXPECT_EQ(cortes[1].abrio, QStringLiteral("Ana"));
    EXPECT_EQ(cortes[1].cerro, QStringLiteral("Beto"));
    EXPECT_EQ(cortes[1].turno.efectivoEsperado, 25000);
}

// A cashier's session lacks the permission to see reports. Each report has to check it before
// touching the database, so that a refusal reveals nothing and does not depend on the state of the
// data.
TEST_F(Reportes, CadaReporteExigeVerReportesAntesDeConsultar) {
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Caro"));
    // A closed database fails any query: the permission must fail first.
    db().cerrar();
    auto r = reportes();
    const auto hoy = Periodo::dias(QDate(2026, 12, 14), QDate(2026, 12, 14));
    // One call per report. A report added to the service needs its own entry here, as nothing else
    // in this test would notice that its check is missing.
    const std::vector<std::function<void()>> llamadas{
        [&] { r.ventas(cajero, hoy); },          [&] { r.productosVendidos(cajero, hoy); },
        [&] { r.impuestos(cajero, hoy); },       [&] { r.cortes(cajero, hoy); },
        [&] { r.inventarioValorizado(cajero); }, [&] { r.kardex(cajero, nuevoId()); },
        [&] { r.caducidades(cajero, 30); },      [&] { r.libroAntibioticos(cajero, hoy); },
        [&] { r.bitacora(cajero, hoy); },
    };
    for (const auto& llamada : llamadas) {
        EXPECT_THROW(llamada(), SinPermiso);
    }
}

// Five products are created and three are listed. The kit and the retired product are left out,
// the latter even though it has a unit in stock, while the service product without inventory stays
// in the list with 0.
TEST_F(Reportes, InventarioValorizado) {
    const QString aceite =
        producto(QStringLiteral("Aceite"), 1500, [](ProductosCompanion& p) { p.costo = qint64{1000}; });
    const QString negativo = producto(QStringLiteral("Cloro"), 2000, [](ProductosCompanion& p) {
        p.costo = qint64{900};
        p.codigoBarras = QStringLiteral("7502");
    });
    const QString servicio = producto(QStringLiteral("Recarga"), 1000, [](ProductosCompanion& p) {
        p.sinInventario = true;
        p.unidad = QStringLiteral("servicio");
    });
    const QString kit = producto(QStringLiteral("Despensa"), 9000, [](ProductosCompanion& p) { p.esKit = true; });
    const QString retirado = producto(QStringLiteral("Bolsa"), 100, [](ProductosCompanion& p) { p.activo = false; });
    // 2.5 units are worth 2.5 × 1000 = 2500 at cost and 2.5 × 1500 = 3750 at the selling price.
    entrada(aceite, 2500, std::nullopt, TipoMovimiento::inicial);
    // Leaves the product at minus one unit. The report shows the negative stock as it is but
    // values it at 0, so a counting error does not lower the value of the rest.
    entrada(negativo, -1000, std::nullopt, TipoMovimiento::ajuste);
    entrada(retirado, 1000);
    (void)servicio;
    (void)kit;

    const auto existencias = reportes().inventarioValorizado(m_ana);
    ASSERT_EQ(existencias.size(), 3u);
    EXPECT_EQ(existencias[0].producto.id, aceite);
    EXPECT_EQ(existencias[0].existencia, 2500);
    EXPECT_EQ(existencias[0].valorCosto(), 2500);
    EXPECT_EQ(existencias[0].valorVenta(), 3750);
    EXPECT_EQ(existencias[1].producto.id, negativo);
    EXPECT_EQ(existencias[1].existencia, -1000);
    EXPECT_EQ(existencias[1].valorCosto(), 0);
    EXPECT_EQ(existencias[1].valorVenta(), 0);
    EXPECT_EQ(existencias[2].existencia, 0);
    // The rows come by name. The quantity is printed without trailing zeros and amounts with two
    // decimals; a product without a bar code leaves its cell empty.
    EXPECT_EQ(ServicioReportes::csvInventario(existencias),
              conBom("Producto,Código,Existencia,Unidad,Costo,Valor a costo,Precio,Valor a precio\n"
                     "Aceite,,2.5,pieza,10.00,25.00,15.00,37.50\n"
                     "Cloro,7502,-1,pieza,9.00,0.00,20.00,0.00\n"
                     "Recarga,,0,servicio,0.00,0.00,10.00,0.00\n"));
}

TEST_F(Reportes, KardexConSaldoCorrido) {
    const QString p = producto(QStringLiteral("Aceite"), 1500);
    const QString otro = producto(QStringLiteral("Sal"), 900);
    // A product that never moved gives an empty ledger and not a row with a zero balance.
    EXPECT_TRUE(reportes().kardex(m_ana, p).empty());

    entrada(p, 10000, std::nullopt, TipoMovimiento::inicial);
    // Stock of another product, received at the same time as the first, must neither appear in
    // this ledger nor enter its balance.
    entrada(otro, 5000);
    a(QDate(2026, 12, 14), QTime(11, 0));
    const auto venta = vender(m_ana, {{.productoId = p, .cantidad = 3500}}, {pago("efectivo", 6000)});
    // Same timestamp: insertion order decides.
    entrada(p, -500, std::nullopt, TipoMovimiento::merma);
    entrada(p, 250, std::nullopt, TipoMovimiento::ajuste);
    // Records a further outgoing movement against the same sale directly through the inventory
    // service, marked for checking. That takes the balance below zero, which the ledger has to
    // show as it is.
    db().transaccion([&] {
        ServicioInventario(db(), reloj())
            .registrar(-7000, p, TipoMovimiento::venta,
                       {.documentoTipo = DocumentoMovimiento::venta, .documentoId = venta.venta.id, .revisar = true});
    });

    const auto k = reportes().kardex(m_ana, p);
    std::vector<qint64> saldos;
    for (const auto& r : k) {
        saldos.push_back(r.saldo);
    }
    // Each balance is the one before plus the signed quantity: 10000 - 3500 = 6500, - 500 = 6000,
    // + 250 = 6250, - 7000 = -750.
    EXPECT_EQ(saldos, (std::vector<qint64>{10000, 6500, 6000, 6250, -750}));
    // The sign of the quantity picks the column: positive ones go to "Entrada" and negative ones,
    // without their sign, to "Salida", with 0 in the other. Only the movement marked for checking
    // has "sí" in the last column.
    EXPECT_EQ(ServicioReportes::csvKardex(k), conBom("Fecha,Tipo,Documento,Entrada,Salida,Saldo,Revisar\n"
                                                     "2026-12-14T16:00:00.000Z,inicial,,10,0,10,\n"
                                                     "2026-12-14T17:00:00.000Z,venta,venta,0,3.5,6.5,\n"
                                                     "2026-12-14T17:00:00.000Z,merma,,0,0.5,6,\n"
                                                     "2026-12-14T17:00:00.000Z,ajuste,,0.25,0,6.25,\n"
                                                     "2026-12-14T17:00:00.000Z,venta,venta,0,7,-0.75,sí\n"));
}

TEST_F(Reportes, CaducidadesEnDiasDeCalendario) {
    const QString amoxi =
        producto(QStringLiteral("Amoxicilina"), 8000, [](ProductosCompanion& p) { p.manejaLotes = true; });
    const QString retirado = producto(QStringLiteral("Jarabe"), 5000, [](ProductosCompanion& p) {
        p.manejaLotes = true;
        p.activo = false;
    });
    // 2021-04-01, three days before Mexico City moved its clocks forward (April 4).
    a(QDate(2021, 4, 1), QTime(10, 0));
    const QString vencido = lote(amoxi, QStringLiteral("V"), QStringLiteral("2021-03-22"));
    const QString hoy = lote(amoxi, QStringLiteral("H"), QStringLiteral("2021-04-01"));
    const QString trasCambio = lote(amoxi, QStringLiteral("C"), QStringLiteral("2021-04-05"));
    // Exactly 30 days after April 1, so it is on the limit and included; the batch of May 2 is at
    // 31 and is not. Its product is retired, yet the batch is listed because there is still stock
    // to deal with.
    const QString enLimite = lote(retirado, QStringLiteral("L"), QStringLiteral("2021-05-01"));
    const QString fuera = lote(amoxi, QStringLiteral("F"), QStringLiteral("2021-05-02"));
    const QString agotado = lote(amoxi, QStringLiteral("A"), QStringLiteral("2021-04-02"));
    for (const auto& l : {vencido, hoy, trasCambio, fuera, agotado}) {
        entrada(amoxi, 1000, l);
    }
    entrada(retirado, 2000, enLimite);
    // Brings the batch down to zero. It expires the next day, but with no stock left there is
    // nothing to report.
    entrada(amoxi, -1000, agotado, TipoMovimiento::ajuste);

    const auto c = reportes().caducidades(m_ana, 30);
    QStringList vistos;
    for (const auto& x : c) {
        // The days are optional because a date may be unreadable. The value 999 stands in for that
        // case, so an unexpected one would show in the comparison.
        vistos << x.lote.codigo + QLatin1Char(':') + QString::number(x.diasRestantes.value_or(999));
    }
    // After the change the expiry's midnight is 23 hours closer, and it still is 4 calendar days away.
    EXPECT_EQ(vistos, QStringList({QStringLiteral("V:-10"), QStringLiteral("H:0"), QStringLiteral("C:4"),
                                   QStringLiteral("L:30")}));
    EXPECT_EQ(c.back().existencia, 2000);

    // A limit of 0 days still includes what expires today, along with what has already expired.
    const auto cero = reportes().caducidades(m_ana, 0);
    ASSERT_EQ(cero.size(), 2u);
    EXPECT_EQ(cero[1].lote.id, hoy);
}

TEST_F(Reportes, ElLimiteDeCaducidadCuentaDiasNoHoras) {
    const QString p = producto(QStringLiteral("Leche"), 2000, [](ProductosCompanion& x) { x.manejaLotes = true; });
    // 2021-10-31 had 25 hours in Mexico City: 24 hours after its midnight it still was the 31st, at 23:00.
    a(QDate(2021, 10, 31), QTime(9, 0));
    entrada(p, 1000, lote(p, QStringLiteral("M"), QStringLiteral("2021-11-01")));
    // The batch is one calendar day away, so a limit of 1 has to include it. A limit taken as 24
    // hours from midnight would end at 23:00 on the 31st and lose it.
    const auto c = reportes().caducidades(m_ana, 1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].diasRestantes, 1);
}

TEST_F(Reportes, UnaCaducidadImposibleNoTumbaElReporteNiLaBaja) {
    // Purchases take any date of the right shape and other tills' batches arrive unchecked.
    const QString p =
        producto(QStringLiteral("Amoxicilina"), 8000, [](ProductosCompanion& x) { x.manejaLotes = true; });
    a(QDate(2027, 3, 1), QTime(10, 0));
    // A day or month out of range carries over into the next one, so this date reads as March 2,
    // one day after the clock's date. The other impossible dates follow the same rule, forwards
    // for too large a value and backwards for day 00.
    const QString treinta = lote(p, QStringLiteral("F30"), QStringLiteral("2027-02-30")); // March 2
    const QString trece = lote(p, QStringLiteral("M13"), QStringLiteral("2026-13-01"));   // 2027-01-01
    const QString ilegible = lote(p, QStringLiteral("X"), QStringLiteral("pronto"));
    const QString cero = lote(p, QStringLiteral("D0"), QStringLiteral("2027-04-00"));   // March 31
    const QString lejos = lote(p, QStringLiteral("A31"), QStringLiteral("2027-04-31")); // May 1
    const QString normal = lote(p, QStringLiteral("N"), QStringLiteral("2027-03-10"));
    for (const auto& l : {treinta, trece, ilegible, cero, lejos, normal}) {
        entrada(p, 1000, l);
    }

    const auto c = reportes().caducidades(m_ana, 30);
    QStringList vistos;
    for (const auto& x : c) {
        vistos << x.lote.codigo + QLatin1Char(':') +
                      (x.diasRestantes ? QString::number(*x.diasRestantes) : QStringLiteral("?"));
    }
    // The batch whose date cannot be read comes first, without a number of days, so it is not
    // overlooked. The rest go by days left: January 1 is 59 days ago and March 31 is 30 days
    // ahead. May 1 is beyond the limit and is missing.
    EXPECT_EQ(vistos, QStringList({QStringLiteral("X:?"), QStringLiteral("M13:-59"), QStringLiteral("F30:1"),
                                   QStringLiteral("N:9"), QStringLiteral("D0:30")}));

    // The write-off it offers reads the date the same way; one that cannot be read does not hold it back.
    ServicioInventario inventario(db(), reloj());
    // The call gives back the quantity written off, the whole unit of the batch. It works on a
    // date of month 13 because that reads as January 1, already past.
    EXPECT_EQ(inventario.bajaPorCaducidad(m_ana, trece), 1000);
    EXPECT_EQ(inventario.bajaPorCaducidad(m_ana, ilegible), 1000);
    // February 30 reads as March 2, which is tomorrow by the clock, so the write-off has to be
    // refused.
    esperarError<ErrorArgumento>([&] { inventario.bajaPorCaducidad(m_ana, treinta); },
                                 QStringLiteral("El lote F30 todavía no caduca"));
}

TEST_F(Reportes, LibroDeAntibioticos) {
    const QString amoxi = producto(QStringLiteral("Amoxicilina 500 mg"), 8000, [](ProductosCompanion& p) {
        p.antibiotico = true;
        p.requiereReceta = true;
        p.manejaLotes = true;
        p.registroSanitario = QStringLiteral("123M2020 SSA");
    });
    const QString azitro = producto(QStringLiteral("Azitromicina"), 9000, [](ProductosCompanion& p) {
        p.antibiotico = true;
        p.requiereReceta = true;
    });
    const QString otro = producto(QStringLiteral("Paracetamol"), 3000);
    const QString l1 = lote(amoxi, QStringLiteral("L1"), QStringLiteral("2027-01-31"));
    const QString l2 = lote(amoxi, QStringLiteral("L2"), QStringLiteral("2027-06-30"));
    // L1 expires first and holds 2 units, fewer than the first sale needs. That sale of 3
    // therefore takes both and one more from L2.
    entrada(amoxi, 2000, l1);
    entrada(amoxi, 5000, l2);
    entrada(azitro, 10000);
    entrada(otro, 10000);
    // The patient's name has a comma and quotation marks on purpose, so the export has to quote
    // the cell and double the marks.
    const Receta receta{QStringLiteral("Dra. Ruiz"), QStringLiteral("1234567"), QStringLiteral("Pediatría"),
                        QStringLiteral("Pérez, \"Juanito\"")};
    const QDate dia(2026, 12, 14);

    // Two batches in one sale: two rows with the stock after the whole sale.
    a(dia, QTime(10, 0));
    // Amoxicillin goes from 7 units to 4, and both rows of the sale show 4, not 5 and 4.
    // Paracetamol is on the same ticket but is no antibiotic, so it has no row.
    vender(m_ana, {{.productoId = amoxi, .cantidad = 3000}, {.productoId = otro, .cantidad = 1000}},
           {pago("efectivo", 30000)}, std::nullopt, receta);
    // Sold and cancelled: never in the register; its returned stock counts for later sales only.
    a(dia, QTime(11, 0));
    const auto cancelada =
        vender(m_ana, {{.productoId = amoxi, .cantidad = 1000}}, {pago("efectivo", 8000)}, std::nullopt, receta);
    a(dia, QTime(11, 30));
    cancelar(cancelada.venta.id);
    // 21:30 local is already the 15th in UTC.
    a(dia, QTime(21, 30));
    // L1 is used up, so the amoxicillin comes from L2 alone. Its stock goes from 4 to 3 because
    // the cancelled sale gave its unit back. Azithromycin goes from 10 to 8 and has no batch.
    vender(m_ana, {{.productoId = azitro, .cantidad = 2000}, {.productoId = amoxi, .cantidad = 1000}},
           {pago("efectivo", 30000)}, std::nullopt, receta);
    // A sale of the following day, to check that it stays out of the register asked for and does
    // not lower the stock shown for the day before.
    a(dia.addDays(1), QTime(9, 0));
    vender(m_ana, {{.productoId = azitro, .cantidad = 1000}}, {pago("efectivo", 9000)}, std::nullopt, receta);

    const auto libro = reportes().libroAntibioticos(m_ana, Periodo::dias(dia, dia));
    QStringList vistos;
    for (const auto& r : libro) {
        vistos << r.producto.nombre + QLatin1Char('|') + (r.lote ? r.lote->codigo : QStringLiteral("-")) +
                      QLatin1Char('|') + QString::number(r.cantidad) + QLatin1Char('|') +
                      QString::number(r.existenciaDespues);
    }
    EXPECT_EQ(vistos,
              QStringList(
                  {QStringLiteral("Amoxicilina 500 mg|L1|2000|4000"), QStringLiteral("Amoxicilina 500 mg|L2|1000|4000"),
                   QStringLiteral("Azitromicina|-|2000|8000"), QStringLiteral("Amoxicilina 500 mg|L2|1000|3000")}));
    // The date is written in local time; in UTC this sale would read 03:30 on the 15th.
    EXPECT_EQ(libro[2].fecha(), QStringLiteral("2026-12-14 21:30"));

    const QString csv = ServicioReportes::csvLibroAntibioticos(libro);
    const QStringList lineas = csv.split(QLatin1Char('\n'));
    ASSERT_EQ(lineas.size(), 6); // header, four rows and the empty text after the last line feed
    EXPECT_EQ(lineas[0], conBom("Fecha,Folio,Medicamento,Registro sanitario,Lote,Caducidad,Cantidad,Existencia "
                                "después,Médico,Cédula,Paciente"));
    // Quantity and stock are printed in units, 2 and 4, and not in thousandths.
    EXPECT_EQ(lineas[1], QStringLiteral("2026-12-14 10:00,A-1,Amoxicilina 500 mg,123M2020 SSA,L1,2027-01-31,2,4,"
                                        "Dra. Ruiz,1234567,\"Pérez, \"\"Juanito\"\"\""));
    // The folio jumps from A-1 to A-3 because the cancelled sale used A-2. Sanitary registration,
    // batch and expiry are empty for this product, and their commas must still be there.
    EXPECT_EQ(lineas[3], QStringLiteral("2026-12-14 21:30,A-3,Azitromicina,,,,2,8,Dra. Ruiz,1234567,\"Pérez, "
                                        "\"\"Juanito\"\"\""));
    EXPECT_TRUE(lineas[5].isEmpty());
}

TEST_F(Reportes, BitacoraConFiltroYUsuarios) {
    const QDate dia(2026, 12, 14);
    // Writes an event at a chosen local hour of the day, so the test controls the order without
    // moving the clock.
    auto evento = [&](AccionBitacora accion, const QTime& hora, const std::optional<QString>& usuario,
                      const std::optional<QString>& detalle) {
        registrarEvento(db(), accion, instanteDe(QDateTime(dia, hora, Qt::LocalTime)), usuario, detalle);
    };
    evento(AccionBitacora::aperturaCaja, QTime(8, 0), m_ana.usuario.id, QStringLiteral("Fondo $500.00"));
    evento(AccionBitacora::pinFallido, QTime(9, 0), std::nullopt, std::nullopt);
    evento(AccionBitacora::cancelacion, QTime(10, 0), m_beto.usuario.id,
           QStringLiteral("A-7: cliente dijo \"no\",\nse fue"));
    // The user id belongs to nobody in the table. The log leaves the name empty here, where the
    // sales and shift reports show "?".
    evento(AccionBitacora::cancelacion, QTime(11, 0), nuevoId(), QStringLiteral("A-8"));
    // Midnight of the next day is the closing limit of the period and must be left out, even for
    // the action that is filtered further down.
    registrarEvento(db(), AccionBitacora::cancelacion,
                    instanteDe(QDateTime(dia.addDays(1), QTime(0, 0), Qt::LocalTime)), m_ana.usuario.id,
                    QStringLiteral("del día siguiente"));

    const auto periodo = Periodo::dias(dia, dia);
    const auto todas = reportes().bitacora(m_ana, periodo);
    QStringList acciones;
    for (const auto& e : todas) {
        acciones << e.evento.accion + QLatin1Char('/') + e.usuario;
    }
    // The newest event comes first, the reverse of the order in which they were written. An event
    // without a user and one with an unknown user both give an empty name.
    EXPECT_EQ(acciones, QStringList({QStringLiteral("cancelacion/"), QStringLiteral("cancelacion/Beto"),
                                     QStringLiteral("pin_fallido/"), QStringLiteral("apertura_caja/Ana")}));

    // The filter compares the stored code of the action. A code with no events gives an empty
    // list, and its export is the header alone.
    const auto cancelaciones = reportes().bitacora(m_ana, periodo, QStringLiteral("cancelacion"));
    EXPECT_EQ(ServicioReportes::csvBitacora(cancelaciones),
              conBom("Fecha,Usuario,Acción,Detalle\n"
                     "2026-12-14T17:00:00.000Z,,cancelacion,A-8\n"
                     "2026-12-14T16:00:00.000Z,Beto,cancelacion,\"A-7: cliente dijo \"\"no\"\",\nse fue\"\n"));

    const auto ninguna = reportes().bitacora(m_ana, periodo, QStringLiteral("reimpresion"));
    EXPECT_TRUE(ninguna.empty());
    EXPECT_EQ(ServicioReportes::csvBitacora(ninguna), conBom("Fecha,Usuario,Acción,Detalle\n"));
}

// A pharmacy's random history over two years: antibiotics with and without batches, other products, sales of one to
// four lines (a line per batch it took from), some cancelled, stock received and adjusted, a product that becomes an
// antibiotic after it was sold. The register, which starts from the antibiotics through the index of the lines by
// product, lists exactly what the join of every line of the period lists, and so it does when that index is gone;
// the expiries, which read the stock of their batches in chunks, list each batch with its own stock.
TEST_F(Reportes, ElLibroYLasCaducidadesDicenLoMismoQueLeerLineaPorLineaYLotePorLote) {
    // The seed is fixed so that a failure can be repeated. Adding or moving a call to the
    // generator changes the whole history after it, so the amount of data checked further down may
    // change as well.
    std::mt19937 g(2142);
    const auto al = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g); };
    QStringList productos;
    QStringList conLotes;
    for (int i = 0; i < 10; ++i) {
        // The remainders mix the properties: products 0, 3, 6 and 9 are antibiotics and the even
        // ones have batches, so 0 and 6 are both and 3 and 9 are antibiotics without batches.
        // Names repeat after seven products, so nothing can rely on them being unique.
        productos << producto(QStringLiteral("Medicamento %1").arg(i % 7), 1000 + 250 * i, [i](ProductosCompanion& p) {
            p.antibiotico = i % 3 == 0;
            p.requiereReceta = i % 3 == 0;
            p.manejaLotes = i % 2 == 0;
        });
        if (i % 2 == 0) {
            conLotes << productos.back();
        }
    }
    QStringList lotes;
    for (int i = 0; i < 16; ++i) {
        const QString p = conLotes[al(conLotes.size())];
        // Expiries around today, a few of them impossible or unreadable dates.
        const QString caducidad = i % 7 == 6   ? QStringLiteral("2027-02-30")
                                  : i % 9 == 8 ? QStringLiteral("pronto")
                                               : fechaIso(QDate(2026, 12, 14).addDays(al(200) - 60));
        lotes << lote(p, QStringLiteral("L%1").arg(i), caducidad);
        entrada(p, 1000 * (1 + al(8)), lotes.back());
    }
    for (const auto& p : productos) {
        // Stock without a batch for each product, those with batches included. It is dated
        // December 14, 2026, later than all the sales below, so a balance summed by date can be
        // negative; both readings start from 0 and must agree on that.
        entrada(p, 1000 * (5 + al(20)));
    }
    const Receta receta{QStringLiteral("Dra. Ruiz"), QStringLiteral("1234567"), QStringLiteral("General"),
                        QStringLiteral("Juan")};
    QStringList vendidas;
    for (int n = 0; n < 120; ++n) {
        // The dates jump back and forth between June 1, 2025 and December 12, 2026, so the order
        // of insertion is not the order of time. A register that relied on row order alone would
        // not match.
        a(QDate(2025, 6, 1).addDays(al(560)), QTime(8 + al(13), al(60)));
        std::vector<ItemVenta> items;
        for (int i = 0, lineas = 1 + al(4); i < lineas; ++i) {
            items.push_back({.productoId = productos[al(productos.size())], .cantidad = 250 * (1 + al(6))});
        }
        try {
            vendidas << vender(m_ana, items, {pago("efectivo", 1'000'000)}, std::nullopt, receta).venta.id;
        } catch (const ErrorArgumento&) {
            continue; // a batch sold out: the sale is refused, as at the counter
        }
        if (al(8) == 0) {
            // takeAt removes the sale from the list as it picks it, so no sale is cancelled twice.
            // It may pick any sale kept so far, not only the one just made.
            cancelar(vendidas.takeAt(al(vendidas.size())));
        }
        if (al(10) == 0) {
            entrada(productos[al(productos.size())], 1000 * (1 + al(5)), std::nullopt, TipoMovimiento::ajuste);
        }
        if (n == 60) {
            // Sold as a plain product so far: its earlier sales enter the register as well.
            db().productos().actualizar(ProductosCompanion{.antibiotico = true},
                                        igual(ProductosTable::c::id, productos[1]));
        }
    }
    // Puts the clock back to the fixed day, since the expiry report counts its days from it and
    // the sales have left it at a random date.
    a(QDate(2026, 12, 14), QTime(10, 0));

    // The register as the join of every line of the period gives it, with each product's ledger summed from 0.
    const auto leido = [&](const Periodo& periodo) {
        const auto filas =
            db().ventaLineas()
                .consulta()
                .unir<VentasTable>(columnasIguales(VentasTable::c::id, VentaLineasTable::c::ventaId))
                .unir<ProductosTable>(columnasIguales(ProductosTable::c::id, VentaLineasTable::c::productoId))
                .unirIzquierda<LotesTable>(columnasIguales(LotesTable::c::id, VentaLineasTable::c::loteId))
                .donde(igual(ProductosTable::c::antibiotico, true) &&
                       igual(VentasTable::c::estado, QStringLiteral("pagada")) &&
                       mayorIgual(VentasTable::c::fecha, periodo.isoDesde()) &&
                       menor(VentasTable::c::fecha, periodo.isoHasta()))
                .ordenar({asc(VentasTable::c::fecha), asc(VentasTable::c::folio), asc(VentaLineasTable::c::rowid)})
                .listaUnida();
        QHash<QString, std::vector<Movimiento>> libros;
        QStringList r;
        for (const auto& f : filas) {
            const auto linea = *f.leer<VentaLineasTable>();
            // Reads the ledger of each product only once and in order of date, then of row, since
            // the same product appears in many lines.
            if (!libros.contains(linea.productoId)) {
                libros.insert(
                    linea.productoId,
                    db().movimientos().lista(igual(MovimientosTable::c::productoId, linea.productoId),
                                             {asc(MovimientosTable::c::fecha), asc(MovimientosTable::c::rowid)}));
            }
            qint64 saldo = 0;
            qint64 despues = 0;
            for (const auto& m : libros.value(linea.productoId)) {
                saldo += m.cantidad;
                // Keeps the balance after the last movement of the sale, not the first. If a sale
                // takes 2 units from one batch and 1 from another, the balance goes 7, 5, 4 and
                // both lines get 4.
                if (m.documentoId == linea.ventaId) {
                    despues = saldo;
                }
            }
            const auto lote = f.leer<LotesTable>();
            r << QStringList{linea.ventaId,
                             f.leer<VentasTable>()->recetaPaciente.value_or(QString()),
                             linea.productoId,
                             lote ? lote->id : QStringLiteral("-"),
                             QString::number(linea.cantidad),
                             QString::number(despues)}
                     .join(QLatin1Char('|'));
        }
        return r;
    };
    // Writes the rows of the report in the same form as the direct reading, so the two lists can
    // be compared as text, order included.
    const auto libro = [&](const Periodo& periodo) {
        QStringList r;
        for (const auto& x : reportes().libroAntibioticos(m_ana, periodo)) {
            r << QStringList{x.venta.id,
                             x.venta.recetaPaciente.value_or(QString()),
                             x.producto.id,
                             x.lote ? x.lote->id : QStringLiteral("-"),
                             QString::number(x.cantidad),
                             QString::number(x.existenciaDespues)}
                     .join(QLatin1Char('|'));
        }
        return r;
    };
    // The whole history, its first months, a single day and a stretch in the middle. In the later
    // ones the stock after each sale depends on movements from before the period.
    const std::vector<Periodo> periodos{
        Periodo::dias(QDate(2025, 1, 1), QDate(2026, 12, 31)), Periodo::dias(QDate(2025, 6, 1), QDate(2025, 12, 31)),
        Periodo::dias(QDate(2026, 3, 10), QDate(2026, 3, 10)), Periodo::dias(QDate(2026, 2, 1), QDate(2026, 8, 15))};
    const auto comparar = [&] {
        for (const auto& periodo : periodos) {
            SCOPED_TRACE(periodo.descripcion().toStdString());
            EXPECT_EQ(libro(periodo), leido(periodo));
        }
    };
    // Makes sure that the first comparison runs with the index in place; otherwise it would repeat
    // the case without it and prove nothing.
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheLineasPorProducto));
    // Guards against an empty comparison: two empty lists would be equal too, so the history must
    // yield more than 60 rows.
    ASSERT_GT(leido(periodos[0]).size(), 60);
    comparar();

    const auto caducidades = [&](int dias) {
        QStringList r;
        for (const auto& c : reportes().caducidades(m_ana, dias)) {
            r << c.lote.codigo + QLatin1Char(':') + QString::number(c.existencia);
        }
        return r;
    };
    for (const int dias : {0, 30, 180}) {
        SCOPED_TRACE(dias);
        QStringList esperadas;
        ServicioInventario inventario(db(), reloj());
        const QDate limite = QDate(2026, 12, 14).addDays(dias);
        // Works out the expected batches one by one, each with its own stock query. A batch counts
        // if its date is within the limit or cannot be read, and if it has at least one thousandth
        // in stock.
        for (const auto& l : db().lotes().lista()) {
            const auto vence = leerFechaFlexible(l.caducidad);
            const qint64 existencia = inventario.existenciaDe(l.productoId, l.id);
            if ((!vence || *vence <= limite) && existencia >= 1) {
                esperadas << l.codigo + QLatin1Char(':') + QString::number(existencia);
            }
        }
        const QStringList vistas = caducidades(dias);
        // The batches are read here in table order and the report has its own, so they are
        // compared as sets. The sizes are compared as well because a set would hide a batch listed
        // twice.
        EXPECT_EQ(QSet<QString>(vistas.begin(), vistas.end()), QSet<QString>(esperadas.begin(), esperadas.end()));
        EXPECT_EQ(vistas.size(), esperadas.size());
    }

    // Without the index of the lines (a till where it could not be built) the register reads the period's sales.
    quitarCaches(db().conexion());
    ASSERT_FALSE(cacheLista(db().conexion(), kCacheLineasPorProducto));
    comparar();
    // Opening the file builds it again.
    m_db = std::make_unique<BaseDatos>(ruta());
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheLineasPorProducto));
    comparar();
}
