/*
 * Checks the price calculator, which ties cost, margin and sale price together under VAT and IEPS,
 * first on its own and then through the group of widgets that edits it. The calculator tests set a
 * field's text and then run the step for that field, because the steps take no value and work from
 * the texts already set. Expected amounts are in centavos and percentages in hundredths of a
 * percent, so 3500 is 35 %. The widget tests type and click as a user would, then read the other
 * fields, the summary and the errors.
 */
#include "entorno_prueba.h"

#include "widgets/campos.h"
#include "widgets/campos_precio.h"
#include "widgets/estilo.h"
#include "widgets/segmentos.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

using namespace pos;
using namespace pos::app;

namespace {

// A calculator over VAT 16 % and an IEPS rate the test can change, as a form's tax choices would.
struct Calculo {
    // Both lambdas capture `this`, so a Calculo must stay where it was built: a copy's calculator
    // would still read the taxes of the first object.
    explicit Calculo(const OpcionesCalculadora& o = {})
        : calculadora([this] { return iva; }, [this] { return ieps; }, o) {}
    // Declared before `calculadora`, as `ieps` is, so both rates already hold their values when
    // the calculator's constructor runs.
    TasaIva iva = TasaIva::general;
    int ieps = 0;
    CalculadoraPrecio calculadora;
};

} // namespace

TEST(CalculadoraPrecio, TextosDePesosYPorcentaje) {
    // -50 is the case where the whole part is zero and the sign must still appear. 100000 shows
    // that no thousands separator is written.
    const std::pair<qint64, const char*> pesos[] = {{123450, "1234.50"}, {-500, "-5.00"}, {-50, "-0.50"},
                                                    {0, "0.00"},         {7, "0.07"},     {100000, "1000.00"}};
    for (const auto& [centavos, texto] : pesos) {
        EXPECT_EQ(CalculadoraPrecio::pesos(centavos), QString::fromUtf8(texto)) << centavos;
    }
    // Rounded from the exact binary value, a tie away from zero: 35.25 and 0.25 are exact (ties), 35.15 and 0.15
    // lie a hair below, 0.05 a hair above.
    const std::pair<qint64, const char*> porcentajes[] = {
        {3500, "35"},  {3550, "35.5"}, {3525, "35.3"}, {3515, "35.1"}, {-1000, "-10"},   {-1050, "-10.5"}, {25, "0.3"},
        {-25, "-0.3"}, {15, "0.1"},    {5, "0.1"},     {0, "0"},       {-3525, "-35.3"}, {3599, "36.0"}};
    // The decimal is dropped only when the hundredths are an exact whole percent: 3500 gives "35",
    // while 3599 rounds up and still keeps its decimal, "36.0".
    for (const auto& [pb, texto] : porcentajes) {
        EXPECT_EQ(CalculadoraPrecio::porcentaje(pb), QString::fromUtf8(texto)) << pb;
    }
}

TEST(CalculadoraPrecio, CostoConImpuestosMargenYPrecio) {
    Calculo c;
    auto& k = c.calculadora;
    EXPECT_TRUE(k.costoIncluyeImpuestos());
    EXPECT_FALSE(k.enPesos());
    // The cost includes taxes here, so 116.00 ÷ 1.16 = 100.00 before them. A 35 % margin makes
    // 135.00, and 135.00 × 1.16 = 156.60.
    k.ponerTextoCosto(QStringLiteral("116.00"));
    k.cambioCosto();
    k.ponerTextoGanancia(QStringLiteral("35"));
    k.desdeGanancia();
    EXPECT_EQ(k.costoSinImpuestos(), 10000);
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("156.60"));
    EXPECT_EQ(k.resumen(), QStringLiteral("Ganas $35.00 por pieza (35 % sobre lo que te cuesta)"));

    // Unticking the box rewrites the cost text so that it means the same amount without taxes. The
    // cost before taxes and the price must not move.
    k.cambiarIncluyeImpuestos(false);
    EXPECT_EQ(k.textoCosto(), QStringLiteral("100.00"));
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("156.60"));
    EXPECT_EQ(k.costoSinImpuestos(), 10000);

    k.cambiarEnPesos(true);
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35.00"));
    EXPECT_EQ(k.gananciaCentavos(), 3500);
    // Only the reading for the current mode has a value; the other is empty, so a caller can tell
    // which kind of margin was entered.
    EXPECT_EQ(k.gananciaPb(), std::nullopt);
    k.cambiarEnPesos(true); // the same mode changes nothing
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35.00"));
    k.cambiarEnPesos(false);
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35"));

    // The cost typed again: a readable margin makes the price follow.
    k.ponerTextoCosto(QStringLiteral("200"));
    // The box is still unticked, so 200 is already before taxes: 200.00 × 1.35 × 1.16 = 313.20.
    k.cambioCosto();
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("313.20"));
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35"));
}

