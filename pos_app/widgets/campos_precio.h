#pragma once

#include "dominio/impuestos.h"
#include "widgets/calculadora_precio.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace pos::app {

class Campo;
class CampoDinero;
class EleccionSegmentada;

// The price fields of a form over its calculator (which the form keeps): the cost with its tick box "El costo ya
// incluye impuestos (como en la nota del proveedor)", the margin with its "%" / "$" choice, the sale price, and the
// summary of the gain per unit ("Pierdes …" in the error colour). Each edit runs the calculator's operation, writes
// the fields that it changed (never the one being typed; a written text runs no handler) and then the form's
// `alCambiar`. Names: "costo", "incluyeImpuestos", "ganancia", "modoGanancia" (options "opcion_pct", "opcion_pesos"),
// "precio", "resumen".
class CamposPrecio : public QWidget {
    Q_OBJECT
public:
    CamposPrecio(CalculadoraPrecio& calculadora, std::function<void()> alCambiar = {},
                 const QString& unidad = QStringLiteral("pieza"), QWidget* padre = nullptr);

    // Shows the calculator's texts and summary again (after the form changed the taxes and recomputed).
    void actualizar();
    // The price field's check, run when the form saves: "Precio inválido" for a price that does not read as money
    // or is below 1 centavo. Whether it passed.
    bool validar();

    CampoDinero* campoCosto() const { return m_costo; }
    Campo* campoGanancia() const { return m_ganancia; }
    CampoDinero* campoPrecio() const { return m_precio; }

private:
    void conectar();
    void alEditar(void (CalculadoraPrecio::*operacion)());
    void mostrarModo();
    void colorearResumen();

    CalculadoraPrecio& m_calculadora;
    std::function<void()> m_alCambiar;
    QString m_unidad;
    CampoDinero* m_costo;
    QCheckBox* m_incluye;
    Campo* m_ganancia;
    EleccionSegmentada* m_modo;
    CampoDinero* m_precio;
    QLabel* m_resumen;
    bool m_pierde = false;
};

} // namespace pos::app
