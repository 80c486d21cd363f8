/*
 * Splits typed decimal text with one pattern and builds whole hundredths from its digits; the
 * field variant only normalises the text first.
 */
#include "widgets/texto_decimal.h"

#include <QRegularExpression>

namespace pos::app {

std::optional<qint64> centesimasDeTexto(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral(R"(^([+-]?)([0-9]*)(?:\.([0-9]*))?$)"));
    const QRegularExpressionMatch m = forma.match(texto);
    QString entera = m.captured(2);
    const QString decimales = m.captured(3);
    if (!m.hasMatch() || (entera.isEmpty() && decimales.isEmpty())) {
        return std::nullopt;
    }
    // Leading zeros go first so that the length check below counts significant digits; "000" keeps
    // one zero.
    while (entera.size() > 1 && entera.startsWith(QLatin1Char('0'))) {
        entera.remove(0, 1);
    }
    // Fifteen whole digits stay well below the saturated value, which no field accepts anyway.
    qint64 centesimas = kCentesimasSaturadas;
    if (entera.size() <= 15) {
        // The padding always leaves two decimals to read: ".5" gives 0 + 50, "1.239" gives 100 +
        // 23, then rounds to 124.
        centesimas = entera.toLongLong() * 100 + (decimales + QStringLiteral("00")).left(2).toLongLong();
        if (decimales.size() > 2 && decimales.at(2) >= QLatin1Char('5')) {
            ++centesimas;
        }
    }
    return m.captured(1) == QStringLiteral("-") ? -centesimas : centesimas;
}

std::optional<qint64> centesimasDeCampo(const QString& texto) {
    QString t = texto;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QLatin1Char('%'));
    return centesimasDeTexto(t.trimmed());
}

} // namespace pos::app
