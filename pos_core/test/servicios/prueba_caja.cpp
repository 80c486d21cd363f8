/*
 * Tests the life of a cash shift: opening it, moving cash in and out, cutting it while open and
 * closing it with a count. Each test drives the cash service against a test database, then checks
 * the returned value and often also the stored row, the outbox and the audit log. Refused or
 * failed operations are checked by comparing filasEscritas before and after, which must not
 * change. Amounts are in cents, so 50000 is $500.00.
 */
#include "servicios/fixture_cuentas.h"

#include "dominio/dinero.h"
#include "servicios/caja.h"
#include "servicios/clientes.h"

using namespace pos;
using namespace pos::db;
using namespace std::chrono;

namespace {

class Caja : public CuentasPrueba {
protected:
    void SetUp() override {
        CuentasPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    // The service works on the fixture's own clock, so advancing m_reloj moves the times it
    // stamps, even on a service built earlier.
    ServicioCaja caja() { return ServicioCaja(db(), reloj()); }

    Sesion m_dueno;
};

} // namespace

TEST_F(Caja, AbrirUnSoloTurnoPorCaja) {
    auto c = caja();
    EXPECT_EQ(c.turnoAbierto(), std::nullopt);
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    // Counted after both sessions exist, so only a write by the refused call could change it.
    const qint64 vacio = filasEscritas();
    esperarError<ErrorArgumento>([&] { c.abrir(m_dueno, -1); }, QStringLiteral("El fondo no puede ser negativo"));
    EXPECT_EQ(filasEscritas(), vacio);

    // A cashier may open: opening only needs the right to sell.
    const Turno t = c.abrir(cajero, 0);
    EXPECT_EQ(t.dispositivoId, m_dispositivo);
    EXPECT_EQ(t.usuarioId, cajero.usuario.id);
    // The time can be compared exactly because this test never advances the clock.
    EXPECT_EQ(t.abiertoEn, ahoraIso());
    EXPECT_EQ(t.fondoInicial, 0);
    EXPECT_EQ(t.estado, QStringLiteral("abierto"));
    // The closing columns stay null until the shift is closed; cerrar fills them.
    EXPECT_EQ(t.cerradoEn, std::nullopt);
    EXPECT_EQ(t.efectivoEsperado, std::nullopt);
    EXPECT_EQ(c.turnoAbierto(), t);

    const auto salida = db().bandejaSalida().unica(igual(BandejaSalidaTable::c::tabla, QStringLiteral("turnos")));
    EXPECT_EQ(salida.registroId, t.id);
    // The outbox row carries the same timestamp as the shift itself.
    EXPECT_EQ(salida.creadoEn, t.abiertoEn);
    const auto evento = db().bitacora().unica({});
    EXPECT_EQ(evento.accion, QStringLiteral("apertura_caja"));
    EXPECT_EQ(evento.detalle, QStringLiteral("Fondo $0.00"));
    EXPECT_EQ(evento.referenciaId, t.id);
    // The event names the cashier who opened the shift, not the owner who was refused before.
    EXPECT_EQ(evento.usuarioId, cajero.usuario.id);

    const qint64 antes = filasEscritas();
    // The owner is refused although the cashier opened the shift: the limit is one open shift per
    // till, not per user.
    esperarError<ErrorEstado>([&] { c.abrir(m_dueno, 10000); }, QStringLiteral("Ya hay un turno abierto en esta caja"));
    EXPECT_EQ(filasEscritas(), antes);
    EXPECT_EQ(c.turnoAbierto(), t);

    // Another till's open shift is not this till's.
    db().guardarConfig(QStringLiteral("dispositivo_id"), nuevoId());
    // The same service object now finds no shift, so the till's id is read on each call and not
    // kept from construction.
    EXPECT_EQ(c.turnoAbierto(), std::nullopt);
    db().guardarConfig(QStringLiteral("dispositivo_id"), std::nullopt);
    // Without a till id, asking for the open shift answers empty, whereas opening one below is an
    // error.
    EXPECT_EQ(c.turnoAbierto(), std::nullopt);
    // A till that was never started cannot open a shift, and nothing is written.
    const qint64 sinDispositivo = filasEscritas();
    esperarError<ErrorEstado>([&] { c.abrir(m_dueno, 0); }, QStringLiteral("El dispositivo no está inicializado"));
    EXPECT_EQ(filasEscritas(), sinDispositivo);
}

// Mixes every kind of entry that reaches a cut, so that each figure can only be right if the
// others are kept out of it.
TEST_F(Caja, CorteConVentasPagosMovimientosYAbonos) {
    auto c = caja();
    const Turno t = c.abrir(m_dueno, 50000);
    ServicioClientes clientes(db(), reloj());
    const Cliente ana = clientes.crear(m_dueno, {.nombre = QStringLiteral("Ana")}, 100000);

    // 100.00 in cash with 150.00 received: the change never enters the cut.
    venta(t.id, 10000, {{FormaPago::efectivo, 10000, 15000}});
    // One sale paid two ways: it counts once in ventas but adds 6000 to card and 4000 to cash.
    venta(t.id, 10000, {{FormaPago::tarjeta, 6000}, {FormaPago::efectivo, 4000}});
    const QString cancelada = venta(t.id, 8000, {{FormaPago::efectivo, 8000}});
    // A cancelled sale moves to its own count and total. Its 8000 in cash also leaves the payment
    // sums, or cash would read 22000 instead of 14000.
    cancelar(cancelada);
    // The sale on credit counts in full as a sale but brings no cash into the drawer. The last
    // argument is its discount of 1000, reported separately and not taken off the 20000.
    venta(t.id, 20000, {{FormaPago::credito, 20000}}, ana.id, 1000);
    // The amount is positive in both directions; the last flag decides, true for a withdrawal and
    // false for an entry.
    c.movimiento(m_dueno, 20000, QStringLiteral("Cambio del banco"), false);
    const MovimientoCaja retiro = c.movimiento(m_dueno, 5000, QStringLiteral("  Pago de luz "), true);
    clientes.abonar(m_dueno, ana.id, FormaPago::efectivo, 5000);

    EXPECT_EQ(retiro.tipo, QStringLiteral("retiro"));
    EXPECT_EQ(retiro.monto, 5000);
    EXPECT_EQ(retiro.motivo, QStringLiteral("Pago de luz"));

    const CorteCaja x = c.corteX();
    // Cutting with corteX only reads: the shift is still the row returned by abrir.
    EXPECT_EQ(x.turno, t);
    EXPECT_EQ(x.ventas, 3);
    // 10000 + 10000 + 20000, with the cancelled 8000 left out.
    EXPECT_EQ(x.totalVentas, 40000);
    EXPECT_EQ(x.canceladas, 1);
    EXPECT_EQ(x.totalCanceladas, 8000);
    EXPECT_EQ(x.descuentos, 1000);
    EXPECT_EQ(x.entradas, 20000);
    EXPECT_EQ(x.retiros, 5000);
    // Cash is 10000 + 4000: the first sale adds what was due, not the 15000 received. Comparing
    // the whole vector also fixes the order of the forms.
    const std::vector<std::pair<QString, qint64>> pagos{
        {QStringLiteral("efectivo"), 14000}, {QStringLiteral("tarjeta"), 6000}, {QStringLiteral("credito"), 20000}};
    EXPECT_EQ(x.pagosPorForma.sumas(), pagos);
    // Payments on account are kept apart from sale payments, though their cash also counts in the
    // expected drawer.
    EXPECT_EQ(x.abonosPorForma.de(QStringLiteral("efectivo")), 5000);
    EXPECT_EQ(x.totalAbonos(), 5000);
    // Float 500 + cash sales 140 + cash payment on account 50 + entry 200 - withdrawal 50.
    EXPECT_EQ(x.efectivoEsperado(), 84000);
    EXPECT_EQ(x.resumen(), QStringLiteral("Ventas: 3 por $400.00\n"
                                          "  efectivo: $140.00\n"
                                          "  tarjeta: $60.00\n"
                                          "  crédito: $200.00\n"
                                          "Canceladas: 1 por $80.00\n"
                                          "Descuentos: $10.00\n"
                                          "Abonos de clientes: $50.00\n"
                                          "  efectivo: $50.00\n"
                                          "Fondo: $500.00, entradas: $200.00, retiros: $50.00\n"
                                          "Efectivo esperado: $840.00"));
    // Cutting by id and cutting the open shift must give the same figures.
    EXPECT_EQ(c.corte(t.id).resumen(), x.resumen());

    // A withdrawal larger than the drawer is accepted.
    c.movimiento(m_dueno, 100000, QStringLiteral("Depósito"), true);
    // 84000 - 100000. The cut is worked out again on each call, and a negative expected amount is
    // reported as it is.
    EXPECT_EQ(c.corteX().efectivoEsperado(), -16000);
}

TEST_F(Caja, CorteDeTurnoVacio) {
    auto c = caja();
    const Turno t = c.abrir(m_dueno, 30000);
    const CorteCaja x = c.corte(t.id);
    EXPECT_EQ(x.ventas, 0);
    EXPECT_EQ(x.totalVentas, 0);
    EXPECT_EQ(x.canceladas, 0);
    // No payments means no forms at all, not forms with a zero sum.
    EXPECT_TRUE(x.pagosPorForma.vacia());
    EXPECT_TRUE(x.abonosPorForma.vacia());
    EXPECT_EQ(x.efectivoEsperado(), 30000);
    // The payment lines and the whole customer payments section disappear when empty, while
    // cancellations and discounts are still printed with zeros.
    EXPECT_EQ(x.resumen(), QStringLiteral("Ventas: 0 por $0.00\n"
                                          "Canceladas: 0 por $0.00\n"
                                          "Descuentos: $0.00\n"
                                          "Fondo: $300.00, entradas: $0.00, retiros: $0.00\n"
                                          "Efectivo esperado: $300.00"));
    // An unknown shift id is an error, never an empty cut.
    EXPECT_THROW(c.corte(nuevoId()), ErrorEstado);
}

TEST_F(Caja, MovimientosDeEfectivo) {
    auto c = caja();
    esperarError<ErrorEstado>([&] { c.movimiento(m_dueno, 5000, QStringLiteral("Pago de luz"), true); },
                              QStringLiteral("No hay un turno abierto: abre la caja primero"));
    esperarError<ErrorEstado>([&] { c.corteX(); }, QStringLiteral("No hay un turno abierto: abre la caja primero"));
    const Turno t = c.abrir(m_dueno, 0);

    // Moves the clock away from the opening time, so the check on fecha would fail if the movement
    // took the shift's time.
    m_reloj.avanzar(minutes(3));
    const MovimientoCaja m = c.movimiento(m_dueno, 5000, QStringLiteral(" Pago de luz "), true);
    EXPECT_EQ(m.turnoId, t.id);
    EXPECT_EQ(m.tipo, QStringLiteral("retiro"));
    EXPECT_EQ(m.monto, 5000);
    EXPECT_EQ(m.motivo, QStringLiteral("Pago de luz"));
    EXPECT_EQ(m.usuarioId, m_dueno.usuario.id);
    EXPECT_EQ(m.fecha, ahoraIso());
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'movimientos_caja' AND "
                                    "registro_id = ? AND creado_en = ?"),
                     {m.id, m.fecha}),
              1);
    // Looked up by the movement's id because opening the shift also left an event in the log.
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::referenciaId, m.id));
    EXPECT_EQ(evento.accion, QStringLiteral("retiro_efectivo"));
    EXPECT_EQ(evento.detalle, QStringLiteral("$50.00: Pago de luz"));
    // The float is 0, so the withdrawal alone gives 0 - 5000.
    EXPECT_EQ(c.corteX().efectivoEsperado(), -5000);

    // One cent is the smallest amount accepted; 0 is refused below.
    const MovimientoCaja e = c.movimiento(m_dueno, 1, QStringLiteral("Morralla"), false);
    EXPECT_EQ(e.tipo, QStringLiteral("entrada"));
    EXPECT_EQ(db().bitacora().unica(igual(BitacoraTable::c::referenciaId, e.id)).accion,
              QStringLiteral("entrada_efectivo"));

    // Every refusal comes before the first write.
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    const qint64 antes = filasEscritas();
    esperarError<ErrorArgumento>([&] { c.movimiento(m_dueno, 0, QStringLiteral("Pago de luz"), true); },
                                 QStringLiteral("El monto debe ser positivo"));
    // The reason is trimmed before it is checked, so spaces alone count as no reason.
    esperarError<ErrorArgumento>([&] { c.movimiento(m_dueno, 100, QStringLiteral("   "), false); },
                                 QStringLiteral("Indica el motivo"));
    // A cashier may open a shift, but may not move cash in or out of it.
    EXPECT_THROW(c.movimiento(cajero, 100, QStringLiteral("x"), true), SinPermiso);
    EXPECT_EQ(filasEscritas(), antes);
}

