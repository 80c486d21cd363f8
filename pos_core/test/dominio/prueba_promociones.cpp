#include "dominio/promociones.h"

#include <gtest/gtest.h>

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

LineaPromocion linea(const char* producto, qint64 cantidad, qint64 precio) {
    return {QString::fromLatin1(producto), std::nullopt, cantidad, precio};
}

ReglaPromocion porcentaje(const char* id, int pb, QSet<QString> productos) {
    return {.id = QString::fromLatin1(id),
            .nombre = QStringLiteral("Promo ") + QString::fromLatin1(id),
            .tipo = QStringLiteral("porcentaje"),
            .porcentajePb = pb,
            .productos = std::move(productos)};
}

ReglaPromocion paquete(qint64 n, qint64 m, int pb, QSet<QString> productos) {
    return {.id = QStringLiteral("paq"),
            .nombre = QStringLiteral("Paquete"),
            .tipo = QStringLiteral("paquete"),
            .n = n,
            .m = m,
            .porcentajePb = pb,
            .productos = std::move(productos)};
}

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
    std::map<int, qint64> m;
    for (const auto& [posicion, descuento] : r) {
        m[posicion] = descuento.monto;
    }
    return m;
}

} // namespace

TEST(Promociones, SinReglasSinLineasOSinVigenciaNoHayNada) {
    const std::vector<LineaPromocion> lineas{linea("p", 1000, 1000)};
    EXPECT_TRUE(aplicarPromociones(lineas, {}, kJueves).empty());
    EXPECT_TRUE(aplicarPromociones({}, {porcentaje("r", 1000, {"p"})}, kJueves).empty());
    ReglaPromocion vencida = porcentaje("r", 1000, {"p"});
    vencida.hasta = QStringLiteral("2025-01-01");
    EXPECT_TRUE(aplicarPromociones(lineas, {vencida}, kJueves).empty());
    // A rule for other products, one of an unknown kind.
    ReglaPromocion otra = porcentaje("r", 1000, {"q"});
    ReglaPromocion rara = porcentaje("r", 1000, {"p"});
    rara.tipo = QStringLiteral("regalo");
    EXPECT_TRUE(aplicarPromociones(lineas, {otra, rara}, kJueves).empty());
}

TEST(Promociones, PorcentajeRedondeaElImporteDeLaLinea) {
    const Resultado r =
        aplicarPromociones({linea("x", 500, 10), linea("p", 3000, 1999)}, {porcentaje("r", 1000, {"p"})}, kJueves);
    ASSERT_EQ(r.size(), 1u);
    const DescuentoPromocion& d = r.at(1);
    EXPECT_EQ(d.promocionId, QStringLiteral("r"));
    EXPECT_EQ(d.nombre, QStringLiteral("Promo r"));
    EXPECT_EQ(d.monto, 600); // 5997 x 10 % = 599.7
}

TEST(Promociones, LaReglaAlcanzaPorModeloDeVariantes) {
    ReglaPromocion regla = porcentaje("r", 5000, {});
    regla.grupos = {QStringLiteral("g")};
    const std::vector<LineaPromocion> lineas{{QStringLiteral("talla-m"), QStringLiteral("g"), 1000, 300},
                                             {QStringLiteral("suelto"), std::nullopt, 1000, 300}};
    EXPECT_EQ(montos(aplicarPromociones(lineas, {regla}, kJueves)), (std::map<int, qint64>{{0, 150}}));
}

TEST(Promociones, MayoreoDesdeLaCantidadMinimaEntreLineas) {
    const ReglaPromocion regla = mayoreo(12000, 900, {"p", "q"});
    EXPECT_EQ(montos(aplicarPromociones({linea("p", 5000, 1000), linea("q", 7000, 1000)}, {regla}, kJueves)),
              (std::map<int, qint64>{{0, 500}, {1, 700}}));
    EXPECT_TRUE(aplicarPromociones({linea("p", 5000, 1000), linea("q", 6000, 1000)}, {regla}, kJueves).empty());
    // A wholesale price above the normal one gives nothing.
    EXPECT_TRUE(aplicarPromociones({linea("p", 12000, 800)}, {regla}, kJueves).empty());
}

