#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <vector>

namespace pos {

// A batch offered to the first-expired-first-out choice.
struct LoteDisponible {
    QString id{};
    QString caducidad{};   // YYYY-MM-DD
    qint64 existencia = 0; // thousandths in stock in this batch
};

// One share of a quantity: from a batch, or from no particular batch (loteId none). `revisar` marks a share that
// the stock on hand does not cover, so its movement is flagged for review.
struct AsignacionLote {
    std::optional<QString> loteId{};
    qint64 cantidad = 0;
    bool revisar = false;

    // For diagnostics: "AsignacionLote(<id or null>, <cantidad>[, revisar])".
    QString aTexto() const;
    bool operator==(const AsignacionLote&) const = default;
};

size_t qHash(const AsignacionLote& a, size_t semilla = 0) noexcept;

// Splits `cantidad` thousandths over the batches that are in stock and not expired on `hoy` (YYYY-MM-DD; a batch
// that expires today still sells), earliest expiry first, ties by id, with `preferido` first when it qualifies.
// Whatever the batches do not cover goes to one last batch-less share flagged for review. The shares add up to
// `cantidad`; fails when it is below 1.
std::vector<AsignacionLote> asignarFefo(qint64 cantidad, const QString& hoy, const std::vector<LoteDisponible>& lotes,
                                        const std::optional<QString>& preferido);

} // namespace pos