TEST_F(Caja, CerrarGuardaConteoYDiferencia) {
    auto c = caja();
    const Turno t = c.abrir(m_dueno, 50000);
    venta(t.id, 12000, {{FormaPago::efectivo, 12000}});
    // Neither this refusal nor the next one closes the shift, since the manager's close further
    // down still finds it open.
    esperarError<ErrorArgumento>([&] { c.cerrar(m_dueno, -1); },
                                 QStringLiteral("El efectivo contado no puede ser negativo"));
    EXPECT_THROW(c.cerrar(sesion(Rol::cajero, QStringLiteral("Luis")), 0), SinPermiso);

    m_reloj.avanzar(hours(8));
    // The shift is closed by someone other than the owner who opened it, so cerradoPor cannot be
    // confused with usuarioId.
    const Sesion encargado = sesion(Rol::encargado, QStringLiteral("Eva"));
    const CorteCaja z = c.cerrar(encargado, 60000); // 20.00 short of 620.00
    EXPECT_EQ(z.turno.estado, QStringLiteral("cerrado"));
    EXPECT_EQ(z.turno.cerradoEn, ahoraIso());
    EXPECT_EQ(z.turno.cerradoPor, encargado.usuario.id);
    // Float 50000 + cash sale 12000. Closing stores the expected figure in the shift row.
    EXPECT_EQ(z.turno.efectivoEsperado, 62000);
    EXPECT_EQ(z.turno.efectivoContado, 60000);
    // Counted minus expected, 60000 - 62000: negative when cash is missing.
    EXPECT_EQ(z.turno.diferencia, -2000);
    EXPECT_EQ(z.turno.abiertoEn, t.abiertoEn);
    EXPECT_EQ(z.ventas, 1);
    // The shift inside the returned cut matches the stored row field by field.
    EXPECT_EQ(db().turnos().unica(igual(TurnosTable::c::id, t.id)), z.turno);
    // One outbox row for the opening and another for the close.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'turnos' AND registro_id = ?"),
                     {t.id}),
              2);
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("cierre_caja")));
    EXPECT_EQ(evento.detalle, QStringLiteral("Esperado $620.00, contado $600.00, diferencia -$20.00"));
    EXPECT_EQ(evento.referenciaId, t.id);
    EXPECT_EQ(c.turnoAbierto(), std::nullopt);
    esperarError<ErrorEstado>([&] { c.cerrar(m_dueno, 0); },
                              QStringLiteral("No hay un turno abierto: abre la caja primero"));

    // A count of 0 is accepted; the next shift is a new row.
    const Turno otro = c.abrir(m_dueno, 10000);
    EXPECT_NE(otro.id, t.id);
    // 0 - 10000: the new shift expects only its own float, and nothing is carried over from the
    // 62000 of the one before.
    EXPECT_EQ(c.cerrar(m_dueno, 0).turno.diferencia, -10000);
}

