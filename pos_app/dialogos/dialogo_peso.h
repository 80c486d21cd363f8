#pragma once

#include "dominio/venta_en_captura.h"
#include "widgets/dialogo_catalogo.h"

#include <QFuture>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace pos::app {

class Campo;
class EstadoApp;

// The quantity of one product: "Peso" for a product sold by the kilogram, "Cantidad" for any other unit, with the
// amount it comes to. By weight and with a scale configured, "Leer báscula" fills the field from the scale, and a
// reading starts by itself when the dialog first shows; a reading never closes it. Inside: "precio", "cantidad"
// (the field), "importe", "mensaje", "cancelar", "leerBascula" (only with a scale, by weight), "agregar".
class DialogoPeso : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoPeso(EstadoApp& estado, ProductoEnVenta producto, QWidget* padre);

    bool porPeso() const { return m_porPeso; }
    bool ocupado() const { return m_ocupado; }
    // The quantity accepted, in thousandths; none until "Agregar" accepted one.
    const std::optional<qint64>& resultado() const { return m_resultado; }
    // Reads the scale into the field (what "Leer báscula" does).
    void leerBascula();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    std::optional<qint64> cantidadEscrita() const;
    // The amount of the quantity typed; none without a quantity or beyond the till's range.
    std::optional<qint64> importeEscrito() const;
    void redibujar();
    void aceptar();
    void ponerMensaje(const std::optional<QString>& mensaje);

    EstadoApp& m_estado;
    ProductoEnVenta m_producto;
    bool m_porPeso;
    bool m_conBascula;
    bool m_ocupado = false;
    bool m_leidoAlAbrir = false;
    Campo* m_campo;
    QLabel* m_importe;
    QLabel* m_mensaje;
    QPushButton* m_leer = nullptr;
    QPushButton* m_agregar;
    std::optional<qint64> m_resultado;
};

// Asks for the quantity of a product sold by measure in DialogoPeso, modal over `desde`. The future gives the
// quantity in thousandths (at least 1), or none when the dialog was cancelled. It never fails.
QFuture<std::optional<std::int64_t>> pedirPeso(QWidget* desde, EstadoApp& estado, const ProductoEnVenta& producto);

} // namespace pos::app
