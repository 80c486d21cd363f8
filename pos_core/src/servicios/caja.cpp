/*
 * Opens, feeds and closes the till's cash shift and works out its cut. The writing operations
 * follow one path: inside a single transaction they check the permission and the amounts, look up
 * the shift, read the clock once, write the row with its outbox entry and then an audit event that
 * refers to it. A shift must be opened first, because movements, the X cut and the closing look
 * for the open one and fail without it. The cut is rebuilt on each call from the rows that carry
 * the shift's id, and the expected cash is derived from it.
 */
#include "servicios/caja.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_clientes.h"
#include "db/tablas_usuarios.h"
#include "db/tablas_ventas.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/ids.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/dispositivo.h"

#include <QStringList>

namespace pos {

using db::TurnosTable;

// A linear search keeps the forms in order of first appearance, which a sorted map would lose.
// Adding efectivo 100, tarjeta 50 and efectivo 30 leaves efectivo 130 followed by tarjeta 50.
void SumasPorForma::sumar(const QString& forma, qint64 monto) {
    for (auto& [f, suma] : m_sumas) {
        if (f == forma) {
            suma = sumarTotales(suma, monto);
            return;
        }
    }
    m_sumas.emplace_back(forma, monto);
}

qint64 SumasPorForma::de(const QString& forma) const {
    for (const auto& [f, suma] : m_sumas) {
        if (f == forma) {
            return suma;
        }
    }
    return 0;
}

qint64 SumasPorForma::total() const {
    qint64 t = 0;
    for (const auto& par : m_sumas) {
        // Goes through the same checked addition as the sums by form, since several large forms
        // together can exceed what each holds alone.
        t = sumarTotales(t, par.second);
    }
    return t;
}

qint64 CorteCaja::efectivoEsperado() const {
    // Only cash: card, transfer and credit never enter the drawer, and change handed back is not in `monto`.
    const QString efectivo = db::codigo(db::FormaPago::efectivo);
    // Checked sums: rows from elsewhere may hold any figure, and a wrong expected cash is worse than none.
    const qint64 entra = sumarTotales(sumarTotales(turno.fondoInicial, pagosPorForma.de(efectivo)),
                                      sumarTotales(abonosPorForma.de(efectivo), entradas));
    // With a float of 500, cash sales of 1200, cash payments on account of 100, entries of 50 and
    // withdrawals of 300, 1850 goes in and 1550 is expected.
    return restarTotales(entra, retiros);
}

QString CorteCaja::resumen() const {
    // Writes one indented line per form under the heading the caller has just added; with no sums
    // it adds nothing.
    auto porForma = [](QStringList& lineas, const SumasPorForma& sumas) {
        for (const auto& [forma, monto] : sumas.sumas()) {
            // The codes read as words but one, which carries its accent.
            const QString nombre = forma == codigo(FormaPago::credito) ? QStringLiteral("crédito") : forma;
            lineas << QStringLiteral("  ") + nombre + QStringLiteral(": ") + formatearPesos(monto);
        }
    };
    QStringList lineas;
    lineas << QStringLiteral("Ventas: ") + QString::number(ventas) + QStringLiteral(" por ") +
                  formatearPesos(totalVentas);
    porForma(lineas, pagosPorForma);
    lineas << QStringLiteral("Canceladas: ") + QString::number(canceladas) + QStringLiteral(" por ") +
                  formatearPesos(totalCanceladas);
    lineas << QStringLiteral("Descuentos: ") + formatearPesos(descuentos);
    // Sales, cancellations and discounts are printed even at zero, but this section appears only
    // when the shift received a payment on account.
    if (!abonosPorForma.vacia()) {
        lineas << QStringLiteral("Abonos de clientes: ") + formatearPesos(totalAbonos());
        porForma(lineas, abonosPorForma);
    }
    lineas << QStringLiteral("Fondo: ") + formatearPesos(turno.fondoInicial) + QStringLiteral(", entradas: ") +
                  formatearPesos(entradas) + QStringLiteral(", retiros: ") + formatearPesos(retiros);
    lineas << QStringLiteral("Efectivo esperado: ") + formatearPesos(efectivoEsperado());
    return lineas.join(QLatin1Char('\n'));
}

std::optional<db::Turno> ServicioCaja::turnoAbierto() {
    const QString dispositivo = m_datos.leerConfig(kClaveDispositivo).value_or(QString());
    // Matches on device and state together, so a shift that another till has open does not count
    // as this one's.
    return m_datos.turnos().unicaONinguna(db::igual(TurnosTable::c::dispositivoId, dispositivo) &&
                                          db::igual(TurnosTable::c::estado, db::codigo(db::EstadoTurno::abierto)));
}

db::Turno ServicioCaja::exigirTurno() {
    auto turno = turnoAbierto();
    if (!turno) {
        throw ErrorEstado(QStringLiteral("No hay un turno abierto: abre la caja primero"));
    }
    // The move is explicit because returning `*turno` would copy the row out of the optional.
    return std::move(*turno);
}

db::Turno ServicioCaja::abrir(const Sesion& sesion, qint64 fondoInicial) {
    // The check for an open shift and the insert share the transaction, so a failure in a later
    // step, such as the audit event, does not leave a shift open without its trace.
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::vender);
        if (fondoInicial < 0) {
            throw ErrorArgumento(QStringLiteral("El fondo no puede ser negativo"));
        }
        exigirImporte(fondoInicial);
        if (turnoAbierto()) {
            throw ErrorEstado(QStringLiteral("Ya hay un turno abierto en esta caja"));
        }
        const QString dispositivo = exigirDispositivo(m_datos);
        const Instante ahora = m_reloj();
        const QString fecha = fechaHoraIso(ahora);
        // No `estado` is given here: the stored row gets it from the table layer, and turnoAbierto
        // finds the shift only if that is the open state.
        auto turno = insertarYEncolar(m_datos.turnos(),
                                      db::TurnosCompanion{.id = nuevoId(),
                                                          .dispositivoId = dispositivo,
                                                          .usuarioId = sesion.usuario.id,
                                                          .abiertoEn = fecha,
                                                          .fondoInicial = fondoInicial},
                                      fecha);
        // Uses the instant already read for the shift, so `abiertoEn` and the event's date are the
        // same.
        registrarEvento(m_datos, db::AccionBitacora::aperturaCaja, ahora, sesion.usuario.id,
                        QStringLiteral("Fondo ") + formatearPesos(fondoInicial), turno.id);
        return turno;
    });
}

