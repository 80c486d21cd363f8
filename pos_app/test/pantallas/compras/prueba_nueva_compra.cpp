#include "estado/servicios.h"
#include "pantallas/ayuda_compras.h"

#include "catalogo/catalogo_base.h"
#include "dialogos/alta_catalogo_base.h"
#include "dominio/dinero.h"
#include "pantallas/compras/dialogo_elegir_producto.h"
#include "pantallas/compras/dialogo_proveedor.h"
#include "pantallas/compras/dialogo_renglon_compra.h"
#include "pantallas/compras/lista_pestana.h"
#include "widgets/casilla.h"
#include "widgets/segmentos.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Opens "Nueva compra" from the purchases page's floating button; its suppliers read.
PantallaNuevaCompra* abrirNueva(TiendaCompras& t, PantallaCompras* compras) {
    EXPECT_TRUE(compras);
    if (!compras) {
        return nullptr;
    }
    pulsar(compras, u"nuevaCompra"_s);
    auto* p = t.pagina<PantallaNuevaCompra>();
    EXPECT_TRUE(p);
    if (p) {
        QSignalSpy leidos(p, &PantallaNuevaCompra::proveedoresLeidos);
        EXPECT_TRUE(esperarQue([&] { return leidos.count() > 0; }));
    }
    return p;
}

QLineEdit* captura(PantallaNuevaCompra* p) {
    return hijo<QLineEdit>(p, u"captura"_s);
}

// Types a code into the capture and presses Enter, as a scanner does.
void escanear(PantallaNuevaCompra* p, const QString& codigo) {
    captura(p)->setFocus();
    QTest::keyClicks(captura(p), codigo);
    QTest::keyClick(captura(p), Qt::Key_Return);
}

// The line dialog that shows over the page, once it shows.
DialogoRenglonCompra* dialogoLinea(PantallaNuevaCompra* p) {
    return dialogoSobre<DialogoRenglonCompra>(p);
}

// Fills the line dialog and accepts it with its button.
void llenar(DialogoRenglonCompra* d, const QString& cantidad, const QString& costo,
            const std::optional<std::pair<QString, QString>>& lote = std::nullopt) {
    ASSERT_TRUE(d);
    escribir(campo(d, u"cantidad"_s), cantidad);
    escribir(campo(d, u"costo"_s), costo);
    if (lote) {
        escribir(campo(d, u"lote"_s), lote->first);
        escribir(campo(d, u"caducidad"_s), lote->second);
    }
    pulsar(d, u"aceptar"_s);
}

QStringList detalles(PantallaNuevaCompra* p) {
    QStringList r;
    for (RenglonLista* renglon : p->renglones()) {
        r << renglon->titulo() + u" | "_s + renglon->detalle() + u" | "_s + textoDe(renglon, u"importe"_s);
    }
    return r;
}

void elegirProveedor(PantallaNuevaCompra* p, const QString& nombre) {
    auto* lista = hijo<QComboBox>(p, u"proveedor"_s);
    ASSERT_TRUE(lista);
    lista->setCurrentIndex(lista->findText(nombre));
}

// Presses "Registrar compra" by keys and waits for the page to close or for the refusal.
void registrar(PantallaNuevaCompra* p) {
    QPointer<PantallaNuevaCompra> pagina(p);
    QSignalSpy rechazada(p, &PantallaNuevaCompra::rechazada);
    auto* boton = hijo<QPushButton>(p, u"registrar"_s);
    ASSERT_TRUE(boton);
    boton->setFocus();
    QTest::keyClick(boton, Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !pagina || !pagina->isVisible() || rechazada.count() > 0; }));
}

const QString kCatalogo = u"codigo,nombre,marca,contenido,categoria,iva_sugerido,imagen\n"
                          "7501000000003,Frijoles bayos,La Sierra,560 g,Abarrotes,16,\n"_s;

} // namespace

