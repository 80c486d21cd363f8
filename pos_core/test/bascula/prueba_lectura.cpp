#include "bascula/lectura.h"

#include <gtest/gtest.h>

using namespace pos;

TEST(InterpretarLectura, TablaDeTramas) {
    struct Caso {
        const char* trama;
        std::optional<qint64> gramos; // none: the frame carries no reading
        bool estable = true;
    };
    const std::vector<Caso> casos{
        {"ST,GS,+001.250kg", 1250},
        {"US,GS,+001.250kg", 1250, false},
        {"1.25 LB", 567}, // 566.990 g, halves away from zero
        {"2 lbs", 907},
        {"0.5lb", 227},
        {"0,500", 500}, // no unit: kilograms; a comma is a decimal mark
        {"-0.120 kg", -120},
        {"250 g", 250},
        {"  1.2 Kg  ", 1200},
        {"0.0005 kg", 1}, // half a gram rounds away from zero
        {"-0.0005kg", -1},
        {"1.5?", 1500, false},
        {"MOTION 2.000", 2000, false},
        {"G 1.000kg N 0.800kg", 800}, // gross and net: the last number counts
        {"\x02"
         "1.000",
         1000},
        {"OL", std::nullopt},
        {"ST,GS, OL kg", std::nullopt},
        {"OVERLOAD", std::nullopt},
        {"----", std::nullopt},
        {"", std::nullopt},
        {"\x01\x02 \x7F", std::nullopt},
        {"US,GS", std::nullopt},
        {"1234567890123456789", std::nullopt}, // beyond 64 bits
    };
    for (const auto& c : casos) {
        const QString trama = QString::fromLatin1(c.trama);
        SCOPED_TRACE(c.trama);
        const auto l = interpretarLectura(trama);
        ASSERT_EQ(l.has_value(), c.gramos.has_value());
        if (l) {
            EXPECT_EQ(l->cantidad, *c.gramos);
            EXPECT_EQ(l->estable, c.estable);
            EXPECT_EQ(l->crudo, trama); // as received, control characters included
        }
    }
    // The unit of a frame that names none is the reader's.
    EXPECT_EQ(interpretarLectura(QStringLiteral("250"), UnidadPeso::g)->cantidad, 250);
}

TEST(InterpretarLectura, TextoDeUnaLectura) {
    EXPECT_EQ((LecturaPeso{1250, true, {}}).aTexto(), QStringLiteral("1.25 kg"));
    EXPECT_EQ((LecturaPeso{1250, false, {}}).aTexto(), QStringLiteral("1.25 kg (inestable)"));
    EXPECT_EQ((LecturaPeso{-120, true, {}}).aTexto(), QStringLiteral("-0.12 kg"));
    EXPECT_EQ((LecturaPeso{0, true, {}}).aTexto(), QStringLiteral("0 kg"));
}
