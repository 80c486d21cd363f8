#include "estado/servicios.h"
#include "pantallas/ayuda_productos.h"
#include "pantallas/teclas_con_tiempo.h"

#include "db/tablas_ventas.h"
#include "reportes/periodo.h"
#include "servicios/negocio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

QComboBox* lista(QWidget* dialogo, const QString& nombre) {
    return hijo<QComboBox>(hijo<QWidget>(dialogo, nombre), u"lista"_s);
}

void elegir(QWidget* dialogo, const QString& nombre, const QString& codigo) {
    QComboBox* l = lista(dialogo, nombre);
    ASSERT_TRUE(l);
    ASSERT_GE(l->findData(codigo), 0) << codigo.toStdString();
    l->setCurrentIndex(l->findData(codigo));
}

// Ticks or clears the choice by keys.
void marcar(QWidget* dialogo, const QString& nombre, bool marcada) {
    auto* casilla = hijo<QCheckBox>(hijo<QWidget>(dialogo, nombre), u"casilla"_s);
    ASSERT_TRUE(casilla);
    ASSERT_TRUE(casilla->isEnabled()) << nombre.toStdString();
    if (casilla->isChecked() != marcada) {
        casilla->setFocus();
        QTest::keyClick(casilla, Qt::Key_Space);
    }
    ASSERT_EQ(casilla->isChecked(), marcada) << nombre.toStdString();
}

bool visible(QWidget* dialogo, const QString& nombre) {
    auto* w = hijo<QWidget>(dialogo, nombre);
    return w && w->isVisibleTo(dialogo);
}

// Presses "Guardar" and waits until the save ended, well or not.
void guardar(FormularioProducto* dialogo) {
    ASSERT_TRUE(dialogo);
    QSignalSpy guardado(dialogo, &FormularioProducto::guardado);
    pulsar(dialogo, u"guardar"_s);
    ASSERT_TRUE(esperarQue([&] { return guardado.count() > 0; }));
}

DialogoProducto* abrirNuevo(TiendaProductos& t) {
    pulsar(t.pantalla, u"nuevoProducto"_s);
    return t.dialogo<DialogoProducto>();
}

} // namespace

TEST(NuevoProducto, ElPrecioSaleDelCostoElMargenYLosImpuestos) {
    TiendaProductos t;
    QPointer<DialogoProducto> d = abrirNuevo(t);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->focusWidget(), campo(d, u"nombre"_s)->edicion());
    EXPECT_FALSE(d->findChild<QWidget*>(u"farmacia"_s)); // not a pharmacy
    auto* incluye = hijo<QCheckBox>(d, u"incluyeImpuestos"_s);
    ASSERT_TRUE(incluye);
    if (incluye->isChecked()) {
        incluye->click();
    }
    escribir(campo(d, u"costo"_s), u"100.00"_s);
    escribir(campo(d, u"ganancia"_s), u"30"_s);
    EXPECT_EQ(campo(d, u"precio"_s)->texto(), u"150.80"_s);
    elegir(d, u"iva"_s, u"exento"_s);
    EXPECT_EQ(campo(d, u"precio"_s)->texto(), u"130.00"_s);
    marcar(d, u"ieps"_s, true);
    EXPECT_EQ(campo(d, u"precio"_s)->texto(), u"140.40"_s);
    capturar(d, u"dialogo_nuevo_producto"_s);

    // Free price: price and cost are stored as 0 whatever the hidden fields hold.
    escribir(campo(d, u"nombre"_s), u"Recarga"_s);
    marcar(d, u"precioLibre"_s, true);
    EXPECT_FALSE(visible(d, u"precio"_s));
    guardar(d);
    EXPECT_TRUE(cerrado(d));
    const auto recarga = t.llamados(u"Recarga"_s);
    ASSERT_EQ(recarga.size(), 1u);
    EXPECT_EQ(recarga[0].precio, 0);
    EXPECT_EQ(recarga[0].costo, 0);
    EXPECT_TRUE(recarga[0].precioLibre);
    EXPECT_EQ(recarga[0].tasaIva, u"exento"_s);
    EXPECT_EQ(recarga[0].tasaIepsPb, 800);
    // The list shows it without being asked.
    EXPECT_TRUE(esperarQue([&] { return t.nombres().contains(u"Recarga"_s); }));
}