db::MovimientoCaja ServicioCaja::movimiento(const Sesion& sesion, qint64 monto, const QString& motivo, bool retiro) {
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::movimientoCaja);
        // The amount is kept positive for both directions and `tipo` alone tells them apart; corte
        // relies on this when it adds entries and subtracts withdrawals. Zero is refused too.
        if (monto < 1) {
            throw ErrorArgumento(QStringLiteral("El monto debe ser positivo"));
        }
        exigirImporte(monto);
        // Trimmed before the check, so a reason made only of blanks counts as missing, and the
        // trimmed text is what gets stored.
        const QString razon = motivo.trimmed();
        if (razon.isEmpty()) {
            throw ErrorArgumento(QStringLiteral("Indica el motivo"));
        }
        const db::Turno turno = exigirTurno();
        exigirDispositivo(m_datos); // the audit event carries it
        const Instante ahora = m_reloj();
        const QString fecha = fechaHoraIso(ahora);
        const auto tipo = retiro ? db::TipoMovimientoCaja::retiro : db::TipoMovimientoCaja::entrada;
        auto mov = insertarYEncolar(m_datos.movimientosCaja(),
                                    db::MovimientosCajaCompanion{.id = nuevoId(),
                                                                 .turnoId = turno.id,
                                                                 .tipo = db::codigo(tipo),
                                                                 .monto = monto,
                                                                 .motivo = razon,
                                                                 .usuarioId = sesion.usuario.id,
                                                                 .fecha = fecha},
                                    fecha);
        registrarEvento(m_datos, retiro ? db::AccionBitacora::retiroEfectivo : db::AccionBitacora::entradaEfectivo,
                        ahora, sesion.usuario.id, formatearPesos(monto) + QStringLiteral(": ") + razon, mov.id);
        return mov;
    });
}

