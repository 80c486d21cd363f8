#pragma once

#include "servicios/fixture_servicios.h"

#include "servicios/bandeja.h"

#include <vector>

// Sales and their payments written straight into the tables and queued as the sale service queues them, for the
// services that read sales (the cut, customer balances) without depending on the sale service.
class CuentasPrueba : public ServiciosPrueba {
protected:
    struct PagoPrueba {
        pos::db::FormaPago forma;
        qint64 monto;
        qint64 recibido = 0; // 0: the amount itself
    };

    // A paid sale of `total` in the shift, with its payments; gives the sale id.
    QString venta(const QString& turnoId, qint64 total, const std::vector<PagoPrueba>& pagos,
                  const std::optional<QString>& clienteId = std::nullopt, qint64 descuento = 0) {
        const QString id = pos::nuevoId();
        const QString fecha = ahoraIso();
        pos::insertarYEncolar(db().ventas(),
                              pos::db::VentasCompanion{.id = id,
                                                       .dispositivoId = m_dispositivo,
                                                       .turnoId = turnoId,
                                                       .usuarioId = m_vendedor,
                                                       .clienteId = clienteId,
                                                       .serie = QStringLiteral("A"),
                                                       .folio = ++m_folioVenta,
                                                       .fecha = fecha,
                                                       .subtotal = total,
                                                       .ieps = 0,
                                                       .iva = 0,
                                                       .descuento = descuento,
                                                       .total = total},
                              fecha);
        for (const auto& p : pagos) {
            const qint64 recibido = p.recibido > 0 ? p.recibido : p.monto;
            db().pagos().insertar(pos::db::PagosCompanion{.id = pos::nuevoId(),
                                                          .ventaId = id,
                                                          .forma = pos::db::codigo(p.forma),
                                                          .monto = p.monto,
                                                          .recibido = recibido,
                                                          .cambio = recibido - p.monto});
        }
        return id;
    }

    // Cancels a sale as the cancellation does: the state changes and the sale is queued again.
    void cancelar(const QString& ventaId) {
        pos::actualizarYEncolar(db().ventas(), pos::db::VentasCompanion{.estado = QStringLiteral("cancelada")}, ventaId,
                                ahoraIso());
    }

    // What the upload does once the server took every queued entry.
    void marcarTodoEnviado() {
        db().ejecutar(QStringLiteral("UPDATE bandeja_salida SET enviado_en = ? WHERE enviado_en IS NULL"),
                      {ahoraIso()});
    }

    // What the download does: the server's balance of a customer.
    void saldoDelServidor(const QString& clienteId, qint64 saldo) {
        db().ejecutar(QStringLiteral("UPDATE clientes SET saldo = ? WHERE id = ?"), {saldo, clienteId});
    }

    // Makes every later insert into a table fail, as a full disk would.
    void fallarAlEscribir(const QString& tabla) {
        db().ejecutar(QStringLiteral("CREATE TRIGGER falla_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disco "
                                     "lleno'); END")
                          .arg(tabla));
    }

    // Rows of every table the cash and customer services write, to show that a refusal wrote nothing.
    qint64 filasEscritas() {
        return contar(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM turnos) + (SELECT COUNT(*) FROM movimientos_caja) + (SELECT COUNT(*) FROM "
            "abonos_cliente) + (SELECT COUNT(*) FROM bitacora) + (SELECT COUNT(*) FROM bandeja_salida) + (SELECT "
            "COUNT(*) FROM folios) + (SELECT COUNT(*) FROM clientes)"));
    }

    QString m_vendedor = pos::nuevoId();
    qint64 m_folioVenta = 0;
};