TEST(NuevaCompra, ProveedorPreseleccionadoYLoQueFalta) {
    TiendaCompras t;
    t.proveedor(u"Lala"_s);
    PantallaCompras* compras = t.compras();
    PantallaNuevaCompra* p = abrirNueva(t, compras);
    ASSERT_TRUE(p);
    // The only active supplier is selected as soon as it is read.
    EXPECT_TRUE(p->proveedor().has_value());
    EXPECT_EQ(hijo<QComboBox>(p, u"proveedor"_s)->currentText(), u"Lala"_s);
    EXPECT_EQ(p->window()->focusWidget(), captura(p));
    EXPECT_EQ(textoDe(p, u"vacio"_s), u"Agrega los productos que llegaron"_s);
    EXPECT_EQ(textoDe(p, u"total"_s), u"Total $0.00"_s);
    registrar(p);
    EXPECT_EQ(p->mensaje(), u"Agrega productos"_s);
    atras(p);
    ASSERT_TRUE(esperarQue([&] { return !t.pagina<PantallaNuevaCompra>(); }));

    // With several, none is selected until one is chosen.
    t.proveedor(u"Bimbo"_s);
    p = abrirNueva(t, compras);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->proveedor().has_value());
    EXPECT_EQ(hijo<QComboBox>(p, u"proveedor"_s)->count(), 2);
    registrar(p);
    EXPECT_EQ(p->mensaje(), u"Elige el proveedor"_s);
    capturar(&t.r->raiz, u"nueva_compra_vacia"_s);
    // A supplier chosen by keys answers it: the sentence goes.
    auto* proveedores = hijo<QComboBox>(p, u"proveedor"_s);
    proveedores->setFocus(Qt::TabFocusReason);
    QTest::keyClick(proveedores, Qt::Key_Down);
    ASSERT_EQ(proveedores->currentText(), u"Bimbo"_s);
    EXPECT_EQ(p->mensaje().toStdString(), "");

    // "Nuevo proveedor" from here lists and selects the new one.
    pulsar(p, u"nuevoProveedor"_s);
    auto* dialogo = dialogoSobre<DialogoProveedor>(p);
    ASSERT_TRUE(dialogo);
    escribir(campo(dialogo, u"nombre"_s), u"Coca"_s);
    pulsar(dialogo, u"guardar"_s);
    ASSERT_TRUE(esperarQue([&] { return hijo<QComboBox>(p, u"proveedor"_s)->count() == 3; }));
    EXPECT_EQ(hijo<QComboBox>(p, u"proveedor"_s)->currentText(), u"Coca"_s);
}

