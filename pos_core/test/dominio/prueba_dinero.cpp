/*
 * Checks the till's integer money arithmetic: formatting, rounding, tax splitting and the limits
 * on amounts and quantities. Amounts are whole centavos, quantities are thousandths of a unit and
 * rates are hundredths of a percent, so 1500 is one and a half units and 1600 is 16 %. The tests
 * share no state: they call the functions directly, many of them from tables of input and expected
 * result. Refusals go through mensajeDe, which turns the raised error into its text, so the exact
 * wording and the order of the checks are part of what is fixed here.
 */
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/impuestos.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace pos;

namespace {

// Runs `accion` and gives the message of the argument error it raises (empty when it raises none).
template <class F> QString mensajeDe(F accion) {
    // Catches ErrorArgumento alone: an exception of another type leaves the helper and GoogleTest
    // reports the test as failed, so a wrong error type cannot pass for a refusal.
    try {
        accion();
    } catch (const ErrorArgumento& e) {
        return e.mensaje();
    }
    // An accepted call ends here, and the empty text then differs from the message the test
    // expects.
    return {};
}

} // namespace

TEST(Dinero, FormatearPesos) {
    // The sign goes before the currency symbol. The last row is the lowest 64-bit value, which has
    // no positive counterpart: a formatter that simply negated the number and printed the digits
    // would overflow on it.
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
    // Zeros at the end of the decimals are dropped but inner ones stay: 1050 gives 1.05 and 1005
    // gives 1.005. A whole quantity shows no decimal point.
    const std::pair<qint64, const char*> casos[] = {
        {0, "0"},        {1000, "1"},    {1, "0.001"},    {1500, "1.5"}, {-1500, "-1.5"},
        {1005, "1.005"}, {1050, "1.05"}, {-250, "-0.25"}, {3000, "3"},   {12345678, "12345.678"},
    };
    for (const auto& [milesimas, texto] : casos) {
        EXPECT_EQ(formatearCantidad(milesimas), QString::fromUtf8(texto)) << milesimas;
    }
}

TEST(Dinero, ImportePorCantidadRedondeaMitadesLejosDeCero) {
    // The quantity is in thousandths, so 1 x 500 / 1000 is 0.5 and goes to 1, while 0.499 goes to
    // 0. The negative rows mirror the positive ones, so a return cancels its sale to the centavo.
    EXPECT_EQ(importePorCantidad(1, 500), 1);
    EXPECT_EQ(importePorCantidad(-1, 500), -1);
    EXPECT_EQ(importePorCantidad(1, 499), 0);
    EXPECT_EQ(importePorCantidad(-1, 499), 0);
    // 1999 x 1500 / 1000 is 2998.5, another exact half, which moves away from zero in both
    // directions.
    EXPECT_EQ(importePorCantidad(1999, 1500), 2999);
    EXPECT_EQ(importePorCantidad(-1999, 1500), -2999);
    EXPECT_EQ(importePorCantidad(1999, 250), 500); // 499.75
}

TEST(Dinero, DividirRedondeando) {
    // The four sign combinations of 2.5 give 3 or -3: the direction of the rounding follows the
    // sign of the quotient, not that of either operand.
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
    // Walks tasasIva, so a rate added to that list must also survive the trip to its code and
    // back.
    for (TasaIva tasa : tasasIva) {
        EXPECT_EQ(tasaIvaDesdeCodigo(codigo(tasa)), tasa);
    }
    EXPECT_EQ(codigo(TasaIva::general), QStringLiteral("16"));
    EXPECT_EQ(codigo(TasaIva::frontera), QStringLiteral("8"));
    EXPECT_EQ(codigo(TasaIva::cero), QStringLiteral("0"));
    EXPECT_EQ(codigo(TasaIva::exento), QStringLiteral("exento"));
    // The zero rate and the exempt one both come to 0, so the rate alone cannot tell them apart;
    // their codes can.
    EXPECT_EQ(tasaPb(TasaIva::general), 1600);
    EXPECT_EQ(tasaPb(TasaIva::frontera), 800);
    EXPECT_EQ(tasaPb(TasaIva::cero), 0);
    EXPECT_EQ(tasaPb(TasaIva::exento), 0);
    // The unknown code is quoted back in the message. The second case shows that upper and lower
    // case matter: "Exento" is not "exento".
    EXPECT_EQ(mensajeDe([] { tasaIvaDesdeCodigo(QStringLiteral("15")); }),
              QStringLiteral("Tasa de IVA desconocida: 15"));
    EXPECT_EQ(mensajeDe([] { tasaIvaDesdeCodigo(QStringLiteral("Exento")); }),
              QStringLiteral("Tasa de IVA desconocida: Exento"));
}

