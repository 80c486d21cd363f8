/*
 * Checks the date ranges the reports are asked for and the text format of their CSV exports. A
 * period runs from one local midnight up to, but not including, another, and its ISO limits are
 * those midnights in UTC, which is why they shift with daylight saving time. The CSV half covers
 * number formatting first, then whole tables, then the treatment of single cells. Expected dates
 * depend on the process running in the Mexico City time zone.
 */
#include "dominio/fechas.h"
#include "reportes/csv.h"
#include "reportes/periodo.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace pos;

namespace {

// Noon of a local date (the suite runs in America/Mexico_City).
Instante mediodia(int anio, int mes, int dia) {
    return instanteDe(QDateTime(QDate(anio, mes, dia), QTime(12, 0), Qt::LocalTime));
}

// Exports begin with the byte order mark U+FEFF, which spreadsheets use to recognise UTF-8.
// Expected texts need it in front to match.
QString bom(const char* texto) {
    return QChar(0xFEFF) + QString::fromUtf8(texto);
}

} // namespace

// Periodo::dias and the presets take their last day as included, so the upper limit is the
// midnight after it. For May 17 that is 2024-05-18T06:00Z, local midnight at six hours behind UTC.
// A one-day period shows a single date in its description.
TEST(Periodo, PresetsYDescripciones) {
    struct Caso {
        Periodo periodo;
        const char* descripcion;
        const char* desde;
        const char* hasta;
    };
    // May 17, 2024 is a Friday, so the week runs from Monday the 13th to the day itself. The
    // current month likewise ends today and not on its last day.
    const Instante viernes = mediodia(2024, 5, 17);
    const Caso casos[] = {
        {Periodo::mes(viernes), "Este mes (2024-05-01 a 2024-05-17)", "2024-05-01T06:00:00.000Z",
         "2024-05-18T06:00:00.000Z"},
        {Periodo::ayer(viernes), "Ayer (2024-05-16)", "2024-05-16T06:00:00.000Z", "2024-05-17T06:00:00.000Z"},
        {Periodo::semana(viernes), "Esta semana (2024-05-13 a 2024-05-17)", "2024-05-13T06:00:00.000Z",
         "2024-05-18T06:00:00.000Z"},
        {Periodo::mesAnterior(viernes), "Mes anterior (2024-04-01 a 2024-04-30)", "2024-04-01T06:00:00.000Z",
         "2024-05-01T06:00:00.000Z"},
        {Periodo::dias(QDate(2024, 3, 1), QDate(2024, 3, 31)), "2024-03-01 a 2024-03-31", "2024-03-01T06:00:00.000Z",
         "2024-04-01T06:00:00.000Z"},
        // January's previous month is December of the year before.
        {Periodo::mesAnterior(mediodia(2024, 1, 20)), "Mes anterior (2023-12-01 a 2023-12-31)",
         "2023-12-01T06:00:00.000Z", "2024-01-01T06:00:00.000Z"},
        // On a Monday the week is today alone; on a Sunday it starts six days before.
        {Periodo::semana(mediodia(2024, 5, 13)), "Esta semana (2024-05-13)", "2024-05-13T06:00:00.000Z",
         "2024-05-14T06:00:00.000Z"},
        {Periodo::semana(mediodia(2024, 5, 19)), "Esta semana (2024-05-13 a 2024-05-19)", "2024-05-13T06:00:00.000Z",
         "2024-05-20T06:00:00.000Z"},
        // Yesterday of the 1st is the last day of the month before.
        {Periodo::ayer(mediodia(2024, 3, 1)), "Ayer (2024-02-29)", "2024-02-29T06:00:00.000Z",
         "2024-03-01T06:00:00.000Z"},
        {Periodo::dias(QDate(2024, 5, 17), QDate(2024, 5, 17), QStringLiteral("Hoy")), "Hoy (2024-05-17)",
         "2024-05-17T06:00:00.000Z", "2024-05-18T06:00:00.000Z"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.descripcion);
        EXPECT_EQ(c.periodo.descripcion(), QString::fromUtf8(c.descripcion));
        EXPECT_EQ(c.periodo.isoDesde(), QString::fromUtf8(c.desde));
        EXPECT_EQ(c.periodo.isoHasta(), QString::fromUtf8(c.hasta));
        EXPECT_EQ(c.periodo.desde().time(), QTime(0, 0));
        EXPECT_EQ(c.periodo.hasta().time(), QTime(0, 0));
    }

    const auto unDia = Periodo::dias(QDate(2024, 5, 17), QDate(2024, 5, 17));
    EXPECT_EQ(unDia.dias(), QStringList{QStringLiteral("2024-05-17")});
    EXPECT_EQ(unDia.descripcion(), QStringLiteral("2024-05-17"));
}

