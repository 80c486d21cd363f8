/*
 * Checks how promotion rules become discounts on the lines of a sale. aplicarPromociones takes the
 * lines, the rules and an instant, and gives a map from line position to discount; lines that get
 * nothing are missing from it. When rules reach the same line, the one with the larger total over
 * all its lines wins. The helpers build lines and one rule of each kind, and most cases compare
 * the amounts extracted by montos. The instant is a fixed Thursday, so validity does not depend on
 * the day of the run.
 */
#include "dominio/promociones.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

using namespace pos;

namespace pos {
// Readable failures.
void PrintTo(const DescuentoPromocion& d, std::ostream* os) {
    *os << d.aTexto().toStdString();
}
} // namespace pos

namespace {

using Resultado = std::map<int, DescuentoPromocion>;

// Thursday 2 January 2025, noon local time.
const Instante kJueves = instanteDe(QDateTime(QDate(2025, 1, 2), QTime(12, 0), Qt::LocalTime));

// Builds a line that belongs to no variant group, with the quantity in thousandths and the unit
// price in centavos.
LineaPromocion linea(const QString& producto, qint64 cantidad, qint64 precio) {
    return {producto, std::nullopt, cantidad, precio};
}

// `pb` is in hundredths of a percent, so 1000 is 10 %. Dates and weekdays are left unset, which
// makes the rule valid at any time until a test narrows it.
ReglaPromocion porcentaje(const QString& id, int pb, QSet<QString> productos) {
    return {.id = id,
            .nombre = QStringLiteral("Promo ") + id,
            .tipo = QStringLiteral("porcentaje"),
            .porcentajePb = pb,
            .productos = std::move(productos)};
}

// Each `n` whole units form a package and earn a discount of `pb` on `m` units: 3, 1 and 10000
// make three for the price of two.
ReglaPromocion paquete(qint64 n, qint64 m, int pb, QSet<QString> productos) {
    return {.id = QStringLiteral("paq"),
            .nombre = QStringLiteral("Paquete"),
            .tipo = QStringLiteral("paquete"),
            .n = n,
            .m = m,
            .porcentajePb = pb,
            .productos = std::move(productos)};
}

// Once the lines reached add up to `minima` thousandths, their unit price drops to `precio`.
ReglaPromocion mayoreo(qint64 minima, qint64 precio, QSet<QString> productos) {
    return {.id = QStringLiteral("may"),
            .nombre = QStringLiteral("Mayoreo"),
            .tipo = QStringLiteral("mayoreo"),
            .cantidadMinima = minima,
            .precio = precio,
            .productos = std::move(productos)};
}

// The amount each line position receives.
std::map<int, qint64> montos(const Resultado& r) {
    // Drops the id and the name of the rule, for cases where only the amounts matter.
    std::map<int, qint64> m;
    for (const auto& [posicion, descuento] : r) {
        m[posicion] = descuento.monto;
    }
    return m;
}

} // namespace

TEST(Promociones, SinReglasSinLineasOSinVigenciaNoHayNada) {
    const std::vector<LineaPromocion> lineas{linea(u"p"_s, 1000, 1000)};
    EXPECT_TRUE(aplicarPromociones(lineas, {}, kJueves).empty());
    EXPECT_TRUE(aplicarPromociones({}, {porcentaje(u"r"_s, 1000, {u"p"_s})}, kJueves).empty());
    ReglaPromocion vencida = porcentaje(u"r"_s, 1000, {u"p"_s});
    // The last valid day is the day before kJueves.
    vencida.hasta = QStringLiteral("2025-01-01");
    EXPECT_TRUE(aplicarPromociones(lineas, {vencida}, kJueves).empty());
    // A rule for other products, one of an unknown kind.
    ReglaPromocion otra = porcentaje(u"r"_s, 1000, {u"q"_s});
    ReglaPromocion rara = porcentaje(u"r"_s, 1000, {u"p"_s});
    // A kind the code does not know is skipped without an error, so it cannot stop a sale.
    rara.tipo = QStringLiteral("regalo");
    EXPECT_TRUE(aplicarPromociones(lineas, {otra, rara}, kJueves).empty());
}

