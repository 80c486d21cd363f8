/*
 * Turns customers into display rows in one of two ways: straight from the balances, or from a text
 * search whose results are matched to those balances by customer id.
 */
#include "pantallas/clientes/filas_clientes.h"

#include "dominio/dinero.h"

#include <QStringList>

#include <map>

namespace pos::app {

std::vector<FilaCliente> filasClientes(ServicioClientes& clientes, bool soloConSaldo, const QString& texto) {
    std::vector<FilaCliente> filas;
    const std::vector<SaldoCliente> saldos = clientes.conSaldo();
    if (soloConSaldo) {
        for (const SaldoCliente& s : saldos) {
            // Clamped at zero: a limit of 500 with a balance of 700 shows 0 available, not -200.
            QString detalle =
                QStringLiteral("Disponible ") + formatearPesos(std::max<qint64>(0, s.cliente.limiteCredito - s.saldo));
            if (s.vencido >= 1) {
                detalle += QStringLiteral(" · Vencido ") + formatearPesos(s.vencido);
            }
            filas.push_back({s.cliente, detalle, s.saldo});
        }
        return filas;
    }
    std::map<QString, qint64> porCliente;
    for (const SaldoCliente& s : saldos) {
        porCliente[s.cliente.id] = s.saldo;
    }
    for (db::Cliente& c : clientes.buscar(texto, 200)) {
        QStringList partes;
        for (const auto& parte : {c.telefono, c.correo}) {
            if (parte) {
                partes << *parte;
            }
        }
        const auto saldo = porCliente.find(c.id);
        // The lookup by c.id and the copies in partes come before this line because c is moved
        // from here.
        filas.push_back({std::move(c), partes.join(QStringLiteral(" · ")),
                         saldo == porCliente.end() ? std::nullopt : std::optional<qint64>(saldo->second)});
    }
    return filas;
}

} // namespace pos::app