// Unlike Periodo::dias, the constructor does not include the day of its second argument: the 20th
// at 08:00 becomes the midnight that opens the 20th, so the last day listed is the 19th.
TEST(Periodo, ElConstructorLlevaCadaExtremoASuMedianocheLocal) {
    const Periodo p(QDateTime(QDate(2024, 5, 17), QTime(15, 30, 12), Qt::LocalTime),
                    QDateTime(QDate(2024, 5, 20), QTime(8, 0), Qt::LocalTime), QStringLiteral("Rango"));
    EXPECT_EQ(p.desde(), QDateTime(QDate(2024, 5, 17), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(p.hasta(), QDateTime(QDate(2024, 5, 20), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(p.dias(),
              QStringList({QStringLiteral("2024-05-17"), QStringLiteral("2024-05-18"), QStringLiteral("2024-05-19")}));
    // A UTC date-time counts by its local date: 02:00 UTC on the 18th is still the 17th in Mexico City.
    const Periodo utc(QDateTime(QDate(2024, 5, 18), QTime(2, 0), Qt::UTC),
                      QDateTime(QDate(2024, 5, 18), QTime(2, 0), Qt::UTC));
    EXPECT_EQ(utc.isoDesde(), QStringLiteral("2024-05-17T06:00:00.000Z"));
}

TEST(Periodo, UnDiaConCambioDeHorarioEsUnSoloDia) {
    // Mexico City still changed its clocks in 2021: April 4 had 23 hours, October 31 had 25.
    const auto primavera = Periodo::dias(QDate(2021, 4, 4), QDate(2021, 4, 4));
    // The day starts at 06:00Z and ends at 05:00Z, 23 hours later. Stepping by 24 hours would
    // overshoot the closing midnight, so days have to be counted on the calendar.
    EXPECT_EQ(primavera.isoDesde(), QStringLiteral("2021-04-04T06:00:00.000Z"));
    EXPECT_EQ(primavera.isoHasta(), QStringLiteral("2021-04-05T05:00:00.000Z"));
    EXPECT_EQ(primavera.dias(), QStringList{QStringLiteral("2021-04-04")});

    const auto otono = Periodo::dias(QDate(2021, 10, 30), QDate(2021, 11, 1));
    // These three days last 73 hours: the start is five hours behind UTC and the end six. The list
    // must still hold three dates, with the 31st only once.
    EXPECT_EQ(otono.isoDesde(), QStringLiteral("2021-10-30T05:00:00.000Z"));
    EXPECT_EQ(otono.isoHasta(), QStringLiteral("2021-11-02T06:00:00.000Z"));
    EXPECT_EQ(otono.dias(),
              QStringList({QStringLiteral("2021-10-30"), QStringLiteral("2021-10-31"), QStringLiteral("2021-11-01")}));
}

// Quantities drop their trailing zeros (1500 gives "1.5", 1000 gives "1"), while amounts keep two
// decimals. The cases -500 and -5 check that the sign survives when the whole part is 0.
TEST(Csv, CantidadesYCentavos) {
    const std::pair<qint64, const char*> cantidades[] = {{1500, "1.5"},  {1000, "1"}, {250, "0.25"}, {1005, "1.005"},
                                                         {-1, "-0.001"}, {0, "0"},    {-500, "-0.5"}};
    for (const auto& [milesimas, texto] : cantidades) {
        EXPECT_EQ(cantidadCsv(milesimas), QString::fromUtf8(texto));
    }
    const std::pair<qint64, const char*> montos[] = {{123, "1.23"}, {5, "0.05"},   {-250, "-2.50"},
                                                     {0, "0.00"},   {-5, "-0.05"}, {123456789, "1234567.89"}};
    for (const auto& [centavos, texto] : montos) {
        EXPECT_EQ(centavosCsv(centavos), QString::fromUtf8(texto));
    }
}

TEST(Csv, MarcaEncabezadoYFinesDeLinea) {
    EXPECT_EQ(aCsv({QStringLiteral("Día"), QStringLiteral("Total")}, {}), bom("Día,Total\n"));
    // A cell can hold text, an integer or nothing. An empty optional and a default-built cell both
    // come out as nothing between the commas, so the columns stay aligned.
    EXPECT_EQ(aCsv({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                   {{QStringLiteral("x"), qint64{-3}, std::nullopt}, {CeldaCsv(), 42, QStringLiteral("con espacio")}}),
              bom("a,b,c\nx,-3,\n,42,con espacio\n"));
}

// The apostrophe that stops a formula goes in first, then quoting is decided on the result. That
// puts the apostrophe inside the quotes in "'-1,5", which is quoted for its comma. A leading minus
// is left alone only if the whole cell reads as a number with a decimal point, so "-x" and "-1,5"
// get the apostrophe and "-2.50" does not.
TEST(Csv, ComillasYFormulas) {
    const std::pair<const char*, const char*> casos[] = {
        // Quoting.
        {"Pan dulce, pieza", "\"Pan dulce, pieza\""},
        {"Refresco \"grande\"", "\"Refresco \"\"grande\"\"\""},
        {"línea 1\nlínea 2", "\"línea 1\nlínea 2\""},
        {"fin\r", "\"fin\r\""},
        {"sin nada raro", "sin nada raro"},
        // A spreadsheet never runs a cell as a formula.
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+52 55 1234", "'+52 55 1234"},
        {"-x", "'-x"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcelda", "'\tcelda"},
        {"\rcelda", "\"'\rcelda\""},
        {"-1,5", "\"'-1,5\""},
        // Numbers as the exports write them stay as they are.
        {"-2.50", "-2.50"},
        {"-3", "-3"},
        {"-0.001", "-0.001"},
        {"2024-05-17", "2024-05-17"},
    };
    for (const auto& [celda, esperado] : casos) {
        SCOPED_TRACE(celda);
        EXPECT_EQ(aCsv({QStringLiteral("h")}, {{QString::fromUtf8(celda)}}),
                  bom("h\n") + QString::fromUtf8(esperado) + QLatin1Char('\n'));
    }
}
