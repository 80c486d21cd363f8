#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/impuestos.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pos;

namespace {

// Runs `accion` and gives the message of the argument error it raises (empty when it raises none).
template <class F> QString mensajeDe(F accion) {
    try {
        accion();
    } catch (const ErrorArgumento& e) {
        return e.mensaje();
    }
    return {};
}

} // namespace

TEST(Dinero, FormatearPesos) {
    const std::pair<qint64, const char*> casos[] = {
        {0, "$0.00"},
        {5, "$0.05"},
        {100, "$1.00"},
        {99999, "$999.99"},
        {100000, "$1,000.00"},
        {-5, "-$0.05"},
        {-123456, "-$1,234.56"},
        {123456789, "$1,234,567.89"},
        {std::numeric_limits<qint64>::min(), "-$92,233,720,368,547,758.08"},
    };
    for (const auto& [centavos, texto] : casos) {
        EXPECT_EQ(formatearPesos(centavos), QString::fromUtf8(texto)) << centavos;
    }
}

TEST(Dinero, FormatearCantidad) {
    const std::pair<qint64, const char*> casos[] = {
        {0, "0"},        {1000, "1"},    {1, "0.001"},    {1500, "1.5"}, {-1500, "-1.5"},
        {1005, "1.005"}, {1050, "1.05"}, {-250, "-0.25"}, {3000, "3"},   {12345678, "12345.678"},
    };
    for (const auto& [milesimas, texto] : casos) {
        EXPECT_EQ(formatearCantidad(milesimas), QString::fromUtf8(texto)) << milesimas;
    }
}

TEST(Dinero, ImportePorCantidadRedondeaMitadesLejosDeCero) {
    EXPECT_EQ(importePorCantidad(1, 500), 1);
    EXPECT_EQ(importePorCantidad(-1, 500), -1);
    EXPECT_EQ(importePorCantidad(1, 499), 0);
    EXPECT_EQ(importePorCantidad(-1, 499), 0);
    EXPECT_EQ(importePorCantidad(1999, 1500), 2999);
    EXPECT_EQ(importePorCantidad(-1999, 1500), -2999);
    EXPECT_EQ(importePorCantidad(1999, 250), 500); // 499.75
}

TEST(Dinero, DividirRedondeando) {
    EXPECT_EQ(dividirRedondeando(5, 2), 3);
    EXPECT_EQ(dividirRedondeando(-5, 2), -3);
    EXPECT_EQ(dividirRedondeando(5, -2), -3);
    EXPECT_EQ(dividirRedondeando(-5, -2), 3);
    EXPECT_EQ(dividirRedondeando(7, 3), 2);
    EXPECT_EQ(dividirRedondeando(8, 3), 3);
    EXPECT_EQ(dividirRedondeando(-8, 3), -3);
    EXPECT_EQ(mensajeDe([] { dividirRedondeando(1, 0); }), QStringLiteral("División entre cero"));
}

TEST(Impuestos, TasaIvaPorCodigo) {
    for (TasaIva tasa : tasasIva) {
        EXPECT_EQ(tasaIvaDesdeCodigo(codigo(tasa)), tasa);
    }
    EXPECT_EQ(codigo(TasaIva::general), QStringLiteral("16"));
    EXPECT_EQ(codigo(TasaIva::frontera), QStringLiteral("8"));
    EXPECT_EQ(codigo(TasaIva::cero), QStringLiteral("0"));
    EXPECT_EQ(codigo(TasaIva::exento), QStringLiteral("exento"));
    EXPECT_EQ(tasaPb(TasaIva::general), 1600);
    EXPECT_EQ(tasaPb(TasaIva::frontera), 800);
    EXPECT_EQ(tasaPb(TasaIva::cero), 0);
    EXPECT_EQ(tasaPb(TasaIva::exento), 0);
    EXPECT_EQ(mensajeDe([] { tasaIvaDesdeCodigo(QStringLiteral("15")); }),
              QStringLiteral("Tasa de IVA desconocida: 15"));
    EXPECT_EQ(mensajeDe([] { tasaIvaDesdeCodigo(QStringLiteral("Exento")); }),
              QStringLiteral("Tasa de IVA desconocida: Exento"));
}