TEST(CalculadoraPrecio, CambiarDeModoSinPrecioConvierteElMargen) {
    Calculo c({.costoSinImpuestos = 10000, .gananciaPb = 3500});
    auto& k = c.calculadora;
    EXPECT_EQ(k.textoCosto(), QStringLiteral("116.00"));
    // Building from a cost and a margin does not work out a price, so the conversions below have
    // only those two to go on.
    EXPECT_EQ(k.textoPrecio(), QString());
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35"));
    k.cambiarEnPesos(true);
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35.00"));
    k.ponerTextoGanancia(QStringLiteral("12.34"));
    k.cambiarEnPesos(false);
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("12.3")); // 1234 × 10000 ÷ 10000 = 1234 bp

    // Without a cost nothing converts: the field is left empty.
    Calculo sinCosto({.gananciaPb = 3500});
    sinCosto.calculadora.cambiarEnPesos(true);
    EXPECT_EQ(sinCosto.calculadora.textoGanancia(), QString());
}

TEST(CalculadoraPrecio, UnPrecioBajoElCostoDaPerdida) {
    Calculo c({.costoSinImpuestos = 10000});
    auto& k = c.calculadora;
    k.ponerTextoPrecio(QStringLiteral("104.40")); // 9000 before VAT
    // 104.40 ÷ 1.16 = 90.00, which is 10.00 under the cost of 100.00, hence -10 %. The summary
    // words it as a loss and shows the amount without a sign.
    k.desdePrecio();
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("-10"));
    EXPECT_EQ(k.resumen(), QStringLiteral("Pierdes $10.00 por pieza: el precio es menor que el costo"));
    k.cambiarEnPesos(true);
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("-10.00"));
    EXPECT_EQ(k.resumen(QStringLiteral("kg")),
              QStringLiteral("Pierdes $10.00 por kg: el precio es menor que el costo"));
}

TEST(CalculadoraPrecio, LecturaDelMargen) {
    Calculo c;
    auto& k = c.calculadora;
    // Read as decimal text: "0.285" is 28.5 hundredths and rounds half up (a binary fraction gave 28).
    const std::pair<const char*, std::optional<int>> casos[] = {
        {"35,5", 3550},          {" 35.5 % ", 3550},           {"-10", -1000},
        {"0.285", 29},           {"", std::nullopt},           {"abc", std::nullopt},
        {"1e999", std::nullopt}, {"inf", std::nullopt},        {"nan", std::nullopt},
        {"1e30", std::nullopt},  {"99999999999", std::nullopt}};
    // In percent mode a comma is a decimal sign, and spaces and "%" are ignored. Text that is no
    // number, or too large, reads as no margin rather than as zero.
    for (const auto& [texto, pb] : casos) {
        k.ponerTextoGanancia(QString::fromUtf8(texto));
        EXPECT_EQ(k.gananciaPb(), pb) << texto;
        EXPECT_EQ(k.gananciaCentavos(), std::nullopt);
    }
    k.cambiarEnPesos(true);
    // In pesos mode the comma groups thousands, unlike "35,5" above: "1,000" is 1000.00 pesos, or
    // 100000 centavos.
    k.ponerTextoGanancia(QStringLiteral("1,000"));
    EXPECT_EQ(k.gananciaCentavos(), 100000);
    EXPECT_EQ(k.gananciaPb(), std::nullopt);
}

TEST(CalculadoraPrecio, SinCostoElMargenNoCambiaYNoHayResumen) {
    Calculo c({.gananciaPb = 3500});
    auto& k = c.calculadora;
    k.ponerTextoPrecio(QStringLiteral("80"));
    k.desdePrecio();
    // A margin over an unknown cost cannot be worked out, so the one already there is kept instead
    // of being cleared.
    EXPECT_EQ(k.textoGanancia(), QStringLiteral("35"));
    EXPECT_EQ(k.resumen(), std::nullopt);
    k.ponerTextoCosto(QStringLiteral("0"));
    k.cambioCosto();
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("80"));
    // A cost of zero counts as no cost, since a percentage over it would divide by zero.
    EXPECT_EQ(k.costoSinImpuestos(), std::nullopt);
    // Figures beyond the till's range stop the step instead of raising.
    k.ponerTextoCosto(QStringLiteral("9999999999999999"));
    EXPECT_NO_THROW(k.cambioCosto());
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("80"));
    EXPECT_EQ(k.resumen(), std::nullopt);
}