// The capture: an exact code, a name, several names; never merged; nothing for what is not found.
TEST(NuevaCompra, Captura) {
    TiendaCompras t;
    t.proveedor(u"Lala"_s);
    t.producto(u"Leche entera"_s, 2500, {.codigoBarras = u"7501055300075"_s, .costo = 1850});
    t.producto(u"Leche light"_s, 2600, {.costo = 1900});
    t.producto(u"Queso"_s, 8000);
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);

    QSignalSpy terminada(p, &PantallaNuevaCompra::capturaTerminada);
    escanear(p, u"xyz"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1; }));
    EXPECT_EQ(p->mensaje(), u"No se encontró \"xyz\""_s);
    EXPECT_TRUE(p->lineas().empty());
    EXPECT_EQ(captura(p)->text(), QString());

    // The exact code: its dialog, walked by Enter (the cost accepts for a product without batches).
    escanear(p, u"7501055300075"_s);
    auto* d = dialogoLinea(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), u"Leche entera"_s);
    EXPECT_EQ(campo(d, u"cantidad"_s)->texto(), u"1"_s);
    EXPECT_EQ(textoDe(campo(d, u"cantidad"_s), u"etiqueta"_s), u"Cantidad (pieza)"_s);
    EXPECT_EQ(campo(d, u"costo"_s)->texto(), u"18.50"_s);
    EXPECT_EQ(textoDe(campo(d, u"costo"_s), u"ayuda"_s), u"Último costo: $18.50"_s);
    EXPECT_FALSE(d->findChild<Campo*>(u"lote"_s));
    EXPECT_EQ(d->focusWidget(), campo(d, u"cantidad"_s)->edicion());
    // What was not found is still said until a line is added.
    EXPECT_EQ(p->mensaje(), u"No se encontró \"xyz\""_s);
    QTest::keyClick(campo(d, u"cantidad"_s)->edicion(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(campo(d, u"cantidad"_s)->edicion(), u"12"_s);
    QTest::keyClick(campo(d, u"cantidad"_s)->edicion(), Qt::Key_Return);
    EXPECT_EQ(d->focusWidget(), campo(d, u"costo"_s)->edicion());
    QTest::keyClick(campo(d, u"costo"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 2; }));
    EXPECT_EQ(p->window()->focusWidget(), captura(p));
    EXPECT_EQ(p->mensaje().toStdString(), "");

    // The same code again is a second line, and a cancelled dialog adds none.
    escanear(p, u"7501055300075"_s);
    llenar(dialogoLinea(p), u"1"_s, u"0"_s); // a cost of 0 is accepted
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 3; }));
    escanear(p, u"7501055300075"_s);
    ASSERT_TRUE(dialogoLinea(p));
    QTest::keyClick(campo(dialogoLinea(p), u"cantidad"_s)->edicion(), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 4; }));

    // A name with one match takes it; with several, the chooser (by keys).
    escanear(p, u"ques"_s);
    llenar(dialogoLinea(p), u"2.5"_s, u"60"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 5; }));
    escanear(p, u"leche"_s);
    auto* elegir = dialogoSobre<DialogoElegirProducto>(p);
    ASSERT_TRUE(elegir);
    EXPECT_EQ(elegir->windowTitle(), u"Elige el producto"_s);
    EXPECT_EQ(titulos(elegir->renglones()), QStringList({u"Leche entera"_s, u"Leche light"_s}));
    capturar(elegir, u"nueva_compra_elegir"_s);
    ASSERT_EQ(elegir->focusWidget(), elegir->renglones().first());
    QTest::keyClick(elegir->renglones().first(), Qt::Key_Down);
    QTest::keyClick(elegir->renglones().last(), Qt::Key_Return);
    llenar(dialogoLinea(p), u"1"_s, u"19"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 6; }));

    EXPECT_EQ(
        detalles(p),
        QStringList({u"Leche entera | 12 × $18.50 sin IVA | $257.52"_s, u"Leche entera | 1 × $0.00 sin IVA | $0.00"_s,
                     u"Queso | 2.5 × $60.00 sin IVA | $174.00"_s, u"Leche light | 1 × $19.00 sin IVA | $22.04"_s}));
    EXPECT_EQ(textoDe(p, u"subtotales"_s), u"Subtotal $391.00 · IVA $62.56"_s);
    EXPECT_EQ(textoDe(p, u"total"_s), u"Total $453.56"_s);
    capturar(&t.r->raiz, u"nueva_compra_lineas"_s);

    // A line is edited in place (reached by keys: Down from the capture, Down, Enter); its delete button removes it
    // at once.
    QTest::keyClick(captura(p), Qt::Key_Down);
    ASSERT_EQ(p->window()->focusWidget(), p->renglones()[0]);
    QTest::keyClick(p->renglones()[0], Qt::Key_Down);
    ASSERT_EQ(p->window()->focusWidget(), p->renglones()[1]);
    QTest::keyClick(p->renglones()[1], Qt::Key_Return);
    llenar(dialogoLinea(p), u"3"_s, u"18.5"_s);
    ASSERT_TRUE(esperarQue([&] { return p->lineas()[1].cantidad == 3000; }));
    EXPECT_EQ(p->renglones()[1]->detalle(), u"3 × $18.50 sin IVA"_s);
    pulsar(p->renglones()[0], u"quitar"_s);
    EXPECT_EQ(p->lineas().size(), 3u);
    EXPECT_EQ(p->renglones()[0]->detalle(), u"3 × $18.50 sin IVA"_s);
}

