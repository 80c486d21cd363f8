#pragma once

#include "dominio/impuesto_adicional.h"
#include "servicios/clientes.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;

namespace pos::app {

// The bottom area of the sale screen ("pie"): the customer chip with its remove button ("grupoCliente"), the extra
// tax, "Total" with the amount ("grupoTotal") and "Cobrar"; on a narrow window one column, with the quick actions
// beside "Cobrar" ("botonAccesosPie"); on a wide one, under the extra tax, one row that wraps when the window is too
// narrow for it. Nothing in it sets the window's width beyond what its widest piece needs. Tab reaches each of its
// buttons in that order; a click leaves the keyboard where it was.
class PieVenta : public QWidget {
    Q_OBJECT
public:
    explicit PieVenta(QWidget* padre = nullptr);

    void acomodar(bool compacto);
    // "Sin cliente (F3)" ("Sin cliente" when narrow), or the customer's name with the credit still available when it
    // has a limit (0 when it owes more).
    void mostrarCliente(const std::optional<db::Cliente>& cliente, qint64 disponible);
    // The extra tax only when there is some; the total; "Cobrar" enabled while there are lines.
    void mostrarTotal(const ImpuestoAdicional& impuesto, qint64 adicional, qint64 total, bool hayLineas);

signals:
    void elegirCliente();
    void quitarCliente();
    void cobrar();
    void accesosRapidos();

private:
    void armarTotal();
    void armarCobrar();

    bool m_compacto = false;
    QWidget* m_grupoCliente;
    QWidget* m_grupoTotal;
    QAbstractButton* m_chip;
    QToolButton* m_quitarCliente;
    QLabel* m_adicional;
    QLabel* m_montoAdicional;
    QLabel* m_etiquetaTotal;
    QLabel* m_total;
    QPushButton* m_botonCobrar;
    QPushButton* m_accesosPie;
};

} // namespace pos::app