TEST(Promociones, PorcentajeRedondeaElImporteDeLaLinea) {
    // The discounted line is the second one, so the key must be its position in the sale and not
    // its rank among the lines reached.
    const Resultado r = aplicarPromociones({linea(u"x"_s, 500, 10), linea(u"p"_s, 3000, 1999)},
                                           {porcentaje(u"r"_s, 1000, {u"p"_s})}, kJueves);
    ASSERT_EQ(r.size(), 1u);
    const DescuentoPromocion& d = r.at(1);
    EXPECT_EQ(d.promocionId, QStringLiteral("r"));
    EXPECT_EQ(d.nombre, QStringLiteral("Promo r"));
    EXPECT_EQ(d.monto, 600); // 5997 x 10 % = 599.7
}

TEST(Promociones, LaReglaAlcanzaPorModeloDeVariantes) {
    ReglaPromocion regla = porcentaje(u"r"_s, 5000, {});
    // With no products listed, the rule reaches lines through their group alone: the first gets 50
    // % of 300 and the second, without a group, nothing.
    regla.grupos = {QStringLiteral("g")};
    const std::vector<LineaPromocion> lineas{{QStringLiteral("talla-m"), QStringLiteral("g"), 1000, 300},
                                             {QStringLiteral("suelto"), std::nullopt, 1000, 300}};
    EXPECT_EQ(montos(aplicarPromociones(lineas, {regla}, kJueves)), (std::map<int, qint64>{{0, 150}}));
}

TEST(Promociones, MayoreoDesdeLaCantidadMinimaEntreLineas) {
    const ReglaPromocion regla = mayoreo(12000, 900, {u"p"_s, u"q"_s});
    // Neither line reaches 12 units alone, but 5 and 7 do together. Each unit saves 1000 - 900, so
    // the lines get 500 and 700.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"p"_s, 5000, 1000), linea(u"q"_s, 7000, 1000)}, {regla}, kJueves)),
              (std::map<int, qint64>{{0, 500}, {1, 700}}));
    // Eleven units in all fall one short, and no line gets a discount.
    EXPECT_TRUE(aplicarPromociones({linea(u"p"_s, 5000, 1000), linea(u"q"_s, 6000, 1000)}, {regla}, kJueves).empty());
    // A wholesale price above the normal one gives nothing.
    EXPECT_TRUE(aplicarPromociones({linea(u"p"_s, 12000, 800)}, {regla}, kJueves).empty());
}

TEST(Promociones, PaqueteDescuentaLasUnidadesMasBaratas) {
    const ReglaPromocion tresPorDos = paquete(3, 1, 10000, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s});
    // Seven units make two whole packages, so two units are free and the seventh earns nothing.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"a"_s, 7000, 1000)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{0, 2000}}));
    // Two packages over six lines: the two cheapest units of all, not one per package.
    const std::vector<LineaPromocion> seis{linea(u"a"_s, 1000, 60), linea(u"b"_s, 1000, 20), linea(u"c"_s, 1000, 40),
                                           linea(u"d"_s, 1000, 10), linea(u"e"_s, 1000, 50), linea(u"f"_s, 1000, 30)};
    EXPECT_EQ(montos(aplicarPromociones(seis, {tresPorDos}, kJueves)), (std::map<int, qint64>{{1, 20}, {3, 10}}));
    // Equal prices: the earlier line goes first.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"a"_s, 2000, 50), linea(u"b"_s, 1000, 50)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{0, 50}}));
}

TEST(Promociones, PaqueteCuentaSoloUnidadesEnteras) {
    const ReglaPromocion tresPorDos = paquete(3, 1, 10000, {u"a"_s, u"b"_s});
    // 2.5 units count as two, short of a package of three.
    EXPECT_TRUE(aplicarPromociones({linea(u"a"_s, 2500, 1000)}, {tresPorDos}, kJueves).empty());
    // Fractions are dropped line by line: 2.5 and 1.9 count as 2 and 1, which makes one package,
    // and the free unit is the cheaper one at 400. Adding first would count 4.4 units.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"a"_s, 2500, 1000), linea(u"b"_s, 1900, 400)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{1, 400}}));
    // Three thousand million units stay cheap to count.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"a"_s, 3000000000000LL, 1)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{0, 1000000000}}));
}

