/*
 * Checks the sale being entered at the till by changing a fresh VentaEnCaptura and reading back
 * its lines, amounts and texts. Quantities are in thousandths of a unit and money in centavos, so
 * 1500 at 2590 makes 3885. Most changes name a line by its current position, which shifts when an
 * earlier line is removed. What has to survive such shifts goes by key when a sale has been
 * charged and by signature when promotions are answered. Promotions take two steps: the sale hands
 * out what to ask about, then accepts the answer only while its lines still match the signature it
 * was asked for.
 */
#include "dominio/venta_en_captura.h"

#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using namespace Qt::StringLiterals;

namespace {

// The name is derived from the id and the unit defaults to a piece, which is the kind of product
// that merges into one line. Tests pass "kg" to get the bulk behaviour instead. The price is in
// centavos for one whole unit, that is for a quantity of 1000.
db::Producto producto(const QString& id, qint64 precio, const QString& unidad = u"pieza"_s) {
    db::Producto p;
    p.id = id;
    p.nombre = u"Producto "_s + id;
    p.unidad = unidad;
    p.precio = precio;
    return p;
}

// The catalogue price is 0 because the real one is given with each line. The flag, not the zero
// price, is what marks the product as free-price.
db::Producto precioLibre(const QString& id) {
    db::Producto p = producto(id, 0);
    p.precioLibre = true;
    return p;
}

DescuentoPromocion promocion(const QString& nombre, qint64 monto) {
    return {u"promo-"_s + nombre, nombre, monto};
}

// Puts the lines into one string in their order, such as "a=1000 b=2500", so that a single
// comparison checks merging, order and quantities together. Quantities stay in thousandths.
QString cantidades(const VentaEnCaptura& v) {
    QStringList lista;
    for (const Renglon& r : v.renglones()) {
        lista << r.producto.id + u'=' + QString::number(r.cantidad);
    }
    return lista.join(u' ');
}

} // namespace

// Each case starts from an empty sale and compares only ids and quantities. Pieces of one product
// merge into a line, while bulk and free-price products get a new line each time, since every
// weighing or price stands on its own.
TEST(VentaEnCaptura, ReglasDeAgregar) {
    struct Caso {
        const char* nombre;
        std::function<void(VentaEnCaptura&)> hacer;
        QString esperado;
    };
    const Caso casos[] = {
        {"la misma pieza tres veces es un renglón de 3",
         [](VentaEnCaptura& v) {
             for (int i = 0; i < 3; ++i) {
                 v.agregar(producto(u"a"_s, 1000), 1000);
             }
         },
         u"a=3000"_s},
        {"a granel cada vez un renglón",
         [](VentaEnCaptura& v) {
             v.agregar(producto(u"k"_s, 2590, u"kg"_s), 1500);
             v.agregar(producto(u"k"_s, 2590, u"kg"_s), 250);
         },
         u"k=1500 k=250"_s},
        {"precio libre cada vez un renglón",
         [](VentaEnCaptura& v) {
             v.agregar(precioLibre(u"l"_s), 1000);
             // The three lines share one product but not a price or a name. The first comes
             // through the plain agregar, which must not merge a free-price product either.
             v.agregarPrecioLibre(precioLibre(u"l"_s), 1000, 500, std::nullopt);
             v.agregarPrecioLibre(precioLibre(u"l"_s), 2000, 700, u"Copias"_s);
         },
         u"l=1000 l=1000 l=2000"_s},
        {"se suma al primer renglón del producto, los demás quedan",
         [](VentaEnCaptura& v) {
             v.agregar(producto(u"a"_s, 1000), 1000);
             v.agregar(producto(u"b"_s, 1000), 2000);
             v.agregar(producto(u"b"_s, 1000), 500);
         },
         u"a=1000 b=2500"_s},
        {"una menos en 1 y en 0.5 quita el renglón; una más suma 1",
         [](VentaEnCaptura& v) {
             v.agregar(producto(u"a"_s, 1000), 1000);
             v.agregar(producto(u"k"_s, 1000, u"kg"_s), 500);
             v.agregar(producto(u"b"_s, 1000), 1000);
             v.unaMas(2);
             v.unaMenos(1);
             v.unaMenos(0);
         },
         u"b=2000"_s},
        {"quitar recorre los siguientes",
         [](VentaEnCaptura& v) {
             v.agregar(producto(u"a"_s, 1000), 1000);
             v.agregar(producto(u"b"_s, 1000), 1000);
             v.agregar(producto(u"c"_s, 1000), 1000);
             v.quitar(0);
         },
         u"b=1000 c=1000"_s},
    };
    for (const Caso& c : casos) {
        VentaEnCaptura v;
        c.hacer(v);
        EXPECT_EQ(cantidades(v), c.esperado) << c.nombre;
    }
}

