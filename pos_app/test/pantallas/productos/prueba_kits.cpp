/*
 * Drives the kit dialog with simulated keys and clicks, then checks both what the widgets show and
 * what the services stored. Each test builds its own shop, seeds products, opens the dialog from
 * the products screen and adds components through the product search opened on top of it. Prices
 * are whole cents and quantities are thousandths, so 2200 is $22.00 and 2000 is two pieces.
 * Results may arrive after the key that caused them, so the tests poll before they read state that
 * depends on them.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_productos.h"

#include "dialogos/buscar_producto.h"
#include "pantallas/productos/dialogo_kit.h"

#include "servicios/negocio.h"

#include <QComboBox>
#include <QListWidget>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The results the open product search shows for the text, by name.
QStringList buscarEnDialogo(TiendaProductos& t, const QString& texto) {
    auto* d = t.dialogo<DialogoBuscarProducto>();
    // ASSERT_TRUE returns void and would not compile in a function that returns a list, so the
    // failure is recorded here and the empty list below keeps the null pointer from being used.
    EXPECT_TRUE(d);
    if (!d) {
        return {};
    }
    escribir(campo(d, u"busqueda"_s), texto);
    // Pending work has to finish between typing and reading, or resultados() could still hold the
    // answer to the previous text.
    t.e.asentar();
    vaciarEventos();
    QStringList nombres;
    for (const auto& p : d->resultados()) {
        nombres << p.nombre;
    }
    return nombres;
}

// Chooses the first result for the text by keys: Enter in the field goes to the list, Enter there chooses.
void elegirPorTeclas(TiendaProductos& t, const QString& texto) {
    // A failed ASSERT leaves only this helper and not the calling test, so callers go on to check
    // the kit's component count or its rows.
    ASSERT_FALSE(buscarEnDialogo(t, texto).isEmpty()) << texto.toStdString();
    auto* d = t.dialogo<DialogoBuscarProducto>();
    QTest::keyClick(campo(d, u"busqueda"_s)->edicion(), Qt::Key_Return);
    QTest::keyClick(hijo<QListWidget>(d, u"resultados"_s), Qt::Key_Return);
    // The QPointer turns null if the dialog is destroyed on closing, where the plain pointer would
    // dangle.
    ASSERT_TRUE(cerrado(QPointer<DialogoBuscarProducto>(d)));
}

// One string per component row, name and quantity as typed, for example "Cuaderno × 2". Comparing
// the whole list checks names, quantities, order and the absence of duplicates at once.
QStringList componentesDe(const DialogoKit* kit) {
    QStringList r;
    for (auto* fila : kit->findChildren<QWidget*>(u"componente"_s)) {
        // isHidden() reads the row's own flag, so a row the dialog has hidden is left out even
        // while it is still a child, whatever the visibility of its ancestors.
        if (!fila->isHidden()) {
            r << textoDe(fila, u"nombre"_s) + u" × "_s + campo(fila, u"cantidad"_s)->texto();
        }
    }
    return r;
}

// Space clicks a focused button, which opens the product search. The search stays open, so a call
// that types in it or chooses from it has to follow.
void agregarPorTeclas(DialogoKit* kit) {
    auto* boton = hijo<QAbstractButton>(kit, u"agregarProducto"_s);
    boton->setFocus();
    QTest::keyClick(boton, Qt::Key_Space);
}

QComboBox* listaIva(DialogoKit* kit) {
    return hijo<QComboBox>(hijo<QWidget>(kit, u"iva"_s), u"lista"_s);
}

// Reads the item's data, such as "16" or "exento", and not its visible label, so the result can be
// compared directly with a product's tasaIva.
QString ivaDe(DialogoKit* kit) {
    return listaIva(kit)->currentData().toString();
}

} // namespace

TEST(Kits, SeArmaPorTeclasConSusComponentesYSuCosto) {
    TiendaProductos t;
    const auto cuaderno = t.producto(u"Cuaderno"_s, 1000, {.costo = 600});
    const auto lapiz = t.producto(u"Lápiz"_s, 550, {.costo = 250});
    // This kit exists so that the later search for "Paquete" has something to leave out; without
    // it an empty result would prove nothing.
    t.e.bd([&](Servicios& s) { return s.kits.crear(t.dueno, u"Paquete viejo"_s, 2000, {}, {{cuaderno.id, 1000}}); });
    t.asentar();

    pulsar(t.pantalla, u"nuevoKit"_s);
    QPointer<DialogoKit> kit = t.dialogo<DialogoKit>();
    ASSERT_TRUE(kit);
    EXPECT_TRUE(esperarQue([&] { return campo(kit, u"nombre"_s)->edicion()->hasFocus(); }));
    EXPECT_EQ(kit->porSeparado(), QString()); // no component, no line

    // Enter moves on from the name to the price, the barcode and the VAT; in the last field it creates: with neither
    // name nor price, then with both but no component.
    QTest::keyClick(campo(kit, u"nombre"_s)->edicion(), Qt::Key_Return);
    // focusWidget() gives the child that holds the focus inside the dialog, so the check does not
    // depend on the dialog being the active window.
    EXPECT_EQ(kit->focusWidget(), campo(kit, u"precio"_s)->edicion());
    QTest::keyClick(campo(kit, u"precio"_s)->edicion(), Qt::Key_Return);
    EXPECT_EQ(kit->focusWidget(), campo(kit, u"codigo"_s)->edicion());
    QTest::keyClick(campo(kit, u"codigo"_s)->edicion(), Qt::Key_Return);
    EXPECT_EQ(kit->focusWidget(), listaIva(kit));
    EXPECT_TRUE(kit->error().isEmpty());
    QTest::keyClick(listaIva(kit), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !kit->error().isEmpty(); }));
    EXPECT_EQ(kit->error(), u"El kit necesita nombre y precio"_s);
    escribir(campo(kit, u"nombre"_s), u"Paquete escolar"_s);
    escribir(campo(kit, u"precio"_s), u"22.00"_s);
    QTest::keyClick(listaIva(kit), Qt::Key_Return);
    // The exact text is awaited because the previous error may still be showing, and waiting for
    // just any error could end too early.
    ASSERT_TRUE(esperarQue([&] { return kit->error() == u"El kit necesita componentes"_s; }))
        << kit->error().toStdString();

    // The search never offers a kit.
    agregarPorTeclas(kit);
    // The search opened above stays open after this empty result, and the next call types its own
    // text over it.
    EXPECT_EQ(buscarEnDialogo(t, u"Paquete"_s), QStringList());
    elegirPorTeclas(t, u"Cuaderno"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 1; }));
    // With 2 here, choosing the same product again can be told apart: a reset would show 1 and a
    // sum would show 3.
    escribir(campo(kit->findChild<QWidget*>(u"componente"_s), u"cantidad"_s), u"2"_s);
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Lápiz"_s);
    // The same product again leaves one row with its quantity.
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Cuaderno"_s);
    t.e.asentar();
    vaciarEventos();
    EXPECT_EQ(componentesDe(kit), QStringList({u"Cuaderno × 2"_s, u"Lápiz × 1"_s}));
    // Uses selling prices and not costs: 2 × 10.00 + 1 × 5.50 = 25.50.
    EXPECT_EQ(kit->porSeparado(), u"Por separado costaría $25.50"_s);

    // An unreadable quantity counts 0 and is refused by name.
    QList<QWidget*> filas = kit->findChildren<QWidget*>(u"componente"_s);
    // findChildren also returns hidden rows, so a size of 2 shows that the repeated choice left no
    // third row behind. The pointers are used until the kit is created, with no row added or
    // removed in between.
    ASSERT_EQ(filas.size(), 2);
    escribir(campo(filas[1], u"cantidad"_s), u"x"_s);
    // Only Cuaderno still counts: 2 × 10.00 + 0 × 5.50 = 20.00.
    EXPECT_EQ(kit->porSeparado(), u"Por separado costaría $20.00"_s);
    // Enter in a quantity submits the whole form, which brings the refusal here and the creation
    // further down.
    QTest::keyClick(campo(filas[1], u"cantidad"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return kit->error() == u"Cantidad inválida de Lápiz"_s; }))
        << kit->error().toStdString();
    EXPECT_TRUE(kit->isVisible());
    EXPECT_EQ(campo(kit, u"nombre"_s)->texto(), u"Paquete escolar"_s); // everything is kept
    capturar(kit, u"kit_1280"_s);
    t.r->raiz.resize(500, 720);
    vaciarEventos();
    EXPECT_LE(kit->frameGeometry().width(), 500);
    capturar(kit, u"kit_500"_s);

    // Correcting the one bad field is enough; the same dialog is submitted again with nothing else
    // retyped.
    escribir(campo(filas[1], u"cantidad"_s), u"1"_s);
    QTest::keyClick(campo(filas[1], u"cantidad"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(cerrado(kit));
    const auto creados = t.llamados(u"Paquete escolar"_s);
    // Exactly one kit with this name also shows that the refused attempts stored nothing.
    ASSERT_EQ(creados.size(), 1u);
    EXPECT_TRUE(creados[0].esKit);
    EXPECT_EQ(creados[0].precio, 2200);
    // The kit's cost comes from its components: 2 × 6.00 + 2.50 = 14.50, stored as 1450.
    EXPECT_EQ(creados[0].costo, 2 * 600 + 250);
    const auto partes = t.e.bd([id = creados[0].id](Servicios& s) { return s.kits.componentes(id); });
    ASSERT_EQ(partes.size(), 2u);
    EXPECT_EQ(partes[0].first.id, cuaderno.id);
    // The "2" typed in the row is stored as 2000 thousandths, and the components keep the order in
    // which they were added.
    EXPECT_EQ(partes[0].second, 2000);
    EXPECT_EQ(partes[1].first.id, lapiz.id);
    EXPECT_EQ(partes[1].second, 1000);
    // The list shows the new kit by itself.
    EXPECT_TRUE(esperarQue([&] { return t.nombres().contains(u"Paquete escolar"_s); }));
}

// The form is complete and valid except for the barcode, so the refusal can only come from the
// clash with Cuaderno.
TEST(Kits, UnCodigoQueYaTieneOtroProductoSeRechazaYElDialogoSigue) {
    TiendaProductos t;
    t.producto(u"Cuaderno"_s, 1000, {.codigoBarras = u"7501"_s});
    t.asentar();
    pulsar(t.pantalla, u"nuevoKit"_s);
    QPointer<DialogoKit> kit = t.dialogo<DialogoKit>();
    ASSERT_TRUE(kit);
    escribir(campo(kit, u"nombre"_s), u"Paquete"_s);
    escribir(campo(kit, u"precio"_s), u"30"_s);
    escribir(campo(kit, u"codigo"_s), u"7501"_s);
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Cuaderno"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 1; }));
    pulsar(kit, u"crear"_s);
    ASSERT_TRUE(esperarQue([&] { return !kit->error().isEmpty(); }));
    EXPECT_EQ(kit->error(), u"El código 7501 ya es de Cuaderno"_s);
    EXPECT_TRUE(kit->isVisible());
    // The refusal must leave no half-made kit in the catalogue.
    EXPECT_TRUE(t.llamados(u"Paquete"_s).empty());
    // Removing the component empties the line of the separate price.
    pulsar(kit->findChild<QWidget*>(u"componente"_s), u"quitar"_s);
    EXPECT_TRUE(esperarQue([&] { return kit->componentes() == 0 && kit->porSeparado().isEmpty(); }));
    QTest::keyClick(campo(kit, u"nombre"_s)->edicion(), Qt::Key_Escape);
    EXPECT_TRUE(cerrado(kit));
}

// Follows the preselected rate through each case: no component gives the business's default, equal
// rates give the shared one, mixed rates give the default again, and a rate picked by hand
// overrides them all.
TEST(Kits, ElIvaEsElQueCompartenSusComponentesHastaQueSeElige) {
    TiendaProductos t;
    PreferenciasNegocio p = t.e.estado().preferencias();
    // The default is 8 because no component has that rate, so an 8 in the list can only have come
    // from the preference.
    p.ivaPorOmision = u"8"_s;
    ASSERT_TRUE(aguardar(t.e.estado().guardarPreferencias(p)));
    const auto arroz = t.producto(u"Arroz"_s, 3500, {.costo = 2500, .tasaIva = u"0"_s});
    t.producto(u"Aceite"_s, 6000, {.costo = 4500, .tasaIva = u"0"_s});
    t.producto(u"Jabón"_s, 2000, {.costo = 1200, .tasaIva = u"16"_s});
    t.asentar();

    pulsar(t.pantalla, u"nuevoKit"_s);
    QPointer<DialogoKit> kit = t.dialogo<DialogoKit>();
    ASSERT_TRUE(kit);
    const QStringList tasas = {u"16"_s, u"8"_s, u"0"_s, u"exento"_s};
    for (int i = 0; i < tasas.size(); ++i) {
        EXPECT_EQ(listaIva(kit)->itemData(i).toString(), tasas[i]);
    }
    EXPECT_EQ(hijo<QLabel>(hijo<QWidget>(kit, u"iva"_s), u"etiqueta"_s)->text(), u"IVA"_s);
    EXPECT_EQ(ivaDe(kit), u"8"_s); // no component yet: the business's rate
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Arroz"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 1; }));
    EXPECT_EQ(ivaDe(kit), u"0"_s);
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Aceite"_s);
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Jabón"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 3; }));
    EXPECT_EQ(ivaDe(kit), u"8"_s); // rates that differ: the business's
    // Row 2 is Jabón, the only one at 16. Removing it leaves two products at 0, so the shared rate
    // must come back: removals recompute it as additions do.
    pulsar(kit->findChildren<QWidget*>(u"componente"_s).at(2), u"quitar"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 2; }));
    EXPECT_EQ(ivaDe(kit), u"0"_s);
    escribir(campo(kit, u"nombre"_s), u"Despensa"_s);
    escribir(campo(kit, u"precio"_s), u"95.00"_s);
    pulsar(kit, u"crear"_s);
    ASSERT_TRUE(cerrado(kit)) << kit->error().toStdString();
    const auto despensa = t.llamados(u"Despensa"_s);
    ASSERT_EQ(despensa.size(), 1u);
    EXPECT_EQ(despensa[0].tasaIva, u"0"_s);
    // Sold, the kit carries no VAT.
    const auto venta = t.e.bd([&](Servicios& s) {
        // One kit (1000 thousandths) paid with exactly its price, 9500 cents. The sale has to take
        // the rate stored on the kit.
        return s.ventas.registrar({{.productoId = despensa[0].id, .cantidad = 1000}}, std::nullopt,
                                  {{u"efectivo"_s, 9500}}, std::nullopt, t.dueno);
    });
    EXPECT_EQ(venta.venta.total, 9500);
    EXPECT_EQ(venta.venta.iva, 0);

    // A rate the person picks stays whatever the components.
    pulsar(t.pantalla, u"nuevoKit"_s);
    kit = t.dialogo<DialogoKit>();
    ASSERT_TRUE(kit);
    listaIva(kit)->setFocus();
    QTest::keyClick(listaIva(kit), Qt::Key_E); // "Exento"
    EXPECT_EQ(ivaDe(kit), u"exento"_s);
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Arroz"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 1; }));
    // Arroz has rate 0 and switched the list to "0" in the first dialog, so staying at "exento"
    // shows that the pick wins.
    EXPECT_EQ(ivaDe(kit), u"exento"_s);
    escribir(campo(kit, u"nombre"_s), u"Arroz doble"_s);
    escribir(campo(kit, u"precio"_s), u"65"_s);
    pulsar(kit, u"crear"_s);
    ASSERT_TRUE(cerrado(kit)) << kit->error().toStdString();
    const auto doble = t.llamados(u"Arroz doble"_s);
    ASSERT_EQ(doble.size(), 1u);
    EXPECT_EQ(doble[0].tasaIva, u"exento"_s);
    EXPECT_EQ(t.e.bd([&](Servicios& s) { return s.kits.componentes(doble[0].id); }).at(0).first.id, arroz.id);
}

// Once a component is chosen, the keyboard is in its quantity, in sight: a number typed next sets it, and the next
// Tab goes on from there (not from the top of the dialog into its name or price).
TEST(Kits, ElTecladoQuedaEnLaCantidadDelComponenteElegido) {
    TiendaProductos t;
    t.producto(u"Cuaderno"_s, 1000, {.costo = 600});
    t.asentar();
    pulsar(t.pantalla, u"nuevoKit"_s);
    QPointer<DialogoKit> kit = t.dialogo<DialogoKit>();
    ASSERT_TRUE(kit);
    agregarPorTeclas(kit);
    elegirPorTeclas(t, u"Cuaderno"_s);
    ASSERT_TRUE(esperarQue([&] { return kit->componentes() == 1; }));
    QLineEdit* cantidad = campo(kit->findChild<QWidget*>(u"componente"_s), u"cantidad"_s)->edicion();
    // The dialog's own keyboard is what it gives back once the search is gone.
    ASSERT_EQ(kit->focusWidget(), cantidad);
    EXPECT_TRUE(cantidad->isVisible());
    // A new row starts at 1. Ending at 3, and not at 13 or 31, shows that the old value is
    // selected when the focus arrives and that typing replaces it.
    QTest::keyClicks(kit->focusWidget(), u"3"_s);
    EXPECT_EQ(componentesDe(kit), QStringList({u"Cuaderno × 3"_s}));
}
