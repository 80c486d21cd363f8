#pragma once

#include "pantallas/productos/formulario_producto.h"
#include "servicios/catalogo.h"

#include <QFuture>
#include <QPointer>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace pos::app {

class CampoDinero;

// "Nuevo kit": the kit's name, price and barcode and its components, each with its quantity, chosen with the product
// search (kits are never offered). Under them, while there is a component, what the components would cost sold
// separately, following the typing. "IVA" offers the four rates, on the one the components share until the person
// picks one (the business's rate for new products when they differ or there is none). "Crear" stores it all with
// the kits service; a refusal stays in the error line with everything kept. Inside: "nombre", "precio", "codigo",
// "iva", "componentes" (one "componente" a row, with "nombre", "cantidad" and "quitar"), "agregarProducto",
// "porSeparado", "error", "cancelar", "crear".
class DialogoKit : public FormularioProducto {
    Q_OBJECT
public:
    DialogoKit(EstadoApp& estado, QWidget* padre);

    // Adds the product as a component with the quantity "1"; a product already there changes nothing.
    void agregar(const db::Producto& producto);
    // "Por separado costaría $25.50"; empty while there is no component.
    QString porSeparado() const;
    int componentes() const { return static_cast<int>(m_componentes.size()); }

protected:
    void showEvent(QShowEvent* evento) override;
    void guardar() override;

private:
    struct Componente {
        db::Producto producto;
        QPointer<Campo> cantidad;
        QWidget* renglon;
    };

    void elegirProducto();
    void quitar(QWidget* renglon);
    void redibujar();
    // The rate the components share, else the business's rate for new products.
    QString ivaPropuesto() const;

    Campo* m_nombre;
    CampoDinero* m_precio;
    Campo* m_codigo;
    QComboBox* m_iva;
    // Whether the person chose the rate; until then it follows the components.
    bool m_ivaElegido = false;
    QVBoxLayout* m_capaComponentes;
    QLabel* m_porSeparado;
    std::vector<Componente> m_componentes;
};

// Opens "Nuevo kit" over the screen; the future ends when the dialog closes.
QFuture<void> nuevoKit(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
