/*
 * Checks how a sale is charged, split into rows, written and cancelled. The first test feeds
 * payments to the allocation function alone; the others run sales on a test database and check the
 * returned sale, the stored rows or the exact error text. Money is in centavos, quantities in
 * thousandths of a unit and percentages in hundredths of a percent, so 3000 sold at 1000 is three
 * units for $30.00, and a rate of 1000 is 10 %. Set-up order matters: products, batches and stock
 * must exist before the sale that uses them, and steps that close a shift or deactivate a customer
 * come after the checks that need them active.
 */
#include "servicios/fixture_ventas.h"

#include "dominio/dinero.h"
#include "servicios/impuesto_adicional.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"

#include <QSet>

using namespace pos;
using namespace pos::db;

TEST(AplicarPagos, SoloElEfectivoDaCambio) {
    const PagoIngresado tarjeta{QStringLiteral("tarjeta"), 4000, QStringLiteral("1234")};
    const PagoIngresado efectivo{QStringLiteral("efectivo"), 10000};
    // Both typing orders must give the same result: the card takes its 4000 first and comes first
    // in the list, and cash covers the remaining 6000. Handing over 10000 therefore returns 4000,
    // whichever payment was entered first.
    for (const auto& pagos : {std::vector{tarjeta, efectivo}, std::vector{efectivo, tarjeta}}) {
        const auto r = aplicarPagos(10000, pagos);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].forma, QStringLiteral("tarjeta"));
        EXPECT_EQ(r[0].monto, 4000);
        EXPECT_EQ(r[0].cambio, 0);
        EXPECT_EQ(r[0].referencia, QStringLiteral("1234"));
        EXPECT_EQ(r[1].monto, 6000);
        EXPECT_EQ(r[1].recibido, 10000);
        EXPECT_EQ(r[1].cambio, 4000);
    }
    // Cash after the total is covered is all change.
    const auto sobra = aplicarPagos(5000, {{QStringLiteral("tarjeta"), 5000}, efectivo});
    // The payment stays in the result with an applied amount of 0, so the cash received and
    // returned is still on record.
    EXPECT_EQ(sobra[1].monto, 0);
    EXPECT_EQ(sobra[1].cambio, 10000);

    // Each case is run against a total of 10000. Cash of 9000 leaves 1000 to collect, hence $10.00
    // in the message. The unknown form is reported as such although 100 would also fall short, and
    // the zero card payment is refused although the cash already covers the total.
    const std::vector<std::pair<std::vector<PagoIngresado>, QString>> fallas{
        {{}, QStringLiteral("Indica cómo paga el cliente")},
        {{{QStringLiteral("tarjeta"), 12000}}, QStringLiteral("El pago con tarjeta supera lo que falta por cobrar")},
        {{{QStringLiteral("efectivo"), 9000}}, QStringLiteral("Faltan $10.00 por cobrar")},
        {{{QStringLiteral("vales"), 100}}, QStringLiteral("Forma de pago desconocida: vales")},
        {{{QStringLiteral("efectivo"), 10000}, {QStringLiteral("tarjeta"), 0}},
         QStringLiteral("Los pagos deben ser mayores a cero")},
    };
    for (const auto& [pagos, mensaje] : fallas) {
        esperarError<PagoInvalido>([&] { aplicarPagos(10000, pagos); }, mensaje);
    }
}

// The promotion gives 300 and the typed discount 100, and the 400 is shared by quantity. The first
// row gets 400 times 2000 / 3000, cut down from 266.67 to 266, and the last gets the remaining
// 134. Giving the rest to the last row keeps the sum exact; rounding each row alone could lose a
// centavo.
TEST_F(Ventas, DescuentosSeRepartenEntreLotesYElUltimoTomaElResto) {
    const QString p = producto(QStringLiteral("Jarabe"), 1000, [](auto& x) { x.manejaLotes = true; });
    const QString a = lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31"));
    const QString b = lote(p, QStringLiteral("B"), QStringLiteral("2027-06-30"));
    existencias(p, 2000, a);
    existencias(p, 5000, b);
    const QString promo = promocionPorcentaje(p, 1000); // 10 % of 3000 = 300

    const auto r = vender({{.productoId = p, .cantidad = 3000, .descuento = 100}}, efectivo(2600));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].loteId, a);
    EXPECT_EQ(ls[0].cantidad, 2000);
    // The row's discount holds both parts: 200 of these 266 come from the promotion and 66 from
    // the typed discount. The promotion's part is also stored apart, so it must not be added to
    // this figure again.
    EXPECT_EQ(ls[0].descuento, 266);
    EXPECT_EQ(ls[0].descuentoPromocion, 200);
    EXPECT_EQ(ls[1].loteId, b);
    EXPECT_EQ(ls[1].descuento, 134);
    EXPECT_EQ(ls[1].descuentoPromocion, 100);
    EXPECT_EQ(ls[0].promocionId, promo);
    EXPECT_EQ(ls[1].promocionId, promo);
    EXPECT_EQ(r.venta.descuento, 400);
    EXPECT_EQ(r.venta.total, 2600);
    EXPECT_EQ(ls[0].importe + ls[1].importe, 2600);
    // The base and both taxes add up to the row's amount, so the taxes are contained in the price
    // and not added on top of it.
    EXPECT_EQ(ls[0].base + ls[0].ieps + ls[0].iva, ls[0].importe);
    // The manual discount leaves its audit event.
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("descuento")));
    // Only the typed 100 is audited; the promotion's 300 does not enter the text.
    EXPECT_EQ(evento.detalle, QStringLiteral("A-1: $1.00"));
    EXPECT_EQ(evento.referenciaId, r.venta.id);
}

