#pragma once

#include "pantallas/clientes/dialogo_abono.h"
#include "servicios/clientes.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class EstadoApp;

// A statement line's amount column: "+" and the charge for a charge, "-" and the payment otherwise, three blanks and
// the running balance ("-$100.00   $200.00").
QString importeMovimiento(const MovimientoCuenta& movimiento);
// A statement line's time in local time, "2026-12-14 10:05", and " · vence " with the due date for a charge.
QString fechaMovimiento(const MovimientoCuenta& movimiento);

// One customer's credit account, opened as a page: who the customer is, balance, limit and available credit, the
// overdue part, this till's statement newest first, and the payment on account and the change of limit. It reads
// again at every notice of the state keeping what it shows; after a change of its own (an edit, a new limit, a
// payment) it drops what it shows behind a progress indicator until the new figures arrive. It opens with the
// keyboard on its first control, and a new reading leaves the keyboard on the control that had it, or on the first
// control when that one is gone ("Recibir abono" once nothing is owed).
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
    QWidget* armarCifras(const SaldoCliente& resumen, bool administra);
    void agregarEstado(QVBoxLayout* capa, const std::vector<MovimientoCuenta>& estado);
    void editar();
    void cambiarLimite();
    void recibirAbono();
    void abonar(const PagoAbono& pago);
    void avisar(const QString& texto);
    // The name of the page's control with the keyboard, if one has it.
    QString controlConTeclado() const;
    // Gives the keyboard to the control of that name, else to the first control of the account; only when the page
    // holds the keyboard, on a control of its own, on itself or on a control that went.
    void devolverTeclado(const QString& nombre);
    QWidget* primerControl() const;

    EstadoApp& m_estado;
    QString m_clienteId;
    std::optional<SaldoCliente> m_resumen;
    QStackedWidget* m_paginas;
    BarraCabecera* m_cabecera;
    QAbstractButton* m_atras = nullptr;
    QAbstractButton* m_editar;
    QScrollArea* m_desplazable;
    QList<QWidget*> m_movimientos;
    int m_carga = 0;
    bool m_cargando = false;
    // The control that had the keyboard when a reload hid the account behind its progress indicator.
    QString m_teclado;
};

} // namespace pos::app
