#pragma once

#include "dominio/venta_en_captura.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace pos::app {

// The small dialogs the sale's lines ask through, each over `desde`. Each answer arrives once, after the dialog
// closed, while `desde` lives.

// "Producto sin precio": the product's name and "Precio al público con impuestos" ("Precio por <unit> con impuestos"
// for a product not sold by the piece); "Guardar y agregar" (or Enter) closes only with an amount above 0. The amount,
// or none when cancelled.
void pedirPrecio(QWidget* desde, const QString& producto, const QString& unidad,
                 std::function<void(std::optional<qint64>)> alTerminar);

// A free-price line ("Venta rápida" for the quick-sale product, else the product's name): "Importe con impuestos" and
// "Concepto (opcional, sale en el ticket)"; "Agregar" (or Enter in either field) refuses an amount below 1 centavo
// ("Escribe el importe") or beyond the till's range, under the field. The amount and the trimmed concept, or none.
void pedirPrecioLibre(QWidget* desde, const QString& titulo,
                      std::function<void(std::optional<std::pair<qint64, QString>>)> alTerminar);

// "Descuento a <line>": "Monto del descuento"; "Aplicar" (or Enter) closes with what was typed. None when cancelled;
// a none inside for a text that is not an amount.
void pedirDescuento(QWidget* desde, const QString& renglon,
                    std::function<void(std::optional<std::optional<qint64>>)> alTerminar);

// "Descuento a toda la venta": "Porcentaje" with "%"; only a number from 0 to 100 closes the dialog ("Aplicar" or
// Enter), anything else leaves it open as it is. The percentage, or none when cancelled.
void pedirPorcentaje(QWidget* desde, std::function<void(std::optional<Porcentaje>)> alTerminar);

} // namespace pos::app