TEST(Promociones, PaqueteRedondeaCadaUnidadYAceptaMasDescontadasQueElTamano) {
    // 50 % of 3 is 1.5 per unit, rounded unit by unit: 2 + 2.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"a"_s, 2000, 3)}, {paquete(1, 1, 5000, {u"a"_s})}, kJueves)),
              (std::map<int, qint64>{{0, 4}}));
    // More discounted units than there are: all of them.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"a"_s, 2000, 100)}, {paquete(2, 5, 5000, {u"a"_s})}, kJueves)),
              (std::map<int, qint64>{{0, 100}}));
    // A package size or a number of discounted units of zero or less gives nothing; a size of zero
    // would otherwise divide by zero.
    for (auto [n, m] : {std::pair<qint64, qint64>{0, 1}, {3, 0}, {-3, 1}}) {
        EXPECT_TRUE(aplicarPromociones({linea(u"a"_s, 9000, 100)}, {paquete(n, m, 10000, {u"a"_s})}, kJueves).empty());
    }
}

TEST(Promociones, GanaLaReglaDeMayorTotalEnTodasSusLineas) {
    const std::vector<LineaPromocion> lineas{linea(u"p"_s, 1000, 1000), linea(u"q"_s, 1000, 1000)};
    const ReglaPromocion amplia = porcentaje(u"amplia"_s, 1000, {u"p"_s, u"q"_s}); // 100 + 100
    const ReglaPromocion fuerte = porcentaje(u"fuerte"_s, 5000, {u"p"_s});         // 500
    const Resultado r = aplicarPromociones(lineas, {amplia, fuerte}, kJueves);
    ASSERT_EQ(r.size(), 1u);
    // The name is left blank because equality does not look at it.
    EXPECT_EQ(r.at(0), (DescuentoPromocion{QStringLiteral("fuerte"), {}, 500}));

    // Equal totals: the rule given first wins.
    const ReglaPromocion otra = porcentaje(u"otra"_s, 1000, {u"p"_s, u"q"_s});
    // Both rules total 200, so only the order of the list decides, and it decides for both lines
    // at once.
    const Resultado empate = aplicarPromociones(lineas, {otra, amplia}, kJueves);
    EXPECT_EQ(empate.at(0).promocionId, QStringLiteral("otra"));
    EXPECT_EQ(empate.at(1).promocionId, QStringLiteral("otra"));

    // Rules over disjoint lines both apply.
    const Resultado juntas =
        aplicarPromociones(lineas, {porcentaje(u"p"_s, 1000, {u"p"_s}), porcentaje(u"q"_s, 2000, {u"q"_s})}, kJueves);
    EXPECT_EQ(montos(juntas), (std::map<int, qint64>{{0, 100}, {1, 200}}));
}

TEST(Promociones, ElDescuentoNoSuperaElImporteDeLaLinea) {
    // 150 % of 1500 would be 2250; the discount stops at the 1500 the line costs, so the price
    // cannot go below zero.
    EXPECT_EQ(montos(aplicarPromociones({linea(u"p"_s, 1500, 1000)}, {porcentaje(u"r"_s, 15000, {u"p"_s})}, kJueves)),
              (std::map<int, qint64>{{0, 1500}}));
    // A negative percentage would raise the price, so it counts as no discount.
    EXPECT_TRUE(
        aplicarPromociones({linea(u"p"_s, 1500, 1000)}, {porcentaje(u"r"_s, -1000, {u"p"_s})}, kJueves).empty());
}

TEST(Promociones, Vigencia) {
    // One set of limits and whether it admits kJueves. A missing date leaves that side open and an
    // empty set of weekdays admits any day.
    struct Caso {
        std::optional<QString> desde, hasta;
        QSet<int> dias;
        bool vigente;
    };
    // Weekdays count from Monday as 1, so Thursday is 4. Both dates are inclusive, as the row that
    // starts and ends on the same day shows. "basura" sorts after any text that starts with a
    // digit, so as a start date it is never reached, and 0 and 8 match no weekday.
    const Caso casos[] = {
        {QStringLiteral("2025-01-03"), {}, {}, false}, // from tomorrow
        {{}, QStringLiteral("2025-01-01"), {}, false}, // ended yesterday
        {{}, {}, {5}, false},                          // Fridays only
        {QStringLiteral("2025-01-02"), QStringLiteral("2025-01-02"), {}, true},
        {QStringLiteral("2024-12-01"), {}, {1, 4}, true},
        {{}, {}, {}, true},
        // Unreadable stored values never fail: they compare as text.
        {QStringLiteral("basura"), {}, {}, false},
        {{}, {}, {0, 8}, false},
    };
    for (const Caso& c : casos) {
        // A fresh rule for each row, so no limit carries over from the one before.
        ReglaPromocion regla = porcentaje(u"r"_s, 1000, {u"p"_s});
        regla.desde = c.desde;
        regla.hasta = c.hasta;
        regla.diasSemana = c.dias;
        EXPECT_EQ(regla.vigente(kJueves), c.vigente)
            << regla.desde.value_or(u"-"_s).toStdString() << " " << regla.hasta.value_or(u"-"_s).toStdString();
    }
}

