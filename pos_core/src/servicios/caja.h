#pragma once

#include "db/tablas_usuarios.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Amounts per payment form, in the order in which each form first appeared.
class SumasPorForma {
public:
    void sumar(const QString& forma, qint64 monto);
    // The amount of a form; 0 when it never appeared.
    qint64 de(const QString& forma) const;
    qint64 total() const;
    bool vacia() const { return m_sumas.empty(); }
    const std::vector<std::pair<QString, qint64>>& sumas() const { return m_sumas; }

    bool operator==(const SumasPorForma&) const = default;

private:
    std::vector<std::pair<QString, qint64>> m_sumas;
};

// The figures of one shift: taken while it is open (X cut) or as it was closed (Z cut).
struct CorteCaja {
    db::Turno turno;
    qint64 ventas = 0;           // paid sales
    qint64 totalVentas = 0;      // their totals
    SumasPorForma pagosPorForma; // what the payments of the paid sales covered (change excluded)
    qint64 canceladas = 0;
    qint64 totalCanceladas = 0;
    qint64 entradas = 0;
    qint64 retiros = 0;
    qint64 descuentos = 0;        // of the paid sales
    SumasPorForma abonosPorForma; // customer payments on account received in the shift

    // The cash the drawer should hold: float, cash sales, cash payments on account, entries, less withdrawals.
    qint64 efectivoEsperado() const;
    qint64 totalAbonos() const { return abonosPorForma.total(); }
    // The cut as text, one figure per line.
    QString resumen() const;
};

// The till's cash shifts: opening with a float, cash put in or taken out, the cut, and the closing count. Keeps no
// state between calls.
class ServicioCaja {
public:
    explicit ServicioCaja(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(std::move(reloj)) {}

    // The open shift of this till, or none.
    std::optional<db::Turno> turnoAbierto();
    // The open shift of this till, for the operations that need one: a state error "No hay un turno abierto: abre
    // la caja primero" when there is none.
    db::Turno exigirTurno();
    // Opens a shift with its float. Needs `vender`.
    db::Turno abrir(const Sesion& sesion, qint64 fondoInicial);
    // Records cash put into (retiro false) or taken out of (retiro true) the drawer. Needs `movimientoCaja`. Runs
    // inside the caller's transaction when there is one (a purchase paid from the till).
    db::MovimientoCaja movimiento(const Sesion& sesion, qint64 monto, const QString& motivo, bool retiro);
    // The cut of any shift, open or closed. An unknown id fails with the table layer's no-row error.
    CorteCaja corte(const QString& turnoId);
    // The cut of the open shift.
    CorteCaja corteX();
    // Closes the open shift with the cash counted; gives its final cut. Needs `cerrarCaja`.
    CorteCaja cerrar(const Sesion& sesion, qint64 efectivoContado);

private:
    db::BaseDatos& m_datos;
    Reloj m_reloj;
};

} // namespace pos