TEST(Impuestos, CalcularLinea) {
    // One priced line and its expected split. The four numbers of `esperado` are, in order, the
    // amount, the base, the IEPS and the VAT.
    struct Caso {
        qint64 cantidad, descuento, precio;
        int ieps;
        TasaIva iva;
        DesgloseLinea esperado;
    };
    // Prices include taxes, so the split divides them out. In the first row 12528 / (1.08 x 1.16)
    // is 10000, IEPS is 8 % of that, 800, and the remaining 1728 is VAT. In the seventh, 1.5 x
    // 1999 rounds to 2999; the base is 2999 / 1.1664, or 2571, IEPS is 206 and VAT keeps 222.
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
        // The parts must add up to the amount to the centavo. This holds because VAT is what
        // remains after base and IEPS; rounding the three separately could lose or invent a
        // centavo.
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
    // Both the quantity and the discount are wrong here and the quantity is reported, which fixes
    // the order of the checks.
    EXPECT_EQ(mensajeDe([] { calcularLinea(0, -1, 100, 0, TasaIva::general); }),
              QStringLiteral("La cantidad debe ser positiva"));
    EXPECT_EQ(mensajeDe([] { calcularLinea(1000, -1, 100, 0, TasaIva::general); }),
              QStringLiteral("El descuento no puede ser negativo"));
    // Two units at 11600 come to 23200, so this discount is one centavo too many; a discount equal
    // to the amount is accepted in CalcularLinea.
    EXPECT_EQ(mensajeDe([] { calcularLinea(2000, 23201, 11600, 0, TasaIva::general); }),
              QStringLiteral("El descuento supera el importe"));
}

TEST(Impuestos, CalcularLineaCompra) {
    // A purchase works the other way round from a sale: the cost comes before taxes and they are
    // added on top. Two units at 1000 give a base of 2000, IEPS of 160 and VAT of 16 % of 2160,
    // 345.6 rounded to 346, for a total of 2506.
    EXPECT_EQ(calcularLineaCompra(2000, 1000, 800, TasaIva::general), (DesgloseLinea{2506, 2000, 160, 346}));
    EXPECT_EQ(calcularLineaCompra(1500, 1999, 0, TasaIva::exento), (DesgloseLinea{2999, 2999, 0, 0}));
    // A cost of zero is accepted and gives four zeros; the refusal starts below zero.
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
    // Taking the taxes out and adding them back are inverse here: 12528 to 10000 and 10000 to
    // 12528. The second case rounds 159641.6 up.
    EXPECT_EQ(quitarImpuestos(12528, 800, TasaIva::general), 10000);
    EXPECT_EQ(quitarImpuestos(199999, 800, TasaIva::general), 159642);
    EXPECT_EQ(quitarImpuestos(1000, 0, TasaIva::cero), 1000);
    EXPECT_EQ(agregarImpuestos(10000, 800, TasaIva::general), 12528);
    // 2.5 and -2.5: halves go away from zero, not to the even neighbour.
    EXPECT_EQ(agregarImpuestos(2, 2500, TasaIva::exento), 3);
    EXPECT_EQ(agregarImpuestos(-2, 2500, TasaIva::exento), -3);
    // The margin is added to the cost before taxes: 1000 plus 30 % is 1300, and 16 % VAT makes it
    // 1508.
    EXPECT_EQ(precioConMargen(1000, 3000, 0, TasaIva::general), 1508);
    EXPECT_EQ(precioConMargen(1000, 3000, 800, TasaIva::general), 1629); // 1628.64
    EXPECT_EQ(precioConMargen(2, 2500, 0, TasaIva::exento), 3);          // 2.5

    EXPECT_EQ(margenDePrecio(1000, 1508, 0, TasaIva::general), 3000);
    // The price without VAT is 862.07, which is 13.793 % below the cost. Rounding it to 862 before
    // comparing would give -1380, so the intermediate value must keep its fraction.
    EXPECT_EQ(margenDePrecio(1000, 1000, 0, TasaIva::general), -1379); // price below the pre-tax cost
    // With a cost of zero or less there is nothing to measure the margin against, so the answer is
    // no value rather than an error.
    EXPECT_EQ(margenDePrecio(0, 1000, 0, TasaIva::general), std::nullopt);
    EXPECT_EQ(margenDePrecio(-5, 1000, 0, TasaIva::general), std::nullopt);
}