// Codes that come while a capture is still open wait their turn, in order.
TEST(NuevaCompra, CodigosSeguidosEsperanSuTurno) {
    TiendaCompras t;
    t.proveedor(u"Lala"_s);
    t.producto(u"Arroz"_s, 2000, {.codigoBarras = u"111"_s});
    t.producto(u"Frijol"_s, 3000, {.codigoBarras = u"222"_s});
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);
    QSignalSpy terminada(p, &PantallaNuevaCompra::capturaTerminada);
    escanear(p, u"111"_s);
    escanear(p, u"222"_s);
    EXPECT_TRUE(p->capturando());
    auto* primero = dialogoLinea(p);
    ASSERT_TRUE(primero);
    EXPECT_EQ(primero->windowTitle(), u"Arroz"_s);
    pulsar(primero, u"aceptar"_s);
    ASSERT_TRUE(esperarQue([&] {
        auto* d = dialogoLinea(p);
        return d && d->windowTitle() == u"Frijol"_s;
    }));
    pulsar(dialogoLinea(p), u"aceptar"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 2; }));
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Arroz"_s, u"Frijol"_s}));
    EXPECT_FALSE(p->capturando());
}

// A code of the base catalogue opens its register dialog; cancelled, the same text is searched by name.
TEST(NuevaCompra, CatalogoBaseCanceladoSigueConElTexto) {
    TiendaCompras t;
    t.e.bd([](Servicios& s, db::BaseDatos& datos) {
        datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
        s.catalogoBase.cargar(kCatalogo);
    });
    t.proveedor(u"Lala"_s);
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);
    QSignalSpy terminada(p, &PantallaNuevaCompra::capturaTerminada);
    escanear(p, u"7501000000003"_s);
    auto* alta = dialogoSobre<DialogoAltaCatalogo>(p);
    ASSERT_TRUE(alta);
    pulsar(alta, u"cancelar"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1; }));
    EXPECT_EQ(p->mensaje(), u"No se encontró \"7501000000003\""_s);
    EXPECT_TRUE(p->lineas().empty());

    // A store product whose name holds the code is what the text search finds.
    t.producto(u"Caja 7501000000003"_s);
    escanear(p, u"7501000000003"_s);
    alta = dialogoSobre<DialogoAltaCatalogo>(p);
    ASSERT_TRUE(alta);
    pulsar(alta, u"cancelar"_s);
    auto* d = dialogoLinea(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), u"Caja 7501000000003"_s);
    pulsar(d, u"aceptar"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 2; }));
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Caja 7501000000003"_s}));
}

