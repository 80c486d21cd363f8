#pragma once

#include "dominio/impuesto_adicional.h"
#include "pantallas/productos/formulario_producto.h"
#include "servicios/catalogo.h"
#include "widgets/campos_precio.h"

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <optional>

namespace pos::app {

class Campo;
class CampoDinero;
class CamposFarmacia;
class OpcionProducto;
class SelectorFoto;

// "Editar producto": the name, barcode, category, VAT and IEPS (as the new-product dialog offers them), price and
// cost (or a free price with a suggested one), the extra tax, no stock, the pharmacy flags, the minimum, the photo, a
// stock entry and whether it is active, of one product as it was read, retired or not; its unit, PLU and lots stay
// as they are, and a tax left as it was is not sent. "Guardar" stores a changed photo, then the product (the
// catalogue service's checks), then the stock entry ("compra") when above 0, and closes; a failure stays in the
// dialog with everything typed, and the next "Guardar" repeats what follows from the current values. Inside: "foto",
// "nombre", "codigo", "categoria", "iva", "ieps", "precioLibre", "precioSugerido", "camposPrecio", "adicional",
// "sinInventario", "farmacia", "stockMinimo", "entrada", "activo".
class DialogoEditarProducto : public FormularioProducto {
    Q_OBJECT
public:
    DialogoEditarProducto(EstadoApp& estado, db::Producto producto, std::optional<QByteArray> foto, QWidget* padre);

    CalculadoraPrecio& calculadora() { return m_calculadora; }
    const QString& productoId() const { return m_producto.id; }
    // What the photo row gives: a chosen picture, or none when removed.
    void ponerFoto(std::optional<QByteArray> foto);

protected:
    void guardar() override;

private:
    void redibujar();
    // Applies a change of the tax choices: the cost keeps the figure its field shows, with taxes or before them as
    // the box says, so the cost before taxes follows the new rates; the price stays and the margin follows.
    void cambiarImpuestos(const std::function<void()>& cambio);
    // Under the cost, while the taxes differ from the product's: what the cost stays at, and what is stored.
    void avisarCosto();
    void actualizarProducto();
    void registrarEntrada();
    void fallo(std::exception_ptr error);

    db::Producto m_producto;
    ImpuestoAdicional m_impuesto;
    bool m_farmaciaVisible;
    bool m_antibiotico;
    bool m_receta;
    std::optional<QByteArray> m_fotoAbierta;
    std::optional<QByteArray> m_foto;
    // The taxes chosen, read by the calculator (so declared before it).
    QString m_iva;
    qint64 m_iepsPb;
    CalculadoraPrecio m_calculadora;

    SelectorFoto* m_selectorFoto;
    Campo* m_nombre;
    Campo* m_codigo;
    Campo* m_categoria;
    QComboBox* m_listaIva;
    OpcionProducto* m_casillaIeps;
    OpcionProducto* m_libre;
    CampoDinero* m_sugerido;
    CamposPrecio* m_precios;
    OpcionProducto* m_adicional;
    OpcionProducto* m_sinInventario;
    Campo* m_registro;
    CamposFarmacia* m_farmacia = nullptr;
    Campo* m_minimo;
    Campo* m_entrada;
    OpcionProducto* m_activo;
};

// Opens "Editar producto" for the product over the screen once its photo is read, if the screen is still shown;
// the future ends when the dialog closes (at once when it never opened). While the product's dialog is open or on
// its way, nothing else opens: the open one comes to the front and the future ends at once.
QFuture<void> editarProducto(QWidget* desde, EstadoApp& estado, const db::Producto& producto);

} // namespace pos::app
