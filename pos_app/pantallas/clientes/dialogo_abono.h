#pragma once

#include "servicios/clientes.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

namespace pos::app {

class CampoDinero;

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

} // namespace pos::app
