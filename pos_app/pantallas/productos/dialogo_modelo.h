#pragma once

#include "pantallas/productos/formulario_producto.h"
#include "servicios/variantes.h"
#include "widgets/campos_precio.h"

#include <QFuture>

#include <array>

class QComboBox;
class QLabel;

namespace pos::app {

class CamposPrecio;
class OpcionProducto;

// The dimensions of the three rows of the model dialog (name, options text), in row order: a row counts when both
// its trimmed name and its options are there; its options are the pieces between commas, trimmed, the empty ones
// dropped and repeats kept; a name given twice keeps its first place and takes the later row's options.
Dimensiones dimensionesDeRenglones(const std::vector<std::pair<QString, QString>>& renglones);
// How many variants the dimensions make: the product of their option counts, 0 without a dimension.
qint64 cuantasVariantes(const Dimensiones& dimensiones);

// "Nuevo modelo con variantes": the model's name, VAT, IEPS, extra tax and price, and three rows of a dimension and
// its options ("Talla" / "CH, M, G", "Color", an empty one). The line under them counts the variants as it is typed.
// "Crear" stores the model and every variant with the variants service; a refusal stays in the error line with
// everything kept. Inside: "nombre", "iva", "ieps", "adicional", the price fields, "dimension_1".."dimension_3",
// "opciones_1".."opciones_3", "cuantas", "error", "cancelar", "crear".
class DialogoModelo : public FormularioProducto {
    Q_OBJECT
public:
    DialogoModelo(EstadoApp& estado, QWidget* padre);

    CalculadoraPrecio& calculadora() { return m_calculadora; }
    Dimensiones dimensiones() const;
    QString cuantas() const;

protected:
    void showEvent(QShowEvent* evento) override;
    void guardar() override;

private:
    void redibujar();
    void recalcular();

    QString m_iva;
    bool m_ieps = false;
    CalculadoraPrecio m_calculadora;
    Campo* m_nombre;
    QComboBox* m_listaIva;
    OpcionProducto* m_casillaIeps;
    OpcionProducto* m_adicional;
    CamposPrecio* m_precios;
    std::array<std::pair<Campo*, Campo*>, 3> m_renglones;
    QLabel* m_cuantas;
};

// Opens "Nuevo modelo con variantes" over the screen; the future ends when the dialog closes.
QFuture<void> nuevoModelo(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