// When cost and price are both given they decide the margin: 156.60 ÷ 1.16 = 135.00 over 100.00 is
// 35 %, and the 9900 passed in is ignored. Any mode text tried other than "pesos" falls back to
// percent.
TEST(CalculadoraPrecio, ConstruccionConCostoYPrecio) {
    Calculo pct({.costoSinImpuestos = 10000, .precio = 15660, .gananciaPb = 9900});
    EXPECT_EQ(pct.calculadora.textoCosto(), QStringLiteral("116.00"));
    EXPECT_EQ(pct.calculadora.textoPrecio(), QStringLiteral("156.60"));
    EXPECT_EQ(pct.calculadora.textoGanancia(), QStringLiteral("35")); // from cost and price, not the given margin
    Calculo pesos({.costoSinImpuestos = 10000, .precio = 15660, .gananciaEn = QStringLiteral("pesos")});
    EXPECT_TRUE(pesos.calculadora.enPesos());
    EXPECT_EQ(pesos.calculadora.textoGanancia(), QStringLiteral("35.00"));
    Calculo soloMargen({.gananciaCentavos = 250, .gananciaEn = QStringLiteral("pesos")});
    EXPECT_EQ(soloMargen.calculadora.textoGanancia(), QStringLiteral("2.50"));
    Calculo otro({.gananciaPb = 3000, .gananciaEn = QStringLiteral("otro")});
    EXPECT_FALSE(otro.calculadora.enPesos());
    EXPECT_EQ(otro.calculadora.textoGanancia(), QStringLiteral("30"));
}

TEST(CalculadoraPrecio, LosImpuestosSeLeenEnCadaPaso) {
    Calculo c({.costoSinImpuestos = 10000, .gananciaPb = 3000});
    auto& k = c.calculadora;
    // With the box ticked the cost typed holds the taxes: other taxes change the cost before them, and the price
    // stays.
    k.desdeGanancia();
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("150.80"));
    c.ieps = 800;
    k.desdeGanancia();
    // 116.00 ÷ (1.16 × 1.08) = 92.59. With 30 % on top and both taxes added back, the price again
    // comes to 150.80.
    EXPECT_EQ(k.costoSinImpuestos(), 9259);
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("150.80"));
    // The IEPS returns to 0 before the box is unticked because the conversion uses the rates of
    // that moment: 116.00 becomes 100.00, where 8 % IEPS would have left 92.59.
    c.ieps = 0;
    k.cambiarIncluyeImpuestos(false);
    k.desdeGanancia();
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("150.80"));
    c.ieps = 800;
    k.desdeGanancia();
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("162.86")); // 8 % more
    c.ieps = 0;
    c.iva = TasaIva::exento;
    k.desdeGanancia();
    // Exempt and without IEPS, the price is just the cost plus its margin: 100.00 × 1.30.
    EXPECT_EQ(k.textoPrecio(), QStringLiteral("130.00"));
}

// ---- The widget group ----

namespace {

// `nombre` must be the object name of a Campo under `raiz`, because the found field is used at
// once.
CampoTexto* edicion(QWidget* raiz, const char* nombre) {
    return raiz->findChild<Campo*>(QString::fromLatin1(nombre))->edicion();
}

// Clears the field and types key by key, so the widgets' handlers run as they do for a user, also
// on half-typed values. An empty `texto` leaves the field cleared.
void escribir(QWidget* raiz, const char* nombre, const QString& texto) {
    auto* e = edicion(raiz, nombre);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
}

QString texto(QWidget* raiz, const char* nombre) {
    return edicion(raiz, nombre)->text();
}

} // namespace

