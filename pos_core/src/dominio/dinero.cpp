/*
 * Does checked arithmetic on centavos and thousandths and formats both for people. Sums,
 * differences and products are widened to 128 bits first, so nothing overflows before the limit is
 * tested; a result out of range throws ErrorArgumento instead of being clipped. Single amounts and
 * quantities must fit the till's maximum, while running totals and proportional shares need only
 * fit 64 bits.
 */
#include "dominio/dinero.h"

#include "dominio/redondeo.h"

#include <limits>

namespace pos {

using detalle::Entero128;

namespace {

// The magnitude as unsigned, so that the most negative value has one too.
quint64 magnitud(qint64 v) {
    return v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
}

// The digits with "," before every group of three counted from the right.
QString agrupado(quint64 n) {
    const QString digitos = QString::number(n);
    QString texto;
    for (qsizetype i = 0; i < digitos.size(); ++i) {
        // For 1234567 the commas fall where six and three digits remain, giving 1,234,567; the i >
        // 0 test keeps 123 from starting with one.
        if (i > 0 && (digitos.size() - i) % 3 == 0) {
            texto += QLatin1Char(',');
        }
        texto += digitos.at(i);
    }
    return texto;
}

// The range is symmetric, and the check comes before narrowing, which could otherwise turn a huge
// value into a plausible one. The message is passed as a function so that its text is built only
// on failure.
qint64 dentroDe(Entero128 valor, qint64 maximo, QString (*mensaje)()) {
    if (valor > maximo || valor < -maximo) {
        throw ErrorArgumento(mensaje());
    }
    return static_cast<qint64>(valor);
}

qint64 importe(Entero128 valor) {
    return dentroDe(valor, kMaximoImporte, mensajeImporteFueraDeRango);
}

qint64 cantidad(Entero128 valor) {
    return dentroDe(valor, kMaximaCantidad, mensajeCantidadFueraDeRango);
}

// round(a × b / 1000), the product taken in 128 bits.
Entero128 milesimasDe(qint64 a, qint64 b) {
    const Entero128 p = static_cast<Entero128>(a) * b;
    // Halves round away from zero: 2500 gives 3 and -2500 gives -3. Division truncates toward
    // zero, so negatives are rounded by magnitude; adding 500 to -2500 directly would give -2.
    return p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000);
}

} // namespace

QString mensajeImporteFueraDeRango() {
    return QStringLiteral("El importe supera el máximo de la caja (") + formatearPesos(kMaximoImporte) +
           QLatin1Char(')');
}

QString mensajeCantidadFueraDeRango() {
    return QStringLiteral("La cantidad supera el máximo de la caja (") + agrupado(kMaximaCantidad / 1000) +
           QStringLiteral(" unidades)");
}

qint64 exigirImporte(qint64 centavos) {
    return importe(centavos);
}

qint64 exigirCantidad(qint64 milesimas) {
    return cantidad(milesimas);
}

qint64 sumarImportes(qint64 a, qint64 b) {
    return importe(static_cast<Entero128>(a) + b);
}

qint64 restarImportes(qint64 a, qint64 b) {
    return importe(static_cast<Entero128>(a) - b);
}

qint64 sumarCantidades(qint64 a, qint64 b) {
    return cantidad(static_cast<Entero128>(a) + b);
}

qint64 restarCantidades(qint64 a, qint64 b) {
    return cantidad(static_cast<Entero128>(a) - b);
}

// Totals may exceed the limit of a single amount; the symmetric check also refuses the most
// negative 64-bit value.
qint64 sumarTotales(qint64 a, qint64 b) {
    return dentroDe(static_cast<Entero128>(a) + b, std::numeric_limits<qint64>::max(), mensajeImporteFueraDeRango);
}

qint64 restarTotales(qint64 a, qint64 b) {
    return dentroDe(static_cast<Entero128>(a) - b, std::numeric_limits<qint64>::max(), mensajeImporteFueraDeRango);
}

qint64 importePorCantidad(qint64 precio, qint64 cantidad) {
    return importe(milesimasDe(precio, cantidad));
}

// The rate is in ten-thousandths: 1600 on 2500 centavos gives 400.
qint64 aplicarTasa(qint64 monto, qint64 tasaPb) {
    return importe(detalle::cocienteRedondeado(static_cast<Entero128>(monto) * tasaPb, Entero128{10000}));
}

// Both factors are thousandths, so 500 per unit for 3000 gives 1500.
qint64 cantidadPorUnidades(qint64 porUnidad, qint64 unidades) {
    return cantidad(milesimasDe(porUnidad, unidades));
}

qint64 parteProporcional(qint64 total, qint64 parte, qint64 todo) {
    if (todo == 0) {
        throw ErrorArgumento(QStringLiteral("División entre cero"));
    }
    // Multiplying before dividing keeps the precision, and the quotient truncates toward zero: 100
    // × 1 / 3 gives 33. Shares can therefore add up to less than the total, and the caller must
    // place the remainder.
    const Entero128 r = static_cast<Entero128>(total) * parte / todo;
    if (r > std::numeric_limits<qint64>::max() || r < std::numeric_limits<qint64>::min()) {
        throw ErrorArgumento(mensajeImporteFueraDeRango());
    }
    return static_cast<qint64>(r);
}

qint64 dividirRedondeando(qint64 a, qint64 b) {
    // In 128 bits, so that a + b / 2 cannot overflow; only the most negative value divided by -1 leaves 64 bits.
    const Entero128 r = detalle::cocienteRedondeado<Entero128>(a, b);
    if (r > std::numeric_limits<qint64>::max()) {
        throw ErrorArgumento(mensajeImporteFueraDeRango());
    }
    return static_cast<qint64>(r);
}

QString formatearPesos(qint64 centavos) {
    // The sign is written apart from the digits, so -5 shows as -$0.05 and not as a bare zero
    // amount.
    const quint64 m = magnitud(centavos);
    return (centavos < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + agrupado(m / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(m % 100, 2, 10, QLatin1Char('0'));
}

QString formatearCantidad(qint64 milesimas) {
    const quint64 m = magnitud(milesimas);
    QString texto = (milesimas < 0 ? QStringLiteral("-") : QString()) + QString::number(m / 1000);
    if (m % 1000 != 0) {
        // Padding to three digits before trimming keeps the inner zeros: 1050 becomes 1.05, not
        // 1.5. The loop stops because the fraction is not zero.
        QString fraccion = QStringLiteral("%1").arg(m % 1000, 3, 10, QLatin1Char('0'));
        while (fraccion.endsWith(QLatin1Char('0'))) {
            fraccion.chop(1);
        }
        texto += QLatin1Char('.') + fraccion;
    }
    return texto;
}

} // namespace pos