// What the line dialog refuses, and what it takes (an expiry of the right form, even one that is no real day).
TEST(NuevaCompra, DialogoDeLinea) {
    TiendaCompras t;
    t.proveedor(u"Lala"_s);
    t.producto(u"Aspirina"_s, 5000, {.codigoBarras = u"333"_s, .manejaLotes = true});
    t.producto(u"Arroz"_s, 2000, {.codigoBarras = u"111"_s});
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);
    struct Caso {
        QString cantidad;
        QString costo;
        QString lote;
        QString caducidad;
        QString mensaje; // empty: accepted
    };
    const Caso casos[] = {
        {u"0"_s, u"10"_s, u"L1"_s, u"2027-01-31"_s, u"Revisa cantidad y costo"_s},
        {u""_s, u"10"_s, u"L1"_s, u"2027-01-31"_s, u"Revisa cantidad y costo"_s},
        {u"1"_s, u"1.234"_s, u"L1"_s, u"2027-01-31"_s, u"Revisa cantidad y costo"_s},
        {u"1"_s, u""_s, u"L1"_s, u"2027-01-31"_s, u"Revisa cantidad y costo"_s},
        {u"-1"_s, u"10"_s, u"L1"_s, u"2027-01-31"_s, u"Revisa cantidad y costo"_s},
        // A barcode scanned into the quantity is refused for its amount, and the dialog stays.
        {u"7501000000017"_s, u"10"_s, u"L1"_s, u"2027-01-31"_s, mensajeImporteFueraDeRango()},
        {u"1"_s, u"10"_s, u"  "_s, u"2027-01-31"_s, u"Indica el lote y la caducidad (AAAA-MM-DD)"_s},
        {u"1"_s, u"10"_s, u"L1"_s, u"2025-3-01"_s, u"Indica el lote y la caducidad (AAAA-MM-DD)"_s},
        {u"1"_s, u"10"_s, u"L1"_s, u"31/01/2027"_s, u"Indica el lote y la caducidad (AAAA-MM-DD)"_s},
        {u"1"_s, u"10"_s, u" L1 "_s, u" 2025-02-30 "_s, {}},
    };
    escanear(p, u"333"_s);
    auto* d = dialogoLinea(p);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->findChild<Campo*>(u"lote"_s));
    EXPECT_EQ(textoDe(campo(d, u"caducidad"_s), u"etiqueta"_s), u"Caducidad (AAAA-MM-DD)"_s);
    EXPECT_EQ(textoDe(campo(d, u"costo"_s), u"ayuda"_s), QString()); // no last cost yet
    // For a product with batches, Enter in the cost goes on to the batch instead of accepting.
    QTest::keyClick(campo(d, u"costo"_s)->edicion(), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->focusWidget(), campo(d, u"lote"_s)->edicion());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cantidad.toStdString() + " " + c.costo.toStdString() + " " + c.caducidad.toStdString());
        escribir(campo(d, u"cantidad"_s), c.cantidad);
        escribir(campo(d, u"costo"_s), c.costo);
        escribir(campo(d, u"lote"_s), c.lote);
        escribir(campo(d, u"caducidad"_s), c.caducidad);
        if (c.mensaje.isEmpty()) {
            QTest::keyClick(campo(d, u"caducidad"_s)->edicion(), Qt::Key_Return);
            break;
        }
        pulsar(d, u"aceptar"_s);
        EXPECT_EQ(d->mensaje(), c.mensaje);
        EXPECT_TRUE(d->isVisible());
        if (c.cantidad == u"0"_s) {
            capturar(d, u"nueva_compra_linea_error"_s);
        }
    }
    ASSERT_TRUE(esperarQue([&] { return p->lineas().size() == 1; }));
    EXPECT_EQ(p->lineas()[0].lote, u"L1"_s);
    EXPECT_EQ(p->lineas()[0].caducidad, u"2025-02-30"_s);
    EXPECT_EQ(p->renglones()[0]->detalle(), u"1 × $10.00 sin IVA · Lote L1 (2025-02-30)"_s);
}