// Makes the last write of each operation fail, so everything written before it has to be rolled
// back as well.
TEST_F(Caja, UnaFallaNoDejaNadaEscrito) {
    auto c = caja();
    // The audit event is the last write of each operation.
    fallarAlEscribir(QStringLiteral("bitacora"));
    const qint64 vacio = filasEscritas();
    EXPECT_THROW(c.abrir(m_dueno, 10000), ErrorBaseDatos);
    EXPECT_EQ(filasEscritas(), vacio);
    EXPECT_EQ(c.turnoAbierto(), std::nullopt);
    // The trigger is removed so that a real shift can be opened, then put back to break the
    // movement and the close.
    db().ejecutar(QStringLiteral("DROP TRIGGER falla_bitacora"));
    const Turno t = c.abrir(m_dueno, 10000);
    fallarAlEscribir(QStringLiteral("bitacora"));
    const qint64 antes = filasEscritas();
    EXPECT_THROW(c.movimiento(m_dueno, 500, QStringLiteral("Refresco"), true), ErrorBaseDatos);
    EXPECT_THROW(c.cerrar(m_dueno, 10000), ErrorBaseDatos);
    EXPECT_EQ(filasEscritas(), antes);
    // The failed close must leave the shift open and its row unchanged, with no closing figures.
    EXPECT_EQ(c.turnoAbierto(), t);
    db().ejecutar(QStringLiteral("DROP TRIGGER falla_bitacora"));

    // Inside a caller's transaction the movement is undone with it (a purchase paid from the till that fails).
    EXPECT_THROW(db().transaccion([&] {
        c.movimiento(m_dueno, 500, QStringLiteral("Pago a Bimbo"), true);
        // The movement has already succeeded here, so only the outer rollback can undo it; it must
        // not commit by itself.
        throw ErrorEstado(QStringLiteral("la compra falló"));
    }),
                 ErrorEstado);
    EXPECT_EQ(filasEscritas(), antes);
    EXPECT_EQ(c.corteX().retiros, 0);
}