// The product costs 1000 and has a 50 % promotion. The typed discount is measured against the full
// amount, before the promotion, so 1001 is refused for being one centavo too high.
TEST_F(Ventas, DescuentoManualMayorQueElImporteSeRechazaSinEscribir) {
    const QString p = producto(QStringLiteral("Galletas"), 1000);
    promocionPorcentaje(p, 5000);
    esperarError<ErrorArgumento>(
        [&] { vender({{.productoId = p, .cantidad = 1000, .descuento = 1001}}, efectivo(100)); },
        QStringLiteral("El descuento supera el importe"));
    // Row counts cannot be negative, so a sum of 0 proves that each of the tables is empty.
    EXPECT_EQ(filas("ventas") + filas("venta_lineas") + filas("movimientos"), 0);
    // A promotion that would take more than what the manual discount leaves is cut down to it.
    const auto r = vender({{.productoId = p, .cantidad = 1000, .descuento = 800}}, efectivo(100));
    const auto ls = lineas(r.venta.id);
    // The typed 800 is applied in full and leaves 200, so the promotion's 500 is cut to 200. The
    // amount stops at exactly 0 and never turns negative.
    EXPECT_EQ(ls[0].descuentoPromocion, 200);
    EXPECT_EQ(ls[0].importe, 0);
}

// Credit of 3000 and a card payment of 4000 leave 3000 of the 10000 to pay. Cash of 5000 covers
// that and returns 2000; only the applied 3000 counts as the cash payment's amount.
TEST_F(Ventas, PagosMixtosConCreditoTarjetaYEfectivo) {
    const QString p = producto(QStringLiteral("Aceite"), 10000);
    const QString c = cliente(QStringLiteral("Doña Lupe"), 50000);
    const auto r = vender({{.productoId = p, .cantidad = 1000}},
                          {{QStringLiteral("credito"), 3000},
                           {QStringLiteral("tarjeta"), 4000, QStringLiteral("8812")},
                           {QStringLiteral("efectivo"), 5000}},
                          c);
    ASSERT_EQ(r.pagos.size(), 3u);
    EXPECT_EQ(r.pagos[0].forma, QStringLiteral("credito"));
    EXPECT_EQ(r.pagos[1].forma, QStringLiteral("tarjeta"));
    EXPECT_EQ(r.pagos[1].referencia, QStringLiteral("8812"));
    EXPECT_EQ(r.pagos[2].forma, QStringLiteral("efectivo"));
    EXPECT_EQ(r.pagos[2].monto, 3000);
    EXPECT_EQ(r.pagos[2].recibido, 5000);
    EXPECT_EQ(r.cambio(), 2000);
    EXPECT_EQ(r.folio(), QStringLiteral("A-1"));
    EXPECT_EQ(r.venta.clienteId, c);
    EXPECT_EQ(r.venta.estado, QStringLiteral("pagada"));

    // Each written row is queued once, with the sale's timestamp.
    const auto colas =
        db().seleccionar(QStringLiteral("SELECT tabla, COUNT(*) AS n FROM bandeja_salida WHERE creado_en "
                                        "= ? GROUP BY tabla ORDER BY tabla"),
                         {r.venta.fecha});
    // The counts become texts such as pagos=3, so a single list comparison catches a missing
    // table, an extra one and a row queued twice. The query's ORDER BY makes the order of the list
    // predictable.
    QStringList vistas;
    for (const auto& f : colas) {
        vistas << f.texto(QStringLiteral("tabla")) + QLatin1Char('=') + f.texto(QStringLiteral("n"));
    }
    EXPECT_EQ(vistas, QStringList({QStringLiteral("movimientos=1"), QStringLiteral("pagos=3"),
                                   QStringLiteral("venta_lineas=1"), QStringLiteral("ventas=1")}));
}

// One sale of $100.00 is tried with customers in different states. The refusals that need Doña
// Lupe active must run before she is deactivated further down.
TEST_F(Ventas, CreditoYClienteSeValidan) {
    const QString p = producto(QStringLiteral("Aceite"), 10000);
    const QString lupe = cliente(QStringLiteral("Doña Lupe"), 3000);
    // The limit is 1000 and the debt 4000. The credit left would be -3000, but the message must
    // show $0.00, so the available credit has a floor of zero.
    const QString debe = cliente(QStringLiteral("Don Beto"), 1000, 4000);
    const std::vector<ItemVenta> items{{.productoId = p, .cantidad = 1000}};
    const std::vector<PagoIngresado> credito{{QStringLiteral("credito"), 5000}, {QStringLiteral("efectivo"), 5000}};
    esperarError<PagoInvalido>([&] { vender(items, credito, lupe); },
                               QStringLiteral("Crédito insuficiente: Doña Lupe tiene $30.00 disponibles"));
    esperarError<PagoInvalido>([&] { vender(items, credito, debe); },
                               QStringLiteral("Crédito insuficiente: Don Beto tiene $0.00 disponibles"));
    esperarError<PagoInvalido>([&] { vender(items, credito); },
                               QStringLiteral("Para vender a crédito elige un cliente"));
    // The whole sale is paid in cash here, so the customer is checked even when no credit is used.
    // The new id matches no stored customer.
    esperarError<ErrorArgumento>([&] { vender(items, efectivo(10000), nuevoId()); },
                                 QStringLiteral("Cliente inexistente"));
    db().clientes().actualizar(ClientesCompanion{.activo = false}, igual(ClientesTable::c::id, lupe));
    esperarError<ErrorArgumento>([&] { vender(items, efectivo(10000), lupe); },
                                 QStringLiteral("El cliente está dado de baja"));
    EXPECT_EQ(filas("ventas"), 0);
}