// "Contado" or "Crédito", and paying out of the till: the box shows only where it applies, and a purchase paid from
// the till is a withdrawal of the cut.
TEST(NuevaCompra, ContadoCreditoYPagoConLaCaja) {
    TiendaCompras t;
    t.proveedor(u"Lala"_s, 10);
    const auto arroz = t.producto(u"Arroz"_s, 2000, {.codigoBarras = u"111"_s, .tasaIva = u"0"_s});
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);
    auto* caja = hijo<CasillaAjustable>(p, u"pagarDeCaja"_s);
    ASSERT_TRUE(caja);
    EXPECT_TRUE(caja->isVisible());
    caja->click();
    EXPECT_TRUE(p->pagoDeCaja());
    pulsar(p, u"opcion_credito"_s);
    EXPECT_FALSE(caja->isVisible());
    EXPECT_FALSE(p->pagoDeCaja());
    pulsar(p, u"opcion_contado"_s);
    EXPECT_TRUE(caja->isVisible());
    EXPECT_FALSE(caja->isChecked());
    EXPECT_FALSE(p->pagoDeCaja());

    escanear(p, u"111"_s);
    llenar(dialogoLinea(p), u"10"_s, u"15"_s);
    ASSERT_TRUE(esperarQue([&] { return p->lineas().size() == 1; }));
    escribir(campo(p, u"factura"_s), u"F-9"_s);
    caja->click();
    capturar(&t.r->raiz, u"nueva_compra_caja"_s);
    registrar(p);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaNuevaCompra>(); }));
    EXPECT_EQ(t.mensaje(), u"Compra registrada por $150.00"_s);
    const CorteCaja corte = t.e.bd([](Servicios& s) { return s.caja.corteX(); });
    EXPECT_EQ(corte.retiros, 15000);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja WHERE tipo = 'retiro' AND motivo = 'Pago a Lala (F-9)' "
                       "AND monto = 15000"_s),
              1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos_proveedor WHERE forma = 'efectivo' AND de_caja = 1"_s), 1);
    EXPECT_EQ(t.e.bd([&](Servicios& s) { return s.inventario.existencia(arroz.id); }), 10000);
}

// Without an open shift the box never shows, and a cash purchase is paid by transfer.
TEST(NuevaCompra, SinTurnoSePagaPorTransferencia) {
    TiendaCompras t(EntornoPrueba::kPinDueno, 1280, 720, false);
    // Without a shift the router shows the open-shift screen: the page goes over it.
    t.proveedor(u"Lala"_s);
    t.producto(u"Arroz"_s, 2000, {.codigoBarras = u"111"_s, .tasaIva = u"0"_s});
    auto* compras = new PantallaCompras(t.estado());
    ASSERT_TRUE(abrirPagina(t.r->pantalla(), compras));
    TiendaCompras::asentar(compras);
    PantallaNuevaCompra* p = abrirNueva(t, compras);
    ASSERT_TRUE(p);
    EXPECT_FALSE(hijo<CasillaAjustable>(p, u"pagarDeCaja"_s)->isVisible());
    escanear(p, u"111"_s);
    llenar(dialogoLinea(p), u"2"_s, u"15"_s);
    ASSERT_TRUE(esperarQue([&] { return p->lineas().size() == 1; }));
    registrar(p);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaNuevaCompra>(); }));
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos_proveedor WHERE forma = 'transferencia' AND de_caja = 0 "
                       "AND monto = 3000"_s),
              1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja"_s), 0);
}

// The IEPS part of the totals shows only when it adds up to a centavo.
TEST(NuevaCompra, TotalesConIeps) {
    TiendaCompras t;
    t.proveedor(u"Lala"_s);
    t.producto(u"Refresco"_s, 2000, {.codigoBarras = u"111"_s, .tasaIepsPb = 800});
    t.producto(u"Chicle"_s, 500, {.codigoBarras = u"222"_s, .tasaIepsPb = 1});
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);
    escanear(p, u"222"_s);
    llenar(dialogoLinea(p), u"1"_s, u"10"_s); // IEPS of 0.1 centavos rounds to none
    ASSERT_TRUE(esperarQue([&] { return p->lineas().size() == 1; }));
    EXPECT_EQ(textoDe(p, u"subtotales"_s), u"Subtotal $10.00 · IVA $1.60"_s);
    escanear(p, u"111"_s);
    llenar(dialogoLinea(p), u"1"_s, u"10"_s);
    ASSERT_TRUE(esperarQue([&] { return p->lineas().size() == 2; }));
    EXPECT_EQ(textoDe(p, u"subtotales"_s), u"Subtotal $20.00 · IVA $3.33 · IEPS $0.80"_s);
    EXPECT_EQ(textoDe(p, u"total"_s), u"Total $24.13"_s);
    // The figures on screen are those stored.
    registrar(p);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaNuevaCompra>(); }));
    EXPECT_EQ(t.contar(u"SELECT total FROM compras"_s), 2413);
    EXPECT_EQ(t.contar(u"SELECT ieps FROM compras"_s), 80);
    EXPECT_EQ(t.contar(u"SELECT iva FROM compras"_s), 333);
}