TEST(NuevoProducto, UnidadPluLotesYExistenciaInicial) {
    TiendaProductos t;
    struct Caso {
        QString nombre;
        QString unidad;      // chosen first
        QString plu;         // typed while the unit is not "pieza"
        QString unidadFinal; // chosen after
        bool lotes;
        QString inicial;
        qint64 movimiento; // the opening movement, 0 for none
    };
    const std::vector<Caso> casos{
        {u"Queso"_s, u"kg"_s, QString(), u"kg"_s, false, u"2.5"_s, 2500},
        {u"Jamón"_s, u"kg"_s, u"00042"_s, u"pieza"_s, false, u"0"_s, 0},
        {u"Amoxicilina"_s, u"pieza"_s, QString(), u"pieza"_s, true, u"5"_s, 0},
        {u"Clavo"_s, u"pieza"_s, QString(), u"pieza"_s, false, u"1.2345"_s, 0}, // not a quantity: none
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre.toStdString());
        QPointer<DialogoProducto> d = abrirNuevo(t);
        ASSERT_TRUE(d);
        escribir(campo(d, u"nombre"_s), c.nombre);
        elegir(d, u"unidad"_s, c.unidad);
        EXPECT_EQ(visible(d, u"plu"_s), c.unidad != u"pieza"_s);
        if (!c.plu.isEmpty()) {
            escribir(campo(d, u"plu"_s), c.plu);
        }
        elegir(d, u"unidad"_s, c.unidadFinal);
        marcar(d, u"lotes"_s, c.lotes);
        EXPECT_EQ(visible(d, u"existenciaInicial"_s), !c.lotes);
        escribir(campo(d, u"existenciaInicial"_s), c.inicial);
        escribir(campo(d, u"precio"_s), u"10.00"_s);
        guardar(d);
        ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
        const auto guardados = t.llamados(c.nombre);
        ASSERT_EQ(guardados.size(), 1u);
        const db::Producto& p = guardados[0];
        EXPECT_EQ(p.unidad, c.unidadFinal);
        EXPECT_EQ(p.plu, c.plu.isEmpty() ? std::nullopt : std::optional(c.plu));
        EXPECT_EQ(p.manejaLotes, c.lotes);
        EXPECT_EQ(p.precio, 1000);
        const auto movimientos = t.movimientos(p.id);
        if (c.movimiento == 0) {
            EXPECT_TRUE(movimientos.empty());
        } else {
            ASSERT_EQ(movimientos.size(), 1u);
            EXPECT_EQ(movimientos[0].tipo, u"inicial"_s);
            EXPECT_EQ(movimientos[0].cantidad, c.movimiento);
            EXPECT_FALSE(movimientos[0].documentoTipo);
        }
    }
}

TEST(NuevoProducto, FarmaciaAntibioticoPideReceta) {
    TiendaProductos t;
    PreferenciasNegocio p = t.e.estado().preferencias();
    p.giro = Giro::farmacia;
    ASSERT_TRUE(aguardar(t.e.estado().guardarPreferencias(p)));
    QPointer<DialogoProducto> d = abrirNuevo(t);
    ASSERT_TRUE(d);
    ASSERT_TRUE(visible(d, u"farmacia"_s));
    // A pharmacy handles lots by default.
    EXPECT_TRUE(hijo<QCheckBox>(hijo<QWidget>(d, u"lotes"_s), u"casilla"_s)->isChecked());
    marcar(d, u"antibiotico"_s, true);
    auto* receta = hijo<QCheckBox>(hijo<QWidget>(d, u"requiereReceta"_s), u"casilla"_s);
    EXPECT_TRUE(receta->isChecked());
    EXPECT_FALSE(receta->isEnabled());
    d->desplazamiento()->ensureWidgetVisible(hijo<QWidget>(d, u"farmacia"_s));
    capturar(d, u"dialogo_nuevo_farmacia"_s);
    escribir(campo(d, u"nombre"_s), u"Amoxicilina 500 mg"_s);
    escribir(campo(d, u"registroSanitario"_s), u"123M2020"_s);
    escribir(campo(d, u"precio"_s), u"85.00"_s);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    const auto guardados = t.llamados(u"Amoxicilina 500 mg"_s);
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_TRUE(guardados[0].antibiotico);
    EXPECT_TRUE(guardados[0].requiereReceta);
    EXPECT_TRUE(guardados[0].manejaLotes);
    EXPECT_EQ(guardados[0].registroSanitario, u"123M2020"_s);
}