CorteCaja ServicioCaja::corte(const QString& turnoId) {
    CorteCaja c;
    c.turno = m_datos.turnos().unica(db::igual(TurnosTable::c::id, turnoId));

    const QString pagada = db::codigo(db::EstadoVenta::pagada);
    const QString cancelada = db::codigo(db::EstadoVenta::cancelada);
    // Gives at most one row per state. A state without sales gives no row, so its figures keep the
    // zeros of CorteCaja, and sales in a state other than the two below are not counted.
    const auto porEstado = m_datos.seleccionar(
        QStringLiteral("SELECT estado, COUNT(*) AS n, SUM(total) AS total, SUM(descuento) AS descuento FROM ventas "
                       "WHERE turno_id = ? GROUP BY estado"),
        {turnoId});
    for (const auto& f : porEstado) {
        const QString estado = f.texto(QStringLiteral("estado"));
        if (estado == pagada) {
            c.ventas = f.entero(QStringLiteral("n"));
            c.totalVentas = f.entero(QStringLiteral("total"));
            c.descuentos = f.entero(QStringLiteral("descuento"));
        } else if (estado == cancelada) {
            c.canceladas = f.entero(QStringLiteral("n"));
            c.totalCanceladas = f.entero(QStringLiteral("total"));
        }
    }

    // The payments of cancelled sales stay stored but leave the cut with their sale.
    if (c.ventas > 0) {
        // Read in storage order, because SumasPorForma keeps the order in which forms arrive and
        // the printed cut follows it. Skipped when there are no paid sales, as the query could
        // then match nothing.
        const auto pagos = m_datos.seleccionar(
            QStringLiteral("SELECT p.forma AS forma, p.monto AS monto FROM pagos p JOIN ventas v ON v.id = p.venta_id "
                           "WHERE v.turno_id = ? AND v.estado = ? ORDER BY p.rowid"),
            {turnoId, pagada});
        for (const auto& p : pagos) {
            c.pagosPorForma.sumar(p.texto(QStringLiteral("forma")), p.entero(QStringLiteral("monto")));
        }
    }

    // One sum per movement type; a type with no movements in the shift is absent and its figure
    // stays 0.
    for (const auto& [tipo, suma] :
         m_datos.movimientosCaja().sumarPor(db::MovimientosCajaTable::c::monto, db::MovimientosCajaTable::c::tipo,
                                            db::igual(db::MovimientosCajaTable::c::turnoId, turnoId))) {
        if (tipo.aTexto() == db::codigo(db::TipoMovimientoCaja::entrada)) {
            c.entradas = suma;
        } else if (tipo.aTexto() == db::codigo(db::TipoMovimientoCaja::retiro)) {
            c.retiros = suma;
        }
    }

    // Selected by the shift that received them and not through its sales, so they count even in a
    // shift that sold nothing.
    for (const auto& a : m_datos.abonosCliente().lista(db::igual(db::AbonosClienteTable::c::turnoId, turnoId),
                                                       {db::asc(db::AbonosClienteTable::c::rowid)})) {
        c.abonosPorForma.sumar(a.forma, a.monto);
    }
    return c;
}

CorteCaja ServicioCaja::corteX() {
    // Only the id is taken from the open shift; corte reads the row again along with its figures.
    return corte(exigirTurno().id);
}

CorteCaja ServicioCaja::cerrar(const Sesion& sesion, qint64 efectivoContado) {
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::cerrarCaja);
        if (efectivoContado < 0) {
            throw ErrorArgumento(QStringLiteral("El efectivo contado no puede ser negativo"));
        }
        exigirImporte(efectivoContado);
        // A shift already closed is not found here, so a second closing fails instead of
        // overwriting the first count.
        const db::Turno turno = exigirTurno();
        exigirDispositivo(m_datos); // the audit event carries it
        // Computed in the same transaction that stores it, so the expected cash written on the
        // shift matches the rows it was derived from.
        const qint64 esperado = corte(turno.id).efectivoEsperado();
        // Counted less expected: 1500 counted against 1550 expected gives -50, a shortage, while a
        // positive figure is a surplus.
        const qint64 diferencia = restarTotales(efectivoContado, esperado);
        const Instante ahora = m_reloj();
        const QString fecha = fechaHoraIso(ahora);
        // Only the closing columns are given, so the opening data and the float stay as they were.
        // The three cash figures are stored on the shift, whereas a later corte derives its
        // expected cash again from the rows.
        actualizarYEncolar(m_datos.turnos(),
                           db::TurnosCompanion{.estado = db::codigo(db::EstadoTurno::cerrado),
                                               .cerradoEn = fecha,
                                               .cerradoPor = sesion.usuario.id,
                                               .efectivoEsperado = esperado,
                                               .efectivoContado = efectivoContado,
                                               .diferencia = diferencia},
                           turno.id, fecha);
        registrarEvento(m_datos, db::AccionBitacora::cierreCaja, ahora, sesion.usuario.id,
                        QStringLiteral("Esperado ") + formatearPesos(esperado) + QStringLiteral(", contado ") +
                            formatearPesos(efectivoContado) + QStringLiteral(", diferencia ") +
                            formatearPesos(diferencia),
                        turno.id);
        // Taken again after the update, so that `turno` in the result carries the closed state,
        // the count and the difference; the cut used for `esperado` still held the open row.
        return corte(turno.id);
    });
}

} // namespace pos
