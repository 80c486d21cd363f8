/*
 * Checks the conversions between instants, ISO text and calendar dates, and the two clocks.
 * Instants carry microseconds, while Qt's date-times stop at milliseconds, so several cases pin
 * down what is lost on the way. `utc` builds an instant from UTC fields and `local` from the zone
 * of the process. The expected texts and dates assume that this zone is Mexico City, six hours
 * behind UTC; under another one the local cases fail.
 */
#include "dominio/fechas.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pos;
using namespace std::chrono;

namespace {

// sys_days gives midnight UTC of the date and the remaining fields are added as durations, so the
// result does not depend on the zone of the machine.
Instante utc(int anio, unsigned mes, unsigned dia, int h, int min, int s, qint64 micro = 0) {
    return Instante(sys_days(year(anio) / month(mes) / day(dia))) + hours(h) + minutes(min) + seconds(s) +
           microseconds(micro);
}

Instante local(int anio, int mes, int dia, int h, int min) {
    return instanteDe(QDateTime(QDate(anio, mes, dia), QTime(h, min), Qt::LocalTime));
}

} // namespace

TEST(Fechas, FechaHoraIsoEnUtcConTresOSeisDecimales) {
    // Three decimals are written when the microseconds make whole milliseconds, six otherwise.
    // Years outside 0 to 9999 take a sign and six digits. The 1969 row lies half a second before
    // the epoch, a negative count: cutting it toward zero would show the wrong second.
    const std::pair<Instante, const char*> casos[] = {
        {utc(2025, 3, 5, 18, 4, 5), "2025-03-05T18:04:05.000Z"},
        {utc(2025, 3, 5, 18, 4, 5, 120000), "2025-03-05T18:04:05.120Z"},
        {utc(2025, 3, 5, 18, 4, 5, 120300), "2025-03-05T18:04:05.120300Z"},
        {utc(2025, 3, 5, 18, 4, 5, 7), "2025-03-05T18:04:05.000007Z"},
        {utc(2024, 2, 29, 23, 59, 59, 999999), "2024-02-29T23:59:59.999999Z"},
        {utc(1969, 12, 31, 23, 59, 59, 500000), "1969-12-31T23:59:59.500Z"},
        {utc(10000, 1, 1, 0, 0, 0), "+010000-01-01T00:00:00.000Z"},
        {utc(-1, 12, 31, 0, 0, 0), "-000001-12-31T00:00:00.000Z"},
        {utc(0, 1, 1, 0, 0, 0), "0000-01-01T00:00:00.000Z"},
    };
    for (const auto& [instante, texto] : casos) {
        EXPECT_EQ(fechaHoraIso(instante), QString::fromLatin1(texto));
    }
}

TEST(Fechas, FechaHoraIsoDeUnaHoraLocalLaPasaAUtc) {
    // Mexico City keeps UTC-6 all year.
    EXPECT_EQ(fechaHoraIso(local(2025, 3, 5, 23, 30)), QStringLiteral("2025-03-06T05:30:00.000Z"));
}

