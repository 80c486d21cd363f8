#include "dominio/dinero.h"

#include "dominio/redondeo.h"

namespace pos {

qint64 importePorCantidad(qint64 precio, qint64 cantidad) {
    const qint64 p = precio * cantidad;
    return p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000);
}

qint64 dividirRedondeando(qint64 a, qint64 b) {
    return detalle::cocienteRedondeado(a, b);
}

namespace {

// The magnitude as unsigned, so that the most negative value has one too.
quint64 magnitud(qint64 v) {
    return v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
}

} // namespace

QString formatearPesos(qint64 centavos) {
    const quint64 m = magnitud(centavos);
    const QString digitos = QString::number(m / 100);
    QString pesos;
    for (qsizetype i = 0; i < digitos.size(); ++i) {
        if (i > 0 && (digitos.size() - i) % 3 == 0) {
            pesos += QLatin1Char(',');
        }
        pesos += digitos.at(i);
    }
    return (centavos < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + pesos + QLatin1Char('.') +
           QStringLiteral("%1").arg(m % 100, 2, 10, QLatin1Char('0'));
}

QString formatearCantidad(qint64 milesimas) {
    const quint64 m = magnitud(milesimas);
    QString texto = (milesimas < 0 ? QStringLiteral("-") : QString()) + QString::number(m / 1000);
    if (m % 1000 != 0) {
        QString fraccion = QStringLiteral("%1").arg(m % 1000, 3, 10, QLatin1Char('0'));
        while (fraccion.endsWith(QLatin1Char('0'))) {
            fraccion.chop(1);
        }
        texto += QLatin1Char('.') + fraccion;
    }
    return texto;
}

} // namespace pos