// "Por surtir": the products below their minimum become the lines, in order; one with batches needs its batch before
// the purchase is registered; a refused registration keeps everything.
TEST(NuevaCompra, DesdePorSurtirYUnRechazoQueConservaTodo) {
    TiendaCompras t;
    const auto lala = t.proveedor(u"Lala"_s, 10);
    t.proveedor(u"Bimbo"_s);
    const auto aceite = t.producto(u"Aceite"_s, 4500, {.costo = 3000, .tasaIva = u"0"_s, .stockMinimo = 5000});
    const auto jarabe =
        t.producto(u"Jarabe"_s, 9000, {.costo = 5000, .tasaIva = u"0"_s, .manejaLotes = true, .stockMinimo = 4000});
    t.existencia(aceite.id, 2);
    // Batch "J1" already exists with another expiry.
    t.compra(lala.id, {{jarabe.id, 1000, 5000, u"J1"_s, u"2027-01-31"_s}}, u"credito"_s);
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        datos.transaccion([&] {
            s.inventario.registrar(-1000, jarabe.id, db::TipoMovimiento::ajuste,
                                   {.loteId = datos.seleccionarUna(u"SELECT id FROM lotes"_s).valor(0).aTexto()});
        });
    });
    // The new purchase comes later than that one.
    t.e.reloj().fijar(EntornoPrueba::inicio() + std::chrono::hours(1));
    PantallaCompras* compras = t.compras();
    ASSERT_TRUE(compras);
    compras->pestanas()->setCurrentWidget(compras->lista(u"surtir"_s));
    auto* comprar = hijo<QPushButton>(compras->lista(u"surtir"_s), u"comprarTodos"_s);
    ASSERT_TRUE(comprar);
    EXPECT_EQ(comprar->text(), u"Comprar los 2 productos"_s);
    QStringList surtir;
    for (QWidget* w : compras->lista(u"surtir"_s)->filas()) {
        if (auto* r = qobject_cast<RenglonLista*>(w)) {
            surtir << r->titulo() + u" | "_s + r->detalle() + u" | "_s + textoDe(r, u"faltan"_s);
        }
    }
    EXPECT_EQ(surtir,
              QStringList({u"Aceite | Hay 2, mínimo 5 | Faltan 3"_s, u"Jarabe | Hay 0, mínimo 4 | Faltan 4"_s}));
    capturar(&t.r->raiz, u"compras_por_surtir"_s);
    comprar->click();
    auto* p = t.pagina<PantallaNuevaCompra>();
    ASSERT_TRUE(p);
    EXPECT_EQ(detalles(p), QStringList({u"Aceite | 3 × $30.00 sin IVA | $90.00"_s,
                                        u"Jarabe | 4 × $50.00 sin IVA · FALTA LOTE | $200.00"_s}));
    EXPECT_TRUE(p->renglones()[1]->resaltado());
    QSignalSpy leidos(p, &PantallaNuevaCompra::proveedoresLeidos);
    ASSERT_TRUE(esperarQue([&] { return leidos.count() > 0; }));
    elegirProveedor(p, u"Lala"_s);
    pulsar(p, u"opcion_credito"_s);
    escribir(campo(p, u"factura"_s), u"R-55"_s);
    registrar(p);
    EXPECT_EQ(p->mensaje(), u"Falta el lote de Jarabe: tócalo para capturarlo"_s);
    capturar(&t.r->raiz, u"nueva_compra_falta_lote"_s);

    p->renglones()[1]->click();
    llenar(dialogoLinea(p), u"4"_s, u"50"_s, std::pair(u"J1"_s, u"2027-02-28"_s));
    ASSERT_TRUE(esperarQue([&] { return p->lineas()[1].lote.has_value(); }));
    EXPECT_EQ(p->mensaje().toStdString(), ""); // no line lacks its batch now
    registrar(p);
    EXPECT_EQ(p->mensaje(), u"El lote J1 ya existe con caducidad 2027-01-31"_s);
    // Everything stays as it was, for another try.
    EXPECT_EQ(p->lineas().size(), 2u);
    EXPECT_EQ(hijo<QComboBox>(p, u"proveedor"_s)->currentText(), u"Lala"_s);
    EXPECT_EQ(campo(p, u"factura"_s)->texto(), u"R-55"_s);
    EXPECT_EQ(hijo<EleccionSegmentada>(p, u"formaPago"_s)->valor(), u"credito"_s);
    EXPECT_TRUE(hijo<QPushButton>(p, u"registrar"_s)->isEnabled());
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM compras"_s), 1);

    p->renglones()[1]->click();
    llenar(dialogoLinea(p), u"4"_s, u"50"_s, std::pair(u"J1"_s, u"2027-01-31"_s));
    ASSERT_TRUE(esperarQue([&] { return p->lineas()[1].caducidad == u"2027-01-31"_s; }));
    registrar(p);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaNuevaCompra>(); }));
    EXPECT_EQ(t.mensaje(), u"Compra registrada por $290.00"_s);
    TiendaCompras::asentar(compras);
    EXPECT_EQ(t.e.bd([&](Servicios& s) { return s.inventario.existencia(aceite.id); }), 5000);
    EXPECT_EQ(t.e.bd([&](Servicios& s) { return s.inventario.existencia(jarabe.id); }), 4000);
    EXPECT_EQ(textoDe(compras->lista(u"surtir"_s), u"vacio"_s), u"Nada por surtir (o sin mínimos configurados)"_s);
    EXPECT_TRUE(hijo<QWidget>(compras->lista(u"surtir"_s), u"vacio"_s)->isVisible());
    compras->pestanas()->setCurrentIndex(0);
    EXPECT_EQ(titulos(compras->lista(u"compras"_s)->filas()).first(), u"Lala · $290.00"_s);
}

