#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pos {

// The unit of a scale frame.
enum class UnidadPeso { kg, g, lb };

// One weight read from the scale: grams (thousandths of a kilogram, negative for a negative weight), whether the
// scale called it stable, and the frame exactly as received.
struct LecturaPeso {
    qint64 cantidad = 0;
    bool estable = false;
    QString crudo;

    // "1.25 kg", "1.25 kg (inestable)".
    QString aTexto() const;

    bool operator==(const LecturaPeso&) const = default;
};

// The reading that one text frame carries, or none for a frame that carries no weight (no number, an overload,
// only control characters, or digits beyond 64 bits). A number without a unit is in `unidadPorOmision`.
std::optional<LecturaPeso> interpretarLectura(const QString& texto, UnidadPeso unidadPorOmision = UnidadPeso::kg);

} // namespace pos
