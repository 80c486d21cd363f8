#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <vector>

class QStackedWidget;

namespace pos::app {

class ContenidoLista;

// "Antibióticos": the register of the period's antibiotic sales, in sale order: the medicine and its quantity; the
// sale's local date, its folio and the batch; the prescriber, the licence and the patient; the stock left after the
// sale. Exports "libro_antibioticos". Inside: "vacio" ("Sin ventas de antibióticos en el periodo") or the list.
class PestanaAntibioticos : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaAntibioticos(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    ContenidoLista* contenido() const { return m_contenido; }

private:
    void mostrar(const std::vector<RenglonAntibiotico>& renglones);

    QStackedWidget* m_zona;
    ContenidoLista* m_contenido;
    std::vector<RenglonAntibiotico> m_renglones;
};

// The three lines of a register entry, as the tab shows them under its title.
QStringList lineasAntibiotico(const RenglonAntibiotico& renglon);

} // namespace pos::app