// The checks run in a fixed order, shown by fixing one problem at a time: first the doctor's name,
// then the licence number, then the patient's name, which is asked for antibiotics only.
TEST_F(Ventas, RecetasDeMedicamentos) {
    const QString receta = producto(QStringLiteral("Omeprazol"), 5000, [](auto& x) { x.requiereReceta = true; });
    const QString antibiotico = producto(QStringLiteral("Amoxicilina"), 8000, [](auto& x) {
        x.antibiotico = true;
        x.requiereReceta = true;
    });
    auto venta = [&](const QString& p, std::optional<Receta> r) {
        return vender({{.productoId = p, .cantidad = 1000}}, efectivo(10000), std::nullopt, r);
    };
    esperarError<RecetaRequerida>([&] { venta(receta, std::nullopt); },
                                  QStringLiteral("Captura el nombre del médico de la receta"));
    esperarError<RecetaRequerida>(
        [&] {
            // The licence number has four digits, one below the minimum of five. The doctor's name
            // is filled in so that the earlier check passes.
            venta(receta, Receta{QStringLiteral("Dra. Ruiz"), QStringLiteral("1234"), QString(), QString()});
        },
        QStringLiteral("La cédula profesional del médico debe tener de 5 a 10 dígitos"));
    esperarError<RecetaRequerida>(
        [&] {
            // Seven digits pass the licence check, so the refusal can only come from the missing
            // patient.
            venta(antibiotico, Receta{QStringLiteral("Dra. Ruiz"), QStringLiteral("1234567"), QString(), QString()});
        },
        QStringLiteral("Para antibióticos captura el nombre del paciente"));
    try {
        venta(receta, std::nullopt);
    } catch (const RecetaRequerida& e) {
        // Both texts of the exception must agree, so a caller may show either one.
        EXPECT_EQ(e.aTexto(), e.mensaje());
    }
    // A prescription product that is no antibiotic needs no patient.
    const auto r =
        venta(receta, Receta{QStringLiteral(" Dra. Ruiz "), QStringLiteral("1234567"), QString(), QString()});
    // Surrounding spaces are removed before the name is stored.
    EXPECT_EQ(r.venta.recetaMedico, QStringLiteral("Dra. Ruiz"));
    // A field left empty is stored as null, not as an empty text, so readers need to test for one
    // kind of absence only.
    EXPECT_EQ(r.venta.recetaEspecialidad, std::nullopt);
}

// A kit is charged as one row under its own id, while stock moves for its components. With 2
// Refresco and 1 Papas in each kit, three kits take 6000 and 3000 thousandths.
TEST_F(Ventas, KitMueveLaExistenciaDeSusComponentes) {
    const QString a = producto(QStringLiteral("Refresco"), 2000, [](auto& x) { x.costo = 1200; });
    const QString b = producto(QStringLiteral("Papas"), 1500, [](auto& x) { x.costo = 900; });
    const QString kit = producto(QStringLiteral("Combo"), 5000, [](auto& x) { x.esKit = true; });
    for (const auto& [componente, cantidad] : {std::pair{a, 2000}, std::pair{b, 1000}}) {
        db().kitComponentes().insertar(KitComponentesCompanion{
            .id = nuevoId(), .kitId = kit, .componenteId = componente, .cantidad = qint64{cantidad}});
    }
    existencias(a, 10000);
    existencias(b, 10000);
    const auto r = vender({{.productoId = kit, .cantidad = 3000}}, efectivo(15000));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0].productoId, kit);
    EXPECT_EQ(ls[0].cantidad, 3000);
    // This is the cost of one kit, built from its components: 2 times 1200 plus 1 times 900 is
    // 3300. It is not multiplied by the three kits sold.
    EXPECT_EQ(ls[0].costo, 3300);
    const auto ms = movimientos(r.venta.id);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].productoId, a);
    EXPECT_EQ(ms[0].cantidad, -6000);
    EXPECT_EQ(ms[1].productoId, b);
    EXPECT_EQ(ms[1].cantidad, -3000);
}

