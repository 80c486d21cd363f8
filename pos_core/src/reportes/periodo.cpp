/*
 * Builds periods of whole local days and gives them back as dates, instants, stored timestamps or
 * text. Both the public constructor and the presets end in the private constructor, whose second
 * date is already the day after the last one. Midnights are worked out from the two dates when
 * asked for, not kept.
 */
#include "reportes/periodo.h"

#include "dominio/errores.h"

namespace pos {

namespace {

QDate fechaLocalDe(const QDateTime& fechaHora) {
    if (!fechaHora.isValid()) {
        throw ErrorArgumento(QStringLiteral("El periodo necesita dos fechas válidas"));
    }
    return fechaHora.toLocalTime().date();
}

} // namespace

// The unnamed int carries no value; it only sets this overload apart from the public one.
Periodo::Periodo(QDate primero, QDate fin, QString nombre, int)
    : m_primero(primero), m_fin(fin), m_nombre(std::move(nombre)) {}

Periodo::Periodo(const QDateTime& desde, const QDateTime& hasta, QString nombre)
    : Periodo(fechaLocalDe(desde), fechaLocalDe(hasta), std::move(nombre), 0) {}

Periodo Periodo::dias(const QDate& primero, const QDate& ultimo, QString nombre) {
    if (!primero.isValid() || !ultimo.isValid()) {
        throw ErrorArgumento(QStringLiteral("El periodo necesita dos fechas válidas"));
    }
    return Periodo(primero, ultimo.addDays(1), std::move(nombre), 0);
}

Periodo Periodo::ayer(Instante ahora) {
    const QDate ayer = fechaLocal(ahora).addDays(-1);
    return dias(ayer, ayer, QStringLiteral("Ayer"));
}

Periodo Periodo::semana(Instante ahora) {
    // On Friday 2024-05-17 the day of the week is 5, so the week starts 4 days earlier, on
    // 2024-05-13, and ends today, not on Sunday.
    const QDate hoy = fechaLocal(ahora);
    // Monday is day 1 of the week, Sunday day 7.
    return dias(hoy.addDays(1 - hoy.dayOfWeek()), hoy, QStringLiteral("Esta semana"));
}

Periodo Periodo::mes(Instante ahora) {
    const QDate hoy = fechaLocal(ahora);
    return dias(QDate(hoy.year(), hoy.month(), 1), hoy, QStringLiteral("Este mes"));
}

Periodo Periodo::mesAnterior(Instante ahora) {
    const QDate hoy = fechaLocal(ahora);
    const QDate primeroDelMes(hoy.year(), hoy.month(), 1);
    // The exclusive end is passed directly: on 2024-05-17 the dates are 2024-04-01 and 2024-05-01,
    // whatever the length of the month.
    return Periodo(primeroDelMes.addMonths(-1), primeroDelMes, QStringLiteral("Mes anterior"), 0);
}

QDateTime Periodo::desde() const {
    // startOfDay: the first instant of the day, also where the clocks skip midnight.
    return m_primero.startOfDay(Qt::LocalTime);
}

QDateTime Periodo::hasta() const {
    return m_fin.startOfDay(Qt::LocalTime);
}

QString Periodo::descripcion() const {
    const QString primero = fechaIso(m_primero);
    const QString ultimo = fechaIso(ultimoDia());
    // A period of a single day shows its date once.
    const QString fechas = primero == ultimo ? primero : primero + QStringLiteral(" a ") + ultimo;
    return m_nombre.isEmpty() ? fechas : m_nombre + QStringLiteral(" (") + fechas + QLatin1Char(')');
}

QString Periodo::isoDesde() const {
    return fechaHoraIso(instanteDe(desde()));
}

QString Periodo::isoHasta() const {
    return fechaHoraIso(instanteDe(hasta()));
}

QStringList Periodo::dias() const {
    // Calendar days, not 24-hour steps: a day on which the clocks change is one day all the same.
    QStringList r;
    for (QDate d = m_primero; d < m_fin; d = d.addDays(1)) {
        r << fechaIso(d);
    }
    return r;
}

} // namespace pos
