/*
 * Turns failures into sentences for the user, and money and quantities into text and back. Amounts
 * travel as whole centavos or thousandths, never as floating point, so no rounding slips in. Typed
 * text is parsed by leerDecimal for both kinds, and text that doesn't fit the format yields no
 * value instead of a guess.
 */
#include "widgets/formato.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"

#include <limits>

namespace pos::app {

namespace {

const QString kErrorInesperado = QStringLiteral("Ocurrió un error inesperado");

} // namespace

QString mensajeError(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ErrorArgumento*>(&error)) {
        return e->mensaje();
    }
    if (const auto* e = dynamic_cast<const ErrorEstado*>(&error)) {
        return e->mensaje();
    }
    // The kinds whose text form is technical (an English prefix, the table layer's report, SQLite's own text): a
    // person reads their Spanish sentence.
    if (const auto* e = dynamic_cast<const ErrorFormato*>(&error)) {
        return e->mensaje();
    }
    if (const auto* e = dynamic_cast<const ErrorDatosInvalidos*>(&error)) {
        return e->paraPersona().isEmpty() ? kErrorInesperado : e->paraPersona();
    }
    if (const auto* e = dynamic_cast<const ErrorBaseDatos*>(&error)) {
        // When the message is just SQLite's own text there is no Spanish sentence to show, so the
        // code number goes into a general one.
        return e->mensaje() != e->textoSqlite()
                   ? e->mensaje()
                   : QStringLiteral("La base de datos no pudo completar la operación (código %1)").arg(e->codigo());
    }
    // Tested after the specific kinds, so an error matched above never reaches its general text
    // form.
    if (const auto* e = dynamic_cast<const Error*>(&error)) {
        return e->aTexto();
    }
    // Not one of the system's own: its text is no sentence for a person (and may be English).
    return kErrorInesperado;
}

// Rethrowing is how the held exception's type is recovered. A null pointer, or something thrown
// that is no std::exception, ends at the general sentence.
QString mensajeError(std::exception_ptr error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return mensajeError(e);
    } catch (...) {
    }
    return kErrorInesperado;
}

namespace {

bool esDigito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "digits[.decimals]" with 1 to `maxDecimales` decimals, as an integer count of 10^maxDecimales units; none for any
// other shape, for a non-ASCII digit, and when the value does not fit 64 bits.
std::optional<qint64> leerDecimal(const QString& texto, int maxDecimales) {
    // Only the first point splits the text; a second one stays among the decimals and fails the
    // digit test.
    const qsizetype punto = texto.indexOf(QLatin1Char('.'));
    const QString entera = punto < 0 ? texto : texto.left(punto);
    const QString decimales = punto < 0 ? QString() : texto.mid(punto + 1);
    if (entera.isEmpty() || (punto >= 0 && (decimales.isEmpty() || decimales.size() > maxDecimales))) {
        return std::nullopt;
    }
    qint64 escala = 1;
    for (int i = 0; i < maxDecimales; ++i) {
        escala *= 10;
    }
    constexpr qint64 maximo = std::numeric_limits<qint64>::max();
    qint64 valor = 0;
    for (QChar c : entera) {
        if (!esDigito(c)) {
            return std::nullopt;
        }
        const int d = c.unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined: this is valor * 10 + d
        // <= maximo rearranged.
        if (valor > (maximo - d) / 10) {
            return std::nullopt;
        }
        valor = valor * 10 + d;
    }
    qint64 fraccion = 0;
    // Each decimal weighs a tenth of the one before, so missing ones count as zero: "1.5" with two
    // decimals gives 1 * 100 + 5 * 10 = 150.
    qint64 peso = escala;
    for (QChar c : decimales) {
        if (!esDigito(c)) {
            return std::nullopt;
        }
        peso /= 10;
        fraccion += (c.unicode() - '0') * peso;
    }
    if (valor > (maximo - fraccion) / escala) {
        return std::nullopt;
    }
    return valor * escala + fraccion;
}

} // namespace

std::optional<qint64> pesosACentavos(const QString& texto) {
    // "$1,234.5" becomes "1234.5" and then 123450. A minus sign is kept, so leerDecimal refuses
    // it.
    QString limpio;
    limpio.reserve(texto.size());
    for (QChar c : texto) {
        if (c != QLatin1Char('$') && c != QLatin1Char(',') && !c.isSpace()) {
            limpio.append(c);
        }
    }
    if (limpio.isEmpty()) {
        return std::nullopt;
    }
    return leerDecimal(limpio, 2);
}

std::optional<qint64> cantidadAMilesimas(const QString& texto) {
    return leerDecimal(texto.trimmed(), 3);
}

QString mostrarCantidad(qint64 milesimas) {
    return formatearCantidad(milesimas);
}

QString cantidadConUnidad(qint64 milesimas, const QString& unidad) {
    const bool plural = unidad == QStringLiteral("pieza") && milesimas != 1000 && milesimas != -1000;
    return formatearCantidad(milesimas) + QLatin1Char(' ') + unidad + (plural ? QStringLiteral("s") : QString());
}

QString cuenta(qint64 n, const QString& uno, const QString& varios) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 || n == -1 ? uno : varios);
}

QString textoPesos(qint64 centavos) {
    const QString signo = centavos < 0 ? QStringLiteral("-") : QString();
    // Negated as unsigned, because the lowest qint64 has no positive counterpart. -5 gives
    // "-0.05": the sign is written apart, since 5 / 100 is 0 and would lose it.
    const quint64 absoluto = centavos < 0 ? 0 - static_cast<quint64>(centavos) : static_cast<quint64>(centavos);
    return signo + QString::number(absoluto / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(absoluto % 100, 2, 10, QLatin1Char('0'));
}

} // namespace pos::app