// Batch V has the earlier date and 9000 in stock, yet nothing is taken from it because it counts
// as expired. Batch T gives its 3000, and the missing 2000 go to a row and a movement without
// batch.
TEST_F(Ventas, LotesPrimeroEnCaducarYFaltanteMarcadoParaRevision) {
    const QString p = producto(QStringLiteral("Yogur"), 1500, [](auto& x) { x.manejaLotes = true; });
    const QString vencido = lote(p, QStringLiteral("V"), QStringLiteral("2026-12-01"));
    const QString tarde = lote(p, QStringLiteral("T"), QStringLiteral("2027-03-01"));
    existencias(p, 9000, vencido);
    existencias(p, 3000, tarde);
    const auto r = vender({{.productoId = p, .cantidad = 5000}}, efectivo(7500));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].loteId, tarde);
    EXPECT_EQ(ls[0].cantidad, 3000);
    EXPECT_EQ(ls[1].loteId, std::nullopt);
    EXPECT_EQ(ls[1].cantidad, 2000);
    const auto ms = movimientos(r.venta.id);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].cantidad, -3000);
    // Only the part that no batch covers is flagged. A flag on the whole sale would also mark the
    // 3000 that really came from batch T.
    EXPECT_FALSE(ms[0].revisar);
    EXPECT_EQ(ms[1].cantidad, -2000);
    EXPECT_TRUE(ms[1].revisar);

    // Without batches: one row, one movement flagged when the stock falls short; the sale is never refused.
    const QString sinLotes = producto(QStringLiteral("Pan"), 500);
    existencias(sinLotes, 2000);
    const auto r2 = vender({{.productoId = sinLotes, .cantidad = 5000}}, efectivo(2500));
    EXPECT_EQ(lineas(r2.venta.id).size(), 1u);
    const auto m2 = movimientos(r2.venta.id);
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0].cantidad, -5000);
    EXPECT_TRUE(m2[0].revisar);
    // Stock may go below zero: 2000 held less 5000 sold is -3000. Stopping at zero would lose the
    // shortfall that the flagged movement records.
    EXPECT_EQ(ServicioInventario(db()).existencia(sinLotes), -3000);
}

// The sale must be written as one unit. A failure at the payments, when its earlier rows are
// already in place, has to undo those rows, their queue entries and the folio.
TEST_F(Ventas, UnaFallaDespuesDeLasLineasNoDejaNada) {
    const QString p = producto(QStringLiteral("Leche"), 2500);
    existencias(p, 5000);
    // The set-up may already have queued rows, so the queue is compared with this starting count
    // and not with zero.
    const qint64 colaAntes = filas("bandeja_salida");
    // ABORT in SQLite undoes only the failing statement and leaves the transaction open. The rows
    // written earlier therefore disappear only if the sale service rolls its own transaction back.
    db().ejecutar(QStringLiteral("CREATE TRIGGER falla_pago BEFORE INSERT ON pagos BEGIN SELECT RAISE(ABORT, 'disco "
                                 "lleno'); END"));
    // The typed discount is here because it makes a sale leave an audit event too, which gives the
    // check on the audit log below something to prove.
    EXPECT_THROW(vender({{.productoId = p, .cantidad = 1000, .descuento = 100}}, efectivo(2500)), ErrorBaseDatos);
    EXPECT_EQ(filas("ventas") + filas("venta_lineas") + filas("pagos") + filas("bitacora"), 0);
    EXPECT_EQ(filas("movimientos"), 1); // only the stock entry of the fixture
    EXPECT_EQ(filas("bandeja_salida"), colaAntes);
    EXPECT_EQ(ServicioInventario(db()).existencia(p), 5000);
    // The trigger would make the next sale fail as well, so it goes before the folio is checked.
    db().ejecutar(QStringLiteral("DROP TRIGGER falla_pago"));
    // The folio taken by the failed sale is given again.
    EXPECT_EQ(vender({{.productoId = p, .cantidad = 1000}}, efectivo(2500)).folio(), QStringLiteral("A-1"));
}

// A product with an open price needs a typed price, and one with a fixed price refuses it.
// Inactive products, an empty sale and quantities below 1 are refused too.
TEST_F(Ventas, PreciosYProductosSeValidan) {
    const QString libre = producto(QStringLiteral("Varios"), 0, [](auto& x) { x.precioLibre = true; });
    const QString normal = producto(QStringLiteral("Jabón"), 1800);
    const QString inactivo = producto(QStringLiteral("Viejo"), 1800, [](auto& x) { x.activo = false; });
    esperarError<ErrorArgumento>([&] { vender({{.productoId = libre, .cantidad = 1000}}, efectivo(100)); },
                                 QStringLiteral("Indica el importe de Varios"));
    esperarError<ErrorArgumento>(
        [&] { vender({{.productoId = normal, .cantidad = 1000, .precio = qint64{1500}}}, efectivo(2000)); },
        QStringLiteral("Jabón no admite otro precio"));
    esperarError<ErrorArgumento>([&] { vender({{.productoId = inactivo, .cantidad = 1000}}, efectivo(2000)); },
                                 QStringLiteral("Producto inactivo: Viejo"));
    esperarError<ErrorArgumento>([&] { vender({}, efectivo(2000)); }, QStringLiteral("La venta no tiene productos"));
    // A quantity below 1 is refused as such, with or without a discount on the line.
    for (const qint64 cantidad : {0, -1000}) {
        // With a quantity of 0 the line is worth nothing, so a discount of 100 would also exceed
        // its amount. Expecting the quantity's message in both cases pins the quantity check ahead
        // of the discount check.
        for (const qint64 descuento : {0, 100}) {
            esperarError<ErrorArgumento>(
                [&] { vender({{.productoId = normal, .cantidad = cantidad, .descuento = descuento}}, efectivo(2000)); },
                QStringLiteral("La cantidad debe ser positiva"));
        }
    }
    // A typed description longer than 120 characters is shortened and the sale goes through; it is
    // not refused.
    const QString largo(150, QLatin1Char('d'));
    const auto r =
        vender({{.productoId = libre, .cantidad = 1000, .precio = qint64{4200}, .descripcion = largo}}, efectivo(4200));
    EXPECT_EQ(lineas(r.venta.id)[0].descripcion, largo.left(120));
}

