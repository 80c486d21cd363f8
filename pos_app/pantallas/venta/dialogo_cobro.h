#pragma once

#include "servicios/clientes.h"
#include "servicios/ventas.h"

#include <QDialog>
#include <QFuture>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pos::app {

class Campo;
class CampoDinero;
class EstadoApp;

// What the sale screen hands to the payment dialog; fixed while it is open.
struct DatosCobro {
    qint64 total = 0;               // centavos, exactly as the sale screen shows it
    std::vector<ItemVenta> items{}; // the sale's lines, passed on unchanged
    std::optional<db::Cliente> cliente{};
    qint64 disponible = 0;          // the customer's limit minus balance; may be negative
    std::optional<Receta> receta{}; // passed on unchanged
};

// The payment dialog "Cobrar $…": cash received (prefilled with the total), quick-cash chips that replace it,
// "Exacto", the customer's credit when it has a limit ("Todo a crédito"), the card with its optional authorisation,
// the change or what is missing. "Cobrar" (or Enter in the cash field) records the whole sale on the database thread;
// while it records nothing closes the dialog and a second confirmation does nothing. It closes with the recorded sale,
// or with none after "Regresar"; a refusal stays in it with every field as typed.
class DialogoCobro : public QDialog {
    Q_OBJECT
public:
    DialogoCobro(QWidget* desde, EstadoApp& estado, DatosCobro datos);

    // Builds the payments and records the sale, unless a recording is running.
    void confirmar();
    bool ocupado() const { return m_ocupado; }
    // The recorded sale once the recording succeeded.
    const std::optional<VentaRegistrada>& venta() const { return m_venta; }

    qint64 montoEfectivo() const;
    qint64 montoTarjeta() const;
    qint64 montoCredito() const;
    // total − (card + cash + credit)
    qint64 faltante() const;
    // Credit is offered: a customer with a limit above zero.
    bool puedeFiar() const;
    // The payments `confirmar` would record now: "credito", "tarjeta", "efectivo", each only when above zero.
    std::vector<PagoIngresado> pagos() const;

    void reject() override;

signals:
    // A recording ended, well or not (the dialog is still open after a failure).
    void registrado();

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    QWidget* armarChips();
    void armarCredito(QVBoxLayout* formulario);
    QHBoxLayout* armarBotones();
    void actualizar();

    EstadoApp& m_estado;
    DatosCobro m_datos;
    CampoDinero* m_efectivo;
    CampoDinero* m_credito = nullptr;
    CampoDinero* m_tarjeta;
    Campo* m_autorizacion;
    QLabel* m_balance;
    QLabel* m_error;
    QPushButton* m_regresar;
    QPushButton* m_cobrar;
    bool m_ocupado = false;
    std::optional<VentaRegistrada> m_venta;
};

// Opens the payment dialog over `desde` (modal); its future ends when the dialog closes, with the recorded sale or
// with none when the cashier went back. Never fails.
QFuture<std::optional<VentaRegistrada>> cobrar(QWidget* desde, EstadoApp& estado, DatosCobro datos);

} // namespace pos::app
