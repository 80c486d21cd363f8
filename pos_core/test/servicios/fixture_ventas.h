/*
 * Leaves a till ready to sell and gives tests short calls to build a case and read its result.
 * Shifts, customers and promotions are inserted as rows, while stock and sales go through the real
 * services, so those rules are exercised. A test usually adds products and stock, calls vender,
 * then reads the sale back with lineas and movimientos.
 */
#pragma once

#include "servicios/fixture_servicios.h"

#include "servicios/inventario.h"
#include "servicios/ventas.h"

// A till with its owner logged in and a shift open, and helpers to stock products and record sales through the
// sale service.
class Ventas : public ServiciosPrueba {
protected:
    // The order matters: the base prepares the database and till first, and the shift row stores
    // the owner's user id, so the session must exist before abrirTurno runs.
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(pos::Rol::dueno);
        m_turno = abrirTurno();
    }

    // An open shift of this till, written straight into the table.
    QString abrirTurno() {
        const QString id = pos::nuevoId();
        // The opening float is 50000 cents, $500.00, which any expected drawer figure has to
        // include.
        db().turnos().insertar(pos::db::TurnosCompanion{.id = id,
                                                        .dispositivoId = m_dispositivo,
                                                        .usuarioId = m_dueno.usuario.id,
                                                        .abiertoEn = ahoraIso(),
                                                        .fondoInicial = qint64{50000}});
        return id;
    }

    // Both amounts are in cents. A non-zero saldo gives the customer a debt with no sale behind
    // it, handy for testing the credit limit.
    QString cliente(const QString& nombre, qint64 limite, qint64 saldo = 0) {
        const QString id = pos::nuevoId();
        db().clientes().insertar(pos::db::ClientesCompanion{
            .id = id, .nombre = nombre, .limiteCredito = limite, .saldo = saldo, .actualizadoEn = ahoraIso()});
        return id;
    }

    // Writes two rows, the promotion and the link that ties it to one product. The stored name is
    // fixed, whatever percentage is passed.
    QString promocionPorcentaje(const QString& productoId, qint64 porcentajePb) {
        const QString id = pos::nuevoId();
        db().promociones().insertar(pos::db::PromocionesCompanion{.id = id,
                                                                  .nombre = QStringLiteral("Diez por ciento"),
                                                                  .tipo = QStringLiteral("porcentaje"),
                                                                  .porcentajePb = porcentajePb,
                                                                  .actualizadoEn = ahoraIso()});
        db().promocionProductos().insertar(
            pos::db::PromocionProductosCompanion{.id = pos::nuevoId(), .promocionId = id, .productoId = productoId});
        return id;
    }

    // Stock enters as a purchase movement inside a transaction, not as a bare figure on the
    // product. Leaving out loteId names no lot.
    void existencias(const QString& productoId, qint64 cantidad, const std::optional<QString>& loteId = {}) {
        db().transaccion([&] {
            pos::ServicioInventario(db(), reloj())
                .registrar(cantidad, productoId, pos::db::TipoMovimiento::compra, {.loteId = loteId});
        });
    }

    static std::vector<pos::PagoIngresado> efectivo(qint64 monto) { return {{QStringLiteral("efectivo"), monto}}; }

    // The sale is always made by the owner. The shift is not passed in, and each call builds a new
    // service, so nothing carries over between sales except what the database holds.
    pos::VentaRegistrada vender(std::vector<pos::ItemVenta> items, std::vector<pos::PagoIngresado> pagos,
                                std::optional<QString> clienteId = std::nullopt,
                                std::optional<pos::Receta> receta = std::nullopt) {
        return pos::ServicioVentas(db(), reloj()).registrar(items, clienteId, pagos, receta, m_dueno);
    }

    // Ordered by rowid because the ids are generated and say nothing about order; tests can then
    // compare lines by position.
    std::vector<pos::db::VentaLinea> lineas(const QString& ventaId) {
        return db().ventaLineas().lista(pos::db::igual(pos::db::VentaLineasTable::c::ventaId, ventaId),
                                        {pos::db::asc(pos::db::VentaLineasTable::c::rowid)});
    }
    std::vector<pos::db::Movimiento> movimientos(const QString& documentoId) {
        return db().movimientos().lista(pos::db::igual(pos::db::MovimientosTable::c::documentoId, documentoId),
                                        {pos::db::asc(pos::db::MovimientosTable::c::rowid)});
    }
    // A table name cannot be bound as a SQL parameter, so it is joined into the text; pass only
    // literals.
    qint64 filas(const char* tabla) { return contar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabla)); }

    pos::Sesion m_dueno;
    QString m_turno;
};