TEST_F(Ventas, PermisosYTurno) {
    const QString p = producto(QStringLiteral("Jabón"), 1800);
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    esperarError<SinPermiso>(
        [&] {
            // The service is called directly because this sale needs the cashier's session in
            // place of the usual one. The only thing that calls for the permission is the typed
            // discount.
            ServicioVentas(db(), reloj())
                .registrar({{.productoId = p, .cantidad = 1000, .descuento = 100}}, std::nullopt, efectivo(2000),
                           std::nullopt, cajero);
        },
        QStringLiteral("Luis no tiene permiso para aplicarDescuento"));
    // The shift is closed straight in its table, and only now: the earlier refusal is to be about
    // the permission alone, with a shift still open.
    db().turnos().actualizar(TurnosCompanion{.estado = QStringLiteral("cerrado")}, igual(TurnosTable::c::id, m_turno));
    esperarError<ErrorEstado>([&] { vender({{.productoId = p, .cantidad = 1000}}, efectivo(2000)); },
                              QStringLiteral("No hay un turno abierto: abre la caja primero"));
}

// The sale of 5000 takes 3000 from the batch and 2000 without one. Cancelling must mirror both
// movements, so that the batch returns to 3000 and the stock without batch goes from -2000 back to
// 0.
TEST_F(Ventas, CancelarDevuelveLaExistenciaUnaSolaVez) {
    const QString p = producto(QStringLiteral("Yogur"), 1500, [](auto& x) { x.manejaLotes = true; });
    const QString l = lote(p, QStringLiteral("A"), QStringLiteral("2027-03-01"));
    existencias(p, 3000, l);
    ServicioVentas ventas(db(), reloj());
    const auto r = vender({{.productoId = p, .cantidad = 5000}}, efectivo(7500));
    // A reason made of spaces counts as empty. This refusal must leave the sale untouched, or the
    // valid cancellation that follows would fail.
    esperarError<ErrorArgumento>([&] { ventas.cancelar(r.venta.id, QStringLiteral("   "), m_dueno); },
                                 QStringLiteral("Indica el motivo de la cancelación"));
    const Venta cancelada = ventas.cancelar(r.venta.id, QStringLiteral(" Cliente se arrepintió "), m_dueno);
    EXPECT_EQ(cancelada.estado, QStringLiteral("cancelada"));
    EXPECT_EQ(cancelada.motivoCancelacion, QStringLiteral("Cliente se arrepintió"));
    EXPECT_EQ(cancelada.canceladaPor, m_dueno.usuario.id);
    EXPECT_EQ(cancelada.folio, r.venta.folio);

    // Ordering by rowid gives the movements in the order they were inserted, which the indexed
    // checks below rely on.
    const auto devueltos = db().movimientos().lista(igual(MovimientosTable::c::tipo, QStringLiteral("devolucion")),
                                                    {asc(MovimientosTable::c::rowid)});
    ASSERT_EQ(devueltos.size(), 2u);
    EXPECT_EQ(devueltos[0].cantidad, 3000);
    EXPECT_EQ(devueltos[0].loteId, l);
    EXPECT_EQ(devueltos[1].cantidad, 2000);
    EXPECT_EQ(devueltos[1].loteId, std::nullopt);
    EXPECT_EQ(devueltos[1].documentoTipo, QStringLiteral("cancelacion"));
    // This movement returns the part that was flagged at the sale, but the return itself asks for
    // no review.
    EXPECT_FALSE(devueltos[1].revisar);
    ServicioInventario inv(db());
    EXPECT_EQ(inv.existenciaDe(p, l), 3000);
    EXPECT_EQ(inv.existenciaDe(p, std::nullopt), 0);
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("cancelacion")));
    EXPECT_EQ(evento.detalle, QStringLiteral("A-1 por $75.00: Cliente se arrepintió"));
    // The payment row stays after the cancellation; the sale's state says that it no longer
    // counts.
    EXPECT_EQ(db().pagos().contar(PagosTable::c::id), 1);

    esperarError<ErrorEstado>([&] { ventas.cancelar(r.venta.id, QStringLiteral("otra vez"), m_dueno); },
                              QStringLiteral("La venta ya está cancelada"));
    // A second return would have raised the batch to 6000.
    EXPECT_EQ(inv.existenciaDe(p, l), 3000);

    // A sale of an earlier shift cannot be cancelled.
    const auto otra = vender({{.productoId = p, .cantidad = 1000}}, efectivo(1500));
    db().turnos().actualizar(TurnosCompanion{.estado = QStringLiteral("cerrado")}, igual(TurnosTable::c::id, m_turno));
    // With a new shift open, the refusal is about the sale belonging to the closed one and not
    // about having no shift at all.
    abrirTurno();
    esperarError<ErrorEstado>([&] { ventas.cancelar(otra.venta.id, QStringLiteral("error"), m_dueno); },
                              QStringLiteral("Solo se cancelan ventas del turno abierto"));
    // The sale still belongs to the closed shift, so getting the permission message shows that the
    // permission is checked before the shift.
    esperarError<SinPermiso>(
        [&] { ventas.cancelar(otra.venta.id, QStringLiteral("error"), sesion(Rol::cajero, QStringLiteral("Luis"))); },
        QStringLiteral("Luis no tiene permiso para cancelarVenta"));
}

