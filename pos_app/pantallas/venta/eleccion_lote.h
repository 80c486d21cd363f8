#pragma once

#include "dominio/venta_en_captura.h"
#include "servicios/inventario.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pos::app {

struct Servicios;

// The lots the chooser offers: those of the product that expire today or later (`hoy`, YYYY-MM-DD), by expiry,
// that still have stock, each with its stock. Runs on the database thread.
struct LoteVigente {
    db::Lote lote;
    qint64 existencia = 0;
};
std::vector<LoteVigente> lotesVigentes(Servicios& servicios, const QString& productoId, const QString& hoy);

// What the lot chooser closed with: none when it was cancelled; else the lot chosen, none meaning "Automático".
using EleccionLote = std::optional<std::optional<db::Lote>>;

// "Lote de <product>" over `desde`: "Automático" ("Primero el que caduca antes"), then one choice per lot ("Lote
// L-7", "Caduca … · hay …"), the line's current choice marked and with the keyboard; "No hay lotes vigentes con
// existencia" when there are none. `alElegir` gets the choice once the dialog closed, while `desde` lives.
void elegirLoteDe(QWidget* desde, const QString& producto, const std::optional<LoteEnVenta>& actual,
                  const std::vector<LoteVigente>& lotes, std::function<void(EleccionLote)> alElegir);

} // namespace pos::app