TEST(Promociones, PaqueteDescuentaLasUnidadesMasBaratas) {
    const ReglaPromocion tresPorDos = paquete(3, 1, 10000, {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(montos(aplicarPromociones({linea("a", 7000, 1000)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{0, 2000}}));
    // Two packages over six lines: the two cheapest units of all, not one per package.
    const std::vector<LineaPromocion> seis{linea("a", 1000, 60), linea("b", 1000, 20), linea("c", 1000, 40),
                                           linea("d", 1000, 10), linea("e", 1000, 50), linea("f", 1000, 30)};
    EXPECT_EQ(montos(aplicarPromociones(seis, {tresPorDos}, kJueves)), (std::map<int, qint64>{{1, 20}, {3, 10}}));
    // Equal prices: the earlier line goes first.
    EXPECT_EQ(montos(aplicarPromociones({linea("a", 2000, 50), linea("b", 1000, 50)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{0, 50}}));
}

TEST(Promociones, PaqueteCuentaSoloUnidadesEnteras) {
    const ReglaPromocion tresPorDos = paquete(3, 1, 10000, {"a", "b"});
    EXPECT_TRUE(aplicarPromociones({linea("a", 2500, 1000)}, {tresPorDos}, kJueves).empty());
    EXPECT_EQ(montos(aplicarPromociones({linea("a", 2500, 1000), linea("b", 1900, 400)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{1, 400}}));
    // Three thousand million units stay cheap to count.
    EXPECT_EQ(montos(aplicarPromociones({linea("a", 3000000000000LL, 1)}, {tresPorDos}, kJueves)),
              (std::map<int, qint64>{{0, 1000000000}}));
}

TEST(Promociones, PaqueteRedondeaCadaUnidadYAceptaMasDescontadasQueElTamano) {
    // 50 % of 3 is 1.5 per unit, rounded unit by unit: 2 + 2.
    EXPECT_EQ(montos(aplicarPromociones({linea("a", 2000, 3)}, {paquete(1, 1, 5000, {"a"})}, kJueves)),
              (std::map<int, qint64>{{0, 4}}));
    // More discounted units than there are: all of them.
    EXPECT_EQ(montos(aplicarPromociones({linea("a", 2000, 100)}, {paquete(2, 5, 5000, {"a"})}, kJueves)),
              (std::map<int, qint64>{{0, 100}}));
    for (auto [n, m] : {std::pair<qint64, qint64>{0, 1}, {3, 0}, {-3, 1}}) {
        EXPECT_TRUE(aplicarPromociones({linea("a", 9000, 100)}, {paquete(n, m, 10000, {"a"})}, kJueves).empty());
    }
}

TEST(Promociones, GanaLaReglaDeMayorTotalEnTodasSusLineas) {
    const std::vector<LineaPromocion> lineas{linea("p", 1000, 1000), linea("q", 1000, 1000)};
    const ReglaPromocion amplia = porcentaje("amplia", 1000, {"p", "q"}); // 100 + 100
    const ReglaPromocion fuerte = porcentaje("fuerte", 5000, {"p"});      // 500
    const Resultado r = aplicarPromociones(lineas, {amplia, fuerte}, kJueves);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.at(0), (DescuentoPromocion{QStringLiteral("fuerte"), {}, 500}));

    // Equal totals: the rule given first wins.
    const ReglaPromocion otra = porcentaje("otra", 1000, {"p", "q"});
    const Resultado empate = aplicarPromociones(lineas, {otra, amplia}, kJueves);
    EXPECT_EQ(empate.at(0).promocionId, QStringLiteral("otra"));
    EXPECT_EQ(empate.at(1).promocionId, QStringLiteral("otra"));

    // Rules over disjoint lines both apply.
    const Resultado juntas =
        aplicarPromociones(lineas, {porcentaje("p", 1000, {"p"}), porcentaje("q", 2000, {"q"})}, kJueves);
    EXPECT_EQ(montos(juntas), (std::map<int, qint64>{{0, 100}, {1, 200}}));
}

TEST(Promociones, ElDescuentoNoSuperaElImporteDeLaLinea) {
    EXPECT_EQ(montos(aplicarPromociones({linea("p", 1500, 1000)}, {porcentaje("r", 15000, {"p"})}, kJueves)),
              (std::map<int, qint64>{{0, 1500}}));
    EXPECT_TRUE(aplicarPromociones({linea("p", 1500, 1000)}, {porcentaje("r", -1000, {"p"})}, kJueves).empty());
}

TEST(Promociones, Vigencia) {
    struct Caso {
        std::optional<QString> desde, hasta;
        QSet<int> dias;
        bool vigente;
    };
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
        ReglaPromocion regla = porcentaje("r", 1000, {"p"});
        regla.desde = c.desde;
        regla.hasta = c.hasta;
        regla.diasSemana = c.dias;
        EXPECT_EQ(regla.vigente(kJueves), c.vigente)
            << regla.desde.value_or("-").toStdString() << " " << regla.hasta.value_or("-").toStdString();
    }
}

TEST(Promociones, VigenciaPorLaFechaLocal) {
    // 23:30 on Thursday in Mexico City is already Friday in UTC.
    const Instante noche = instanteDe(QDateTime(QDate(2025, 1, 2), QTime(23, 30), Qt::LocalTime));
    ReglaPromocion regla = porcentaje("r", 1000, {"p"});
    regla.hasta = QStringLiteral("2025-01-02");
    regla.diasSemana = {4};
    EXPECT_TRUE(regla.vigente(noche));
}

TEST(Promociones, DescuentoIgualPorPromocionYMonto) {
    const DescuentoPromocion d{QStringLiteral("r"), QStringLiteral("Dos por uno"), 500};
    EXPECT_EQ(d, (DescuentoPromocion{QStringLiteral("r"), QStringLiteral("Otro nombre"), 500}));
    EXPECT_EQ(qHash(d), qHash(DescuentoPromocion{QStringLiteral("r"), QStringLiteral("Otro nombre"), 500}));
    EXPECT_NE(d, (DescuentoPromocion{QStringLiteral("r"), QStringLiteral("Dos por uno"), 501}));
    EXPECT_NE(d, (DescuentoPromocion{QStringLiteral("s"), QStringLiteral("Dos por uno"), 500}));
    EXPECT_EQ(d.aTexto(), QStringLiteral("Dos por uno: 500"));
}
