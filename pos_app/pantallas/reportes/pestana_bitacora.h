#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <QList>

#include <optional>
#include <vector>

class QComboBox;

namespace pos::app {

class ContenidoLista;

// An action of the audit log the filter offers: its stored code and its label.
struct AccionBitacoraFiltro {
    QString codigo;
    QString etiqueta;
};

// The nine actions the filter offers, in its order.
const QList<AccionBitacoraFiltro>& accionesFiltroBitacora();
// The label of a stored action code: the filter's own, else the name its rows show (a login, a cash shift opened…);
// the code itself only for an action this till does not know (written by a newer version).
QString etiquetaAccionBitacora(const QString& codigo);

// "Bitácora": the audit events of the period, newest first, of every action or of the one chosen in the drop-down
// ("Todas las acciones" and the nine labelled ones): the action and the user, the local time and the detail.
// Exports "bitacora", also when empty. Inside: "accion" (the drop-down).
class PestanaBitacora : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaBitacora(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    ContenidoLista* contenido() const { return m_contenido; }
    QComboBox* filtro() const { return m_filtro; }

private:
    void recargar();
    void mostrar(const std::vector<EntradaBitacora>& entradas);

    QComboBox* m_filtro;
    ContenidoLista* m_contenido;
    std::optional<Periodo> m_periodo;
    std::vector<EntradaBitacora> m_entradas;
};

} // namespace pos::app
