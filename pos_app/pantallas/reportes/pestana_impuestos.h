#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

class QLabel;

namespace pos::app {

// "Impuestos": the VAT and IEPS charged on the period's paid sales, paid on its received purchases, and the
// difference, with the note that it is a reference for the accountant. Inside: "ivaVentas", "iepsVentas",
// "ivaCompras", "iepsCompras", "ivaDiferencia", "iepsDiferencia", "nota".
class PestanaImpuestos : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaImpuestos(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;

private:
    void mostrar(const ResumenImpuestos& impuestos);
    QLabel* cifra(const QString& nombre);
};

} // namespace pos::app