TEST(NuevoProducto, ChequeosCodigoRepetidoYUnReintentoQueNoDuplica) {
    TiendaProductos t;
    t.producto(u"Coca"_s, 1800, {.codigoBarras = u"7501"_s});
    QPointer<DialogoProducto> d = abrirNuevo(t);
    ASSERT_TRUE(d);
    // The form's checks first: nothing is stored.
    escribir(campo(d, u"precio"_s), QString());
    pulsar(d, u"guardar"_s);
    EXPECT_EQ(errorDe(campo(d, u"nombre"_s)), u"Obligatorio"_s);
    EXPECT_EQ(errorDe(campo(d, u"precio"_s)), u"Precio inválido"_s);

    // A used barcode: a message, no product, the dialog stays.
    escribir(campo(d, u"nombre"_s), u"Pepsi"_s);
    escribir(campo(d, u"codigo"_s), u" 7501 "_s);
    escribir(campo(d, u"precio"_s), u"17.00"_s);
    guardar(d);
    EXPECT_EQ(TiendaProductos::mensajeDe(d), u"Ese código ya existe"_s);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(t.llamados(u"Pepsi"_s).empty());

    // The photo step fails (too big), then a retry: one product, with its photo and opening stock.
    escribir(campo(d, u"codigo"_s), u"7502"_s);
    escribir(campo(d, u"existenciaInicial"_s), u"4"_s);
    d->ponerFoto(QByteArray(600 * 1024, 'x'));
    guardar(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->error(), u"La foto es muy grande"_s);
    ASSERT_EQ(t.llamados(u"Pepsi"_s).size(), 1u);
    capturar(d, u"dialogo_nuevo_fallo_foto"_s);
    const QByteArray foto("\xFF\xD8\xFF\xE0 foto", 10);
    d->ponerFoto(foto);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    const auto pepsi = t.llamados(u"Pepsi"_s);
    ASSERT_EQ(pepsi.size(), 1u);
    EXPECT_EQ(pepsi[0].codigoBarras, u"7502"_s);
    const auto movimientos = t.movimientos(pepsi[0].id);
    ASSERT_EQ(movimientos.size(), 1u);
    EXPECT_EQ(movimientos[0].cantidad, 4000);
    auto guardada = t.e.estado().foto(pepsi[0].id);
    ASSERT_TRUE(aguardar(guardada));
    EXPECT_EQ(guardada.result(), foto);
}

TEST(NuevoProducto, PorTeclasDeNombreAGuardar) {
    TiendaProductos t;
    QPointer<DialogoProducto> d = abrirNuevo(t);
    ASSERT_TRUE(d);
    QWidget* foco = d->focusWidget();
    ASSERT_EQ(foco, campo(d, u"nombre"_s)->edicion());
    QTest::keyClicks(foco, u"Sal de mar"_s);
    // A scanner's Enter in the barcode goes on to the next field, not to "Guardar".
    auto* codigo = campo(d, u"codigo"_s)->edicion();
    codigo->setFocus();
    QTest::keyClicks(codigo, u"7503"_s);
    QTest::keyClick(codigo, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(codigo->hasFocus());
    auto* precio = campo(d, u"precio"_s)->edicion();
    precio->setFocus();
    QTest::keyClicks(precio, u"22.50"_s);
    // Enter moves on from field to field; only the last one saves.
    QSignalSpy guardado(d, &FormularioProducto::guardado);
    QTest::keyClick(precio, Qt::Key_Return);
    t.e.asentar();
    vaciarEventos();
    EXPECT_EQ(guardado.count(), 0);
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->focusWidget(), precio);
    for (int i = 0; i < 40 && d && d->isVisible(); ++i) {
        ASSERT_TRUE(d->focusWidget());
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    }
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    const auto sal = t.llamados(u"Sal de mar"_s);
    ASSERT_EQ(sal.size(), 1u);
    EXPECT_EQ(sal[0].precio, 2250);
    EXPECT_EQ(sal[0].codigoBarras, u"7503"_s);

    // Esc closes without storing anything.
    d = abrirNuevo(t);
    ASSERT_TRUE(d);
    QTest::keyClicks(d->focusWidget(), u"Nada"_s);
    QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(cerrado(d));
    EXPECT_TRUE(t.llamados(u"Nada"_s).empty());
}

