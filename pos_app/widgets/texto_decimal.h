#pragma once

#include <QString>

#include <optional>

namespace pos::app {

// A number typed in a percentage or margin field, in hundredths, read as decimal text (never through a binary
// fraction): an optional sign, ASCII digits with an optional "." and any number of decimals ("5", "5.", ".5"); what
// lies past the second decimal rounds half away from zero ("2.675" gives 268, "-2.675" gives -268). The caller cleans
// the text first (decimal comma, "%", blanks). None for an empty text or any other shape. A number beyond 64 bits of
// hundredths gives kCentesimasSaturadas with its sign, so that a range check still refuses it.
inline constexpr qint64 kCentesimasSaturadas = 100'000'000'000'000'000;
std::optional<qint64> centesimasDeTexto(const QString& texto);
// The same number as a person types it in a field: a decimal comma, a "%" and blanks around it are allowed.
std::optional<qint64> centesimasDeCampo(const QString& texto);

} // namespace pos::app