TEST_F(Ventas, MilVentasSeguidasTienenFoliosUnicos) {
    // Durability is not under test here; skipping the disk syncs keeps the run short.
    db().ejecutar(QStringLiteral("PRAGMA synchronous = OFF"));
    const QString p = producto(QStringLiteral("Chicle"), 100);
    ServicioVentas ventas(db(), reloj());
    // A repeated folio would be stored once and leave the set smaller than the 1000 sales. Looking
    // for 1 and 1000 afterwards checks both ends of the numbering.
    QSet<qint64> folios;
    for (int i = 0; i < 1000; ++i) {
        folios.insert(
            ventas.registrar({{.productoId = p, .cantidad = 1000}}, std::nullopt, efectivo(100), std::nullopt, m_dueno)
                .venta.folio);
    }
    EXPECT_EQ(folios.size(), 1000);
    EXPECT_TRUE(folios.contains(1));
    EXPECT_TRUE(folios.contains(1000));
}

TEST_F(Ventas, ImpuestoAdicionalSeCalculaUnaVezPorArticuloEnSuUltimoRenglon) {
    // The rate of 300 means 3 %. It applies only to products marked for it, which is why Hielo
    // gets 0 although it is in the same sale.
    guardarImpuestoAdicional(db(), ImpuestoAdicional{true, QStringLiteral("Municipal"), 300}, m_dueno);
    const QString p = producto(QStringLiteral("Cerveza"), 500, [](auto& x) {
        x.manejaLotes = true;
        x.llevaAdicional = true;
    });
    const QString otro = producto(QStringLiteral("Hielo"), 1000);
    const QString a = lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31"));
    existencias(p, 2000, a);
    // 3 units at 5.00: 2 from batch A (10.00) and 1 without batch (5.00); 3 % of 15.00 is 0.45 on the last row.
    const auto r =
        vender({{.productoId = p, .cantidad = 3000}, {.productoId = otro, .cantidad = 1000}}, efectivo(3000));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_EQ(ls[0].importe, 1000);
    EXPECT_EQ(ls[0].adicional, 0);
    EXPECT_EQ(ls[1].importe, 500);
    EXPECT_EQ(ls[1].adicional, 45);
    EXPECT_EQ(ls[2].adicional, 0);
    EXPECT_EQ(r.venta.adicional, 45);
    // The additional tax is added on top of the row amounts, unlike the taxes contained in the
    // price: 1000 + 500 + 1000 + 45 is 2545.
    EXPECT_EQ(r.venta.total, 2545);
}

// Each item sees the stock that the earlier items of the same sale took: no batch gives more than it holds, and what
// the stock does not cover is flagged for review.
TEST_F(Ventas, LaExistenciaQueTomaUnArticuloYaNoLaVeElSiguiente) {
    ServicioInventario inv(db());
    // No batches, 2 in stock, two items of 2: the second one is not covered.
    const QString pan = producto(QStringLiteral("Pan"), 500);
    existencias(pan, 2000);
    const auto r1 =
        vender({{.productoId = pan, .cantidad = 2000}, {.productoId = pan, .cantidad = 2000}}, efectivo(2000));
    auto ms = movimientos(r1.venta.id);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_FALSE(ms[0].revisar);
    EXPECT_TRUE(ms[1].revisar);
    // Both items are recorded in full: 2000 held less 4000 sold is -2000.
    EXPECT_EQ(inv.existencia(pan), -2000);

    // Batch A holds 3, two items of 2: 2 and 1 from A, the rest without batch and flagged; A ends at 0.
    const QString jarabe = producto(QStringLiteral("Jarabe"), 1000, [](auto& x) { x.manejaLotes = true; });
    const QString a = lote(jarabe, QStringLiteral("A"), QStringLiteral("2027-01-31"));
    existencias(jarabe, 3000, a);
    const auto r2 =
        vender({{.productoId = jarabe, .cantidad = 2000}, {.productoId = jarabe, .cantidad = 2000}}, efectivo(4000));
    ms = movimientos(r2.venta.id);
    ASSERT_EQ(ms.size(), 3u);
    // Batch, quantity and flag are compared together, so a movement that is right in two of them
    // and wrong in the third still fails.
    EXPECT_EQ(std::tuple(ms[0].loteId, ms[0].cantidad, ms[0].revisar), std::tuple(std::optional(a), -2000LL, false));
    EXPECT_EQ(std::tuple(ms[1].loteId, ms[1].cantidad, ms[1].revisar), std::tuple(std::optional(a), -1000LL, false));
    EXPECT_EQ(std::tuple(ms[2].loteId, ms[2].cantidad, ms[2].revisar),
              std::tuple(std::optional<QString>(), -1000LL, true));
    EXPECT_EQ(inv.existenciaDe(jarabe, a), 0);
    // The first item needs one row. The second is split in two, 1000 from the batch and 1000
    // without it.
    EXPECT_EQ(lineas(r2.venta.id).size(), 3u);

    // A kit and one of its components sold alone share the component's 3 in stock, in either order.
    const QString refresco = producto(QStringLiteral("Refresco"), 2000);
    const QString combo = producto(QStringLiteral("Combo"), 5000, [](auto& x) { x.esKit = true; });
    db().kitComponentes().insertar(
        KitComponentesCompanion{.id = nuevoId(), .kitId = combo, .componenteId = refresco, .cantidad = qint64{2000}});
    for (const bool kitPrimero : {true, false}) {
        SCOPED_TRACE(kitPrimero);
        // Each round must start with exactly 3000 of the component. The first adds 3000 to an
        // empty stock; it ends at 3000 - 2000 - 2000 = -1000, so the second adds 4000.
        existencias(refresco, 3000 - inv.existencia(refresco));
        const ItemVenta kit{.productoId = combo, .cantidad = 1000};
        const ItemVenta suelto{.productoId = refresco, .cantidad = 2000};
        const auto r = vender(kitPrimero ? std::vector{kit, suelto} : std::vector{suelto, kit}, efectivo(9000));
        ms = movimientos(r.venta.id);
        ASSERT_EQ(ms.size(), 2u);
        EXPECT_EQ(ms[0].cantidad, -2000);
        EXPECT_FALSE(ms[0].revisar);
        EXPECT_EQ(ms[1].cantidad, -2000);
        // The second movement is flagged whole although 1000 of its 2000 were in stock. Without
        // batches a partial shortfall does not split the movement.
        EXPECT_TRUE(ms[1].revisar);
    }
}