TEST(Fechas, FechaIsoEsLaFechaDeSuPropiaZona) {
    // 23:30 in Mexico City is 05:30 of the next day in UTC, so one instant has two dates depending
    // on the zone it is expressed in.
    const Instante noche = local(2025, 3, 5, 23, 30);
    EXPECT_EQ(fechaIso(noche), QStringLiteral("2025-03-05"));
    EXPECT_EQ(fechaIso(fechaHoraLocal(noche)), QStringLiteral("2025-03-05"));
    EXPECT_EQ(fechaIso(fechaHoraLocal(noche).toUTC()), QStringLiteral("2025-03-06"));
    EXPECT_EQ(fechaIso(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
}

TEST(Fechas, InstantesYFechasDeQt) {
    const Instante i = utc(2025, 3, 5, 18, 4, 5, 120999);
    // Qt keeps milliseconds: the microseconds below are dropped toward the past.
    EXPECT_EQ(fechaHoraLocal(i).toUTC(), QDateTime(QDate(2025, 3, 5), QTime(18, 4, 5, 120), QTimeZone::utc()));
    EXPECT_EQ(instanteDe(fechaHoraLocal(i)), utc(2025, 3, 5, 18, 4, 5, 120000));
    // Local midnight falls at 06:00 UTC; these two instants stand on either side of it.
    EXPECT_EQ(fechaLocal(utc(2025, 3, 6, 5, 59, 0)), QDate(2025, 3, 5));
    EXPECT_EQ(fechaLocal(utc(2025, 3, 6, 6, 0, 0)), QDate(2025, 3, 6));
}

TEST(Fechas, RelojManual) {
    RelojManual manual(utc(2025, 1, 2, 10, 0, 0));
    // The clock function is taken once, before the time is moved. Its later readings must follow
    // `avanzar` and `fijar`, so it cannot hold a copy of the starting time.
    const Reloj reloj = manual.reloj();
    EXPECT_EQ(reloj(), utc(2025, 1, 2, 10, 0, 0));
    manual.avanzar(minutes(90) + microseconds(3));
    EXPECT_EQ(reloj(), utc(2025, 1, 2, 11, 30, 0, 3));
    manual.fijar(utc(2030, 6, 1, 0, 0, 0));
    EXPECT_EQ(reloj(), utc(2030, 6, 1, 0, 0, 0));
}

TEST(Fechas, RelojDelSistemaDaLaHoraActual) {
    // The system clock may tick finer than a microsecond. Without flooring, `antes` could keep a
    // fraction that `ahora` has dropped and seem later than it.
    const auto antes = floor<microseconds>(system_clock::now());
    const Instante ahora = relojDelSistema();
    const auto despues = floor<microseconds>(system_clock::now());
    EXPECT_LE(antes, ahora);
    EXPECT_LE(ahora, despues);
}

TEST(Fechas, LeerFechaHoraIso) {
    // Text without a zone is taken as local time, and an offset is converted to UTC. A blank may
    // stand for the T and the seconds may be missing. The seventh decimal, a 9, is dropped rather
    // than rounded.
    const std::pair<const char*, Instante> buenas[] = {
        {"2025-03-05T18:04:05.120Z", utc(2025, 3, 5, 18, 4, 5, 120000)},
        {"2025-03-05T18:04:05.120300Z", utc(2025, 3, 5, 18, 4, 5, 120300)},
        {"2025-03-05T18:04:05.1203009Z", utc(2025, 3, 5, 18, 4, 5, 120300)},
        {"2025-03-05T12:04:05-06:00", utc(2025, 3, 5, 18, 4, 5)},
        {"2025-03-05 18:04Z", utc(2025, 3, 5, 18, 4, 0)},
        {"2025-03-05T12:04:05", local(2025, 3, 5, 12, 4) + seconds(5)},
    };
    for (const auto& [texto, instante] : buenas) {
        EXPECT_EQ(leerFechaHoraIso(QString::fromUtf8(texto)), instante) << texto;
    }
    // This reader is strict: 30 February and hour 24 are refused instead of rolling over, and a
    // date needs at least hours and minutes after it.
    for (const char* mala :
         {"", "ayer", "2025-02-30T10:00:00Z", "2025-03-05T24:00:00Z", "2025-03-05", "2025-03-05T10"}) {
        EXPECT_EQ(leerFechaHoraIso(QString::fromUtf8(mala)), std::nullopt) << mala;
    }
    // What fechaHoraIso writes reads back to the same instant.
    const Instante i = utc(2026, 12, 14, 16, 0, 0, 123456);
    EXPECT_EQ(leerFechaHoraIso(fechaHoraIso(i)), i);
}

TEST(Fechas, FechaFlexibleCuentaComoUnCalendario) {
    // Months and days out of range roll over: 30 February 2027 is two days past the 28th, so 2
    // March, and day 0 is the last day of the month before. Blanks around the text and one-digit
    // fields pass; year 0, a three-digit month and trailing letters do not.
    const std::vector<std::pair<const char*, std::optional<QDate>>> casos{
        {"2027-02-28", QDate(2027, 2, 28)},  {"2027-02-30", QDate(2027, 3, 2)},
        {"2026-13-01", QDate(2027, 1, 1)},   {"2027-00-10", QDate(2026, 12, 10)},
        {"2027-03-00", QDate(2027, 2, 28)},  {" 2027-1-5 ", QDate(2027, 1, 5)},
        {"2027-01-01\n", QDate(2027, 1, 1)}, {"2027-01-01x", std::nullopt},
        {"01/01/2027", std::nullopt},        {"", std::nullopt},
        {"0000-01-01", std::nullopt},        {"2027-001-01", std::nullopt},
    };
    for (const auto& [texto, fecha] : casos) {
        EXPECT_EQ(leerFechaFlexible(QString::fromUtf8(texto)), fecha) << texto;
    }
}
