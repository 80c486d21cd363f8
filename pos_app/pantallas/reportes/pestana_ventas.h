#pragma once

#include "pantallas/reportes/pestana_reporte.h"
#include "reportes/reportes.h"

#include <QList>

#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace pos::app {

class Dato;

// "Ventas": the period's figures on five cards ("Vendido", "Tickets", "Utilidad bruta", "Canceladas",
// "Descuentos"), a row per day with a bar in proportion to the largest day, and what each payment form and each
// cashier took. Exports "ventas_por_dia". Inside: "dato_vendido", "dato_tickets", "dato_utilidad", "dato_canceladas",
// "dato_descuentos"; "exportar"; one "dia" a day ("fecha", "barra", "total"); "porForma" and "porCajero", their
// lines "linea".
class PestanaVentas : public PestanaReporte {
    Q_OBJECT
public:
    explicit PestanaVentas(EstadoApp& estado, QWidget* padre = nullptr);

    void cargar(const Periodo& periodo) override;
    // The summary on screen.
    const std::optional<ResumenVentas>& resumen() const { return m_resumen; }

private:
    void mostrar(const ResumenVentas& resumen);
    void mostrarDias(const ResumenVentas& resumen);
    static void ponerLineas(QVBoxLayout* bloque, const QStringList& lineas);

    Dato* m_vendido;
    Dato* m_tickets;
    Dato* m_utilidad;
    Dato* m_canceladas;
    Dato* m_descuentos;
    QVBoxLayout* m_capaDias;
    QList<QWidget*> m_dias;
    QVBoxLayout* m_formas;
    QVBoxLayout* m_cajeros;
    std::optional<ResumenVentas> m_resumen;
};

// The label of a payment form code: "Efectivo", "Tarjeta", "Transferencia", "Crédito"; any other code as it is.
QString etiquetaFormaPago(const QString& codigo);

} // namespace pos::app
