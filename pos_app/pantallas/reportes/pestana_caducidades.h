#pragma once

#include "dominio/sesion.h"
#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <QList>

#include <functional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace pos::app {

class EleccionSegmentada;
class RenglonCaducidad;

// "Caducidades": the batches with stock that expire within 30, 60, 90 days or "6 meses" (90 at first), soonest
// first; an expired one offers "Dar de baja" to a user who may manage the catalogue, which, confirmed, writes its
// stock off as waste and reads the list again. Takes no period; its key is the look-ahead and the count of
// write-offs. Inside: "plazo" (the segments), "vacio", one RenglonCaducidad a batch.
class PestanaCaducidades : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaCaducidades(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    // Who may write off (the logged-in user's role by default).
    void usarPermisos(std::function<bool(Permiso)> puede) { m_puede = std::move(puede); }
    int dias() const { return m_dias; }
    QList<RenglonCaducidad*> renglones() const { return m_renglones; }
    // Asks for confirmation and writes the batch off.
    void darDeBaja(const Caducidad& caducidad);

signals:
    // A write-off ended (well or not) or was cancelled.
    void bajaTerminada();

private:
    void recargar();
    void mostrar(const std::vector<Caducidad>& caducidades);

    std::function<bool(Permiso)> m_puede;
    EleccionSegmentada* m_plazo;
    QStackedWidget* m_zona;
    QVBoxLayout* m_capaFilas;
    QList<RenglonCaducidad*> m_renglones;
    int m_dias = 90;
    int m_version = 0;
};

} // namespace pos::app