// Two cash entries of 5e18 once made the shift impossible to cut or close. Figures beyond the till's range are
// refused before any write; entries at its edge still leave a shift that cuts and closes.
TEST_F(Caja, CifrasFueraDelRangoDeLaCajaSeRechazan) {
    const QString importe = QStringLiteral("El importe supera el máximo de la caja ($9,999,999,999.99)");
    auto c = caja();
    const qint64 vacio = filasEscritas();
    // This amount fits in 64 bits, but two of them add up to 1e19, past the signed limit of about
    // 9.2e18. The check therefore has to act on each amount before any sum.
    esperarError<ErrorArgumento>([&] { c.abrir(m_dueno, 5'000'000'000'000'000'000LL); }, importe);
    EXPECT_EQ(filasEscritas(), vacio);
    // The maximum itself is accepted; one cent more is refused in the count below.
    c.abrir(m_dueno, kMaximoImporte);
    const qint64 antes = filasEscritas();
    for (int i = 0; i < 2; ++i) {
        esperarError<ErrorArgumento>(
            [&] { c.movimiento(m_dueno, 5'000'000'000'000'000'000LL, QStringLiteral("Cambio"), false); }, importe);
    }
    esperarError<ErrorArgumento>([&] { c.cerrar(m_dueno, kMaximoImporte + 1); }, importe);
    EXPECT_EQ(filasEscritas(), antes);

    c.movimiento(m_dueno, kMaximoImporte, QStringLiteral("Cambio"), false);
    c.movimiento(m_dueno, kMaximoImporte, QStringLiteral("Cambio"), false);
    // The float plus two entries. The limit applies to each amount entered, not to the sums, which
    // may go beyond it.
    EXPECT_EQ(c.corteX().efectivoEsperado(), 3 * kMaximoImporte);
    const CorteCaja z = c.cerrar(m_dueno, 0);
    // 0 - 3 * kMaximoImporte: the difference is stored even though it is larger than any amount
    // that may be typed in.
    EXPECT_EQ(z.turno.diferencia, -3 * kMaximoImporte);
    EXPECT_EQ(z.turno.estado, QStringLiteral("cerrado"));
}