TEST(CamposPrecio, CadaCampoMueveALosOtrosYNuncaASiMismo) {
    Calculo c;
    // Captured by reference below, so it is declared before `campos` and outlives it. The test
    // asks only for more than zero calls, as the count depends on the keystrokes.
    int redibujos = 0;
    CamposPrecio campos(c.calculadora, [&] { ++redibujos; });
    campos.show();
    auto* resumen = campos.findChild<QLabel*>(QStringLiteral("resumen"));
    EXPECT_TRUE(resumen->isHidden());
    EXPECT_TRUE(campos.findChild<QCheckBox*>(QStringLiteral("incluyeImpuestos"))->isChecked());
    EXPECT_EQ(campos.findChild<Campo*>(QStringLiteral("costo"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Costo: lo que te cuesta cada pieza (opcional)"));
    EXPECT_EQ(
        campos.findChild<Campo*>(QStringLiteral("ganancia"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
        QStringLiteral("Ganancia sobre lo que te cuesta"));
    EXPECT_EQ(edicion(&campos, "ganancia")->sufijo(), QStringLiteral("%"));

    escribir(&campos, "costo", QStringLiteral("116.00"));
    escribir(&campos, "ganancia", QStringLiteral("35.55"));
    // 100.00 × 1.3555 × 1.16 = 157.238, rounded to 157.24. Worked back from that price, the margin
    // would be shown as "35.5", so the next check would reveal an echo.
    EXPECT_EQ(texto(&campos, "precio"), QStringLiteral("157.24"));
    // The price written by the margin runs no handler of its own: the margin keeps what was typed.
    EXPECT_EQ(texto(&campos, "ganancia"), QStringLiteral("35.55"));
    EXPECT_FALSE(resumen->isHidden());
    EXPECT_EQ(resumen->text(), QStringLiteral("Ganas $35.55 por pieza (35.5 % sobre lo que te cuesta)"));
    EXPECT_GT(redibujos, 0);

    // The price typed moves the margin; the price field keeps exactly what is typed.
    escribir(&campos, "precio", QStringLiteral("104.4"));
    // Still "104.4" and not "104.40": the field being typed in is not reformatted, which would
    // disturb the user's typing.
    EXPECT_EQ(texto(&campos, "precio"), QStringLiteral("104.4"));
    EXPECT_EQ(texto(&campos, "ganancia"), QStringLiteral("-10"));
    EXPECT_TRUE(resumen->text().startsWith(QStringLiteral("Pierdes $10.00 por pieza")));
    EXPECT_EQ(resumen->palette().color(QPalette::WindowText), colorError(QApplication::palette()));
    escribir(&campos, "precio", QStringLiteral("156.60"));
    EXPECT_EQ(texto(&campos, "ganancia"), QStringLiteral("35"));
    // The error colour must go away once the price is above the cost again, as the same label
    // serves gains and losses.
    EXPECT_NE(resumen->palette().color(QPalette::WindowText), colorError(QApplication::palette()));

    // The box and the "$" segment.
    QTest::mouseClick(campos.findChild<QCheckBox*>(QStringLiteral("incluyeImpuestos")), Qt::LeftButton, {},
                      QPoint(8, 8));
    EXPECT_EQ(texto(&campos, "costo"), QStringLiteral("100.00"));
    EXPECT_EQ(texto(&campos, "precio"), QStringLiteral("156.60"));
    auto* pesos = campos.findChild<EleccionSegmentada*>(QStringLiteral("modoGanancia"))
                      ->findChild<Segmento*>(QStringLiteral("opcion_pesos"));
    // Stops the test here if the segment is not found, since the lines below dereference it.
    ASSERT_TRUE(pesos);
    EXPECT_EQ(pesos->toolTip(), QStringLiteral("Ganancia en pesos por pieza"));
    QTest::mouseClick(pesos, Qt::LeftButton);
    EXPECT_EQ(texto(&campos, "ganancia"), QStringLiteral("35.00"));
    EXPECT_EQ(
        campos.findChild<Campo*>(QStringLiteral("ganancia"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
        QStringLiteral("Ganancia por pieza"));
    EXPECT_EQ(edicion(&campos, "ganancia")->prefijo(), QStringLiteral("$ "));
    escribir(&campos, "ganancia", QStringLiteral("50"));
    // The cost is now 100.00 before taxes, so (100.00 + 50.00) × 1.16 = 174.00.
    EXPECT_EQ(texto(&campos, "precio"), QStringLiteral("174.00"));
}

TEST(CamposPrecio, ElPrecioSeValidaAlGuardar) {
    Calculo c;
    // The redraw callback may be left empty: the typing below runs without one. The unit given
    // replaces "pieza" in the labels.
    CamposPrecio campos(c.calculadora, {}, QStringLiteral("kg"));
    EXPECT_EQ(campos.findChild<Campo*>(QStringLiteral("costo"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Costo: lo que te cuesta cada kg (opcional)"));
    EXPECT_EQ(
        campos.findChild<Campo*>(QStringLiteral("precio"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
        QStringLiteral("Precio de venta por kg (con impuestos)"));
    // Covers an empty price, zero, text that is no number and an amount under one centavo; all
    // four get the same message.
    for (const char* malo : {"", "0", "abc", "0.001"}) {
        escribir(&campos, "precio", QString::fromLatin1(malo));
        EXPECT_FALSE(campos.validar()) << malo;
        EXPECT_EQ(campos.campoPrecio()->error(), QStringLiteral("Precio inválido"));
    }
    escribir(&campos, "precio", QStringLiteral("12.5"));
    EXPECT_TRUE(campos.validar());
    // A successful validation also removes the error left by the failed ones.
    EXPECT_EQ(campos.campoPrecio()->error(), std::nullopt);
}
