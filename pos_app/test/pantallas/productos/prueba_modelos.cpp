/*
 * Tests products sold in variants, from the dialog that builds a model to the card that shows it
 * in the product list with its price, option and stock dialogs. Where the creation dialog is not
 * the subject, models are made straight through the service, the list is left to settle, and only
 * then are widgets looked up. Variants are read back in creation order, the first dimension
 * changing slowest, so an index stands for a known combination. Prices are cents and stock is
 * thousandths of a piece. Cards are searched by model name, because the list can read again or
 * drop them while a test runs.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_productos.h"

#include "pantallas/productos/dialogo_modelo.h"
#include "pantallas/productos/dialogos_modelo.h"
#include "pantallas/productos/tarjeta_modelo.h"

#include "db/tablas_catalogo.h"
#include "servicios/variantes.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The dialog's three rows, each as "dimension|options".
void ponerRenglones(DialogoModelo* d, const QStringList& renglones) {
    // All three rows are written on each call, and those not given are cleared, so nothing typed
    // for one case leaks into the next. The field names count from 1 while the list counts from 0.
    for (int i = 0; i < 3; ++i) {
        const QStringList partes = i < renglones.size() ? renglones[i].split(u'|') : QStringList{{}, {}};
        // value() returns an empty string for a missing part, so a text without "|" sets the
        // dimension and clears its options.
        escribir(campo(d, u"dimension_"_s + QString::number(i + 1)), partes.value(0));
        escribir(campo(d, u"opciones_"_s + QString::number(i + 1)), partes.value(1));
    }
}

// The complete text of the count label, so a comparison covers the wording as well as the number.
QString cuenta(int n) {
    return u"Se crearán %1 variantes. Después puedes ponerle a cada una su código de barras."_s.arg(n);
}

// Enter in the last field creates; the error line once the attempt ended.
QString errorAlCrear(DialogoModelo* d) {
    // The spy is connected before the key is pressed so that the signal cannot be missed. It is
    // awaited for refused attempts too. Use this only where a refusal is expected: d is a plain
    // pointer and is read again after the attempt.
    QSignalSpy terminado(d, &FormularioProducto::guardado);
    QTest::keyClick(campo(d, u"opciones_3"_s)->edicion(), Qt::Key_Return);
    esperarQue([&] { return terminado.count() == 1; });
    return d->error();
}

// Ordering by rowid gives the order in which the variants were inserted. Tests index into this
// result, so another order would make them check the wrong variant.
std::vector<db::Producto> variantesDe(TiendaProductos& t, const QString& grupoId) {
    return t.e.bd([grupoId](Servicios&, db::BaseDatos& datos) {
        return datos.productos().lista(db::igual(db::ProductosTable::c::grupoId, grupoId),
                                       {db::asc(db::ProductosTable::c::rowid)});
    });
}

// Stores a model without going through the dialog. The default price of 10000 is $100.00, and
// .first keeps the group out of the pair that the service returns.
db::GrupoVariantes crearModelo(TiendaProductos& t, const QString& nombre, const Dimensiones& dimensiones,
                               qint64 precio = 10000) {
    return t.e
        .bd([&](Servicios& s) {
            return s.variantes.crear(t.dueno, nombre, dimensiones, precio, 0, u"16"_s, 0, false, u"pct"_s);
        })
        .first;
}

// Waits until the list shows a card for the model and returns null if none turns up in time. Call
// it again after the list has changed, since a pointer kept from before may belong to a card that
// is gone.
TarjetaModeloProductos* tarjeta(TiendaProductos& t, const QString& nombre) {
    TarjetaModeloProductos* hallada = nullptr;
    esperarQue([&] {
        hallada = nullptr;
        for (auto* c : t.lista()->findChildren<TarjetaModeloProductos*>()) {
            if (c->modelo().nombre == nombre) {
                hallada = c;
            }
        }
        return hallada != nullptr;
    });
    return hallada;
}

QStringList titulos(const TarjetaModeloProductos* c) {
    QStringList r;
    for (auto* renglon : c->renglones()) {
        r << renglon->titulo();
    }
    return r;
}

} // namespace

TEST(Modelos, LosRenglonesDanLasDimensionesEnSuOrden) {
    // Names and options are trimmed and blank options dropped, so " Talla " with "CH, , M ," gives
    // CH and M. A row lacking either its name or its options gives no dimension.
    EXPECT_EQ(dimensionesDeRenglones({{u" Talla "_s, u"CH, , M ,"_s}, {u"Color"_s, {}}, {{}, u"X"_s}}),
              (Dimensiones{{u"Talla"_s, {u"CH"_s, u"M"_s}}}));
    // A name given twice keeps its first place with the later options; repeats are kept for the service to refuse.
    EXPECT_EQ(dimensionesDeRenglones({{u"Talla"_s, u"CH"_s}, {u"Color"_s, u"Rojo"_s}, {u"Talla"_s, u"G, G"_s}}),
              (Dimensiones{{u"Talla"_s, {u"G"_s, u"G"_s}}, {u"Color"_s, {u"Rojo"_s}}}));
    // With no dimensions a plain product of option counts would give 1; the function has to answer
    // 0.
    EXPECT_EQ(cuantasVariantes({}), 0);
    // 2 options × 3 options = 6 combinations.
    EXPECT_EQ(cuantasVariantes({{u"A"_s, {u"1"_s, u"2"_s}}, {u"B"_s, {u"x"_s, u"y"_s, u"z"_s}}}), 6);
}

TEST(Modelos, ElDialogoCuentaYCreaPorTeclas) {
    TiendaProductos t;
    pulsar(t.pantalla, u"nuevoModelo"_s);
    QPointer<DialogoModelo> d = t.dialogo<DialogoModelo>();
    ASSERT_TRUE(d);
    EXPECT_TRUE(esperarQue([&] { return campo(d, u"nombre"_s)->edicion()->hasFocus(); }));
    // The untouched dialog already has rows filled in that make three combinations.
    EXPECT_EQ(d->cuantas(), cuenta(3)); // "Color" counts for nothing while its options are empty
    capturar(d, u"modelo_1280"_s);

    escribir(campo(d, u"nombre"_s), u"Playera básica"_s);
    EXPECT_EQ(errorAlCrear(d), u"Precio inválido"_s); // an empty price
    escribir(campo(d, u"precio"_s), u"150"_s);

    // The rows to type, the count the label must show, and the error that creating must give.
    // Count and error are checked separately because rows that will be refused are still counted.
    struct Caso {
        QStringList renglones;
        int cuantas;
        QString error;
    };
    // The label only multiplies what it reads: "CH, CH" counts 2 although it is refused as
    // repeated. A row without a name and a row without options both drop out, leaving 0. The last
    // case gives 6 × 6 × 6 = 216, over the limit of 200.
    const Caso casos[] = {
        {{u"Talla|CH, CH"_s}, 2, u"Talla: hay valores repetidos"_s},
        {{u"|CH, M"_s, u"Color|"_s}, 0, u"Indica de 1 a 3 dimensiones (por ejemplo talla y color)"_s},
        {{u"A|1,2,3,4,5,6"_s, u"B|1,2,3,4,5,6"_s, u"C|1,2,3,4,5,6"_s},
         216,
         u"Serían 216 variantes; el máximo es 200"_s},
    };
    for (const Caso& c : casos) {
        ponerRenglones(d, c.renglones);
        EXPECT_EQ(d->cuantas(), cuenta(c.cuantas)) << c.renglones.join(u';').toStdString();
        EXPECT_EQ(errorAlCrear(d), c.error) << c.renglones.join(u';').toStdString();
        EXPECT_TRUE(d->isVisible());
    }
    ponerRenglones(d, {u"Talla|CH, , M ,"_s});
    // The blank pieces between and after the commas are not options, so only CH and M count.
    EXPECT_EQ(d->cuantas(), cuenta(2));
    ponerRenglones(d, {u"Talla|CH, M, G"_s, u"Color|"_s});
    EXPECT_TRUE(t.llamados(u"Playera básica CH"_s).empty()); // nothing stored by the refusals
    // Enter in a field before the last one moves on; in the last one it creates.
    QTest::keyClick(campo(d, u"opciones_1"_s)->edicion(), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    // From the options of row 1 the focus goes to the name of row 2, so Enter follows the reading
    // order of the form.
    EXPECT_EQ(d->focusWidget(), campo(d, u"dimension_2"_s)->edicion());
    QTest::keyClick(campo(d, u"opciones_3"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(cerrado(d));
    for (const QString& talla : {u"CH"_s, u"M"_s, u"G"_s}) {
        const auto hechos = t.llamados(u"Playera básica "_s + talla);
        ASSERT_EQ(hechos.size(), 1u) << talla.toStdString();
        // The "150" typed once is stored in each variant as 15000 cents.
        EXPECT_EQ(hechos[0].precio, 15000);
        // The attributes hold Talla alone: a Color row without options leaves no trace in the
        // stored variant.
        EXPECT_EQ(hechos[0].atributos, u"{\"Talla\":\""_s + talla + u"\"}"_s);
    }
}

// The accepting side of the limit: 10 sizes × 20 colours = 200, exactly the maximum.
TEST(Modelos, DoscientasVariantesSeAceptan) {
    TiendaProductos t;
    pulsar(t.pantalla, u"nuevoModelo"_s);
    QPointer<DialogoModelo> d = t.dialogo<DialogoModelo>();
    ASSERT_TRUE(d);
    escribir(campo(d, u"nombre"_s), u"Calcetín"_s);
    escribir(campo(d, u"precio"_s), u"35"_s);
    ponerRenglones(d, {u"Talla|1,2,3,4,5,6,7,8,9,10"_s, u"Color|a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t"_s});
    EXPECT_EQ(d->cuantas(), cuenta(200));
    pulsar(d, u"crear"_s);
    ASSERT_TRUE(cerrado(d));
    // Counts rows that belong to any model, which is enough because this test creates only one.
    const qint64 n = t.e.bd([](Servicios&, db::BaseDatos& datos) {
        return datos.seleccionarUna(u"SELECT COUNT(*) FROM productos WHERE grupo_id IS NOT NULL"_s, {})
            .valor(0)
            .aEntero();
    });
    EXPECT_EQ(n, 200);
}

TEST(Modelos, UnCajeroNoCreaModelos) {
    TiendaProductos t;
    t.e.estado().salir();
    ASSERT_TRUE(t.e.entrar(EntornoPrueba::kPinCajero));
    // The dialog is opened by a direct call and not from the screen, so the test reaches the
    // permission check made on creating, whatever the screen offers a cashier.
    nuevoModelo(&t.r->raiz, t.e.estado());
    QPointer<DialogoModelo> d = t.dialogo<DialogoModelo>();
    ASSERT_TRUE(d);
    escribir(campo(d, u"nombre"_s), u"Playera"_s);
    escribir(campo(d, u"precio"_s), u"100"_s);
    // The option rows keep their initial contents, so name, price and options are all valid and
    // only the permission is left to refuse.
    const QString error = errorAlCrear(d);
    // Only the ending is compared, because what comes before it is not fixed by this test.
    EXPECT_TRUE(error.endsWith(u" no tiene permiso para administrarCatalogo"_s)) << error.toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(t.llamados(u"Playera CH"_s).empty());
}

TEST(Modelos, LaTarjetaMuestraSusVariantesYCambiaElModelo) {
    TiendaProductos t;
    const auto modelo =
        crearModelo(t, u"Playera"_s, {{u"Talla"_s, {u"CH"_s, u"M"_s, u"G"_s}}, {u"Color"_s, {u"Rojo"_s, u"Azul"_s}}});
    auto variantes = variantesDe(t, modelo.id);
    ASSERT_EQ(variantes.size(), 6u);
    // Stock on two variants; the first one in combination order (CH / Rojo) gets its own price.
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        datos.transaccion([&] {
            // Index 0 is CH / Rojo and index 3 is M / Azul. Their 5000 and 9000 thousandths add up
            // to the 14 in the card's subtitle.
            s.inventario.registrar(5000, variantes[0].id, db::TipoMovimiento::inicial);
            s.inventario.registrar(9000, variantes[3].id, db::TipoMovimiento::inicial);
        });
        s.catalogo.actualizar(t.dueno, variantes[0].id, 12000);
    });
    t.asentar();
    TarjetaModeloProductos* c = tarjeta(t, u"Playera"_s);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->subtitulo(), u"6 variantes · Talla y Color · existencia 14"_s);
    EXPECT_FALSE(c->abierta());
    capturar(&t.r->raiz, u"modelo_tarjeta_1280"_s);
    // Opened by keys; its rows are titled by their options in stored order, in the order the model made them (the
    // first dimension slowest), not by name.
    auto* cabeza = hijo<QAbstractButton>(c, u"cabeza"_s);
    cabeza->setFocus();
    QTest::keyClick(cabeza, Qt::Key_Return);
    EXPECT_TRUE(c->abierta());
    EXPECT_EQ(titulos(c), QStringList({u"CH / Rojo"_s, u"CH / Azul"_s, u"M / Rojo"_s, u"M / Azul"_s, u"G / Rojo"_s,
                                       u"G / Azul"_s}));
    capturar(&t.r->raiz, u"modelo_tarjeta_abierta_1280"_s);

    // "Agregar opción" XG on Talla: exactly two new variants, in combination order, with the first one's price.
    pulsar(c, u"agregarOpcion"_s);
    QPointer<DialogoAgregarOpcion> opcion = t.dialogo<DialogoAgregarOpcion>();
    ASSERT_TRUE(opcion);
    // No dimension has been chosen yet: the dialog starts on the model's first one.
    EXPECT_EQ(opcion->dimension(), u"Talla"_s);
    capturar(opcion, u"modelo_agregar_opcion"_s);
    escribir(campo(opcion, u"opcion"_s), u"XG"_s);
    QTest::keyClick(campo(opcion, u"opcion"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(cerrado(opcion));
    // The dialog closes before the variants are certain to be stored, so the database is polled.
    // One new size for two colours takes the model from 6 to 8.
    ASSERT_TRUE(esperarQue([&] { return variantesDe(t, modelo.id).size() == 8; }));
    variantes = variantesDe(t, modelo.id);
    EXPECT_EQ(variantes[6].nombre, u"Playera XG / Rojo"_s);
    EXPECT_EQ(variantes[7].nombre, u"Playera XG / Azul"_s);
    // 12000 is the changed price of the first variant. The model was created at 10000, so this
    // tells the two possible sources apart.
    EXPECT_EQ(variantes[6].precio, 12000);
    EXPECT_EQ(variantes[7].precio, 12000);
    // The list reads again by itself, and the card stays open.
    ASSERT_TRUE(esperarQue([&] {
        // The card is looked up on every try, since a reread may replace it; an older pointer
        // could show outdated contents or be gone.
        auto* nueva = tarjeta(t, u"Playera"_s);
        return nueva && nueva->subtitulo().startsWith(u"8 variantes"_s);
    }));
    c = tarjeta(t, u"Playera"_s);
    EXPECT_TRUE(c->abierta());
    // mid(4) skips the CH and M rows. The new size must come after the existing ones, with its
    // colours in the same order as theirs.
    EXPECT_EQ(titulos(c).mid(4), QStringList({u"G / Rojo"_s, u"G / Azul"_s, u"XG / Rojo"_s, u"XG / Azul"_s}));

    // A repeated option is refused in the message bar; nothing is stored.
    pulsar(c, u"agregarOpcion"_s);
    opcion = t.dialogo<DialogoAgregarOpcion>();
    ASSERT_TRUE(opcion);
    escribir(campo(opcion, u"opcion"_s), u"M"_s);
    pulsar(opcion, u"agregar"_s);
    // The bar is still empty right after the press, so the text awaited next comes from this
    // attempt and not from an earlier one.
    EXPECT_EQ(t.r->mensaje(), QString());
    EXPECT_TRUE(esperarQue([&] { return t.r->mensaje() == u"Talla: hay valores repetidos"_s; }))
        << t.r->mensaje().toStdString();
    EXPECT_EQ(variantesDe(t, modelo.id).size(), 8u);

    // "Aplicar" with no amount changes nothing; with one, every variant takes it.
    const auto precio = [&](const QString& texto) {
        auto* tarjetaActual = tarjeta(t, u"Playera"_s);
        pulsar(tarjetaActual, u"precioModelo"_s);
        QPointer<DialogoPrecioModelo> p = t.dialogo<DialogoPrecioModelo>();
        ASSERT_TRUE(p);
        EXPECT_EQ(textoDe(p, u"titulo"_s), u"Precio de todo \"Playera\""_s);
        EXPECT_TRUE(esperarQue([&] { return p->campo()->edicion()->hasFocus(); }));
        escribir(p->campo(), texto);
        // Connected before Enter so that the signal cannot be missed. It arrives even when the
        // amount is unreadable, which lets the case that changes nothing wait in the same way.
        QSignalSpy terminado(tarjetaActual, &TarjetaModeloProductos::terminado);
        QTest::keyClick(p->campo()->edicion(), Qt::Key_Return);
        ASSERT_TRUE(cerrado(p));
        ASSERT_TRUE(esperarQue([&] { return terminado.count() == 1; }));
        t.asentar();
    };
    const auto precios = [&] {
        QList<qint64> r;
        for (const auto& v : variantesDe(t, modelo.id)) {
            r << v.precio;
        }
        return r;
    };
    const QList<qint64> antes = precios();
    // The first variant has its own price and the two XG ones inherited it; the five between them
    // keep the original. Uneven prices make it visible if an unreadable amount levels them.
    EXPECT_EQ(antes, QList<qint64>({12000, 10000, 10000, 10000, 10000, 10000, 12000, 12000}));
    precio(u"abc"_s);
    EXPECT_EQ(precios(), antes);
    precio(u"99.50"_s);
    for (const auto& v : variantesDe(t, modelo.id)) {
        EXPECT_EQ(v.precio, 9950) << v.nombre.toStdString();
    }
}

TEST(Modelos, LaTablaDeExistenciasDeUnaYDeDosDimensiones) {
    TiendaProductos t;
    const auto gorra = crearModelo(t, u"Gorra"_s, {{u"Talla"_s, {u"Chica"_s, u"Grande"_s}}});
    QStringList colores;
    // Twelve long colour names make the second model's table too wide for the narrow window used
    // below.
    for (int i = 1; i <= 12; ++i) {
        colores << u"Color número %1"_s.arg(i);
    }
    crearModelo(t, u"Sudadera"_s, {{u"Talla"_s, {u"CH"_s, u"M"_s}}, {u"Color"_s, colores}});
    const auto gorras = variantesDe(t, gorra.id);
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        datos.transaccion([&] { s.inventario.registrar(2500, gorras[1].id, db::TipoMovimiento::inicial); });
    });
    t.asentar();

    // Opens the card and then its stock table. The lambda returns a pointer, so a missing card is
    // recorded with EXPECT and reported as null; the caller's ASSERT then stops the test.
    const auto abrirTabla = [&](const QString& modelo) -> DialogoTablaExistencias* {
        auto* c = tarjeta(t, modelo);
        EXPECT_TRUE(c);
        if (!c) {
            return nullptr;
        }
        c->abrir(true);
        pulsar(c, u"tabla"_s);
        return t.dialogo<DialogoTablaExistencias>();
    };
    QPointer<DialogoTablaExistencias> d = abrirTabla(u"Gorra"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, u"titulo"_s), u"Existencias de Gorra"_s);
    QTableWidget* tabla = d->tabla();
    // With a single dimension the options run down the first column, under an empty header, and
    // one column holds the stock.
    ASSERT_EQ(tabla->columnCount(), 2);
    EXPECT_EQ(tabla->horizontalHeaderItem(0)->text(), QString());
    EXPECT_EQ(tabla->horizontalHeaderItem(1)->text(), u"Existencia"_s);
    EXPECT_EQ(tabla->item(0, 0)->text(), u"Chica"_s);
    EXPECT_TRUE(tabla->item(0, 0)->font().bold());
    EXPECT_EQ(tabla->item(0, 1)->text(), u"0"_s);
    // Row 1 is Grande, whose 2500 thousandths read "2.5". Chica has no stock movement and shows
    // "0", not a blank cell.
    EXPECT_EQ(tabla->item(1, 1)->text(), u"2.5"_s);
    capturar(d, u"modelo_tabla_una"_s);
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(cerrado(d));

    // In a narrow window the wide table scrolls sideways inside its dialog.
    t.r->raiz.resize(500, 720);
    vaciarEventos();
    d = abrirTabla(u"Sudadera"_s);
    ASSERT_TRUE(d);
    // With two dimensions the sizes are the rows and the colours the columns: 1 title column + 12
    // colours = 13.
    EXPECT_EQ(d->tabla()->columnCount(), 13);
    EXPECT_LE(d->frameGeometry().width(), 500);
    // A maximum above 0 means the columns do not fit the viewport. The range is known only after
    // layout, so it is polled.
    EXPECT_TRUE(esperarQue([&] { return d->tabla()->horizontalScrollBar()->maximum() > 0; }));
    capturar(d, u"modelo_tabla_500"_s);
    capturar(&t.r->raiz, u"modelo_tarjeta_500"_s);
    pulsar(d, u"cerrar"_s);
    EXPECT_TRUE(cerrado(d));
}

TEST(Modelos, UnaVarianteSinSuModeloNoSeLista) {
    TiendaProductos t;
    const auto modelo = crearModelo(t, u"Playera"_s, {{u"Talla"_s, {u"CH"_s}}});
    t.producto(u"Arroz"_s, 3000);
    t.asentar();
    // The card has to be there first, or its absence at the end would prove nothing about the
    // deleted model.
    ASSERT_TRUE(tarjeta(t, u"Playera"_s));
    // A model row that went missing (a foreign row synced without its model).
    t.e.bd([id = modelo.id](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"PRAGMA foreign_keys = OFF"_s);
        datos.ejecutar(u"DELETE FROM grupos_variantes WHERE id = ?"_s, {id});
        datos.ejecutar(u"PRAGMA foreign_keys = ON"_s);
    });
    t.producto(u"Frijol"_s, 2800); // a change the list hears

    ASSERT_TRUE(esperarQue([&] { return t.lista()->findChildren<TarjetaModeloProductos*>().isEmpty(); }));
    // The exact list shows that the orphaned variant does not turn up as an ordinary product row
    // either.
    EXPECT_TRUE(esperarQue([&] { return t.nombres() == QStringList({u"Arroz"_s, u"Frijol"_s}); }));
}

// Cards come before plain products whatever their names, so Arroz is reached after Playera. Each
// key press starts where the last one left the focus, so the order of the expectations is part of
// the test.
TEST(Modelos, LasFlechasRecorrenTarjetasYRenglonesEnOrden) {
    TiendaProductos t;
    crearModelo(t, u"Gorra"_s, {{u"Talla"_s, {u"U"_s}}});
    crearModelo(t, u"Playera"_s, {{u"Talla"_s, {u"CH"_s, u"M"_s}}});
    t.producto(u"Arroz"_s, 3000);
    t.producto(u"Frijol"_s, 2800);
    t.asentar();
    TarjetaModeloProductos* gorra = tarjeta(t, u"Gorra"_s);
    TarjetaModeloProductos* playera = tarjeta(t, u"Playera"_s);
    ASSERT_TRUE(gorra && playera);
    ASSERT_TRUE(esperarQue([&] { return t.nombres() == QStringList({u"Arroz"_s, u"Frijol"_s}); }));
    QWidget* cabezaGorra = hijo<QWidget>(gorra, u"cabeza"_s);
    QWidget* cabezaPlayera = hijo<QWidget>(playera, u"cabeza"_s);
    RenglonProducto* arroz = t.renglon(u"Arroz"_s);
    RenglonProducto* frijol = t.renglon(u"Frijol"_s);
    // Sends the key to whatever widget has the application's focus and returns the one that has it
    // afterwards. It needs the window to be active, since otherwise there is no focus widget to
    // receive the key.
    const auto tecla = [](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        return QApplication::focusWidget();
    };

    // Closed cards: the heads, then the rows; Up on the first goes back to the search, the last keeps the keyboard.
    t.lista()->buscador()->setFocus();
    EXPECT_EQ(tecla(Qt::Key_Down), cabezaGorra);
    EXPECT_EQ(tecla(Qt::Key_Up), t.lista()->buscador());
    EXPECT_EQ(tecla(Qt::Key_Down), cabezaGorra);
    EXPECT_EQ(tecla(Qt::Key_Down), cabezaPlayera);
    EXPECT_EQ(tecla(Qt::Key_Down), arroz);
    EXPECT_EQ(tecla(Qt::Key_Up), cabezaPlayera);
    // An open card: its head, its variant rows, then the next rows.
    tecla(Qt::Key_Return);
    ASSERT_TRUE(playera->abierta());
    const QList<RenglonProducto*> variantes = playera->renglones();
    ASSERT_EQ(variantes.size(), 2);
    EXPECT_EQ(tecla(Qt::Key_Down), variantes[0]);
    EXPECT_EQ(tecla(Qt::Key_Down), variantes[1]);
    EXPECT_EQ(tecla(Qt::Key_Down), arroz);
    EXPECT_EQ(tecla(Qt::Key_Down), frijol);
    // A second Down on the last row goes nowhere: it neither wraps to the top nor drops the focus.
    EXPECT_EQ(tecla(Qt::Key_Down), frijol);
    EXPECT_EQ(tecla(Qt::Key_Up), arroz);
    // Going up from the plain rows enters the open card at its last variant, not at its head.
    EXPECT_EQ(tecla(Qt::Key_Up), variantes[1]);
    EXPECT_EQ(tecla(Qt::Key_Up), variantes[0]);
    EXPECT_EQ(tecla(Qt::Key_Up), cabezaPlayera);
    EXPECT_EQ(tecla(Qt::Key_Up), cabezaGorra);
    capturar(&t.r->raiz, u"modelo_flechas_1280"_s);
}

// The list reads again while a card is open (a sale or a sync elsewhere moves stock): the card is the same, still
// open, and the keyboard stays on its row. The model's dialogs act on the model even when its card is gone before
// they are answered: what was typed is stored.
TEST(Modelos, UnaRelecturaConservaLaTarjetaYSusDialogos) {
    TiendaProductos t;
    const auto modelo = crearModelo(t, u"Playera"_s, {{u"Talla"_s, {u"CH"_s, u"M"_s}}});
    t.producto(u"Pepsi"_s, 1700);
    const auto variantes = variantesDe(t, modelo.id);
    t.asentar();
    TarjetaModeloProductos* c = tarjeta(t, u"Playera"_s);
    ASSERT_TRUE(c);
    // Becomes null if the card is destroyed, so later checks can tell a card that was kept from
    // one that was rebuilt.
    QPointer<TarjetaModeloProductos> misma(c);
    auto* cabeza = hijo<QAbstractButton>(c, u"cabeza"_s);
    cabeza->setFocus();
    QTest::keyClick(cabeza, Qt::Key_Return);
    ASSERT_TRUE(c->abierta());
    QTest::keyClick(cabeza, Qt::Key_Down);
    // value(0) gives null when the card has no rows, and the next line catches that; first() on an
    // empty list would be undefined.
    QPointer<RenglonProducto> fila(c->renglones().value(0));
    ASSERT_TRUE(fila && fila->hasFocus());
    // Makes the list read again by storing a stock movement on the first variant, and returns once
    // the list says it has shown the result. The spy comes before the movement so that a quick
    // reread is not missed.
    const auto relectura = [&](qint64 cantidad) {
        QSignalSpy mostrada(t.lista(), &ListaProductos::mostrada);
        t.e.bd([&](Servicios& s) { s.inventario.registrar(cantidad, variantes[0].id, db::TipoMovimiento::inicial); });
        ASSERT_TRUE(esperarQue([&] { return mostrada.count() > 0; }));
        vaciarEventos();
    };
    relectura(3000);
    ASSERT_TRUE(misma);
    // The same address means that the card was updated in place, which is what lets it keep its
    // open state and its focus.
    EXPECT_EQ(tarjeta(t, u"Playera"_s), misma.data());
    EXPECT_TRUE(misma->abierta());
    // Both subtitles, the card's and the row's, must show the 3000 thousandths just stored as 3,
    // so the kept widgets are refreshed and not merely left alone.
    EXPECT_EQ(misma->subtitulo(), u"2 variantes · Talla · existencia 3"_s);
    ASSERT_TRUE(fila);
    EXPECT_TRUE(fila->hasFocus());
    EXPECT_EQ(fila->subtitulo(), u"Sin código · Existencia: 3 piezas"_s);

    // "Precio de todo el modelo": a reread while it is open, then the amount and Enter.
    pulsar(misma, u"precioModelo"_s);
    QPointer<DialogoPrecioModelo> p = t.dialogo<DialogoPrecioModelo>();
    ASSERT_TRUE(p);
    // This reread happens under the open dialog, before an amount has been typed.
    relectura(1000);
    escribir(p->campo(), u"99.50"_s);
    QTest::keyClick(p->campo()->edicion(), Qt::Key_Return);
    ASSERT_TRUE(cerrado(p));
    EXPECT_TRUE(esperarQue([&] {
        const auto v = variantesDe(t, modelo.id);
        return v[0].precio == 9950 && v[1].precio == 9950;
    }));
    t.asentar();
    // An empty message bar shows that the price change went through without an error being
    // reported.
    EXPECT_EQ(t.r->mensaje(), QString());

    // "Agregar opción" whose card a search took away before the answer: the option is added all the same.
    pulsar(tarjeta(t, u"Playera"_s), u"agregarOpcion"_s);
    QPointer<DialogoAgregarOpcion> opcion = t.dialogo<DialogoAgregarOpcion>();
    ASSERT_TRUE(opcion);
    t.buscar(u"Pepsi"_s);
    // The search has destroyed the card while its dialog is still open, so the answer below cannot
    // depend on the card being alive.
    ASSERT_FALSE(misma);
    escribir(campo(opcion, u"opcion"_s), u"G"_s);
    QTest::keyClick(campo(opcion, u"opcion"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(cerrado(opcion));
    // Checked in the database because the filtered list no longer shows the model: two sizes plus
    // the new one make 3.
    EXPECT_TRUE(esperarQue([&] { return variantesDe(t, modelo.id).size() == 3; }));
}