TEST(Promociones, VigenciaPorLaFechaLocal) {
    // 23:30 on Thursday in Mexico City is already Friday in UTC.
    const Instante noche = instanteDe(QDateTime(QDate(2025, 1, 2), QTime(23, 30), Qt::LocalTime));
    ReglaPromocion regla = porcentaje(u"r"_s, 1000, {u"p"_s});
    regla.hasta = QStringLiteral("2025-01-02");
    // Thursday. Read in UTC the instant would miss both this weekday and the last date, so either
    // limit alone would expose a wrong zone.
    regla.diasSemana = {4};
    EXPECT_TRUE(regla.vigente(noche));
}

TEST(Promociones, DescuentoIgualPorPromocionYMonto) {
    const DescuentoPromocion d{QStringLiteral("r"), QStringLiteral("Dos por uno"), 500};
    // Equality looks at the promotion and the amount and ignores the name. The hash must leave the
    // name out too, or equal discounts could land in different buckets.
    EXPECT_EQ(d, (DescuentoPromocion{QStringLiteral("r"), QStringLiteral("Otro nombre"), 500}));
    EXPECT_EQ(qHash(d), qHash(DescuentoPromocion{QStringLiteral("r"), QStringLiteral("Otro nombre"), 500}));
    EXPECT_NE(d, (DescuentoPromocion{QStringLiteral("r"), QStringLiteral("Dos por uno"), 501}));
    EXPECT_NE(d, (DescuentoPromocion{QStringLiteral("s"), QStringLiteral("Dos por uno"), 500}));
    EXPECT_EQ(d.aTexto(), QStringLiteral("Dos por uno: 500"));
}

// Rules arrive from the store server unchecked: absurd numbers are worked out without overflow, and no line is
// given more than its amount. A line whose own amount leaves the till's range is refused.
TEST(Promociones, ReglasAbsurdasNoDesbordan) {
    constexpr qint64 maximo = std::numeric_limits<qint64>::max();
    // The first line costs exactly kMaximoImporte, three units at a third of it, so it is the
    // largest amount still accepted. The second is 9,000,000 units at one centavo.
    const std::vector lineas{linea(u"a"_s, 3000, kMaximoImporte / 3), linea(u"b"_s, 9'000'000'000LL, 1)};
    ReglaPromocion enorme = porcentaje(u"p"_s, std::numeric_limits<int>::max(), {u"a"_s});
    // The saving per unit is the price minus this minimum, which does not fit 64 bits, so plain
    // subtraction would overflow.
    ReglaPromocion mayor = mayoreo(1, std::numeric_limits<qint64>::min(), {u"b"_s});
    mayor.id = u"m"_s;
    // Packages times discounted units would overflow as well. Limited to the units present, the
    // rule makes every one of them free.
    ReglaPromocion paq = paquete(2, maximo, 10000, {u"a"_s, u"b"_s});
    for (const auto& reglas : {std::vector{enorme, mayor}, std::vector{paq}}) {
        const auto r = aplicarPromociones(lineas, reglas, kJueves);
        // An assertion, because the lines below use `at` on both positions.
        ASSERT_EQ(r.size(), 2u);
        // Both sets of rules must end in the same place: each line discounted by its full amount
        // and no more.
        EXPECT_EQ(r.at(0).monto, importePorCantidad(kMaximoImporte / 3, 3000));
        EXPECT_EQ(r.at(1).monto, 9'000'000);
    }
    // Here the amount of the line itself is out of range. It raises an error, unlike an oversized
    // discount, which is cut down.
    EXPECT_THROW(aplicarPromociones({linea(u"a"_s, maximo, 1850)}, {porcentaje(u"p"_s, 1000, {u"a"_s})}, kJueves),
                 ErrorArgumento);
}