// At 500 pixels the fields stack and nothing widens the window.
TEST(NuevaCompra, VentanaAngosta) {
    TiendaCompras t(EntornoPrueba::kPinDueno, 500, 720);
    t.proveedor(u"Distribuidora de Abarrotes y Productos Lácteos del Noroeste de México, S.A. de C.V."_s);
    t.producto(u"Detergente en polvo para ropa blanca y de color con suavizante aroma lavanda 5 kg"_s, 9900,
               {.codigoBarras = u"111"_s});
    PantallaNuevaCompra* p = abrirNueva(t, t.compras());
    ASSERT_TRUE(p);
    escanear(p, u"111"_s);
    capturar(dialogoLinea(p), u"nueva_compra_linea_500"_s);
    llenar(dialogoLinea(p), u"1000"_s, u"1234.56"_s);
    ASSERT_TRUE(esperarQue([&] { return p->lineas().size() == 1; }));
    EXPECT_EQ(t.r->raiz.width(), 500);
    EXPECT_LE(p->width(), 500);
    auto* lista = hijo<QComboBox>(p, u"proveedor"_s);
    EXPECT_LE(lista->mapTo(p, QPoint(lista->width(), 0)).x(), p->width());
    auto* registrarBoton = hijo<QWidget>(p, u"registrar"_s);
    EXPECT_LE(registrarBoton->mapTo(p, QPoint(registrarBoton->width(), 0)).x(), p->width());
    capturar(&t.r->raiz, u"nueva_compra_500"_s);
}