TEST(EditarProducto, CodigoEntradaYBaja) {
    TiendaProductos t;
    t.producto(u"Coca"_s, 1800, {.codigoBarras = u"7501"_s});
    const QString pepsi = t.producto(u"Pepsi"_s, 1700, {.codigoBarras = u"7502"_s, .categoria = u"Bebidas"_s}).id;
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 2; }));
    const auto abrir = [&] {
        t.renglon(u"Pepsi"_s)->click();
        return t.dialogo<DialogoEditarProducto>();
    };

    // Another product's barcode: its sentence, the row as it was.
    QPointer<DialogoEditarProducto> d = abrir();
    ASSERT_TRUE(d);
    EXPECT_EQ(campo(d, u"codigo"_s)->texto(), u"7502"_s);
    EXPECT_FALSE(visible(d, u"precioSugerido"_s));
    EXPECT_TRUE(visible(d, u"entrada"_s));
    capturar(d, u"dialogo_editar_producto"_s);
    escribir(campo(d, u"codigo"_s), u"7501"_s);
    escribir(campo(d, u"nombre"_s), u"Pepsi cola"_s);
    guardar(d);
    EXPECT_EQ(d->error(), u"El código 7501 ya es de Coca"_s);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(t.leer(pepsi).nombre, u"Pepsi"_s);
    EXPECT_EQ(t.leer(pepsi).codigoBarras, u"7502"_s);

    // A cleared barcode is stored as none; an entry of 3 books one purchase movement of 3000, without a document.
    escribir(campo(d, u"codigo"_s), QString());
    escribir(campo(d, u"entrada"_s), u"3"_s);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    db::Producto p = t.leer(pepsi);
    EXPECT_EQ(p.nombre, u"Pepsi cola"_s);
    EXPECT_FALSE(p.codigoBarras);
    const auto movimientos = t.movimientos(pepsi);
    ASSERT_EQ(movimientos.size(), 1u);
    EXPECT_EQ(movimientos[0].tipo, u"compra"_s);
    EXPECT_EQ(movimientos[0].cantidad, 3000);
    EXPECT_FALSE(movimientos[0].documentoTipo);
    EXPECT_FALSE(movimientos[0].documentoId);
    EXPECT_TRUE(esperarQue([&] {
        auto* r = t.renglon(u"Pepsi cola"_s);
        return r && r->subtitulo() == u"Bebidas · Sin código · Existencia: 3 piezas"_s;
    }));

    // "Activo" off retires it: the row reads "DADO DE BAJA".
    d = [&] {
        t.renglon(u"Pepsi cola"_s)->click();
        return t.dialogo<DialogoEditarProducto>();
    }();
    ASSERT_TRUE(d);
    marcar(d, u"activo"_s, false);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_FALSE(t.leer(pepsi).activo);
    EXPECT_TRUE(esperarQue([&] {
        auto* r = t.renglon(u"Pepsi cola"_s);
        return r && r->subtitulo().endsWith(u" · DADO DE BAJA"_s);
    }));

    // The retired row still opens, by keys, and "Activo" brings the product back with its barcode.
    t.e.bd([&](Servicios& s) { s.catalogo.actualizar(t.dueno, pepsi, 1700, {.codigoBarras = u"7502"_s}); });
    ASSERT_TRUE(esperarQue([&] {
        auto* r = t.renglon(u"Pepsi cola"_s);
        return r && r->subtitulo() == u"Bebidas · 7502 · Existencia: 3 piezas · DADO DE BAJA"_s;
    }));
    capturar(&t.r->raiz, u"producto_dado_de_baja"_s);
    RenglonProducto* baja = t.renglon(u"Pepsi cola"_s);
    baja->setFocus();
    QTest::keyClick(baja, Qt::Key_Return);
    d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    EXPECT_EQ(campo(d, u"codigo"_s)->texto(), u"7502"_s);
    marcar(d, u"activo"_s, true);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_TRUE(t.leer(pepsi).activo);
    EXPECT_EQ(t.leer(pepsi).codigoBarras, u"7502"_s);
    EXPECT_TRUE(esperarQue([&] {
        auto* r = t.renglon(u"Pepsi cola"_s);
        return r && r->subtitulo() == u"Bebidas · 7502 · Existencia: 3 piezas"_s;
    }));
}

