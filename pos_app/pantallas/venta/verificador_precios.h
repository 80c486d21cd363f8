#pragma once

#include "servicios/catalogo.h"
#include "widgets/dialogo_catalogo.h"

#include <QFuture>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class EstadoApp;
class MiniaturaProducto;

// Checks prices one product after another: a code or a name typed (or scanned) in "Escanea o escribe" and submitted
// shows the product with that barcode, else the first by name, with its photo, price and stock; the field is then
// cleared. "Agregar a la venta" shows for a product that has a price or a free price. Inside: "codigo", "mensaje",
// "producto" (with "nombre", "precio", "existencia"), "cerrar", "agregar".
class DialogoVerificadorPrecios : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoVerificadorPrecios(EstadoApp& estado, QWidget* padre);

    const std::optional<db::Producto>& producto() const { return m_producto; }
    // Searches the text as a submit of the field does.
    void buscar(const QString& texto);

private:
    void mostrar(const QString& texto, std::optional<db::Producto> producto, qint64 existencia);
    void mostrarFallo(const QString& mensaje);

    EstadoApp& m_estado;
    Campo* m_codigo;
    QLabel* m_mensaje;
    QWidget* m_ficha;
    QHBoxLayout* m_filaFicha;
    MiniaturaProducto* m_miniatura = nullptr;
    QLabel* m_nombre;
    QLabel* m_precio;
    QLabel* m_existencia;
    QPushButton* m_agregar;
    quint64 m_ultimaBusqueda = 0;
    std::optional<db::Producto> m_producto;
};

// Opens the price check over `desde`. The future gives the product to add to the sale ("Agregar a la venta"), or
// none when it was closed. It never fails.
QFuture<std::optional<db::Producto>> verificarPrecios(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