TEST(Impuestos, CalcularLinea) {
    struct Caso {
        qint64 cantidad, descuento, precio;
        int ieps;
        TasaIva iva;
        DesgloseLinea esperado;
    };
    const Caso casos[] = {
        // VAT is charged on the base plus IEPS.
        {1000, 0, 12528, 800, TasaIva::general, {12528, 10000, 800, 1728}},
        {1000, 0, 11600, 0, TasaIva::general, {11600, 10000, 0, 1600}},
        {1000, 0, 11600, 0, TasaIva::exento, {11600, 11600, 0, 0}},
        {1000, 0, 11600, 0, TasaIva::cero, {11600, 11600, 0, 0}},
        // Divisions that do not come out even: the remainder lands in VAT.
        {1000, 0, 1000, 0, TasaIva::general, {1000, 862, 0, 138}},
        {1000, 0, 1000, 800, TasaIva::general, {1000, 798, 64, 138}},
        {1500, 0, 1999, 800, TasaIva::frontera, {2999, 2571, 206, 222}},
        // IEPS of half a centavo rounds up: base 2.4 -> 2, IEPS 0.5 -> 1.
        {1000, 0, 3, 2500, TasaIva::exento, {3, 2, 1, 0}},
        // The discount comes off before the split; all of it leaves four zeros.
        {2000, 1600, 11600, 0, TasaIva::general, {21600, 18621, 0, 2979}},
        {2000, 23200, 11600, 0, TasaIva::general, {0, 0, 0, 0}},
    };
    for (const Caso& c : casos) {
        const DesgloseLinea d = calcularLinea(c.cantidad, c.descuento, c.precio, c.ieps, c.iva);
        EXPECT_EQ(d, c.esperado) << d.aTexto().toStdString();
        EXPECT_EQ(d.base + d.ieps + d.iva, d.importe);
    }
}

TEST(Impuestos, CalcularLineaSinDesbordarConImportesGrandes) {
    // 200,000 million centavos: the amount scaled by 10^8 does not fit 64 bits.
    const DesgloseLinea d = calcularLinea(1000, 0, 200000000000LL * 116 / 100, 0, TasaIva::general);
    EXPECT_EQ(d.base, 200000000000LL);
    EXPECT_EQ(d.iva, 32000000000LL);
}

TEST(Impuestos, CalcularLineaRechazaEnOrden) {
    EXPECT_EQ(mensajeDe([] { calcularLinea(0, -1, 100, 0, TasaIva::general); }),
              QStringLiteral("La cantidad debe ser positiva"));
    EXPECT_EQ(mensajeDe([] { calcularLinea(1000, -1, 100, 0, TasaIva::general); }),
              QStringLiteral("El descuento no puede ser negativo"));
    EXPECT_EQ(mensajeDe([] { calcularLinea(2000, 23201, 11600, 0, TasaIva::general); }),
              QStringLiteral("El descuento supera el importe"));
}

TEST(Impuestos, CalcularLineaCompra) {
    EXPECT_EQ(calcularLineaCompra(2000, 1000, 800, TasaIva::general), (DesgloseLinea{2506, 2000, 160, 346}));
    EXPECT_EQ(calcularLineaCompra(1500, 1999, 0, TasaIva::exento), (DesgloseLinea{2999, 2999, 0, 0}));
    EXPECT_EQ(calcularLineaCompra(1000, 0, 800, TasaIva::general), (DesgloseLinea{0, 0, 0, 0}));
    EXPECT_EQ(mensajeDe([] { calcularLineaCompra(0, -1, 0, TasaIva::general); }),
              QStringLiteral("La cantidad debe ser positiva"));
    EXPECT_EQ(mensajeDe([] { calcularLineaCompra(1000, -1, 0, TasaIva::general); }),
              QStringLiteral("El costo no puede ser negativo"));
}

TEST(Impuestos, DesgloseComoTexto) {
    EXPECT_EQ((DesgloseLinea{12528, 10000, 800, 1728}).aTexto(),
              QStringLiteral("DesgloseLinea(importe: 12528, base: 10000, ieps: 800, iva: 1728)"));
}

TEST(Impuestos, AyudantesDePrecio) {
    EXPECT_EQ(quitarImpuestos(12528, 800, TasaIva::general), 10000);
    EXPECT_EQ(quitarImpuestos(199999, 800, TasaIva::general), 159642);
    EXPECT_EQ(quitarImpuestos(1000, 0, TasaIva::cero), 1000);
    EXPECT_EQ(agregarImpuestos(10000, 800, TasaIva::general), 12528);
    // 2.5 and -2.5: halves go away from zero, not to the even neighbour.
    EXPECT_EQ(agregarImpuestos(2, 2500, TasaIva::exento), 3);
    EXPECT_EQ(agregarImpuestos(-2, 2500, TasaIva::exento), -3);
    EXPECT_EQ(precioConMargen(1000, 3000, 0, TasaIva::general), 1508);
    EXPECT_EQ(precioConMargen(1000, 3000, 800, TasaIva::general), 1629); // 1628.64
    EXPECT_EQ(precioConMargen(2, 2500, 0, TasaIva::exento), 3);          // 2.5

    EXPECT_EQ(margenDePrecio(1000, 1508, 0, TasaIva::general), 3000);
    EXPECT_EQ(margenDePrecio(1000, 1000, 0, TasaIva::general), -1379); // price below the pre-tax cost
    EXPECT_EQ(margenDePrecio(0, 1000, 0, TasaIva::general), std::nullopt);
    EXPECT_EQ(margenDePrecio(-5, 1000, 0, TasaIva::general), std::nullopt);
}