TEST(EditarProducto, IvaEIepsSeCorrigenYLasVentasGuardadasConservanLosSuyos) {
    TiendaProductos t;
    // Created at the wrong rate: 16 % where bread is 0 %.
    const QString pan = t.producto(u"PAN BLANCO"_s, 3480, {.costo = 2000}).id;
    t.asentar();
    const auto vender = [&] {
        return t.e
            .bd([&](Servicios& s) {
                return s.ventas.registrar({{.productoId = pan, .cantidad = 1000}}, std::nullopt,
                                          {{u"efectivo"_s, 3480}}, std::nullopt, t.dueno);
            })
            .venta;
    };
    const db::Venta antes = vender();
    EXPECT_EQ(antes.iva, 480);
    EXPECT_EQ(antes.ieps, 0);

    t.renglon(u"PAN BLANCO"_s)->click();
    QPointer<DialogoEditarProducto> d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    QComboBox* iva = lista(d, u"iva"_s);
    ASSERT_TRUE(iva);
    EXPECT_EQ(hijo<QLabel>(hijo<QWidget>(d, u"iva"_s), u"etiqueta"_s)->text(), u"IVA"_s);
    EXPECT_EQ(iva->count(), 4);
    EXPECT_EQ(iva->currentData().toString(), u"16"_s);
    auto* ieps = hijo<QCheckBox>(hijo<QWidget>(d, u"ieps"_s), u"casilla"_s);
    EXPECT_EQ(ieps->text(), u"Lleva IEPS 8 % (alimentos de alta densidad calórica)"_s);
    EXPECT_FALSE(ieps->isChecked());
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"23.20"_s);
    EXPECT_EQ(campo(d, u"ganancia"_s)->texto(), u"50"_s);
    // By keys: "16 %", "8 % (frontera)", "Tasa 0 %". The cost keeps the figure shown (with taxes, as its box says)
    // and the price stays; the cost before taxes and the margin follow the rates.
    iva->setFocus();
    QTest::keyClick(iva, Qt::Key_Down);
    QTest::keyClick(iva, Qt::Key_Down);
    EXPECT_EQ(iva->currentData().toString(), u"0"_s);
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"23.20"_s);
    EXPECT_EQ(campo(d, u"precio"_s)->texto(), u"34.80"_s);
    EXPECT_EQ(campo(d, u"ganancia"_s)->texto(), u"50"_s);
    marcar(d, u"ieps"_s, true);
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"23.20"_s);
    EXPECT_EQ(campo(d, u"precio"_s)->texto(), u"34.80"_s);
    EXPECT_EQ(textoDe(campo(d, u"costo"_s), u"ayuda"_s),
              u"Con el impuesto nuevo el costo sigue en $23.20 con impuestos; se guarda $21.48 sin impuestos"_s);
    capturar(d, u"dialogo_editar_impuestos"_s);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    const db::Producto corregido = t.leer(pan);
    EXPECT_EQ(corregido.tasaIva, u"0"_s);
    EXPECT_EQ(corregido.tasaIepsPb, 800);
    EXPECT_EQ(corregido.precio, 3480);
    EXPECT_EQ(corregido.costo, 2148); // 23.20 with 8 % IEPS

    const db::Venta despues = vender();
    EXPECT_EQ(despues.total, 3480);
    EXPECT_EQ(despues.iva, 0);
    EXPECT_EQ(despues.ieps, 258); // 34.80 = 32.22 + 8 %
    // The sale made before keeps the VAT it was charged with, and the tax report adds each sale's own.
    const db::Venta guardada = t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        return datos.ventas().unica(db::igual(db::VentasTable::c::id, antes.id));
    });
    EXPECT_EQ(guardada.iva, 480);
    const auto hoy = QDate(2026, 12, 14);
    const ResumenImpuestos impuestos =
        t.e.bd([&](Servicios& s) { return s.reportes.impuestos(t.dueno, Periodo::dias(hoy, hoy)); });
    EXPECT_EQ(impuestos.ivaVentas, 480);
    EXPECT_EQ(impuestos.iepsVentas, 258);

    // A tax left as it was keeps the stored rate, whatever the box offers for new products.
    t.e.bd([&](Servicios& s) { s.catalogo.actualizar(t.dueno, pan, 3480, {.tasaIepsPb = 2500}); });
    ASSERT_TRUE(esperarQue([&] { return t.renglon(u"PAN BLANCO"_s)->producto().tasaIepsPb == 2500; }));
    t.renglon(u"PAN BLANCO"_s)->click();
    d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    ieps = hijo<QCheckBox>(hijo<QWidget>(d, u"ieps"_s), u"casilla"_s);
    EXPECT_EQ(ieps->text(), u"Lleva IEPS 25 %"_s);
    EXPECT_TRUE(ieps->isChecked());
    escribir(campo(d, u"nombre"_s), u"Pan blanco"_s);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_EQ(t.leer(pan).tasaIepsPb, 2500);
    EXPECT_EQ(t.leer(pan).tasaIva, u"0"_s);
}

