/*
 * Shares a requested quantity among batches by expiry date. Usable batches are filtered, sorted
 * and then drained in turn, and what remains becomes a final share with no batch, marked for
 * review. The batches are only read, so taking the shares out of stock is left to the caller.
 */
#include "dominio/fefo.h"

#include "dominio/errores.h"

#include <algorithm>
#include <tuple>

namespace pos {

QString AsignacionLote::aTexto() const {
    return QStringLiteral("AsignacionLote(") + loteId.value_or(QStringLiteral("null")) + QStringLiteral(", ") +
           QString::number(cantidad) + (revisar ? QStringLiteral(", revisar)") : QStringLiteral(")"));
}

size_t qHash(const AsignacionLote& a, size_t semilla) noexcept {
    // Whether there is a batch is hashed too, so no batch and an empty id, which compare as
    // different, do not hash from the same values.
    return qHashMulti(semilla, a.loteId.value_or(QString()), a.loteId.has_value(), a.cantidad, a.revisar);
}

std::vector<AsignacionLote> asignarFefo(qint64 cantidad, const QString& hoy, const std::vector<LoteDisponible>& lotes,
                                        const std::optional<QString>& preferido) {
    if (cantidad < 1) {
        throw ErrorArgumento(QStringLiteral("La cantidad debe ser positiva"));
    }
    std::vector<const LoteDisponible*> vigentes;
    for (const LoteDisponible& lote : lotes) {
        // Comparing dates as text works because YYYY-MM-DD sorts in calendar order.
        if (lote.existencia >= 1 && lote.caducidad >= hoy) {
            vigentes.push_back(&lote);
        }
    }
    const auto clave = [&preferido](const LoteDisponible* l) {
        // The key holds references, so sorting copies no strings; the leading 0 puts the preferred
        // batch ahead of any expiry date.
        return std::make_tuple(preferido && l->id == *preferido ? 0 : 1, std::cref(l->caducidad), std::cref(l->id));
    };
    std::stable_sort(vigentes.begin(), vigentes.end(),
                     [&clave](const LoteDisponible* a, const LoteDisponible* b) { return clave(a) < clave(b); });

    std::vector<AsignacionLote> resultado;
    qint64 resta = cantidad;
    for (const LoteDisponible* lote : vigentes) {
        if (resta <= 0) {
            break;
        }
        const qint64 parte = std::min(lote->existencia, resta);
        resultado.push_back({lote->id, parte, false});
        resta -= parte;
    }
    // Asking for 2500 from batches of 1000 and 800 leaves 700 here; with no usable batch the whole
    // quantity lands in this share.
    if (resta > 0) {
        resultado.push_back({std::nullopt, resta, true});
    }
    return resultado;
}

} // namespace pos
