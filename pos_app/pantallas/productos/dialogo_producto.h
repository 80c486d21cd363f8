#pragma once

#include "pantallas/productos/formulario_producto.h"
#include "servicios/catalogo.h"
#include "widgets/campos_precio.h"

#include <QByteArray>

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace pos::app {

class Campo;
class CamposFarmacia;
class OpcionProducto;
class SelectorFoto;

// "Nuevo producto": one plain product with its unit, taxes, price and cost (or a free price), lots, pharmacy flags,
// photo and opening stock, proposed from the business's preferences. Nothing is stored before "Guardar", which
// checks the form, the permission and that no product has the barcode ("Ese código ya existe"), creates the product,
// stores its photo and records its opening stock ("inicial") when above 0, then closes. When the photo or the
// opening stock fails, the product already stands: the dialog stays open with its fields locked and the error, and
// the next "Guardar" does only what is missing. Inside: "foto", "nombre", "codigo", "categoria", "unidad", "plu",
// "iva", "ieps", "adicional", "precioLibre", "camposPrecio", "lotes", "farmacia", "sinInventario",
// "existenciaInicial", "stockMinimo".
class DialogoProducto : public FormularioProducto {
    Q_OBJECT
public:
    DialogoProducto(EstadoApp& estado, QWidget* padre);

    CalculadoraPrecio& calculadora() { return m_calculadora; }
    // What the photo row gives: a chosen picture, or none when removed.
    void ponerFoto(std::optional<QByteArray> foto);
    // The product once created.
    const std::optional<db::Producto>& creado() const { return m_creado; }

protected:
    void showEvent(QShowEvent* evento) override;
    void guardar() override;

private:
    void ponerUnidad(const QString& unidad);
    void recalcular();
    void redibujar();
    // After the product is created: its photo, its opening stock, then the dialog closes.
    void completar();
    void fallo(std::exception_ptr error);

    QString m_unidad;
    QString m_iva;
    bool m_ieps = false;
    bool m_antibiotico = false;
    bool m_receta = false;
    std::optional<QByteArray> m_foto;
    CalculadoraPrecio m_calculadora;

    SelectorFoto* m_selectorFoto;
    Campo* m_nombre;
    Campo* m_codigo;
    Campo* m_categoria;
    QComboBox* m_listaUnidad;
    Campo* m_plu;
    QComboBox* m_listaIva;
    OpcionProducto* m_casillaIeps;
    OpcionProducto* m_adicional;
    OpcionProducto* m_libre;
    QVBoxLayout* m_capaPrecios;
    CamposPrecio* m_precios = nullptr;
    OpcionProducto* m_lotes;
    Campo* m_registro;
    CamposFarmacia* m_farmacia = nullptr;
    OpcionProducto* m_sinInventario;
    Campo* m_inicial;
    Campo* m_minimo;

    // What is already stored, so that a retry does only the rest.
    std::optional<db::Producto> m_creado;
    bool m_fotoGuardada = false;
    bool m_inicialHecha = false;
};

// Opens "Nuevo producto" over the screen; the future ends when the dialog closes.
QFuture<void> nuevoProducto(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