// "Arroz" bought at $22 with taxes included and stored at 16 % VAT, corrected to 0 %: the cost stays $22.00 as the
// owner sees it, so the reports count the profit that was made ($3.00 a bag at $25.00, not $6.03). With the box
// cleared the cost is shown before taxes, and that is the figure kept. The note under the cost says which, while the
// rates differ from the stored ones.
TEST(EditarProducto, CorregirElIvaConservaElCostoComoSeMuestra) {
    TiendaProductos t;
    QPointer<DialogoProducto> nuevo = abrirNuevo(t);
    ASSERT_TRUE(nuevo);
    escribir(campo(nuevo, u"nombre"_s), u"Arroz"_s);
    elegir(nuevo, u"iva"_s, u"16"_s);
    ASSERT_TRUE(hijo<QCheckBox>(nuevo, u"incluyeImpuestos"_s)->isChecked());
    escribir(campo(nuevo, u"costo"_s), u"22"_s);
    escribir(campo(nuevo, u"precio"_s), u"25.00"_s);
    guardar(nuevo);
    ASSERT_TRUE(cerrado(nuevo));
    ASSERT_EQ(t.llamados(u"Arroz"_s).size(), 1u);
    const QString arroz = t.llamados(u"Arroz"_s)[0].id;
    EXPECT_EQ(t.leer(arroz).costo, 1897);
    t.asentar();

    const auto nota = [](QWidget* d) {
        auto* ayuda = hijo<QLabel>(campo(d, u"costo"_s), u"ayuda"_s);
        return ayuda->isVisibleTo(d) ? ayuda->text() : QString();
    };
    const auto abrir = [&] {
        EXPECT_TRUE(esperarQue([&] { return t.nombres().contains(u"Arroz"_s); }));
        t.renglon(u"Arroz"_s)->click();
        return QPointer<DialogoEditarProducto>(t.dialogo<DialogoEditarProducto>());
    };
    QPointer<DialogoEditarProducto> d = abrir();
    ASSERT_TRUE(d);
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"22.00"_s);
    EXPECT_EQ(nota(d), QString());
    QComboBox* iva = lista(d, u"iva"_s);
    iva->setFocus();
    QTest::keyClick(iva, Qt::Key_Down);
    QTest::keyClick(iva, Qt::Key_Down);
    ASSERT_EQ(iva->currentData().toString(), u"0"_s);
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"22.00"_s);
    EXPECT_EQ(campo(d, u"precio"_s)->texto(), u"25.00"_s);
    EXPECT_EQ(nota(d),
              u"Con el impuesto nuevo el costo sigue en $22.00 con impuestos; se guarda $22.00 sin impuestos"_s);
    EXPECT_EQ(textoDe(d, u"resumen"_s), u"Ganas $3.00 por pieza (13.6 % sobre lo que te cuesta)"_s);
    capturar(d, u"editar_iva_costo"_s);
    // Back to the stored rate: nothing to say.
    QTest::keyClick(iva, Qt::Key_Up);
    QTest::keyClick(iva, Qt::Key_Up);
    EXPECT_EQ(nota(d), QString());
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"22.00"_s);
    QTest::keyClick(iva, Qt::Key_Down);
    QTest::keyClick(iva, Qt::Key_Down);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_EQ(t.leer(arroz).tasaIva, u"0"_s);
    EXPECT_EQ(t.leer(arroz).costo, 2200);
    EXPECT_EQ(t.leer(arroz).precio, 2500);

    // The cost shown before taxes keeps that figure when the rate changes.
    t.asentar();
    d = abrir();
    ASSERT_TRUE(d);
    auto* incluye = hijo<QCheckBox>(d, u"incluyeImpuestos"_s);
    incluye->setFocus();
    QTest::keyClick(incluye, Qt::Key_Space);
    ASSERT_FALSE(incluye->isChecked());
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"22.00"_s);
    iva = lista(d, u"iva"_s);
    iva->setFocus();
    QTest::keyClick(iva, Qt::Key_Up);
    QTest::keyClick(iva, Qt::Key_Up);
    ASSERT_EQ(iva->currentData().toString(), u"16"_s);
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"22.00"_s);
    EXPECT_EQ(nota(d), u"Con el impuesto nuevo el costo sigue en $22.00 antes de impuestos"_s);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_EQ(t.leer(arroz).tasaIva, u"16"_s);
    EXPECT_EQ(t.leer(arroz).costo, 2200);
}

TEST(EditarProducto, LotesOKitNoTomanEntradaNiCambianSinInventario) {
    TiendaProductos t;
    const QString galleta = t.producto(u"Galleta"_s, 500).id;
    t.producto(u"Antigripal"_s, 9000, {.manejaLotes = true});
    t.e.bd([&](Servicios& s) { s.kits.crear(t.dueno, u"Kit fiesta"_s, 4000, QString(), {{galleta, 1000}}); });
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 3; }));
    for (const QString& nombre : {u"Antigripal"_s, u"Kit fiesta"_s}) {
        SCOPED_TRACE(nombre.toStdString());
        t.renglon(nombre)->click();
        QPointer<DialogoEditarProducto> d = t.dialogo<DialogoEditarProducto>();
        ASSERT_TRUE(d);
        auto* sinInventario = hijo<QCheckBox>(hijo<QWidget>(d, u"sinInventario"_s), u"casilla"_s);
        EXPECT_EQ(sinInventario->text(), u"Sin inventario (servicio)"_s);
        EXPECT_FALSE(sinInventario->isEnabled());
        EXPECT_FALSE(visible(d, u"entrada"_s));
        d->reject();
        EXPECT_TRUE(cerrado(d));
    }
}

