#include "servicios/fixture_servicios.h"

#include "bascula/etiquetas.h"
#include "dominio/dinero.h"

using namespace pos;

TEST(Etiquetas, TablaDeCodigos) {
    const FormatoEtiqueta porPeso{};
    const FormatoEtiqueta porImporte{2, 5, ValorEtiqueta::importe};
    struct Caso {
        const char* codigo;
        FormatoEtiqueta formato;
        std::optional<EtiquetaBalanza> esperada;
    };
    const std::vector<Caso> casos{
        {"2001234012508", porPeso, EtiquetaBalanza{QStringLiteral("01234"), 1250, std::nullopt}},
        {"2001234012508", porImporte, EtiquetaBalanza{QStringLiteral("01234"), std::nullopt, 1250}},
        {"2012345012509", {1, 6}, EtiquetaBalanza{QStringLiteral("012345"), 1250, std::nullopt}},
        {"2001234000000", porPeso, EtiquetaBalanza{QStringLiteral("01234"), 0, std::nullopt}},
        {"2001234012509", porPeso, std::nullopt}, // wrong check digit
        {"2001234012500", porPeso, std::nullopt},
        {"7501031311309", porPeso, std::nullopt},  // a valid EAN-13 that is not a "2" code
        {"200123401250", porPeso, std::nullopt},   // 12 digits
        {"20012340125080", porPeso, std::nullopt}, // 14 digits
        {"20012340125A8", porPeso, std::nullopt},
        {"2001234012508\n", porPeso, std::nullopt},
        {"2001234012508", {2, 10}, std::nullopt}, // a layout without value digits (edited by hand)
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(leerEtiqueta(QString::fromLatin1(c.codigo), c.formato), c.esperada);
    }
}

TEST(Etiquetas, DigitoVerificador) {
    EXPECT_EQ(digitoVerificadorEan13(QStringLiteral("2001234012508")), 8);
    EXPECT_EQ(digitoVerificadorEan13(QStringLiteral("750103131130")), 9);
    EXPECT_EQ(digitoVerificadorEan13(QStringLiteral("200000000006")), 0); // sum 20: (10 - 0) % 10
}

TEST(Etiquetas, CantidadParaUnImporte) {
    EXPECT_EQ(cantidadParaImporte(3738, 2990), 1250); // $29.90 a kilo, $37.38 on the label: 1.25 kg
    EXPECT_EQ(importePorCantidad(2990, 1250), 3738);
    EXPECT_EQ(cantidadParaImporte(0, 2990), 0);
    // 1.5 thousandths of $20.00 is 3 centavos: 1 and 2 thousandths miss it by one centavo alike, and the first
    // estimate (2, rounded away from zero) is kept.
    EXPECT_EQ(cantidadParaImporte(3, 2000), 2);
    EXPECT_EQ(cantidadParaImporte(1, 2000), 1);
    for (const qint64 precio : {0, -100}) {
        esperarError<ErrorArgumento>([&] { cantidadParaImporte(1000, precio); },
                                     QStringLiteral("El producto no tiene precio"));
    }
}
