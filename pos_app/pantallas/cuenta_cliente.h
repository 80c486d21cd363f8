#pragma once

#include "servicios/clientes.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace pos::app {

class BarraCabecera;
class CampoDinero;
class EstadoApp;

// Money as a screen prefills it: pesos with two decimals, a point and no thousands separator ("500.00").
QString textoPesos(qint64 centavos);

// A statement line's amount column: "+" and the charge for a charge, "-" and the payment otherwise, three blanks and
// the running balance ("-$100.00   $200.00").
QString importeMovimiento(const MovimientoCuenta& movimiento);
// A statement line's time in local time, "2026-12-14 10:05", and " · vence " with the due date for a charge.
QString fechaMovimiento(const MovimientoCuenta& movimiento);

// The dialog "Límite de crédito": one money field prefilled with the current limit. "Guardar" closes with the amount
// typed; a text that does not read as money counts as a cancel.
class DialogoLimite : public QDialog {
    Q_OBJECT
public:
    DialogoLimite(QWidget* padre, qint64 limite, std::function<void(std::optional<qint64>)> alTerminar);
    CampoDinero* campo() const { return m_campo; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    CampoDinero* m_campo;
    std::optional<qint64> m_resultado;
};

// What the payment dialog closes with: the amount, the form and, for cash only, the cash received.
struct PagoAbono {
    qint64 monto = 0;
    FormaPago forma = FormaPago::efectivo;
    std::optional<qint64> recibido;
};

// The dialog "Abono (saldo …)": the amount (prefilled with the balance), the form and, for cash, the cash received
// with the change under it.
class DialogoAbono : public QDialog {
    Q_OBJECT
public:
    DialogoAbono(QWidget* padre, qint64 saldo, std::function<void(std::optional<PagoAbono>)> alTerminar);

    // What the dialog would close with now: an unreadable amount counts as 0, an unreadable received text as the
    // amount.
    PagoAbono pago() const;
    void elegirForma(FormaPago forma);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void actualizar();

    CampoDinero* m_monto;
    QComboBox* m_forma;
    CampoDinero* m_recibido;
    QLabel* m_cambio;
    std::optional<PagoAbono> m_resultado;
};

// One customer's credit account, opened as a page: who the customer is, balance, limit and available credit, the
// overdue part, this till's statement newest first, and the payment on account and the change of limit. It reads
// again at every notice of the state keeping what it shows; after a change of its own (an edit, a new limit, a
// payment) it drops what it shows behind a progress indicator until the new figures arrive.
class PantallaCuentaCliente : public QWidget {
    Q_OBJECT
public:
    PantallaCuentaCliente(EstadoApp& estado, QString clienteId, QWidget* padre = nullptr);

    bool cargando() const { return m_cargando; }
    const QString& clienteId() const { return m_clienteId; }
    // The statement's rows as shown, newest first.
    QList<QWidget*> movimientos() const { return m_movimientos; }
    void recargar();

signals:
    // A load was shown (or its failure).
    void cargada();
    // A payment or a change of limit finished, well or not; its message is on the bar.
    void terminada();

private:
    void cargar(bool desdeCero);
    void mostrar(const SaldoCliente& resumen, const std::vector<MovimientoCuenta>& estado);
    void mostrarFallo(const QString& texto);
    void editar();
    void cambiarLimite();
    void recibirAbono();
    void abonar(const PagoAbono& pago);
    void avisar(const QString& texto);

    EstadoApp& m_estado;
    QString m_clienteId;
    std::optional<SaldoCliente> m_resumen;
    QStackedWidget* m_paginas;
    BarraCabecera* m_cabecera;
    QAbstractButton* m_editar;
    QScrollArea* m_desplazable;
    QList<QWidget*> m_movimientos;
    int m_carga = 0;
    bool m_cargando = false;
};

} // namespace pos::app