TEST(EditarProducto, PrecioVacioFotoQuitadaYPrecioLibre) {
    TiendaProductos t;
    const QString sal = t.producto(u"Sal"_s, 1200).id;
    const QByteArray foto("\xFF\xD8\xFF\xE0 sal", 9);
    ASSERT_TRUE(aguardar(t.e.estado().guardarFoto(sal, foto)));
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres() == QStringList({u"Sal"_s}); }));
    t.renglon(u"Sal"_s)->click();
    QPointer<DialogoEditarProducto> d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    EXPECT_EQ(hijo<QAbstractButton>(d, u"elegirFoto"_s)->text(), u"Cambiar foto"_s);

    // Without a free price an empty price is the service's refusal; nothing changes.
    escribir(campo(d, u"precio"_s), QString());
    d->ponerFoto(std::nullopt);
    EXPECT_EQ(hijo<QAbstractButton>(d, u"elegirFoto"_s)->text(), u"Agregar foto (opcional)"_s);
    guardar(d);
    EXPECT_EQ(d->error(), u"Precio, costo o mínimo inválidos"_s);
    EXPECT_EQ(t.leer(sal).precio, 1200);

    // A free price with an empty suggestion stores 0; the removed photo is gone.
    marcar(d, u"precioLibre"_s, true);
    EXPECT_TRUE(visible(d, u"precioSugerido"_s));
    escribir(campo(d, u"precioSugerido"_s), QString());
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_TRUE(t.leer(sal).precioLibre);
    EXPECT_EQ(t.leer(sal).precio, 0);
    auto guardada = t.e.estado().foto(sal);
    ASSERT_TRUE(aguardar(guardada));
    EXPECT_FALSE(guardada.result());
    EXPECT_TRUE(esperarQue([&] { return t.renglon(u"Sal"_s) && t.renglon(u"Sal"_s)->precio() == u"Precio libre"_s; }));
}

// Two quick clicks on a row, and Enter on it while its dialog is open, give one "Editar producto": what one save
// stores, no second dialog can put back. Once it closes, the row opens a new one.
TEST(EditarProducto, UnSoloDialogoPorProducto) {
    TiendaProductos t;
    t.producto(u"Pepsi"_s, 1700);
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 1; }));
    const auto abiertos = [&] {
        vaciarEventos();
        int n = 0;
        for (auto* d : t.r->raiz.findChildren<DialogoEditarProducto*>()) {
            n += d->isVisible() ? 1 : 0;
        }
        return n;
    };
    t.renglon(u"Pepsi"_s)->click();
    t.renglon(u"Pepsi"_s)->click();
    QPointer<DialogoEditarProducto> d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    t.e.asentar();
    EXPECT_EQ(abiertos(), 1);
    t.renglon(u"Pepsi"_s)->setFocus();
    QTest::keyClick(t.renglon(u"Pepsi"_s), Qt::Key_Return);
    t.e.asentar();
    EXPECT_EQ(abiertos(), 1);
    EXPECT_EQ(t.dialogo<DialogoEditarProducto>(), d.data());
    pulsar(d, u"cancelar"_s);
    ASSERT_TRUE(cerrado(d));
    t.renglon(u"Pepsi"_s)->click();
    ASSERT_TRUE(t.dialogo<DialogoEditarProducto>());
    EXPECT_EQ(abiertos(), 1);
}

// "Editar producto" opens with the whole name selected: a barcode scanned then (digits and Enter, or Tab) is refused
// in the name field, which gets its name back; so is one scanned after End, at the end of the name. Nothing is saved,
// the dialog stays, and a save afterwards keeps the name.
TEST(EditarProducto, UnCodigoEscaneadoNoRenombraElProducto) {
    TiendaProductos t;
    const QString pepsi = t.producto(u"Pepsi"_s, 1700).id;
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 1; }));
    t.renglon(u"Pepsi"_s)->click();
    QPointer<DialogoEditarProducto> d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    Campo* nombre = campo(d, u"nombre"_s);
    ASSERT_EQ(d->focusWidget(), nombre->edicion());
    for (const bool alFinal : {false, true}) {
        for (const Qt::Key fin : {Qt::Key_Return, Qt::Key_Tab}) {
            SCOPED_TRACE(alFinal);
            if (alFinal) {
                QTest::keyClick(nombre->edicion(), Qt::Key_End);
            } else {
                nombre->edicion()->selectAll();
            }
            QTest::keyClicks(nombre->edicion(), u"7501055300079"_s);
            QTest::keyClick(nombre->edicion(), fin);
            vaciarEventos();
            ASSERT_TRUE(d && d->isVisible());
            EXPECT_EQ(nombre->texto(), u"Pepsi"_s);
            EXPECT_EQ(nombre->edicion()->selectedText(), alFinal ? QString() : u"Pepsi"_s);
            EXPECT_EQ(nombre->error(),
                      u"«Nombre» no acepta códigos de barras: se quitó el código 7501055300079 y quedó «Pepsi»"_s);
            EXPECT_EQ(d->focusWidget(), nombre->edicion());
            EXPECT_EQ(t.leer(pepsi).nombre, u"Pepsi"_s);
        }
    }
    capturar(d, u"editar_producto_escaneo"_s);
    t.r->raiz.resize(500, 720);
    vaciarEventos();
    EXPECT_LE(d->width(), 500);
    capturar(d, u"editar_producto_escaneo_500"_s);
    guardar(d);
    ASSERT_TRUE(cerrado(d)) << d->error().toStdString();
    EXPECT_EQ(t.leer(pepsi).nombre, u"Pepsi"_s);
}

