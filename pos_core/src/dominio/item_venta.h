#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pos {

// One captured line of a sale, as the sale service records it.
struct ItemVenta {
    QString productoId;
    qint64 cantidad = 0;                  // thousandths
    std::optional<qint64> precio{};       // typed for a free-price product; otherwise none or the catalogue price
    std::optional<QString> descripcion{}; // typed for a free-price product
    qint64 descuento = 0;                 // manual discount on the whole line, centavos
    std::optional<QString> loteId{};      // the batch the cashier picked, a preference
};

} // namespace pos
