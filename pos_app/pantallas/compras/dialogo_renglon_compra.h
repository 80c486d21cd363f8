#pragma once

#include "dialogos/alta_catalogo_base.h"
#include "pantallas/compras/renglon_compra.h"

#include <functional>
#include <optional>

class QLabel;

class QPushButton;

namespace pos::app {

class Campo;
class CampoDinero;

// The dialog of one purchase line, titled with the product's name: "Cantidad (<unidad>)", "Costo unitario sin IVA"
// (with "Último costo: …" under it when the product has one) and, for a product with batches, "Lote" and
// "Caducidad (AAAA-MM-DD)". "Aceptar" closes with the line changed once quantity, cost and batch read well;
// otherwise the dialog stays open with why. Enter goes to the next field, and accepts from the cost of a product
// without batches and from the expiry. Inside: "cantidad", "costo", "lote", "caducidad", "mensaje", "cancelar",
// "aceptar".
class DialogoRenglonCompra : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoRenglonCompra(RenglonCompra renglon, QWidget* padre);

    // What "Aceptar" does.
    void aceptar();
    // The message shown; empty while there is none.
    QString mensaje() const;
    const std::optional<RenglonCompra>& resultado() const { return m_resultado; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void avisar(const QString& texto);

    RenglonCompra m_renglon;
    Campo* m_cantidad;
    CampoDinero* m_costo;
    Campo* m_lote = nullptr;
    Campo* m_caducidad = nullptr;
    QLabel* m_mensaje;
    QPushButton* m_aceptar;
    std::optional<RenglonCompra> m_resultado;
};

// Opens the line dialog over `desde`; `alTerminar` gets the line changed, or none when it was cancelled.
DialogoRenglonCompra* editarRenglon(QWidget* desde, RenglonCompra renglon,
                                    std::function<void(std::optional<RenglonCompra>)> alTerminar);

} // namespace pos::app