// On a window 690 px high, «Editar producto» fits the screen it is on; Tab down to its last box («Activo (se puede
// vender)»), then a scan: its message's band makes the content shorter, and the box stays inside the visible part.
// Tab back once and forth again while the message shows: the box comes back into sight each time.
TEST(EditarProducto, ElMensajeNoEscondeLaCasillaConElTeclado) {
    TiendaProductos t(1280, 690);
    t.producto(u"Pepsi"_s, 1700);
    t.asentar();
    ASSERT_TRUE(esperarQue([&] { return t.nombres().size() == 1; }));
    t.renglon(u"Pepsi"_s)->click();
    QPointer<DialogoEditarProducto> d = t.dialogo<DialogoEditarProducto>();
    ASSERT_TRUE(d);
    QApplication::setActiveWindow(d);
    vaciarEventos();
    const QRect pantalla = d->screen()->availableGeometry();
    EXPECT_LE(d->frameGeometry().height(), pantalla.height());
    EXPECT_LE(d->frameGeometry().bottom(), pantalla.bottom());

    auto* activo = hijo<QCheckBox>(hijo<QWidget>(d, u"activo"_s), u"casilla"_s);
    ASSERT_TRUE(activo);
    for (int i = 0; i < 40 && QApplication::focusWidget() != activo; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), activo);
    QScrollArea* area = d->desplazamiento();
    // In sight while the message shows (its band gone after its time, the box would be in sight again anyway).
    const auto* barra = d->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(barra);
    const auto aLaVista = [&] {
        vaciarEventos();
        if (!barra->mostrando()) {
            return false;
        }
        const QRect caja(activo->mapTo(d, QPoint(0, 0)), activo->size());
        const QRect vista(area->viewport()->mapTo(d, QPoint(0, 0)), area->viewport()->size());
        return vista.contains(caja);
    };
    TeclasConTiempo teclas;
    teclas.escanear(u"7501055300079"_s);
    ASSERT_TRUE(barra->mostrando());
    EXPECT_TRUE(activo->isChecked());
    EXPECT_TRUE(esperarQue(aLaVista)) << "la casilla en " << activo->mapTo(d, QPoint(0, 0)).y() << ", lo visible hasta "
                                      << area->viewport()->mapTo(d, QPoint(0, 0)).y() + area->viewport()->height();
    capturar(d, u"editar_producto_690_mensaje"_s);
    // The keyboard given to it again from the top of the form (a field's error sends it so) while the message shows.
    campo(d, u"nombre"_s)->edicion()->setFocus(Qt::OtherFocusReason);
    area->verticalScrollBar()->setValue(0);
    activo->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(barra->mostrando());
    EXPECT_TRUE(esperarQue(aLaVista));
}

// A window taller than its screen (the window system has not fitted it yet): «Nuevo producto» opens within the screen,
// its «Guardar» on it.
TEST(NuevoProducto, NoAbreMasAltoQueLaPantalla) {
    TiendaProductos t(1280, 720);
    const QRect pantalla = t.r->raiz.screen()->availableGeometry();
    t.r->raiz.setGeometry(pantalla.x(), pantalla.y(), 1280, pantalla.height() + 400);
    vaciarEventos();
    QPointer<DialogoProducto> d = abrirNuevo(t);
    ASSERT_TRUE(d);
    vaciarEventos();
    EXPECT_LE(d->frameGeometry().height(), pantalla.height());
    const QRect guardar(hijo<QWidget>(d, u"guardar"_s)->mapToGlobal(QPoint(0, 0)),
                        hijo<QWidget>(d, u"guardar"_s)->size());
    EXPECT_TRUE(guardar.top() >= pantalla.top() && guardar.bottom() <= pantalla.bottom())
        << guardar.y() << "-" << guardar.bottom();
}