// Every product and sum of the store's arithmetic is exact or refused: nothing wraps around, so no result depends on
// how the compiler optimises signed overflow.
TEST(Dinero, FueraDelRangoDeLaCajaSeRechaza) {
    // The refusals share two messages, one for amounts and one for quantities, whichever function
    // raises them.
    const QString importe = QStringLiteral("El importe supera el máximo de la caja ($9,999,999,999.99)");
    const QString cantidad = QStringLiteral("La cantidad supera el máximo de la caja (10,000,000 unidades)");
    constexpr qint64 maximo = std::numeric_limits<qint64>::max();
    constexpr qint64 minimo = std::numeric_limits<qint64>::min();
    // Edges that pass.
    EXPECT_EQ(importePorCantidad(kMaximoImporte, 1000), kMaximoImporte);
    EXPECT_EQ(importePorCantidad(-kMaximoImporte, 1000), -kMaximoImporte);
    EXPECT_EQ(importePorCantidad(100, kMaximaCantidad), 1'000'000'000);
    EXPECT_EQ(sumarImportes(kMaximoImporte - 1, 1), kMaximoImporte);
    EXPECT_EQ(restarCantidades(0, kMaximaCantidad), -kMaximaCantidad);
    EXPECT_EQ(aplicarTasa(kMaximoImporte, 10000), kMaximoImporte);
    EXPECT_EQ(cantidadPorUnidades(2000, 3000), 6000);
    // The share lacks one thousandth out of 10,000,000,000, which is worth 99.99 centavos at this
    // amount; rounding makes that exactly 100.
    EXPECT_EQ(parteProporcional(kMaximoImporte, kMaximaCantidad - 1, kMaximaCantidad), kMaximoImporte - 100);
    // Totals may use the full 64-bit range, unlike sumarImportes, which stops at kMaximoImporte.
    EXPECT_EQ(sumarTotales(maximo - 1, 1), maximo);
    // Halving an odd extreme needs rounding at the very edge of the type; adding half the divisor
    // before dividing would overflow.
    EXPECT_EQ(dividirRedondeando(maximo, 2), maximo / 2 + 1);
    EXPECT_EQ(dividirRedondeando(minimo + 1, 2), minimo / 2);

    // Each lambda has its own type, so std::function gives the table a single one. The lambdas can
    // use `maximo` and `minimo` without capturing them because both are compile-time constants.
    const std::pair<std::function<void()>, QString> fuera[] = {
        // 9,971,213,012,816,001 thousandths at $18.50 wrapped to $0.50.
        {[] { importePorCantidad(1850, 9'971'213'012'816'001LL); }, importe},
        {[] { importePorCantidad(kMaximoImporte, 1001); }, importe},
        {[] { importePorCantidad(maximo, maximo); }, importe},
        {[] { sumarImportes(kMaximoImporte, 1); }, importe},
        {[] { restarImportes(-kMaximoImporte, 1); }, importe},
        {[] { sumarImportes(maximo, maximo); }, importe},
        {[] { aplicarTasa(kMaximoImporte, 10001); }, importe},
        {[] { aplicarTasa(maximo, maximo); }, importe},
        {[] { exigirImporte(minimo); }, importe},
        {[] { sumarTotales(maximo, 1); }, importe},
        {[] { restarTotales(minimo, 1); }, importe},
        {[] { dividirRedondeando(minimo, -1); }, importe},
        {[] { exigirCantidad(kMaximaCantidad + 1); }, cantidad},
        {[] { sumarCantidades(kMaximaCantidad, 1); }, cantidad},
        {[] { restarCantidades(minimo, maximo); }, cantidad},
        // A kit of 5e15 thousandths per kit, three kits.
        {[] { cantidadPorUnidades(5'000'000'000'000'000LL, 3000); }, cantidad},
        {[] { calcularLinea(9'971'213'012'816'001LL, 0, 1850, 0, TasaIva::general); }, importe},
        {[] { calcularLineaCompra(1000, maximo, 800, TasaIva::general); }, importe},
        // IEPS of -99.99 %: the base and its IEPS would be a thousand times the amount.
        {[] { calcularLinea(1000, 0, kMaximoImporte, -9999, TasaIva::general); }, importe},
        {[] { agregarImpuestos(maximo, 800, TasaIva::general); }, importe},
        {[] { precioConMargen(maximo, 3000, 0, TasaIva::general); }, importe},
        // A rate of -100 % cancels its factor: no price can be taken out of it.
        {[] { quitarImpuestos(1000, -10000, TasaIva::general); }, importe},
    };
    for (const auto& [accion, mensaje] : fuera) {
        EXPECT_EQ(mensajeDe(accion), mensaje);
    }
    // An absurd IEPS rate from elsewhere is computed, not wrapped around.
    EXPECT_EQ(calcularLinea(1000, 0, 1000, std::numeric_limits<int>::max(), TasaIva::general),
              (DesgloseLinea{1000, 0, 0, 1000}));
    // Where the other helpers raise an error, this one gives no value: first for a rate that
    // cancels the factor, then for a margin too large to give.
    EXPECT_EQ(margenDePrecio(1000, 1000, -10000, TasaIva::general), std::nullopt);
    EXPECT_EQ(margenDePrecio(1, maximo, 0, TasaIva::exento), std::nullopt);
}
