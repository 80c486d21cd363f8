#pragma once

#include "pantallas/productos/formulario_producto.h"
#include "servicios/variantes.h"

#include <QFuture>

#include <set>
#include <vector>

class QComboBox;
class QPushButton;
class QWidget;

namespace pos::app {

class CampoDinero;
class DisposicionFlujo;

// A whole number of the promotion dialog: the text trimmed as a whole number, 0 when it is not one ("12.5", "x").
qint64 enteroDe(const QString& texto);

// "Nueva promoción": the name shown on the ticket, the kind ("Paquete…", "Mayoreo…", "Porcentaje de descuento") with
// its fields, the products and variant models it applies to as chips (each once), the optional dates and the week
// days ("L" "M" "M" "J" "V" "S" "D"; none means every day). "Crear" stores it with the promotions service, passing
// the values of every kind's fields; a refusal stays in the error line with everything kept. Inside: "nombre", "tipo"
// (its list "lista"), "cada", "conDescuento", "descuento", "desdeCantidad", "precioUnidad", "chips" (one "chip" a
// product or model, its mark "quitar"), "producto", "modelo", "desde", "hasta", "dia_1".."dia_7", "error",
// "cancelar", "crear".
class DialogoPromocion : public FormularioProducto {
    Q_OBJECT
public:
    DialogoPromocion(EstadoApp& estado, QWidget* padre);

    // Adds a product or a model chip; one already chosen changes nothing.
    void agregarProducto(const db::Producto& producto);
    void agregarModelo(const db::GrupoVariantes& modelo);
    QStringList chips() const;
    QComboBox* tipo() const { return m_tipo; }

protected:
    void showEvent(QShowEvent* evento) override;
    void guardar() override;

private:
    struct Elegido {
        QString id;
        bool esModelo;
        QWidget* chip;
    };

    void elegirProducto();
    void elegirModelo();
    void agregarChip(const QString& id, const QString& nombre, bool esModelo);
    void quitarChip(QWidget* chip);
    void cambiarTipo();

    Campo* m_nombre;
    QComboBox* m_tipo;
    Campo* m_cada;
    Campo* m_conDescuento;
    Campo* m_descuento;
    Campo* m_desdeCantidad;
    CampoDinero* m_precio;
    QWidget* m_chips;
    DisposicionFlujo* m_flujo;
    Campo* m_desde;
    Campo* m_hasta;
    std::vector<QPushButton*> m_dias;
    std::vector<Elegido> m_elegidos;
};

// Opens "Nueva promoción" over the screen; the future ends when the dialog closes.
QFuture<void> nuevaPromocionDialogo(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
