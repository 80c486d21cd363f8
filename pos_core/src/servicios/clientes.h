#pragma once

#include "db/tablas_clientes.h"
#include "db/tablas_ventas.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "servicios/caja.h"
#include "servicios/folios.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The editable fields of a customer. Texts are stored trimmed, blank ones as none, the RFC upper-cased.
// When updating, a `telefono`, `domicilio`, `notas`, `rfc`, `razonSocial`, `regimenFiscal` or `usoCfdi` left as
// none keeps its stored value; the other fields are always written.
struct DatosCliente {
    QString nombre;
    QString tipo = QStringLiteral("persona");
    std::optional<QString> telefono{};
    std::optional<QString> correo{};
    std::optional<QString> domicilio{};
    std::optional<QString> notas{};
    qint64 diasCredito = 30;
    std::optional<QString> rfc{};
    std::optional<QString> razonSocial{};
    std::optional<QString> regimenFiscal{};
    std::optional<QString> codigoPostal{};
    std::optional<QString> usoCfdi{};
};

// A customer with its balance and the overdue part of it (0 to saldo).
struct SaldoCliente {
    db::Cliente cliente;
    qint64 saldo = 0;
    qint64 vencido = 0;

    bool operator==(const SaldoCliente&) const = default;
};

// One line of an account statement: a charge (a credit sale) or a payment on account.
struct MovimientoCuenta {
    QString fecha; // timestamp text of the sale or payment
    QString concepto;
    qint64 cargo = 0;
    qint64 abono = 0;
    qint64 saldo = 0;             // running balance after this line
    std::optional<QString> vence; // due date of a charge (local date); none for a payment

    bool operator==(const MovimientoCuenta&) const = default;
};

// The customer with that id, active or not, for the operations given one: an argument error "Cliente inexistente"
// when there is none, and one that says so when it is another store's (db/de_esta_tienda.h).
db::Cliente exigirCliente(db::BaseDatos& datos, const QString& clienteId);

// The shop's customers and their credit accounts. A balance is the server's stored `saldo` plus this till's credit
// changes that the server has not received yet, found through the outbox. Keeps no state between calls.
class ServicioClientes {
public:
    explicit ServicioClientes(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(reloj), m_folios(datos), m_caja(datos, reloj) {}

    // Needs `clientes`.
    db::Cliente crear(const Sesion& sesion, const DatosCliente& datos, qint64 limiteCredito = 0);
    // Needs `clientes`. Never changes the credit limit, the balance or whether the customer is active.
    db::Cliente actualizar(const Sesion& sesion, const QString& clienteId, const DatosCliente& datos);
    // Needs `clientes`. The new limit and its audit event are stored together.
    void cambiarLimite(const Sesion& sesion, const QString& clienteId, qint64 limiteCredito);
    // This store's active customers whose name, phone or e-mail contains the text, by name. Here and in conSaldo,
    // the customers this till keeps of a store it was linked to before are none of them (db/de_esta_tienda.h).
    std::vector<db::Cliente> buscar(const QString& texto, int limite = 30);

    // The balance (may be negative).
    qint64 saldo(const QString& clienteId);
    // The credit limit less the balance (negative when the customer owes more than the limit).
    qint64 disponible(const QString& clienteId);
    SaldoCliente resumen(const QString& clienteId);
    // Every customer of this store with a balance above 0, largest first.
    std::vector<SaldoCliente> conSaldo();
    // This till's credit sales and payments on account of the customer, oldest first, with a running balance.
    std::vector<MovimientoCuenta> estadoCuenta(const QString& clienteId);

    // Records a payment on account in the open shift, with its own folio. `recibido` counts for cash only (the
    // amount when none). Needs `vender`.
    db::AbonoCliente abonar(const Sesion& sesion, const QString& clienteId, db::FormaPago forma, qint64 monto,
                            std::optional<qint64> recibido = std::nullopt);

private:
    struct Cargo;
    qint64 saldoDe(const db::Cliente& cliente);
    SaldoCliente resumenDe(const db::Cliente& cliente);
    std::vector<Cargo> cargos(const QString& clienteId);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    ServicioFolios m_folios;
    ServicioCaja m_caja;
};

} // namespace pos
