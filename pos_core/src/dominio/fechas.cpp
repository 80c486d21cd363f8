/*
 * Converts instants to and from text and local calendar dates. Writing an instant in full uses its
 * own day arithmetic in UTC, while the date-only forms go through Qt and the system time zone, so
 * the two can show different days for the same instant. Reading comes in two kinds: a lenient
 * calendar date whose excess months and days roll over, and a strict date-time that refuses any
 * field out of range. Both readers return none instead of throwing on text they cannot read.
 */
#include "dominio/fechas.h"

#include <QRegularExpression>

#include <cstdlib>

namespace pos {

namespace {

constexpr qint64 kMicrosPorDia = qint64{86400} * 1000000;

struct FechaCivil {
    qint64 anio;
    int mes;
    int dia;
};

// The proleptic Gregorian date of a count of days since 1970-01-01, for any count (year 0 exists, as in ISO-8601).
FechaCivil fechaDeDias(qint64 z) {
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March the leap day falls
    // last, so it never shifts the months before it.
    z += 719468;
    // An era is 400 years, 146097 days. Taking off 146096 first turns the truncating division into
    // a floor for negative counts, which keeps the day within the era at 0 or more.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 delEra = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives a year of the era from
    // 0 to 399.
    const qint64 anioDelEra = (delEra - delEra / 1460 + delEra / 36524 - delEra / 146096) / 365;
    const qint64 delAnio = delEra - (365 * anioDelEra + anioDelEra / 4 - anioDelEra / 100);
    // Months count from March as 0, and each run of five from there has 153 days, which this
    // formula and the one for the day rely on.
    const qint64 mp = (5 * delAnio + 2) / 153;
    const int dia = static_cast<int>(delAnio - (153 * mp + 2) / 5 + 1);
    const int mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil one. Day 0
    // gives era 4, year 369, day 306 and month 10, hence 1 January of 1600 + 369 + 1 = 1970.
    return {anioDelEra + era * 400 + (mes <= 2 ? 1 : 0), mes, dia};
}

QString conCeros(qint64 valor, int digitos) {
    return QStringLiteral("%1").arg(valor, digitos, 10, QLatin1Char('0'));
}

// The year as given, the month and the day with two digits, joined by "-".
QString textoFecha(const QString& anio, int mes, int dia) {
    return anio + QLatin1Char('-') + conCeros(mes, 2) + QLatin1Char('-') + conCeros(dia, 2);
}

// Floor division, so that instants before 1970 fall on the right day.
qint64 divisionPiso(qint64 a, qint64 b) {
    // Plain division truncates toward zero; one is taken off when there is a remainder and the
    // signs differ. One microsecond before 1970 thus gives day -1, not day 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

Instante relojDelSistema() {
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

Instante instanteDe(const QDateTime& fechaHora) {
    return Instante(std::chrono::milliseconds(fechaHora.toMSecsSinceEpoch()));
}

QDateTime fechaHoraLocal(Instante instante) {
    // Floor, not a cast, so that an instant before 1970 also drops to the earlier millisecond.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(instante).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QDate fechaLocal(Instante instante) {
    return fechaHoraLocal(instante).date();
}

QString fechaHoraIso(Instante instante) {
    const qint64 micro = instante.time_since_epoch().count();
    const qint64 dias = divisionPiso(micro, kMicrosPorDia);
    // Never negative, because the day was floored; the hour, minute, second and fraction below
    // depend on it.
    const qint64 delDia = micro - dias * kMicrosPorDia;
    const FechaCivil f = fechaDeDias(dias);

    QString anio;
    if (f.anio >= 0 && f.anio <= 9999) {
        anio = conCeros(f.anio, 4);
    } else {
        // The sign is written apart and the padding applied to the absolute value, so the sign
        // does not use up one of the six digits.
        anio = (f.anio < 0 ? QStringLiteral("-") : QStringLiteral("+")) + conCeros(std::llabs(f.anio), 6);
    }
    const qint64 segundos = delDia / 1000000;
    const qint64 fraccion = delDia % 1000000;
    const QString textoFraccion = fraccion % 1000 == 0 ? conCeros(fraccion / 1000, 3) : conCeros(fraccion, 6);
    return textoFecha(anio, f.mes, f.dia) + QLatin1Char('T') + conCeros(segundos / 3600, 2) + QLatin1Char(':') +
           conCeros(segundos / 60 % 60, 2) + QLatin1Char(':') + conCeros(segundos % 60, 2) + QLatin1Char('.') +
           textoFraccion + QLatin1Char('Z');
}

QString fechaIso(Instante instante) {
    return fechaIso(fechaLocal(instante));
}

QString fechaIso(const QDateTime& fechaHora) {
    return fechaIso(fechaHora.date());
}

QString fechaIso(const QDate& fecha) {
    // The year with at least four digits.
    const int anio = fecha.year();
    // A negative year is padded without its sign, giving "-0005" for -5; padding the signed number
    // would count the sign as one of the four places.
    return textoFecha(anio < 0 ? QStringLiteral("-") + conCeros(-anio, 4) : conCeros(anio, 4), fecha.month(),
                      fecha.day());
}

std::optional<QDate> leerFechaFlexible(const QString& texto) {
    static const QRegularExpression patron(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})\\z"));
    const auto m = patron.match(texto.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Starts from 1 January and adds the months before the days, so the month is settled when the
    // days run over. "2027-02-30" goes to 1 February, then 29 days on to 2 March; month 0 steps
    // back to December.
    const QDate fecha =
        QDate(m.captured(1).toInt(), 1, 1).addMonths(m.captured(2).toInt() - 1).addDays(m.captured(3).toInt() - 1);
    return fecha.isValid() ? std::optional(fecha) : std::nullopt;
}

std::optional<Instante> leerFechaHoraIso(const QString& texto) {
    static const QRegularExpression patron(
        QStringLiteral("^([+-]\\d{6}|\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
                       "(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = patron.match(texto);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate fecha(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hora = m.captured(4).toInt();
    const int minuto = m.captured(5).toInt();
    const int segundo = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Nothing rolls over here: month 13, hour 24 and second 60 are all refused.
    if (!fecha.isValid() || hora > 23 || minuto > 59 || segundo > 59) {
        return std::nullopt;
    }
    // The fraction to the microsecond: digits past the sixth are dropped.
    const QString fraccion = (m.captured(7) + QStringLiteral("000000")).left(6);
    // Padding with zeros before cutting to six digits gives short fractions their right weight:
    // "12" becomes "120000", that is 0.12 s, and a missing fraction becomes 0.
    const std::chrono::microseconds micro(fraccion.toLongLong());
    const QString zona = m.captured(8);
    if (zona.isEmpty()) {
        const QDateTime local(fecha, QTime(hora, minuto, segundo), Qt::LocalTime);
        if (!local.isValid()) {
            return std::nullopt;
        }
        // The fraction is added afterwards because Qt's date-time holds only milliseconds.
        return instanteDe(local) + micro;
    }
    qint64 desfaseSegundos = 0;
    if (zona != QLatin1String("Z")) {
        // Without the sign and the colon, "-06:00", "-0600" and "-06" are read by the same code.
        const QString digitos = zona.mid(1).remove(QLatin1Char(':'));
        const int horas = digitos.left(2).toInt();
        const int minutos = digitos.size() > 2 ? digitos.mid(2, 2).toInt() : 0;
        if (horas > 23 || minutos > 59) {
            return std::nullopt;
        }
        desfaseSegundos = (qint64{horas} * 3600 + qint64{minutos} * 60) * (zona.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    using namespace std::chrono;
    const sys_days dia{year(fecha.year()) / month(static_cast<unsigned>(fecha.month())) /
                       day(static_cast<unsigned>(fecha.day()))};
    // The offset is subtracted because it says how far local time is ahead of UTC: 18:00 at
    // "-06:00" has an offset of -21600 s and becomes 00:00 UTC of the next day.
    return Instante(dia) + hours(hora) + minutes(minuto) + seconds(segundo) + micro - seconds(desfaseSegundos);
}

} // namespace pos
