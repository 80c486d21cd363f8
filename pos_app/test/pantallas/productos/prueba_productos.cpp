/*
 * Drives the products section of a till through its screen and checks what it lists, finds and
 * opens. Each test builds its own TiendaProductos, writes data through the fixture or the
 * services, and then waits for the list to catch up, because its query runs apart from the test's
 * own calls. Checks that follow a search or a filter therefore come after a helper or an
 * esperarQue that lets the reading finish. The last test resizes the window around 600 pixels to
 * see tools and creation buttons fold into a menu and a sheet and come back.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_productos.h"

#include "widgets/confirmacion.h"

#include <QMenu>
#include <QPushButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Expected when a search matches 250 products: the list stops at 200 rows and the notice gives the
// full count of matches.
const QString kAviso250 = u"Se muestran 200 de 250. Escribe para buscar los demás."_s;

} // namespace

TEST(Productos, LaListaBuscaPorNombreCodigoYPrecio) {
    TiendaProductos t;
    EXPECT_EQ(t.lista()->textoVacio(), u"Todavía no hay productos"_s);
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        datos.transaccion([&] {
            // Created from 250 down to 1, so a list in order of creation would begin with
            // "Refresco 250"; the later check for "Refresco 001" in front would fail. One
            // transaction holds all the inserts.
            for (int i = 250; i >= 1; --i) {
                s.catalogo.crearProducto(t.dueno, u"Refresco %1"_s.arg(i, 3, 10, QLatin1Char('0')), 1500);
            }
        });
    });
    t.producto(u"Coca 600 ml"_s, 1800,
               {.codigoBarras = u"7501055300075"_s, .plu = u"00042"_s, .categoria = u"Bebidas"_s});
    t.producto(u"Recarga"_s, 0, {.precioLibre = true, .sinInventario = true});
    t.producto(u"Chicle"_s, 50);
    const QString tamarindo = t.producto(u"Tamarindo"_s, 1000).id;
    const QString galleta = t.producto(u"Galleta"_s, 500, {.unidad = u"kg"_s}).id;
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        // Retired by a direct write to the table. The row keeps its name and price, which lets the
        // test check that a search still finds it and marks it "DADO DE BAJA".
        datos.ejecutar(u"UPDATE productos SET activo = 0 WHERE id = ?"_s, {tamarindo});
        // Quantities are in thousandths: 3500 is 3.5 kg of Galleta, and each kit takes 1000, that
        // is 1 kg. 3500 / 1000 leaves 3 whole kits, the figure the kit's row must show further
        // down.
        datos.transaccion([&] { s.inventario.registrar(3500, galleta, db::TipoMovimiento::inicial); });
        s.kits.crear(t.dueno, u"Kit fiesta"_s, 4000, QString(), {{galleta, 1000}});
    });
    // Nothing asked the list to read again: its query watches the products.
    t.asentar();
    // The total is 256: the 250 Refresco, the five products added one by one, the retired one
    // included, and the kit. Only 200 become rows, so the size alone can't tell the total; the
    // notice does.
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 200; }));
    EXPECT_EQ(t.lista()->aviso(), u"Se muestran 200 de 256. Escribe para buscar los demás."_s);
    capturar(&t.r->raiz, u"productos_lista"_s);

    // Typed in lower case while the names begin with a capital: the search ignores case.
    t.buscar(u"refresco"_s);
    EXPECT_EQ(t.lista()->aviso(), kAviso250);
    EXPECT_EQ(t.nombres().size(), 200);
    EXPECT_EQ(t.nombres().front(), u"Refresco 001"_s);

    // The text is searched as typed ("co%ca_" is no pattern); a whole barcode or PLU finds a product whose name does
    // not hold it, part of one finds nothing.
    const std::vector<std::pair<QString, QStringList>> casos{
        {u"co%ca_"_s, {}},    {u"7501055300075"_s, {u"Coca 600 ml"_s}}, {u"00042"_s, {u"Coca 600 ml"_s}},
        {u"750105530"_s, {}}, {u"tamar"_s, {u"Tamarindo"_s}},           {u"kit"_s, {u"Kit fiesta"_s}},
    };
    // None of these searches reaches 200 matches, so the notice has to be empty, and the
    // empty-list text appears just where no name is expected. "750105530" is the first nine digits
    // of Coca's barcode and must not match. The kit stays last: the row read after the loop
    // belongs to that search.
    for (const auto& [texto, nombres] : casos) {
        SCOPED_TRACE(texto.toStdString());
        t.buscar(texto);
        EXPECT_EQ(t.nombres(), nombres);
        EXPECT_EQ(t.lista()->aviso(), QString());
        EXPECT_EQ(t.lista()->textoVacio(), nombres.isEmpty() ? u"Sin coincidencias"_s : QString());
    }

    // A kit tells how many its components allow; a retired product is listed and opens, to be made active again.
    RenglonProducto* kit = t.renglon(u"Kit fiesta"_s);
    ASSERT_TRUE(kit);
    // Waited for rather than read once, since the figure may reach the row after the row itself is
    // there.
    EXPECT_TRUE(esperarQue([&] { return kit->subtitulo() == u"Kit · alcanza para 3"_s; }));
    t.buscar(u"tamarindo"_s);
    RenglonProducto* baja = t.renglon(u"Tamarindo"_s);
    ASSERT_TRUE(baja);
    EXPECT_EQ(baja->subtitulo(), u"Sin código · Existencia: 0 piezas · DADO DE BAJA"_s);
    baja->click();
    // A QPointer turns null if the dialog is destroyed on closing, so the check after reject()
    // never reads a dangling pointer.
    QPointer<DialogoEditarProducto> edicion = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(edicion);
    edicion->reject();
    EXPECT_TRUE(cerrado(edicion));

    t.buscar(u"coca"_s);
    RenglonProducto* coca = t.renglon(u"Coca 600 ml"_s);
    ASSERT_TRUE(coca);
    EXPECT_EQ(coca->subtitulo(), u"Bebidas · 7501055300075 · Existencia: 0 piezas"_s);
    EXPECT_EQ(coca->precio(), u"$18.00"_s);

    // "Sin precio": only what is priced 0, a free price among them; 50 centavos is a price.
    t.buscar(QString());
    pulsar(t.lista(), u"sinPrecio"_s);
    // The rows belong to the former query until the new one is read; without this wait the names
    // compared next could be the unfiltered ones.
    ASSERT_TRUE(esperarQue([&] { return t.lista()->alDia(); }));
    EXPECT_EQ(t.nombres(), QStringList({u"Recarga"_s}));
    EXPECT_EQ(t.renglon(u"Recarga"_s)->precio(), u"Precio libre"_s);
    EXPECT_EQ(t.renglon(u"Recarga"_s)->subtitulo(), u"Sin código · Sin inventario"_s);
    // Second press, to switch the filter off. Left on, it would hide both Coca products, priced
    // 1800 and 1900, and the last wait would run out.
    pulsar(t.lista(), u"sinPrecio"_s);

    // A product created through the service shows without anything asking for it.
    t.buscar(u"coca"_s);
    // The search text stays "coca", so the new product must both match it and arrive through the
    // list's own watching.
    t.producto(u"Coca light"_s, 1900);
    EXPECT_TRUE(esperarQue([&] { return t.nombres() == QStringList({u"Coca 600 ml"_s, u"Coca light"_s}); }));
}

TEST(Productos, UnCatalogoVacioYElFiltroSinPrecio) {
    TiendaProductos t;
    EXPECT_EQ(t.lista()->textoVacio(), u"Todavía no hay productos"_s);
    // The chip is reached and switched by keys.
    auto* chip = hijo<QAbstractButton>(t.lista(), u"sinPrecio"_s);
    ASSERT_TRUE(chip);
    chip->setFocus();
    // With no products at all, switching the filter on is enough to change the empty text from
    // "Todavía no hay productos" to "Sin coincidencias": the message depends on the filter too,
    // not just on the catalog.
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(esperarQue([&] { return t.lista()->alDia(); }));
    EXPECT_EQ(t.lista()->textoVacio(), u"Sin coincidencias"_s);
}

TEST(Productos, PorTeclasSeBuscaYSeAbreUnProducto) {
    TiendaProductos t;
    t.producto(u"Atún"_s, 2500);
    t.producto(u"Arroz"_s, 3000, {.codigoBarras = u"7501"_s});
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 2; }));
    // A scanner types the code and ends with Enter: the list reads at once.
    QLineEdit* buscar = t.lista()->buscador();
    buscar->setFocus();
    QTest::keyClicks(buscar, u"7501"_s);
    QTest::keyClick(buscar, Qt::Key_Return);
    // Has to be checked before anything runs the event loop: the wait on the next line lets the
    // query finish, and then there would be nothing loading to see.
    EXPECT_TRUE(t.lista()->cargando()); // the query already runs
    ASSERT_TRUE(esperarQue([&] { return t.lista()->alDia(); }));
    EXPECT_EQ(t.nombres(), QStringList({u"Arroz"_s}));
    // Down reaches the row; Enter opens it; Esc closes the dialog without saving.
    QTest::keyClick(buscar, Qt::Key_Down);
    RenglonProducto* arroz = t.renglon(u"Arroz"_s);
    ASSERT_TRUE(arroz);
    EXPECT_TRUE(arroz->hasFocus());
    QTest::keyClick(arroz, Qt::Key_Return);
    QPointer<DialogoEditarProducto> dialogo = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(campo(dialogo, u"nombre"_s)->texto(), u"Arroz"_s);
    // Sent to whatever holds the keyboard inside the dialog, as a real key would be, so Esc must
    // work from the field that has the focus on opening.
    QTest::keyClick(dialogo->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(cerrado(dialogo));
}

TEST(Productos, UnaVentanaAngostaJuntaLasHerramientasYLasAltas) {
    // 599 is the last width of the narrow layout; the end of the test goes to 600 to check the
    // other side of the limit.
    TiendaProductos t(599, 720);
    // A widget that doesn't exist counts as not visible, so a renamed one would satisfy the
    // negative checks. The same names are expected to be visible at 600 pixels, or "nuevo" at 599,
    // which catches that.
    const auto visible = [&](const QString& nombre) {
        auto* w = hijo<QWidget>(t.pantalla, nombre);
        return w && w->isVisible();
    };
    // Hidden actions are skipped, since the menu's list of actions also holds entries that the
    // current width doesn't show. Texts come in menu order, and the comparison covers that order.
    const auto enMenu = [&] {
        QStringList acciones;
        for (QAction* a : t.pantalla->menuOpciones()->actions()) {
            if (a->isVisible()) {
                acciones << a->text();
            }
        }
        return acciones;
    };
    EXPECT_FALSE(visible(u"catalogoBase"_s));
    EXPECT_FALSE(visible(u"promociones"_s));
    EXPECT_TRUE(visible(u"masOpciones"_s));
    EXPECT_EQ(enMenu(),
              QStringList({u"Catálogo base"_s, u"Promociones"_s, u"Importar CSV"_s, u"Quitar productos sin usar"_s}));
    for (const QString& nombre : {u"nuevoKit"_s, u"nuevoModelo"_s, u"nuevoProducto"_s}) {
        EXPECT_FALSE(visible(nombre)) << nombre.toStdString();
    }
    ASSERT_TRUE(visible(u"nuevo"_s));
    EXPECT_EQ(hijo<QAbstractButton>(t.pantalla, u"nuevo"_s)->text(), u"Nuevo"_s);
    capturar(&t.r->raiz, u"productos_599"_s);

    // "Nuevo" offers the three kinds in a sheet; by keys the first one is "Nuevo producto".
    pulsar(t.pantalla, u"nuevo"_s);
    QDialog* hoja = nullptr;
    // The sheet may not exist yet when the button is pressed, so each try looks it up again by
    // name.
    esperarQue([&] {
        hoja = t.r->raiz.findChild<QDialog*>(u"hojaNuevo"_s);
        return hoja && hoja->isVisible();
    });
    ASSERT_TRUE(hoja);
    QStringList entradas;
    for (auto* b : hoja->findChildren<QPushButton*>()) {
        entradas << b->text();
    }
    EXPECT_EQ(entradas, QStringList({u"Nuevo producto"_s, u"Nuevo con variantes"_s, u"Nuevo kit"_s}));
    capturar(hoja, u"productos_hoja_nuevo"_s);
    QTest::keyClick(hoja->focusWidget(), Qt::Key_Return);
    QPointer<DialogoProducto> nuevo = t.dialogo<DialogoProducto>();
    ASSERT_TRUE(nuevo);
    // At 500 pixels the dialog and the section still hold.
    t.r->raiz.resize(500, 720);
    // The dialog was opened in a wider window and is still open, so it has to shrink along with
    // it.
    EXPECT_LE(nuevo->frameGeometry().width(), 500);
    capturar(nuevo, u"dialogo_nuevo_500"_s);
    nuevo->reject();
    EXPECT_TRUE(cerrado(nuevo));
    // A long name, price, barcode and category together, to strain the row and the edit dialog at
    // the narrowest width tried here.
    t.producto(u"Detergente en polvo para ropa blanca y de color, bolsa de 10 kilos"_s, 23950,
               {.codigoBarras = u"7501234567890"_s, .categoria = u"Limpieza"_s});
    EXPECT_TRUE(esperarQue([&] { return t.nombres().size() == 1; }));
    capturar(&t.r->raiz, u"productos_500"_s);
    t.renglon(t.nombres().front())->click();
    QPointer<DialogoEditarProducto> editar = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(editar);
    EXPECT_LE(editar->frameGeometry().width(), 500);
    capturar(editar, u"dialogo_editar_500"_s);
    editar->reject();
    EXPECT_TRUE(cerrado(editar));

    // At 600 pixels the wide layout is back.
    t.r->raiz.resize(600, 720);
    // The layout follows the resize through events, hence the wait; once it holds, the remaining
    // checks can read the widgets directly.
    EXPECT_TRUE(esperarQue([&] { return visible(u"catalogoBase"_s) && !visible(u"nuevo"_s); }));
    EXPECT_TRUE(visible(u"promociones"_s));
    EXPECT_EQ(enMenu(), QStringList({u"Importar CSV"_s, u"Quitar productos sin usar"_s}));
    for (const QString& nombre : {u"nuevoKit"_s, u"nuevoModelo"_s, u"nuevoProducto"_s}) {
        EXPECT_TRUE(visible(nombre)) << nombre.toStdString();
    }
    // Side by side, right to left from "Nuevo producto", 12 pixels apart.
    const QRect kit = hijo<QWidget>(t.pantalla, u"nuevoKit"_s)->geometry();
    const QRect modelo = hijo<QWidget>(t.pantalla, u"nuevoModelo"_s)->geometry();
    const QRect producto = hijo<QWidget>(t.pantalla, u"nuevoProducto"_s)->geometry();
    // QRect::right() is left + width - 1, so the gap needs the extra -1. A button with left 100
    // and width 100 has right() 199; if the next begins at 212, 212 - 199 - 1 gives 12.
    EXPECT_EQ(modelo.left() - kit.right() - 1, 12);
    EXPECT_EQ(producto.left() - modelo.right() - 1, 12);
    EXPECT_LE(producto.right(), t.pantalla->width());
    EXPECT_GE(kit.left(), 0);
    capturar(&t.r->raiz, u"productos_600"_s);
    t.r->raiz.resize(1280, 720);
    capturar(&t.r->raiz, u"productos_1280"_s);
}