// The rows of a line add up to the line, however its weight is split over batches: an accepted discount always fits
// them, no row taking more discount than its own amount.
TEST_F(Ventas, UnDescuentoValidoNoFallaPorElRedondeoDeLosLotes) {
    // Makes a new product on each call, with two batches whose quantities add up to the weight
    // sold. Sharing one product would let batches left from an earlier case change the split.
    const auto queso = [&](qint64 primero, qint64 segundo) {
        const QString p = producto(QStringLiteral("Queso"), 3333, [](auto& x) {
            x.manejaLotes = true;
            x.unidad = QStringLiteral("kg");
        });
        existencias(p, primero, lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31")));
        existencias(p, segundo, lote(p, QStringLiteral("B"), QStringLiteral("2027-06-30")));
        return p;
    };
    // Rules that hold for the rows of each case. The tolerance of one centavo is needed because a
    // row's gross amount is what is left of the line: 1250 at 3333 is 4166 by its own weight, but
    // its row holds 5000 - 833 = 4167.
    const auto revisar = [](const std::vector<VentaLinea>& ls) {
        for (const auto& l : ls) {
            // A row's gross amount is its share of the line's, within a centavo of its own weight at the price.
            EXPECT_LE(std::abs(l.importe + l.descuento - importePorCantidad(l.precio, l.cantidad)), 1);
            EXPECT_LE(l.descuentoPromocion, l.descuento);
            EXPECT_GE(l.importe, 0);
            EXPECT_EQ(l.base + l.ieps + l.iva, l.importe);
        }
    };

    // 1.5 kg at $33.33 is $50.00, and its rows of 0.25 and 1.25 kg are $8.33 and $41.67 ($8.33 and $50.00 for the
    // weight so far). The whole $50.00 off leaves both rows free.
    auto r = vender({{.productoId = queso(250, 1250), .cantidad = 1500, .descuento = 5000}}, efectivo(100));
    auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    revisar(ls);
    EXPECT_EQ(ls[0].descuento, 833);
    EXPECT_EQ(ls[1].descuento, 4167);
    EXPECT_EQ(r.venta.descuento, 5000);
    EXPECT_EQ(r.venta.total, 0);

    // $50.00 off 0.002 and 1.498 kg ($0.07 and $49.93): the last row's share of $49.94 is one centavo above its
    // amount, and that centavo goes to the first row.
    r = vender({{.productoId = queso(2, 1498), .cantidad = 1500, .descuento = 5000}}, efectivo(100));
    ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    revisar(ls);
    // The share by weight is 5000 times 2 / 1500, cut down from 6.67 to 6. That would leave 4994
    // for a last row worth 4993, so the extra centavo is moved here and makes 7. Without that move
    // the last row would end at -1.
    EXPECT_EQ(ls[0].descuento, 7);
    EXPECT_EQ(ls[1].descuento, 4993);
    EXPECT_EQ(r.venta.total, 0);

    // $49.99 off 0.502 and 0.998 kg ($16.73 and $33.27): one centavo is left to pay, on the last row.
    r = vender({{.productoId = queso(502, 998), .cantidad = 1500, .descuento = 4999}}, efectivo(100));
    ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    revisar(ls);
    // The share is 4999 times 502 / 1500, cut down from 1672.99 to 1672, while the row is worth
    // 1673. The remaining 3327 is exactly what the last row is worth.
    EXPECT_EQ(ls[0].descuento, 1672);
    EXPECT_EQ(ls[1].descuento, 3327);
    EXPECT_EQ(r.venta.descuento, 4999);
    EXPECT_EQ(r.venta.total, 1);

    // With a promotion of $5.00 and $45.00 typed, both are given whole.
    const QString p = queso(250, 1250);
    promocionPorcentaje(p, 1000);
    r = vender({{.productoId = p, .cantidad = 1500, .descuento = 4500}}, efectivo(100));
    ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    revisar(ls);
    // The promotion is 10 % of 5000, or 500, and the typed 4500 fits exactly into what is left.
    // Only the sums are compared here; the helper checks that each row stays within its own
    // amount.
    EXPECT_EQ(ls[0].descuentoPromocion + ls[1].descuentoPromocion, 500);
    EXPECT_EQ(ls[0].descuento + ls[1].descuento, 5000);
    EXPECT_EQ(r.venta.total, 0);
}

// The line is worth 10000 and the promotion takes 1000. Added to it, the typed -200 would give a
// discount of 800, which looks valid, and a total of 9200, just what is paid here. The typed value
// therefore has to be checked by itself, before the two are joined.
TEST_F(Ventas, UnDescuentoNegativoSeRechazaAunqueHayaPromocion) {
    const QString p = producto(QStringLiteral("Atún"), 2000);
    promocionPorcentaje(p, 1000);
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    // The cashier must get the same message as the owner, so the sign is reported and not a
    // missing permission. The cast gives both pointers one type, which a braced list in a
    // range-based for needs.
    for (const Sesion* quien : {static_cast<const Sesion*>(&m_dueno), &cajero}) {
        esperarError<ErrorArgumento>(
            [&] {
                ServicioVentas(db(), reloj())
                    .registrar({{.productoId = p, .cantidad = 5000, .descuento = -200}}, std::nullopt, efectivo(9200),
                               std::nullopt, *quien);
            },
            QStringLiteral("El descuento no puede ser negativo"));
    }
    // The audit log is counted too, because a typed discount normally leaves an event there.
    EXPECT_EQ(filas("ventas") + filas("venta_lineas") + filas("movimientos") + filas("bitacora"), 0);
}

// Figures beyond the till's range are refused before anything is written, whatever the optimisation level.
TEST_F(Ventas, CifrasFueraDelRangoDeLaCajaSeRechazanSinEscribir) {
    const QString cantidad = QStringLiteral("La cantidad supera el máximo de la caja (10,000,000 unidades)");
    const QString importe = QStringLiteral("El importe supera el máximo de la caja ($9,999,999,999.99)");
    const QString refresco = producto(QStringLiteral("Refresco"), 1850);
    // The price by itself is within the range; only multiplying it by 200 units goes past the
    // limit for amounts.
    const QString caro = producto(QStringLiteral("Tractor"), 99999999900LL);
    const QString kit = producto(QStringLiteral("Paquete"), 5000, [](auto& x) { x.esKit = true; });
    // A component row from elsewhere with an absurd quantity per kit.
    db().kitComponentes().insertar(KitComponentesCompanion{
        .id = nuevoId(), .kitId = kit, .componenteId = refresco, .cantidad = qint64{5'000'000'000'000'000LL}});
    existencias(refresco, 10000);
    struct Caso {
        ItemVenta item;
        std::vector<PagoIngresado> pagos;
        QString mensaje;
    };
    // The first quantity times 1850 is 18,446,744,073,709,601,850. Wrapped at 64 bits, that leaves
    // 50,234, which divided by 1000 is 50 centavos, so a check made after the multiplication would
    // see a normal sale. The kit has a similar product: 5,000,000,000,000,000 times 3000 does not
    // fit in a signed 64-bit number. The limits must therefore be tested before multiplying. The
    // last case has a normal line and an excessive payment, so the cash received is limited too.
    const Caso casos[] = {
        // 9,971,213,012,816,001 thousandths at $18.50 stored a $0.50 sale.
        {{.productoId = refresco, .cantidad = 9'971'213'012'816'001LL}, efectivo(50), cantidad},
        // A 13-digit barcode typed into the quantity.
        {{.productoId = refresco, .cantidad = 7'501'234'567'890'000LL}, efectivo(50), cantidad},
        {{.productoId = refresco, .cantidad = 10'000'000'001LL}, efectivo(50), cantidad},
        // 200 tractors at $999,999,999.00.
        {{.productoId = caro, .cantidad = 200'000}, efectivo(50), importe},
        {{.productoId = kit, .cantidad = 3000}, efectivo(15000), cantidad},
        {{.productoId = refresco, .cantidad = 1000}, efectivo(5'000'000'000'000'000'000LL), importe},
    };
    for (const auto& c : casos) {
        // The quantity is different in each case, so it identifies the one that failed.
        SCOPED_TRACE(c.item.cantidad);
        EXPECT_EQ(errorDe([&] { vender({c.item}, c.pagos); }), c.mensaje);
    }
    EXPECT_EQ(filas("ventas") + filas("venta_lineas") + filas("pagos"), 0);
    EXPECT_EQ(filas("movimientos"), 1); // only the stock entry of the fixture

    // The edges of the range pass: 10,000,000 units, and $9,999,999,999.99 received in cash.
    const QString chicle = producto(QStringLiteral("Chicle"), 100);
    const auto r = vender({{.productoId = chicle, .cantidad = kMaximaCantidad}}, efectivo(kMaximoImporte));
    // 10,000,000 units at $1.00 are $10,000,000.00, or 1,000,000,000 centavos. The limits are
    // inclusive, for the quantity as well as for the cash received.
    EXPECT_EQ(r.venta.total, 1'000'000'000);
    EXPECT_EQ(r.cambio(), kMaximoImporte - 1'000'000'000);
}