// After a sale only what it charged goes: a line added while it was being charged stays, and so does what a charged
// line grew by.
TEST(VentaEnCaptura, TrasLaVentaSoloSeQuitaLoCobrado) {
    VentaEnCaptura v;
    v.agregar(producto(u"a"_s, 1800), 1000);
    v.agregar(producto(u"b"_s, 500), 2000);
    // The snapshot has to be taken before the two later additions. Product b then goes from 2000
    // to 3000, and taking away the 2000 charged leaves 1000.
    const auto cobrados = v.claves();
    v.agregar(producto(u"c"_s, 900), 1000); // arrived behind the payment dialog
    v.agregar(producto(u"b"_s, 500), 1000); // merged into a charged line
    v.quitarCobrados(cobrados);
    EXPECT_EQ(cantidades(v), u"b=1000 c=1000"_s);
    // With the same snapshot again, a is no longer there to remove and the 1000 left of b is less
    // than the 2000 charged, so that line goes. Line c was never in the snapshot and stays.
    v.quitarCobrados(cobrados); // lines already gone are left alone
    EXPECT_EQ(cantidades(v), u"c=1000"_s);
}

// Which line a change touched, for the screen to show it: the line added, the line a quantity merged into, the line
// whose quantity, lot or discount changed. A refused change, a line removed and the whole-sale discount touch none.
TEST(VentaEnCaptura, ElUltimoRenglonTocado) {
    struct Caso {
        const char* nombre;
        std::function<void(VentaEnCaptura&)> hacer;
        std::optional<int> tocado; // the position of the line touched; none: no change is counted
    };
    const Caso casos[] = {
        {"un renglón nuevo", [](VentaEnCaptura& v) { v.agregar(producto(u"d"_s, 100), 1000); }, 3},
        {"se suma al primero", [](VentaEnCaptura& v) { v.agregar(producto(u"a"_s, 100), 5000); }, 0},
        {"a granel, nuevo", [](VentaEnCaptura& v) { v.agregar(producto(u"k"_s, 100, u"kg"_s), 500); }, 3},
        {"precio libre", [](VentaEnCaptura& v) { v.agregarPrecioLibre(precioLibre(u"l"_s), 1000, 700, {}); }, 3},
        {"una más", [](VentaEnCaptura& v) { v.unaMas(1); }, 1},
        {"una menos que deja el renglón", [](VentaEnCaptura& v) { v.unaMenos(2); }, 2},
        {"pesado de nuevo", [](VentaEnCaptura& v) { v.ponerCantidad(1, 2500); }, 1},
        {"lote", [](VentaEnCaptura& v) { v.ponerLote(1, LoteEnVenta{}); }, 1},
        {"descuento", [](VentaEnCaptura& v) { v.ponerDescuento(1, 50); }, 1},
        {"descuento de más", [](VentaEnCaptura& v) { v.ponerDescuento(1, 99999); }, std::nullopt},
        {"cantidad inválida", [](VentaEnCaptura& v) { v.agregar(producto(u"a"_s, 100), 0); }, std::nullopt},
        {"una menos que lo quita", [](VentaEnCaptura& v) { v.unaMenos(0); }, std::nullopt},
        {"quitar", [](VentaEnCaptura& v) { v.quitar(1); }, std::nullopt},
        {"descuento a toda la venta",
         [](VentaEnCaptura& v) {
             v.descuentoGeneral({10, 0});
         },
         std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        VentaEnCaptura v;
        v.agregar(producto(u"a"_s, 100), 1000);
        v.agregar(producto(u"b"_s, 100), 1000);
        v.agregar(producto(u"c"_s, 100), 2000);
        // The three additions above have already counted as touches, so the test compares with the
        // values just before the change and not with zero.
        const quint64 antes = v.toques();
        const auto ultimoAntes = v.ultimoTocado();
        caso.hacer(v);
        if (caso.tocado) {
            EXPECT_EQ(v.toques(), antes + 1);
            // The touched line is identified by its key, looked up in the list as it stands after
            // the change. The counter must rise by exactly one, which lets a screen notice a
            // second touch of the same line.
            EXPECT_EQ(v.ultimoTocado(), v.renglones()[static_cast<size_t>(*caso.tocado)].clave);
        } else {
            EXPECT_EQ(v.toques(), antes);
            EXPECT_EQ(v.ultimoTocado(), ultimoAntes);
        }
    }
}

// A refusal is returned as the message for the cashier, and std::nullopt means the line was
// accepted. After each refusal the sale must be as it was before.
TEST(VentaEnCaptura, CantidadesInvalidasYRango) {
    VentaEnCaptura v;
    EXPECT_EQ(v.agregar(producto(u"a"_s, 1000), 0), u"Cantidad inválida"_s);
    EXPECT_EQ(v.agregar(producto(u"a"_s, 1000), -1000), u"Cantidad inválida"_s);
    // A free-price line checks its quantity too.
    EXPECT_EQ(v.agregarPrecioLibre(precioLibre(u"l"_s), 0, 500, std::nullopt), u"Cantidad inválida"_s);
    EXPECT_TRUE(v.vacia());
    // A quantity or an amount beyond the till's range never becomes a line.
    EXPECT_EQ(v.agregar(producto(u"a"_s, 1000), 10'000'000'001),
              u"La cantidad supera el máximo de la caja (10,000,000 unidades)"_s);
    // The quantity, 9,999,999 units, is within its own limit. At $1,000,000.00 each it is the
    // amount that goes out of range, so the two limits are checked separately.
    EXPECT_EQ(v.agregar(producto(u"a"_s, 100'000'000), 9'999'999'000),
              u"El importe supera el máximo de la caja ($9,999,999,999.99)"_s);
    EXPECT_EQ(v.agregar(producto(u"a"_s, 100), 9'999'999'000), std::nullopt);
    // 1,000 units are fine alone, but merged with the 9,999,999 already there they make
    // 10,000,999. The limit applies to the merged quantity, and the refused addition leaves the
    // line at its old one.
    EXPECT_EQ(v.agregar(producto(u"a"_s, 100), 1'000'000),
              u"La cantidad supera el máximo de la caja (10,000,000 unidades)"_s);
    EXPECT_EQ(cantidades(v), u"a=9999999000"_s);
}

// Merging changes only the quantity: the lot and discount set on the line at 1000 must still be
// there at 3000. The items handed on for the sale must carry them too, with the lot reduced to its
// id.
TEST(VentaEnCaptura, AgregarDeNuevoConservaLoteYDescuento) {
    VentaEnCaptura v;
    db::Producto p = producto(u"a"_s, 1000);
    p.manejaLotes = true;
    v.agregar(p, 1000);
    db::Lote lote;
    lote.id = u"lote-1"_s;
    lote.codigo = u"L-7"_s;
    v.ponerLote(0, lote);
    EXPECT_EQ(v.ponerDescuento(0, 300), std::nullopt);
    v.agregar(p, 2000);
    ASSERT_EQ(v.cantidadRenglones(), 1);
    EXPECT_EQ(v.renglones()[0].cantidad, 3000);
    EXPECT_EQ(v.renglones()[0].descuento, 300);
    EXPECT_EQ(v.renglones()[0].lote->codigo, u"L-7"_s);
    const auto items = v.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].loteId, u"lote-1"_s);
    EXPECT_EQ(items[0].descuento, 300);
    EXPECT_EQ(items[0].cantidad, 3000);
}

TEST(VentaEnCaptura, ImportesYAdicional) {
    ImpuestoAdicional ocho{.activo = true, .nombre = u"Municipal"_s, .tasaPb = 800};
    {
        // $10.01 with the extra tax of 8 %: 80.08 rounds to 80.
        VentaEnCaptura v;
        db::Producto p = producto(u"a"_s, 1001);
        p.llevaAdicional = true;
        v.agregar(p, 1000);
        v.agregar(producto(u"b"_s, 500), 1000); // carries no extra tax
        EXPECT_EQ(v.totalAdicional(ocho), 80);
        EXPECT_EQ(v.total(ocho), 1001 + 80 + 500);
        EXPECT_EQ(v.totalAdicional(ImpuestoAdicional{}), 0);
    }
    {
        // Line by line, never on the sum: three lines of 6 centavos give 0.48 each (0), not 1.44 (1).
        VentaEnCaptura v;
        for (const QString& id : {u"a"_s, u"b"_s, u"c"_s}) {
            db::Producto p = producto(id, 6);
            p.llevaAdicional = true;
            v.agregar(p, 1000);
        }
        EXPECT_EQ(v.totalAdicional(ocho), 0);
        EXPECT_EQ(v.total(ocho), 18);
    }
    {
        // Discount plus promotion above the gross amount: the line is $0.00, the total keeps the other lines.
        VentaEnCaptura v;
        v.agregar(producto(u"a"_s, 1000), 1000);
        v.agregar(producto(u"b"_s, 700), 1000);
        // The discount of 800 fits the gross 1000 when it is set. The promotion of 500 arrives
        // later and brings the deductions to 1300, so the line must stop at 0 and not take 300
        // from the other line.
        EXPECT_EQ(v.ponerDescuento(0, 800), std::nullopt);
        const auto items = v.pedirPromociones();
        ASSERT_TRUE(items);
        EXPECT_TRUE(v.recibirPromociones(v.firma(), {{0, promocion(u"2x1"_s, 500)}}));
        EXPECT_EQ(v.importe(0), 0);
        EXPECT_EQ(v.importe(1), 700);
        EXPECT_EQ(v.total(ImpuestoAdicional{}), 700);
    }
}

// The limit is the gross amount of the line, 2590 × 1.5 = 3885, and a discount of exactly that is
// allowed. A refused discount leaves the previous one untouched.
TEST(VentaEnCaptura, DescuentoDeRenglon) {
    VentaEnCaptura v;
    v.agregar(producto(u"a"_s, 2590, u"kg"_s), 1500); // gross 3885
    EXPECT_EQ(v.ponerDescuento(0, 3886), u"El descuento no puede superar el importe"_s);
    EXPECT_EQ(v.renglones()[0].descuento, 0);
    EXPECT_EQ(v.ponerDescuento(0, 3885), std::nullopt);
    EXPECT_EQ(v.importe(0), 0);
    EXPECT_EQ(v.ponerDescuento(0, 0), std::nullopt);
    EXPECT_EQ(v.importe(0), 3885);
}

TEST(VentaEnCaptura, PorcentajeExacto) {
    struct Caso {
        QString texto;
        std::optional<qint64> descuentoDe3333; // none: the dialog stays open
    };
    // Results are rounded to the nearest centavo of 3333: 10.5 % is 349.965 and gives 350, .5 % is
    // 16.665 and gives 17, 7 % is 233.31 and gives 233. Comma and point both work as the decimal
    // mark, and spaces and a percent sign are accepted. Exponents, signs, words and anything above
    // 100 are not.
    const Caso casos[] = {
        {u"10"_s, 333}, {u"10,5%"_s, 350}, {u" 10.5 % "_s, 350}, {u"100"_s, 3333}, {u"0"_s, 0},  {u"100.0"_s, 3333},
        {u"101"_s, {}}, {u"100.01"_s, {}}, {u"-5"_s, {}},        {u""_s, {}},      {u"%"_s, {}}, {u"diez"_s, {}},
        {u"1e1"_s, {}}, {u".5"_s, 17},     {u"7."_s, 233},       {u"1,2,3"_s, {}},
    };
    for (const Caso& c : casos) {
        const auto p = leerPorcentaje(c.texto);
        EXPECT_EQ(p.has_value(), c.descuentoDe3333.has_value()) << c.texto.toStdString();
        if (p && c.descuentoDe3333) {
            EXPECT_EQ(descuentoPorPorcentaje(3333, *p), *c.descuentoDe3333) << c.texto.toStdString();
        }
    }
    // Exact where floating point is not: 4.35 % of $10.00 is 43.5 centavos, which rounds up to 44.
    EXPECT_EQ(descuentoPorPorcentaje(1000, *leerPorcentaje(u"4.35"_s)), 44);
    EXPECT_EQ(descuentoPorPorcentaje(1000, *leerPorcentaje(u"0.05"_s)), 1);  // 0.5 rounds away from zero
    EXPECT_EQ(descuentoPorPorcentaje(1000, *leerPorcentaje(u"0.049"_s)), 0); // 0.49

    // Applied to the whole sale: each line's gross, replacing any discount; 0 removes them.
    VentaEnCaptura v;
    v.agregar(producto(u"a"_s, 3333), 1000);
    v.agregar(producto(u"b"_s, 1000), 3000);
    // This discount is there to be replaced: 10 % of the gross 3000 must give 300, not 400 and not
    // 10 % of the discounted 2900.
    v.ponerDescuento(1, 100);
    v.descuentoGeneral(*leerPorcentaje(u"10"_s));
    EXPECT_EQ(v.renglones()[0].descuento, 333);
    EXPECT_EQ(v.renglones()[1].descuento, 300);
    v.descuentoGeneral(*leerPorcentaje(u"0"_s));
    EXPECT_EQ(v.renglones()[0].descuento, 0);
    EXPECT_EQ(v.renglones()[1].descuento, 0);
}

TEST(VentaEnCaptura, FirmaYPromociones) {
    VentaEnCaptura v;
    EXPECT_EQ(v.firma(), QString());
    EXPECT_FALSE(v.pedirPromociones()); // no lines, nothing asked before: the same signature
    v.agregar(producto(u"a"_s, 1000), 1000);
    v.agregar(producto(u"b"_s, 1000), 3000);
    v.agregar(precioLibre(u"l"_s), 1000);
    // The signature joins id and quantity of each line in order. It changes with whatever can
    // change a promotion by quantity, and lines of free-price products are part of it.
    EXPECT_EQ(v.firma(), u"a:1000|b:3000|l:1000"_s);

    const auto pedido = v.pedirPromociones();
    ASSERT_TRUE(pedido);
    // Each pair has the quantity first and the product id second, in line order, because the
    // answer refers to lines by their position in this list.
    EXPECT_EQ(*pedido, (std::vector<std::pair<qint64, QString>>{{1000, u"a"_s}, {3000, u"b"_s}, {1000, u"l"_s}}));
    EXPECT_FALSE(v.pedirPromociones()); // asked already for these lines
    const QString firma = v.firma();
    // A discount or a lot changes no signature.
    v.ponerDescuento(0, 100);
    EXPECT_EQ(v.firma(), firma);
    EXPECT_TRUE(v.recibirPromociones(firma, {{1, promocion(u"3x2"_s, 1000)}, {2, promocion(u"x"_s, 100)}}));
    EXPECT_EQ(v.promo(1), 1000);
    EXPECT_EQ(v.promo(2), 0); // never on a free-price line
    EXPECT_EQ(v.promo(7), 0);

    // Removing the first line moves the amount off the second at once; an answer for the old lines is dropped.
    v.quitar(0);
    EXPECT_EQ(v.promo(0), 0);
    EXPECT_EQ(v.promo(1), 0);
    // The signature is now "b:3000|l:1000", so the sale asks again. The answer for the old
    // signature would have put its amount on position 1, which is now the free-price line.
    const auto nuevo = v.pedirPromociones();
    ASSERT_TRUE(nuevo);
    EXPECT_EQ(v.promo(0), 0);
    EXPECT_FALSE(v.recibirPromociones(firma, {{1, promocion(u"3x2"_s, 1000)}}));
    EXPECT_EQ(v.promo(0), 0);
    EXPECT_TRUE(v.recibirPromociones(v.firma(), {{0, promocion(u"3x2"_s, 1000)}}));
    EXPECT_EQ(v.promo(0), 1000);
}

// The detail text shows the parts in a fixed order: quantity and price, discount, promotion, lot,
// warning. Parts that do not apply leave no separator behind.
TEST(VentaEnCaptura, TextoDelDetalle) {
    VentaEnCaptura v;
    db::Producto granel = producto(u"k"_s, 2590, u"kg"_s);
    granel.antibiotico = true;
    // With both flags set the text says only "Antibiótico". "Con receta" appears on a product that
    // needs a prescription without being an antibiotic, as the second line shows.
    granel.requiereReceta = true;
    v.agregar(granel, 1500);
    v.ponerDescuento(0, 200);
    db::Lote lote;
    lote.id = u"lote"_s;
    lote.codigo = u"L-7"_s;
    v.ponerLote(0, lote);
    db::Producto receta = producto(u"r"_s, 1000);
    receta.requiereReceta = true;
    v.agregar(receta, 2000);
    v.agregarPrecioLibre(precioLibre(u"l"_s), 1000, 1250, u"Copias"_s);
    v.pedirPromociones();
    v.recibirPromociones(v.firma(), {{0, promocion(u"3x2"_s, 500)}});

    EXPECT_EQ(v.detalle(0),
              u"1.5 kg \u00D7 $25.90 \u2212 $2.00 \u00B7 3x2 \u2212$5.00 \u00B7 lote L-7 \u00B7 Antibiótico"_s);
    EXPECT_EQ(v.detalle(1), u"2 \u00D7 $10.00 \u00B7 Con receta"_s);
    // The price shown is the 1250 given with the line, not the product's own 0. The text "Copias"
    // replaces the product name in nombre() and does not appear in the detail.
    EXPECT_EQ(v.detalle(2), u"1 \u00D7 $12.50"_s);
    EXPECT_EQ(v.renglones()[2].nombre(), u"Copias"_s);
    EXPECT_EQ(v.importe(0), 3885 - 200 - 500);
}
