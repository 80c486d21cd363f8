#pragma once

#include "dominio/fechas.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace pos {

// A run of whole local calendar days: from the local midnight that opens the first day to the local midnight that
// ends the last one (exclusive), with an optional name shown in front of the dates. It holds local midnights only,
// however it is built. A stored timestamp belongs to it when isoDesde() <= value < isoHasta(), compared as text.
class Periodo {
public:
    // Each date-time becomes the local midnight of its own local date.
    Periodo(const QDateTime& desde, const QDateTime& hasta, QString nombre = {});

    // From the first day to the last one, both included.
    static Periodo dias(const QDate& primero, const QDate& ultimo, QString nombre = {});
    // The presets of the reports screen, relative to the local date of `ahora`.
    static Periodo ayer(Instante ahora = relojDelSistema());
    static Periodo semana(Instante ahora = relojDelSistema());
    static Periodo mes(Instante ahora = relojDelSistema());
    static Periodo mesAnterior(Instante ahora = relojDelSistema());

    // The first instant, a local midnight.
    QDateTime desde() const;
    // The end, exclusive: the local midnight after the last day.
    QDateTime hasta() const;
    const QString& nombre() const { return m_nombre; }
    // The first day and the last day inside the period.
    QDate primerDia() const { return m_primero; }
    QDate ultimoDia() const { return m_fin.addDays(-1); }

    // "Este mes (2024-05-01 a 2024-05-17)", "Ayer (2024-05-16)", "2024-03-01 a 2024-03-31".
    QString descripcion() const;
    // The opening and closing midnights as stored timestamps ("2024-05-17T06:00:00.000Z").
    QString isoDesde() const;
    QString isoHasta() const;
    // The date text of every day of the period, in calendar order.
    QStringList dias() const;

    bool operator==(const Periodo&) const = default;

private:
    Periodo(QDate primero, QDate fin, QString nombre, int);

    QDate m_primero; // the first day
    QDate m_fin;     // the day after the last one
    QString m_nombre;
};

} // namespace pos
