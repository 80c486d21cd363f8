#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// Instants are UTC with microsecond precision; calendar dates are local dates of the system time zone. Stored
// timestamps are UTC ISO-8601 text and stored dates YYYY-MM-DD, both compared as text.
namespace pos {

using Instante = std::chrono::sys_time<std::chrono::microseconds>;

// What every service that reads the time holds: relojDelSistema in the program, a RelojManual in tests.
using Reloj = std::function<Instante()>;

// The current instant.
Instante relojDelSistema();

// A clock that stands still until it is set or moved forward.
class RelojManual {
public:
    explicit RelojManual(Instante inicio) : m_micro(inicio.time_since_epoch().count()) {}

    Instante ahora() const { return Instante(std::chrono::microseconds(m_micro.load())); }
    void fijar(Instante instante) { m_micro.store(instante.time_since_epoch().count()); }
    void avanzar(std::chrono::microseconds lapso) { m_micro.fetch_add(lapso.count()); }
    // A clock reading this one; it must not outlive it.
    Reloj reloj() const {
        return [this] { return ahora(); };
    }

private:
    std::atomic<qint64> m_micro;
};

// Between Qt's date-times (millisecond precision) and instants.
Instante instanteDe(const QDateTime& fechaHora);
QDateTime fechaHoraLocal(Instante instante);
// The local calendar date of an instant.
QDate fechaLocal(Instante instante);

// "2025-03-05T18:04:05.120Z", or six fractional digits ("…05.120300Z") when the microseconds are not zero; years
// outside 0 to 9999 are written signed with six digits ("+010000", "-000001").
QString fechaHoraIso(Instante instante);

// "2025-03-05": the local date of an instant.
QString fechaIso(Instante instante);
// The date of a date-time in its own zone (the UTC date of a UTC date-time).
QString fechaIso(const QDateTime& fechaHora);
QString fechaIso(const QDate& fecha);

// A calendar date written as year, month and day ("2027-02-28"), read the way a calendar counts: a month or a day
// past its end runs into the next ones ("2026-13-01" is 2027-01-01, "2027-02-30" is 2027-03-02) and 0 is the last
// one before. None when the text is not four digits, "-", one or two digits, "-", one or two digits (blanks around
// are ignored).
std::optional<QDate> leerFechaFlexible(const QString& texto);

// Reads an ISO-8601 date-time: "2025-03-05T18:04:05.120Z", with up to nine fractional digits (kept to the
// microsecond), "Z" or an offset such as "-06:00", or no zone for local time; a space may stand for the "T". None
// for any other text.
std::optional<Instante> leerFechaHoraIso(const QString& texto);

} // namespace pos
