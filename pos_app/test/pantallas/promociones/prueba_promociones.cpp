/*
 * Exercises promotions from the text that describes them to the page and dialog that create them
 * and switch them off. TiendaPromociones prepares a till with products and a model, opens the
 * page, and offers the steps the tests share: open the dialog, add targets, press "Crear", read
 * the rows and read what was stored. A dialog survives a refused "Crear" and is used again for the
 * next attempt, but its pointer is finished once the promotion is created. The last test sends
 * barcode scans to controls that take none and then checks that Enter still works on them.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_productos.h"
#include "pantallas/ayuda_teclas.h"

#include "dialogos/buscar_producto.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/productos/dialogos_modelo.h"
#include "pantallas/productos/tarjeta_modelo.h"
#include "pantallas/promociones/dialogo_promocion.h"
#include "pantallas/promociones/elegir_modelo.h"
#include "pantallas/promociones/interruptor_pedido.h"
#include "pantallas/promociones/pantalla_promociones.h"
#include "widgets/paginas.h"

#include "db/tablas_promociones.h"
#include "servicios/variantes.h"

#include <QComboBox>
#include <QListWidget>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Builds a promotion in memory for the describing functions; it is never stored. Percentages are
// in hundredths of a percent (10000 is 100 %), quantities in thousandths (12000 is 12) and prices
// in centavos (1000 is $10.00). Dates and days stay unset.
db::Promocion promocion(const QString& tipo, qint64 n, qint64 m, qint64 porcentajePb, qint64 cantidadMinima = 0,
                        qint64 precio = 0) {
    db::Promocion p;
    p.tipo = tipo;
    p.n = n;
    p.m = m;
    p.porcentajePb = porcentajePb;
    p.cantidadMinima = cantidadMinima;
    p.precio = precio;
    return p;
}

// A till on the products section with two products and a model, and the promotions page opened from there.
struct TiendaPromociones {
    TiendaPromociones() {
        refresco = t.producto(u"Refresco"_s, 1800);
        t.producto(u"Galletas"_s, 2500);
        // The model is created through the service, as t.producto() makes plain products. It is
        // the one model of the till, so the model picker has a single row, "Playera".
        t.e.bd([this](Servicios& s) {
            s.variantes.crear(t.dueno, u"Playera"_s, {{u"Talla"_s, {u"CH"_s, u"M"_s}}}, 10000, 0, u"16"_s, 0, false,
                              u"pct"_s);
        });
        // The data must be in place before the page opens. A constructor can't hold fatal
        // assertions, so the result of the wait is dropped here, and a test notices a missing page
        // through pagina() or the dialog it opens.
        t.asentar();
        pulsar(t.pantalla, u"promociones"_s);
        esperarQue([this] { return pagina() && pagina()->leida(); });
    }
    // Null when the page on top is of another class, which is why the constructor tests the
    // pointer before asking whether the page has read its list.
    PantallaPromociones* pagina() { return qobject_cast<PantallaPromociones*>(t.r->raiz.paginas().arriba()); }

    // "Nueva promoción" by Enter, where the keyboard is when the page opens.
    DialogoPromocion* abrirDialogo() {
        auto* boton = hijo<QWidget>(pagina(), u"nuevaPromocion"_s);
        boton->setFocus();
        QTest::keyClick(boton, Qt::Key_Return);
        auto* d = t.dialogo<DialogoPromocion>();
        // A missing dialog goes back as null for the caller to assert on, because a fatal
        // assertion can't be used in a function that returns a value. The name is filled in here,
        // so a promotion is called "Promo" unless the test writes another.
        if (d) {
            escribir(campo(d, u"nombre"_s), u"Promo"_s);
        }
        return d;
    }
    // Chooses the product by keys in the search.
    void agregarProducto(DialogoPromocion* d, const QString& nombre) {
        auto* boton = hijo<QAbstractButton>(d, u"producto"_s);
        boton->setFocus();
        QTest::keyClick(boton, Qt::Key_Space);
        QPointer<DialogoBuscarProducto> busqueda = t.dialogo<DialogoBuscarProducto>();
        // A fatal assertion leaves this helper alone; the calling test goes on with its next line.
        ASSERT_TRUE(busqueda);
        escribir(campo(busqueda, u"busqueda"_s), nombre);
        // Enter must wait for the results: pressed on an empty list, it would have nothing to
        // choose. Then one Enter goes to the search field and another to the list, where it takes
        // the current row.
        ASSERT_TRUE(esperarQue([&] { return !busqueda->resultados().empty(); }));
        QTest::keyClick(campo(busqueda, u"busqueda"_s)->edicion(), Qt::Key_Return);
        QTest::keyClick(hijo<QListWidget>(busqueda, u"resultados"_s), Qt::Key_Return);
        ASSERT_TRUE(cerrado(busqueda));
        // The choice reaches the dialog from the event loop.
        EXPECT_TRUE(esperarQue([&] { return d->chips().contains(nombre); }));
    }
    void agregarModelo(DialogoPromocion* d) {
        pulsar(d, u"modelo"_s);
        QPointer<DialogoElegirModelo> elegir = t.dialogo<DialogoElegirModelo>();
        ASSERT_TRUE(elegir);
        EXPECT_EQ(textoDe(elegir, u"titulo"_s), u"Modelo con variantes"_s);
        // Nothing is selected first: Enter takes the row that is current when the picker opens,
        // and that must be the first.
        QTest::keyClick(elegir->lista(), Qt::Key_Return);
        ASSERT_TRUE(cerrado(elegir));
        EXPECT_TRUE(esperarQue([&] { return d->chips().contains(u"Playera"_s); }));
    }
    // "Crear" by Enter on it (Enter in the name field only moves on): the error line, or "(creada)" once the dialog
    // closed.
    QString crear(DialogoPromocion* d) {
        // The dialog may be destroyed once it closes. The guard is tested first, so d->error() is
        // read only while the dialog still exists and shows. The spy must be set before the key,
        // or a signal sent at once would be missed.
        QPointer<DialogoPromocion> guardia(d);
        QSignalSpy terminado(d, &FormularioProducto::guardado);
        auto* boton = hijo<QWidget>(d, u"crear"_s);
        boton->setFocus();
        QTest::keyClick(boton, Qt::Key_Return);
        esperarQue([&] { return terminado.count() == 1; });
        // Lets the closing take effect before visibility is read; otherwise a dialog about to
        // close could pass for a refused one.
        vaciarEventos();
        return !guardia || !guardia->isVisible() ? u"(creada)"_s : d->error();
    }
    // Puts each row in one text, such as "Promo | 3×2 | sí", so a single comparison covers name,
    // detail, switch, number of rows and order. It asks the page for its rows at each call and so
    // can be used inside a wait.
    QStringList renglones() {
        QStringList r;
        for (auto* renglon : pagina()->renglones()) {
            r << textoDe(renglon, u"nombre"_s) + u" | "_s + renglon->detalle() +
                     (renglon->interruptor()->isChecked() ? u" | sí"_s : u" | no"_s);
        }
        return r;
    }
    // Reads through the service and not from the screen, to tell what was stored from what is
    // shown.
    std::vector<db::Promocion> guardadas() {
        return t.e.bd([](Servicios& s) { return s.promociones.todas(); });
    }

    TiendaProductos t;
    db::Producto refresco;
};

} // namespace

TEST(Promociones, DescribirRedondeaLosPorcentajes) {
    // A full discount is told as n×(n − m): take 3, 1 of them free, gives "3×2". With less than
    // 100 % on the next line the long wording is used.
    EXPECT_EQ(describirPromocion(promocion(u"paquete"_s, 3, 1, 10000)), u"3×2"_s);
    EXPECT_EQ(describirPromocion(promocion(u"paquete"_s, 2, 1, 5000)), u"Cada 2, 1 con 50 % de descuento"_s);
    EXPECT_EQ(describirPromocion(promocion(u"mayoreo"_s, 0, 0, 0, 12000, 1000)), u"Desde 12: $10.00 c/u"_s);
    // 1500 thousandths is 1.5, with no trailing zeros, and 123456 centavos is $1,234.56, with the
    // thousands separator.
    EXPECT_EQ(describirPromocion(promocion(u"mayoreo"_s, 0, 0, 0, 1500, 123456)), u"Desde 1.5: $1,234.56 c/u"_s);
    EXPECT_EQ(describirPromocion(promocion(u"porcentaje"_s, 0, 0, 1000)), u"10 % de descuento"_s);
    // A synced percentage that is not whole: halves away from zero.
    EXPECT_EQ(describirPromocion(promocion(u"porcentaje"_s, 0, 0, 1250)), u"13 % de descuento"_s);
    EXPECT_EQ(describirPromocion(promocion(u"porcentaje"_s, 0, 0, 1249)), u"12 % de descuento"_s);
    // 3350 is 33.5 %, shown as 34: the package text rounds in the same way as the plain
    // percentage.
    EXPECT_EQ(describirPromocion(promocion(u"paquete"_s, 3, 1, 3350)), u"Cada 3, 1 con 34 % de descuento"_s);
    // A type that isn't known is described by its percentage. -150 is -1.5 %, and rounding away
    // from zero gives -2; adding a half and rounding down would give -1.
    EXPECT_EQ(describirPromocion(promocion(u"otro"_s, 0, 0, -150)), u"-2 % de descuento"_s);

    db::Promocion p = promocion(u"porcentaje"_s, 0, 0, 1000);
    EXPECT_EQ(detallePromocion(p), u"10 % de descuento"_s);
    // With one end of the period missing, the text says "al fin" in its place; with neither, the
    // period is left out. The days are printed as stored, by number.
    p.desde = u"2025-03-01"_s;
    EXPECT_EQ(detallePromocion(p), u"10 % de descuento · del 2025-03-01 al fin"_s);
    p.hasta = u"2025-03-31"_s;
    p.diasSemana = u"1,5"_s;
    EXPECT_EQ(detallePromocion(p), u"10 % de descuento · del 2025-03-01 al 2025-03-31 · días 1,5"_s);
}

TEST(Promociones, SeCreaPorTeclasUnTresPorDosYSeApaga) {
    TiendaPromociones x;
    ASSERT_TRUE(x.pagina());
    EXPECT_EQ(textoDe(x.pagina(), u"titulo"_s), u"Promociones"_s);
    EXPECT_EQ(x.pagina()->textoVacio(), u"Sin promociones"_s);
    capturar(&x.t.r->raiz, u"promociones_vacia"_s);

    DialogoPromocion* d = x.abrirDialogo();
    ASSERT_TRUE(d);
    // Refused for lack of products, which leaves the dialog open with its values, so the same
    // pointer serves for the next attempt.
    EXPECT_EQ(x.crear(d), u"Elige los productos de la promoción"_s);
    x.agregarProducto(d, u"Refresco"_s);
    x.agregarProducto(d, u"Refresco"_s); // twice: one chip
    EXPECT_EQ(d->chips(), QStringList({u"Refresco"_s}));
    capturar(d, u"promocion_dialogo_1280"_s);
    EXPECT_EQ(x.crear(d), u"(creada)"_s);
    ASSERT_TRUE(esperarQue([&] { return x.renglones().size() == 1; }));
    // The test typed no figures, so 3, 1 and 100 % are what the dialog offers when it opens.
    EXPECT_EQ(x.renglones(), QStringList({u"Promo | 3×2 | sí"_s}));
    auto guardadas = x.guardadas();
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].tipo, u"paquete"_s);
    EXPECT_EQ(guardadas[0].n, 3);
    EXPECT_EQ(guardadas[0].m, 1);
    EXPECT_EQ(guardadas[0].porcentajePb, 10000);
    // With no day chosen the field is stored as null, not as an empty text.
    EXPECT_EQ(guardadas[0].diasSemana, std::nullopt);

    // The switch by keys: it moves once the list is read back, and the row stays.
    auto* interruptor = x.pagina()->renglones().front()->interruptor();
    interruptor->setFocus();
    QTest::keyClick(interruptor, Qt::Key_Space);
    ASSERT_TRUE(esperarQue([&] { return x.renglones() == QStringList({u"Promo | 3×2 | no"_s}); }));
    // Switching off keeps the promotion stored and changes its active mark.
    EXPECT_FALSE(x.guardadas()[0].activo);
    // The keyboard stays on the promotion's switch across the reading.
    EXPECT_TRUE(esperarQue(
        [&] { return x.pagina()->window()->focusWidget() == x.pagina()->renglones().front()->interruptor(); }));
    capturar(&x.t.r->raiz, u"promociones_1280"_s);
    x.t.r->raiz.resize(500, 720);
    vaciarEventos();
    capturar(&x.t.r->raiz, u"promociones_500"_s);
    // Back closes the page.
    atras(x.pagina()->focusWidget() ? x.pagina()->focusWidget() : x.pagina());
    // The promotions page was the one page open, so a count of 0 means that it has gone.
    EXPECT_TRUE(esperarQue([&] { return x.t.r->raiz.paginas().cuantas() == 0; }));
}

TEST(Promociones, ElDialogoPasaLosValoresYMuestraLosRechazos) {
    TiendaPromociones x;
    DialogoPromocion* d = x.abrirDialogo();
    ASSERT_TRUE(d);
    x.agregarProducto(d, u"Galletas"_s);
    x.agregarModelo(d);
    x.agregarModelo(d); // twice: one chip
    EXPECT_EQ(d->chips(), QStringList({u"Galletas"_s, u"Playera"_s}));

    struct Caso {
        QString cada, con, descuento;
        QString resultado;
    };
    // The accepted case comes last because it closes the dialog that all three share. In the
    // first, m = 3 isn't less than n = 3. In the second, 12.5 lies between 1 and 100 and is
    // refused all the same, so a fraction of a percent can't be entered here.
    const Caso paquetes[] = {
        {u"3"_s, u"3"_s, u"100"_s, u"Paquete: n de 2 en adelante y m menor que n (3×2: n=3, m=1)"_s},
        {u"3"_s, u"1"_s, u"12.5"_s, u"Paquete: descuento de 1 % a 100 %"_s},
        {u"2"_s, u"1"_s, u"50"_s, u"(creada)"_s},
    };
    for (const Caso& c : paquetes) {
        // All three fields are rewritten in each round, since a refusal leaves the former values
        // in the form.
        escribir(campo(d, u"cada"_s), c.cada);
        escribir(campo(d, u"conDescuento"_s), c.con);
        escribir(campo(d, u"descuento"_s), c.descuento);
        EXPECT_EQ(x.crear(d), c.resultado) << c.descuento.toStdString();
    }
    ASSERT_TRUE(esperarQue([&] { return x.renglones().size() == 1; }));
    EXPECT_EQ(x.renglones(), QStringList({u"Promo | Cada 2, 1 con 50 % de descuento | sí"_s}));
    const auto guardada = x.guardadas().front();
    const auto destinos = x.t.e.bd([id = guardada.id](Servicios&, db::BaseDatos& datos) {
        return datos.promocionProductos().lista(db::igual(db::PromocionProductosTable::c::promocionId, id));
    });
    // One row for the product and one for the model; adding the model twice must not leave a
    // third.
    EXPECT_EQ(destinos.size(), 2u);

    // "Porcentaje": the type by keys puts "10" in "Descuento"; 100 is refused.
    d = x.abrirDialogo();
    ASSERT_TRUE(d);
    x.agregarProducto(d, u"Refresco"_s);
    EXPECT_EQ(d->chips(), QStringList({u"Refresco"_s}));
    QComboBox* tipo = d->tipo();
    tipo->setFocus();
    // The types follow the order paquete, mayoreo, porcentaje, so two steps down from the first
    // reach the last. The data of the entry is checked, not its label.
    QTest::keyClick(tipo, Qt::Key_Down);
    QTest::keyClick(tipo, Qt::Key_Down);
    ASSERT_EQ(tipo->currentData().toString(), u"porcentaje"_s);
    EXPECT_EQ(campo(d, u"descuento"_s)->texto(), u"10"_s);
    EXPECT_FALSE(campo(d, u"cada"_s)->isVisible());
    // A package accepts 100 %, as its free unit needs; a plain percentage stops at 99.
    escribir(campo(d, u"descuento"_s), u"100"_s);
    EXPECT_EQ(x.crear(d), u"Porcentaje: de 1 % a 99 %"_s);

    // "Mayoreo": without a price, then 12 at $10.00, only "Hasta", Monday and Friday.
    QTest::keyClick(tipo, Qt::Key_Up);
    ASSERT_EQ(tipo->currentData().toString(), u"mayoreo"_s);
    EXPECT_TRUE(campo(d, u"desdeCantidad"_s)->isVisible());
    EXPECT_FALSE(campo(d, u"descuento"_s)->isVisible());
    EXPECT_EQ(x.crear(d), u"Mayoreo: indica cantidad mínima y precio"_s);
    // Only the price is missing: the quantity is never typed, and the 12000 stored at the end
    // comes from the 12 that the field already holds.
    escribir(campo(d, u"precioUnidad"_s), u"10.00"_s);
    escribir(campo(d, u"hasta"_s), u"2025-03-31"_s);
    for (const QString& dia : {u"dia_1"_s, u"dia_5"_s}) {
        auto* chip = hijo<QAbstractButton>(d, dia);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
    }
    // Writes the seven chips in order with a star after each pressed one: "L*MMJV*SD" has the
    // first and the fifth pressed, which are Monday and Friday and are stored as "1,5".
    QString dias;
    for (int i = 1; i <= 7; ++i) {
        auto* chip = hijo<QAbstractButton>(d, u"dia_"_s + QString::number(i));
        dias += chip->text() + (chip->isChecked() ? u"*"_s : u""_s);
    }
    EXPECT_EQ(dias, u"L*MMJV*SD"_s);
    capturar(d, u"promocion_mayoreo_1280"_s);
    x.t.r->raiz.resize(500, 720);
    vaciarEventos();
    EXPECT_LE(d->frameGeometry().width(), 500);
    capturar(d, u"promocion_dialogo_500"_s);
    // Narrower still, the long type («Mayoreo (precio desde una cantidad)») never makes the form wider than the
    // dialog shows it: nothing is cut off at the right.
    x.t.r->raiz.resize(360, 720);
    vaciarEventos();
    // Compares the form with the area that shows it. A wider form would lie partly outside the
    // viewport even if the dialog itself fitted the window.
    EXPECT_LE(d->desplazamiento()->widget()->width(), d->desplazamiento()->viewport()->width());
    capturar(d, u"promocion_dialogo_360"_s);
    x.t.r->raiz.resize(500, 720);
    vaciarEventos();
    escribir(campo(d, u"nombre"_s), u"Mayoreo refresco"_s);
    EXPECT_EQ(x.crear(d), u"(creada)"_s);
    ASSERT_TRUE(esperarQue([&] { return x.renglones().size() == 2; }));
    // The newer promotion comes before "Promo", both in the rows and in what the service returns,
    // so at(0) and front() mean the same one.
    EXPECT_EQ(x.renglones().at(0),
              u"Mayoreo refresco | Desde 12: $10.00 c/u · del inicio al 2025-03-31 · días 1,5 | sí"_s);
    const auto mayoreo = x.guardadas().front();
    EXPECT_EQ(mayoreo.diasSemana, u"1,5"_s);
    EXPECT_EQ(mayoreo.cantidadMinima, 12000);
    EXPECT_EQ(mayoreo.precio, 1000);
    EXPECT_EQ(mayoreo.desde, std::nullopt);
    // The hidden fields' values are stored too.
    EXPECT_EQ(mayoreo.n, 3);
    // 1000 is 10 %, not the 100 typed under "Porcentaje" and refused there: the change to
    // "Mayoreo" has put the field back to 10.
    EXPECT_EQ(mayoreo.porcentajePb, 1000);
}

TEST(Promociones, SeAbreDesdeMas) {
    TiendaProductos t;
    // The section is looked up by its name, so the test doesn't depend on its position among the
    // others.
    t.principal->ir(static_cast<int>(t.principal->nombresSecciones().indexOf(u"Más"_s)));
    auto* mas = t.principal->findChild<PantallaMas*>();
    ASSERT_TRUE(mas);
    auto* entrada = hijo<QAbstractButton>(mas, u"entrada_promociones"_s);
    ASSERT_TRUE(entrada);
    EXPECT_TRUE(entrada->isEnabled());
    entrada->click();
    ASSERT_TRUE(esperarQue([&] { return qobject_cast<PantallaPromociones*>(t.r->raiz.paginas().arriba()); }));
}

// A chip removed by keys (Space on its «−») leaves the keyboard on what follows it in the row: the next chip's «−»,
// then, after the last chip, «Producto».
TEST(Promociones, QuitarUnChipDejaElTecladoEnLoQueSigue) {
    TiendaPromociones x;
    DialogoPromocion* d = x.abrirDialogo();
    ASSERT_TRUE(d);
    x.agregarProducto(d, u"Galletas"_s);
    x.agregarModelo(d);
    ASSERT_EQ(d->chips(), QStringList({u"Galletas"_s, u"Playera"_s}));
    // QApplication::focusWidget() reports a widget of the active window, so the dialog must be
    // active before the focus is followed.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
    const auto quitarDe = [&](const QString& nombre) -> QWidget* {
        // Hidden chips are passed over, so one that was removed but still exists as a widget isn't
        // taken for a live one.
        for (QWidget* chip : d->findChildren<QWidget*>(u"chip"_s)) {
            if (chip->isVisible() && textoDe(chip, u"texto"_s) == nombre) {
                return hijo<QWidget>(chip, u"quitar"_s);
            }
        }
        return nullptr;
    };
    // What has the keyboard: a chip's «−» by the chip's name.
    const auto conFoco = []() -> std::string {
        QWidget* foco = QApplication::focusWidget();
        if (!foco || !foco->isVisible()) {
            return "(nada)";
        }
        // The remove buttons share one object name; the text of the chip around it tells which of
        // them has the keyboard.
        if (foco->objectName() == u"quitar"_s) {
            return "quitar " + textoDe(foco->parentWidget(), u"texto"_s).toStdString();
        }
        return foco->objectName().toStdString();
    };
    QWidget* quitarGalletas = quitarDe(u"Galletas"_s);
    ASSERT_TRUE(quitarGalletas);
    quitarGalletas->setFocus(Qt::TabFocusReason);
    QTest::keyClick(quitarGalletas, Qt::Key_Space);
    EXPECT_EQ(d->chips(), QStringList({u"Playera"_s}));
    EXPECT_EQ(conFoco(), "quitar Playera");
    // Sent to whatever has the focus and not to a button looked up by name, so the second removal
    // works only if the first left the keyboard on Playera's button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(d->chips().isEmpty());
    EXPECT_EQ(conFoco(), "producto");
    d->reject();
}

// Away from the sale, a scan made while the keyboard is on a list or a button chooses, creates and opens nothing: the
// promotion's «Modelo con variantes» keeps its row and adds no model, «Crear» creates nothing, a model card's «Agregar
// opción» opens nothing; the window says so as the fields do. A person's Enter on the same control still does it.
TEST(Promociones, UnEscaneoNoEligeNiCreaNiAbreNada) {
    const QString codigo = u"7501055363018"_s;
    // Activates the window before giving the focus, then waits for the control to have it. If it
    // never does, abrir returns null and the case stops before anything is scanned.
    const auto activa = [](QWidget* ventana, QWidget* control) {
        QApplication::setActiveWindow(ventana);
        control->setFocus(Qt::TabFocusReason);
        return esperarQue([&] { return control->hasFocus(); });
    };
    struct Caso {
        const char* nombre;
        // Opens the window, puts the keyboard on the control; gives the window whose bar speaks.
        std::function<QWidget*(TiendaPromociones&)> abrir;
        QString mensaje;
        // Nothing happened; and, after a person's Enter, what it did.
        std::function<void(TiendaPromociones&, QWidget*)> nada;
        std::function<void(TiendaPromociones&)> hecho;
    };
    // Shared by the functions of a case: abrir stores the dialog here, and nada and hecho look at
    // it later. Each case that uses it sets it again, since every case has its own till.
    QPointer<DialogoPromocion> promocion;
    const Caso casos[] = {
        {"«Modelo con variantes»",
         [&](TiendaPromociones& p) -> QWidget* {
             promocion = p.abrirDialogo();
             pulsar(promocion, u"modelo"_s);
             auto* elegir = p.t.dialogo<DialogoElegirModelo>();
             return elegir && activa(elegir, elegir->lista()) ? elegir : nullptr;
         },
         u"«Modelo con variantes» no acepta códigos de barras: se ignoró el código 7501055363018"_s,
         [&](TiendaPromociones&, QWidget* elegir) {
             // The row must still be the first: digits typed on a list can move its current row,
             // and the Enter that ends a scan could choose it.
             EXPECT_EQ(qobject_cast<DialogoElegirModelo*>(elegir)->lista()->currentRow(), 0);
             EXPECT_TRUE(promocion->chips().isEmpty());
         },
         [&](TiendaPromociones&) {
             EXPECT_TRUE(esperarQue([&] { return promocion->chips() == QStringList{u"Playera"_s}; }));
         }},
        {"«Crear»",
         [&](TiendaPromociones& p) -> QWidget* {
             promocion = p.abrirDialogo();
             p.agregarProducto(promocion, u"Refresco"_s);
             return activa(promocion, hijo<QWidget>(promocion, u"crear"_s)) ? promocion.data() : nullptr;
         },
         u"«Crear» no acepta códigos de barras: se ignoró el código 7501055363018"_s,
         [&](TiendaPromociones& p, QWidget*) { EXPECT_TRUE(p.guardadas().empty()); },
         [&](TiendaPromociones& p) { EXPECT_TRUE(esperarQue([&] { return p.guardadas().size() == 1; })); }},
        {"«Agregar opción»",
         [&](TiendaPromociones& p) -> QWidget* {
             // The model card is in the products section under the promotions page, so the page is
             // closed first, and the card is then awaited in the list.
             cerrarPagina(p.pagina());
             vaciarEventos();
             TarjetaModeloProductos* tarjeta = nullptr;
             esperarQue([&] {
                 const auto tarjetas = p.t.lista()->findChildren<TarjetaModeloProductos*>();
                 tarjeta = tarjetas.isEmpty() ? nullptr : tarjetas.first();
                 return tarjeta != nullptr;
             });
             if (!tarjeta) {
                 return nullptr;
             }
             auto* cabeza = hijo<QAbstractButton>(tarjeta, u"cabeza"_s);
             cabeza->setFocus();
             // Enter on the card's header comes before the focus goes to "agregarOpcion"; if that
             // button can't take it, the case ends with a null window.
             QTest::keyClick(cabeza, Qt::Key_Return);
             return activa(p.t.r->raiz.window(), hijo<QWidget>(tarjeta, u"agregarOpcion"_s)) ? p.t.r->raiz.window()
                                                                                             : nullptr;
         },
         u"«Agregar opción» no acepta códigos de barras: se ignoró el código 7501055363018"_s,
         [&](TiendaPromociones& p, QWidget*) {
             // Lets pending events run first, so that a dialog about to open would already be
             // visible and fail the check.
             vaciarEventos();
             for (auto* d : p.t.r->raiz.findChildren<DialogoAgregarOpcion*>()) {
                 EXPECT_FALSE(d->isVisible());
             }
         },
         [&](TiendaPromociones& p) { EXPECT_TRUE(p.t.dialogo<DialogoAgregarOpcion>()); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        TiendaPromociones p;
        // The scan could close the window or destroy the control, so both are held by QPointer and
        // can still be tested afterwards.
        QPointer<QWidget> ventana = caso.abrir(p);
        ASSERT_TRUE(ventana);
        QPointer<QWidget> control = QApplication::focusWidget();
        ASSERT_TRUE(control);
        TeclasConTiempo teclas;
        teclas.escanear(codigo);
        p.t.asentar();
        // Recorded as a failure and followed by the next case; a fatal assertion would end the
        // whole test at the first window that closed.
        if (!ventana || !ventana->isVisible()) {
            ADD_FAILURE() << "la ventana se cerró";
            continue;
        }
        // A scan must leave the keyboard where it was, because the Enter further down is sent to
        // that same control.
        EXPECT_EQ(QApplication::focusWidget(), control.data()) << describir(QApplication::focusWidget()).toStdString();
        const auto* barra = BarraMensajes::de(control);
        ASSERT_TRUE(barra);
        EXPECT_EQ(barra->texto().toStdString(), caso.mensaje.toStdString());
        // Runs before the Enter, which does change things: checked afterwards, what the scan did
        // couldn't be told from what the key did.
        caso.nada(p, ventana);
        // A person's Enter on it.
        QTest::keyClick(control, Qt::Key_Return);
        p.t.asentar();
        // Shows that the control was able to act all along, so the scan had no effect because it
        // was ignored and not because the control was dead.
        caso.hecho(p);
    }
}
