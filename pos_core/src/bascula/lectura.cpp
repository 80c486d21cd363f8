/*
 * Turns one text frame from a scale into whole grams and a stable flag. The frame is cleaned,
 * overloads are dropped, and the last number with its optional unit is converted as an integer
 * fraction that is rounded once, at the end. A frame without a usable weight gives none, so
 * callers can tell it from a real zero.
 */
#include "bascula/lectura.h"

#include "dominio/dinero.h"
#include "dominio/redondeo.h"

#include <QRegularExpression>

#include <limits>

namespace pos {

namespace {

__extension__ typedef __int128 Entero128;

// At most 18 digits between the whole and the fraction part: the number then fits 64 bits, and its conversion to
// grams fits 128.
constexpr qsizetype kDigitosMaximos = 18;

} // namespace

QString LecturaPeso::aTexto() const {
    return formatearCantidad(cantidad) + QStringLiteral(" kg") + (estable ? QString() : QStringLiteral(" (inestable)"));
}

std::optional<LecturaPeso> interpretarLectura(const QString& texto, UnidadPeso unidadPorOmision) {
    // The two status patterns are case-sensitive and are matched against the upper-case copy; the
    // number pattern ignores case and runs on the cleaned text.
    static const QRegularExpression sobrecarga(QStringLiteral("\\bOL\\b|OVER|----"));
    static const QRegularExpression inestable(QStringLiteral("^US\\b|\\bUS,|\\bMOTION\\b|\\?"));
    // Groups: sign, whole part, fraction, unit. Comma and point are both decimal signs, so "1,250
    // kg" is 1250 g.
    static const QRegularExpression numero(QStringLiteral("([+-]?)\\s*(\\d+)(?:[.,](\\d+))?\\s*(KG|LBS|LB|G)?\\b"),
                                           QRegularExpression::CaseInsensitiveOption);

    QString limpio = texto;
    for (QChar& c : limpio) {
        // Control characters become blanks instead of vanishing, so that fields they separate
        // don't fuse into one number.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = QLatin1Char(' ');
        }
    }
    limpio = limpio.trimmed();
    if (limpio.isEmpty()) {
        return std::nullopt;
    }
    const QString mayusculas = limpio.toUpper();
    if (sobrecarga.match(mayusculas).hasMatch()) {
        return std::nullopt;
    }
    const bool estable = !inestable.match(mayusculas).hasMatch();

    // Only the last number counts (a frame with gross and net weights ends with the net one).
    QRegularExpressionMatch ultimo;
    auto coincidencias = numero.globalMatch(limpio);
    while (coincidencias.hasNext()) {
        ultimo = coincidencias.next();
    }
    if (!ultimo.hasMatch()) {
        return std::nullopt;
    }
    const QString entera = ultimo.captured(2);
    const QString fraccion = ultimo.captured(3);
    if (entera.size() + fraccion.size() > kDigitosMaximos) {
        return std::nullopt;
    }
    const QString nombreUnidad = ultimo.captured(4).toUpper();
    UnidadPeso unidad = unidadPorOmision;
    if (nombreUnidad == QStringLiteral("KG")) {
        unidad = UnidadPeso::kg;
    } else if (nombreUnidad == QStringLiteral("G")) {
        unidad = UnidadPeso::g;
    } else if (nombreUnidad == QStringLiteral("LB") || nombreUnidad == QStringLiteral("LBS")) {
        unidad = UnidadPeso::lb;
    }

    // valor / escala is the number as written.
    Entero128 escala = 1;
    for (qsizetype i = 0; i < fraccion.size(); ++i) {
        escala *= 10;
    }
    // "1.250 kg" has escala 1000 and valor 1000 + 250 = 1250; the kg factor makes it 1250000, and
    // dividing by escala gives 1250 g.
    Entero128 valor = static_cast<Entero128>(entera.toLongLong()) * escala;
    if (!fraccion.isEmpty()) {
        valor += fraccion.toLongLong();
    }
    switch (unidad) {
    case UnidadPeso::kg:
        valor *= 1000;
        break;
    case UnidadPeso::g:
        break;
    case UnidadPeso::lb:
        // A pound is 45359237 hundred-thousandths of a gram.
        valor *= 45359237;
        escala *= 100000;
        break;
    }
    // The sign is applied after rounding, so a negative weight has the same magnitude as its
    // positive twin.
    Entero128 gramos = detalle::cocienteRedondeado(valor, escala);
    if (ultimo.captured(1) == QStringLiteral("-")) {
        gramos = -gramos;
    }
    // Eighteen digits of kilograms can exceed 64 bits once in grams, so the range is checked
    // before narrowing.
    if (gramos > std::numeric_limits<qint64>::max() || gramos < -std::numeric_limits<qint64>::max()) {
        return std::nullopt;
    }
    return LecturaPeso{static_cast<qint64>(gramos), estable, texto};
}

} // namespace pos
