#include "estado/servicios.h"
#include "pantallas/venta/tienda_venta.h"

#include "bascula/etiquetas.h"
#include "catalogo/catalogo_base.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "dialogos/dialogo_peso.h"
#include "dominio/dinero.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/venta/panel_captura.h"
#include "pantallas/venta/pantalla_venta.h"
#include "servicios/variantes.h"
#include "widgets/cabecera.h"
#include "widgets/etiqueta_ajustada.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

TEST(Venta, CapturaPorCodigoPrefijoYEtiqueta) {
    TiendaVenta t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"7501055300075"_s});
    t.producto(u"Jamón"_s, 12000, {.codigoBarras = u"2000000000019"_s, .plu = u"123"_s, .unidad = u"kg"_s});
    t.producto(u"Queso"_s, 16000, {.codigoBarras = u"7500000000016"_s, .unidad = u"kg"_s});
    EXPECT_EQ(textoDe(t.venta, u"vacio"_s), u"Escanea o escribe un producto para empezar"_s);
    EXPECT_TRUE(t.capturaLista());

    // "3*" and a piece's code: three pieces, no dialog.
    t.capturar(u"3*7501055300075"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.renglones(), QStringList({u"Refresco | 3 \u00D7 $18.00 | $54.00"_s}));
    EXPECT_TRUE(t.capturaLista());

    // "1.5*" and a code by the kilogram: no weight dialog.
    t.capturar(u"1.5*7500000000016"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.renglones().value(1), u"Queso | 1.5 kg \u00D7 $160.00 | $240.00"_s);

    // The code alone asks for the weight; a cancelled dialog adds nothing and gives the keyboard back.
    t.capturar(u"7500000000016"_s);
    auto* peso = qobject_cast<DialogoPeso*>(t.dialogo(u"dialogoPeso"_s));
    ASSERT_TRUE(peso);
    EXPECT_EQ(textoDe(campo(peso, u"cantidad"_s), u"etiqueta"_s), u"Peso"_s);
    pulsar(peso, u"cancelar"_s);
    t.asentar();
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 2);
    EXPECT_TRUE(t.capturaLista());
    t.capturar(u"7500000000016"_s);
    t.responder(t.dialogo(u"dialogoPeso"_s), u"cantidad"_s, u"0.5"_s, u"agregar"_s);
    EXPECT_EQ(t.renglones().value(2), u"Queso | 0.5 kg \u00D7 $160.00 | $80.00"_s); // a second line by weight
    EXPECT_TRUE(t.capturaLista());

    // A weight label of the PLU adds its grams, whatever prefix was typed; an unknown PLU says so as printed.
    t.capturar(u"2*"_s + etiquetaPeso(u"00123"_s, 1250));
    EXPECT_EQ(t.renglones().value(3), u"Jamón | 1.25 kg \u00D7 $120.00 | $150.00"_s);
    t.capturar(etiquetaPeso(u"00999"_s, 500));
    EXPECT_EQ(t.aviso(), u"La etiqueta es del PLU 00999, que no está en el catálogo"_s);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 4);
    // Adding a line clears the status line.
    t.capturar(u"7501055300075"_s);
    EXPECT_EQ(t.aviso(), QString());
    EXPECT_EQ(t.renglones().value(0), u"Refresco | 4 \u00D7 $18.00 | $72.00"_s);
}

TEST(Venta, FallasDeLaCapturaSeExplican) {
    TiendaVenta t;
    // A price label of a product without price, and a code two products share: nothing is added, the line says why.
    t.producto(u"Pan"_s, 0, {.plu = u"77"_s, .unidad = u"kg"_s});
    ASSERT_TRUE(aguardar(t.e.estado().guardarConfigBascula([&] {
        ConfigBascula c = t.e.estado().configBascula();
        c.etiquetas.valor = ValorEtiqueta::importe;
        return c;
    }())));
    t.capturar(etiquetaPeso(u"00077"_s, 2500));
    EXPECT_EQ(t.aviso(), u"El producto no tiene precio"_s);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_TRUE(t.capturaLista());

    const auto a = t.producto(u"Gansito"_s, 1500, {.codigoBarras = u"750999"_s});
    const auto b = t.producto(u"Pingüino"_s, 1600);
    t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"UPDATE productos SET codigo_barras = '750999' WHERE id = ?"_s, {b.id});
    });
    t.capturar(u"750999"_s);
    EXPECT_EQ(t.aviso(), u"El código 750999 es de varios productos (Gansito y Pingüino): deja el código en uno solo"_s);
    EXPECT_TRUE(t.venta->venta().vacia());

    // "0*" and a free-price product is refused as any other line.
    t.producto(u"Recargas"_s, 0, {.codigoBarras = u"555"_s, .precioLibre = true});
    t.capturar(u"0*555"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.aviso(), u"Cantidad inválida"_s);
    EXPECT_TRUE(t.venta->venta().vacia());
    (void)a;
}

TEST(Venta, CatalogoBaseSegunElUsuario) {
    {
        TiendaVenta cajero(EntornoPrueba::kPinCajero);
        cajero.capturar(u"7501000000003"_s);
        EXPECT_EQ(cajero.aviso(),
                  u"\"Frijoles bayos 560 g\" no está en tu catálogo: pide a un encargado que lo dé de alta"_s);
        EXPECT_EQ(cajero.dialogoAbierto(), nullptr);
    }
    TiendaVenta t;
    t.capturar(u"2*7501000000003"_s);
    auto* alta = t.dialogo(u"altaCatalogoBase"_s);
    ASSERT_TRUE(alta);
    escribir(campo(alta, u"precio"_s), u"32.00"_s);
    pulsar(alta, u"darDeAlta"_s);
    t.asentar();
    EXPECT_EQ(t.renglones(), QStringList({u"Frijoles bayos 560 g | 2 \u00D7 $32.00 | $64.00"_s}));
    EXPECT_TRUE(t.capturaLista());
}

TEST(Venta, BusquedaPorNombre) {
    TiendaVenta t;
    t.producto(u"Aceite 1 L"_s, 4500);
    t.producto(u"Frijol"_s, 3000);
    t.producto(u"Frijol negro"_s, 3200);
    t.e.bd([&](Servicios& s) {
        s.variantes.crear(t.dueno, u"Playera"_s, {{u"Talla"_s, {u"S"_s, u"M"_s}}, {u"Color"_s, {u"Rojo"_s, u"Azul"_s}}},
                          3500, 0, u"16"_s, 0, false, u"pct"_s);
    });

    t.capturar(u"aceite"_s); // one hit: added at once
    EXPECT_EQ(t.renglones(), QStringList({u"Aceite 1 L | 1 \u00D7 $45.00 | $45.00"_s}));

    t.capturar(u"playera"_s); // variants of one model: the chooser, on its first values
    auto* variante = t.dialogo(u"elegirVariante"_s);
    ASSERT_TRUE(variante);
    pulsar(variante, u"agregar"_s);
    t.asentar();
    EXPECT_EQ(t.renglones().value(1), u"Playera S / Rojo | 1 \u00D7 $35.00 | $35.00"_s);
    EXPECT_EQ(t.venta->enCurso(), 0); // nothing of the chooser is left pending: F12 charges at once
    EXPECT_TRUE(t.capturaLista());

    t.capturar(u"2*frijol"_s); // products of no model: "Elige el producto", by name, with prices
    auto* lista = t.dialogo(u"dialogoElegirProducto"_s);
    ASSERT_TRUE(lista);
    EXPECT_EQ(textoDe(lista, u"titulo"_s), u"Elige el producto"_s);
    auto opciones = lista->findChildren<QAbstractButton*>(u"opcion"_s);
    ASSERT_EQ(opciones.size(), 2);
    EXPECT_EQ(textoDe(opciones[1], u"titulo"_s), u"Frijol negro"_s);
    EXPECT_EQ(textoDe(opciones[1], u"derecha"_s), u"$32.00"_s);
    opciones[1]->click();
    t.asentar();
    EXPECT_EQ(t.renglones().value(2), u"Frijol negro | 2 \u00D7 $32.00 | $64.00"_s);

    t.capturar(u"frijol"_s); // cancelled: nothing
    pulsar(t.dialogo(u"dialogoElegirProducto"_s), u"cancelar"_s);
    t.asentar();
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 3);
    EXPECT_EQ(t.aviso(), QString());

    t.capturar(u"xyz"_s);
    EXPECT_EQ(t.aviso(), u"No se encontró \"xyz\""_s);
    EXPECT_TRUE(t.capturaLista());
}

// "No se encontró" speaks of the last capture only: it goes with the next line added, and once the cashier leaves the
// sale (to create the product, say), so that it is not there on coming back with the product made.
TEST(Venta, NoSeEncontroSeVaConElSiguienteRenglonYAlSalirDeLaVenta) {
    TiendaVenta t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    const QString desconocido = u"7501000000997"_s;
    const QString noEncontrado = u"No se encontró \""_s + desconocido + u'"';
    t.capturar(desconocido);
    EXPECT_EQ(t.aviso(), noEncontrado);
    t.capturar(u"111"_s);
    EXPECT_EQ(t.aviso(), QString());
    EXPECT_TRUE(t.venta->filaAviso()->isHidden());

    t.capturar(desconocido);
    EXPECT_EQ(t.aviso(), noEncontrado);
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    ASSERT_TRUE(principal);
    const int productos = static_cast<int>(principal->nombresSecciones().indexOf(u"Productos"_s));
    ASSERT_GE(productos, 0);
    principal->ir(productos);
    t.asentar();
    t.producto(u"Chicle menta"_s, 500, {.codigoBarras = desconocido});
    principal->ir(0);
    t.asentar();
    ASSERT_EQ(principal->pantallaActual(), t.venta);
    EXPECT_EQ(t.aviso().toStdString(), "");
    EXPECT_TRUE(t.venta->filaAviso()->isHidden());
    EXPECT_EQ(t.renglones(), QStringList{u"Refresco | 1 \u00D7 $18.00 | $18.00"_s});
    t.capturar(desconocido);
    EXPECT_EQ(t.renglones().value(1), u"Chicle menta | 1 \u00D7 $5.00 | $5.00"_s);
    EXPECT_EQ(t.aviso(), QString());
}

// "%" and "_" are searched as typed: «100% natural» and «agua_mineral» each find the one product that holds them,
// in the suggestions and with Enter.
TEST(Venta, BusquedaConPorcientoYGuionBajoComoSeEscribe) {
    TiendaVenta t;
    t.producto(u"Leche 100% natural"_s, 2500);
    t.producto(u"Leche 100 natural"_s, 2400);
    t.producto(u"Agua_Mineral 600 ml"_s, 1500);
    t.producto(u"Aguamineral 1 L"_s, 1600);
    for (const auto& [texto, nombre] : {std::pair(u"100% natural"_s, u"Leche 100% natural"_s),
                                        std::pair(u"agua_mineral"_s, u"Agua_Mineral 600 ml"_s)}) {
        SCOPED_TRACE(texto.toStdString());
        t.captura()->setFocus();
        QTest::keyClicks(t.captura(), texto);
        ASSERT_TRUE(esperarQue([&] {
            const auto hallados = t.venta->sugerenciasProductos();
            return hallados.size() == 1 && hallados.front().nombre == nombre;
        }));
        QTest::keyClick(t.captura(), Qt::Key_Return);
        t.asentar();
        EXPECT_TRUE(t.renglones().value(t.renglones().size() - 1).startsWith(nombre + u" | 1 "_s))
            << t.renglones().value(t.renglones().size() - 1).toStdString();
        EXPECT_TRUE(t.capturaLista());
    }
    EXPECT_EQ(t.renglones().size(), 2);
}

TEST(Venta, Sugerencias) {
    TiendaVenta t;
    t.producto(u"Coca-Cola 600 ml"_s, 1800, {.codigoBarras = u"7501000000010"_s}); // the same code as "Coco rallado"
    t.producto(u"Chocolate"_s, 0);
    const auto sugeridos = [&] {
        QStringList lista;
        for (const auto& p : t.venta->sugerenciasProductos()) {
            lista << p.nombre;
        }
        for (const auto& e : t.venta->sugerenciasCatalogo()) {
            lista << ServicioCatalogoBase::nombreSugerido(e);
        }
        return lista;
    };
    const auto esperarSugerencias = [&] { return esperarQue([&] { return !t.venta->sugerencias().isEmpty(); }, 2000); };
    // Until no search waits for the typing to pause and every search that went out has answered.
    auto* panel = t.venta->findChild<PanelCaptura*>();
    ASSERT_TRUE(panel);
    const auto sinBusquedas = [&] {
        EXPECT_TRUE(esperarQue([&] { return !panel->busquedaEnEspera(); }));
        t.asentar();
    };

    QTest::keyClicks(t.captura(), u"co"_s);
    EXPECT_TRUE(t.venta->sugerencias().isEmpty()); // not before 150 ms
    ASSERT_TRUE(esperarSugerencias());
    // The catalogue's first; a base entry whose code a product has is left out.
    EXPECT_EQ(sugeridos(), QStringList({u"Chocolate"_s, u"Coca-Cola 600 ml"_s, u"Cocoa en polvo 400 g"_s}));
    EXPECT_EQ(textoDe(t.venta->sugerencias()[0], u"precio"_s), u"Sin precio"_s);
    EXPECT_EQ(textoDe(t.venta->sugerencias()[1], u"precio"_s), u"$18.00"_s);
    EXPECT_EQ(textoDe(t.venta->sugerencias()[2], u"subtitulo"_s), u"Del catálogo: toca para darlo de alta"_s);
    EXPECT_TRUE(t.captura()->hasFocus());
    capturar(&t.r->raiz, u"venta_sugerencias"_s);

    // Digits, or a prefix alone, show none and clear those shown.
    t.captura()->setText(u"3*"_s);
    EXPECT_TRUE(t.venta->sugerencias().isEmpty());
    t.captura()->setText(u"75010"_s);
    sinBusquedas();
    EXPECT_TRUE(t.venta->sugerencias().isEmpty());

    // After a prefix the name is searched, and picking a suggestion adds it with the prefix's quantity.
    t.captura()->setText(u"2*coca"_s);
    ASSERT_TRUE(esperarSugerencias());
    EXPECT_EQ(sugeridos(), QStringList({u"Coca-Cola 600 ml"_s}));
    t.venta->sugerencias()[0]->click();
    t.asentar();
    EXPECT_EQ(t.renglones(), QStringList({u"Coca-Cola 600 ml | 2 \u00D7 $18.00 | $36.00"_s}));
    EXPECT_TRUE(t.venta->sugerencias().isEmpty());
    EXPECT_TRUE(t.capturaLista());

    // Typing then Enter at once: no suggestion is left behind, whether its search went out or not.
    for (const bool salio : {false, true}) {
        QTest::keyClicks(t.captura(), u"coca"_s);
        if (salio) {
            ASSERT_TRUE(esperarQue([&] { return !panel->busquedaEnEspera(); }));
        }
        QTest::keyClick(t.captura(), Qt::Key_Return);
        sinBusquedas();
        EXPECT_TRUE(t.venta->sugerencias().isEmpty()) << salio;
    }
    EXPECT_EQ(t.venta->venta().renglones()[0].cantidad, 4000);
}

TEST(Venta, PrecioLibreYSinPrecio) {
    TiendaVenta t;
    const auto rapida = t.e.bd([](Servicios& s) { return s.catalogo.productoVentaRapida(); });
    t.producto(u"Recargas"_s, 0, {.codigoBarras = u"555"_s, .precioLibre = true});
    t.producto(u"Tortillas"_s, 0, {.codigoBarras = u"444"_s, .unidad = u"kg"_s});

    t.capturar(u"555"_s);
    auto* d = t.dialogo(u"dialogoPrecioLibre"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, u"titulo"_s), u"Recargas"_s);
    pulsar(d, u"agregar"_s);
    EXPECT_EQ(errorDe(campo(d, u"importe"_s)), u"Escribe el importe"_s);
    escribir(campo(d, u"concepto"_s), u"  Telcel 100 "_s);
    t.responder(d, u"importe"_s, u"100"_s, u"agregar"_s);
    t.capturar(u"555"_s);
    t.responder(t.dialogo(u"dialogoPrecioLibre"_s), u"importe"_s, u"50"_s, u"agregar"_s);
    EXPECT_EQ(t.renglones(),
              QStringList({u"Telcel 100 | 1 \u00D7 $100.00 | $100.00"_s, u"Recargas | 1 \u00D7 $50.00 | $50.00"_s}));
    EXPECT_TRUE(t.capturaLista());

    // The quick-sale product's dialog is "Venta rápida".
    t.venta->agregarElegido(rapida, std::nullopt);
    t.asentar();
    auto* r = t.dialogo(u"dialogoPrecioLibre"_s);
    ASSERT_TRUE(r);
    EXPECT_EQ(textoDe(r, u"titulo"_s), u"Venta rápida"_s);
    pulsar(r, u"cancelar"_s);
    t.asentar();
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 2);

    // Without a price: the owner sets it (an unusable amount keeps the dialog open), the catalogue keeps it, and
    // the weight follows.
    t.capturar(u"444"_s);
    auto* p = t.dialogo(u"dialogoSinPrecio"_s);
    ASSERT_TRUE(p);
    EXPECT_EQ(textoDe(campo(p, u"precio"_s), u"etiqueta"_s), u"Precio por kg con impuestos"_s);
    t.responder(p, u"precio"_s, u"0"_s, u"guardar"_s);
    EXPECT_EQ(t.dialogoAbierto(), p);
    // A price the catalogue refuses is not stored and adds nothing; the line says why.
    t.responder(p, u"precio"_s, u"99999999999.99"_s, u"guardar"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.aviso(), u"El importe supera el máximo de la caja ($9,999,999,999.99)"_s);
    EXPECT_TRUE(t.capturaLista());
    t.capturar(u"2*444"_s);
    t.responder(t.dialogo(u"dialogoSinPrecio"_s), u"precio"_s, u"12.50"_s, u"guardar"_s);
    EXPECT_EQ(t.renglones().value(2), u"Tortillas | 2 kg \u00D7 $12.50 | $25.00"_s);
    EXPECT_EQ(t.e.bd([](Servicios& s) { return s.catalogo.buscarPorCodigo(u"444"_s)->precio; }), 1250);
    EXPECT_EQ(t.aviso(), QString());
}

// A quantity no line can hold is refused before any question; an amount past the till's maximum names the bound; a
// refusal leaves the status line once something works.
TEST(Venta, LimitesAntesDePreguntarYUnAvisoViejoSeVa) {
    TiendaVenta t;
    t.e.bd([](Servicios& s) { s.catalogo.productoVentaRapida(); });
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});

    t.capturar(u"999999999*venta"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.aviso(), mensajeCantidadFueraDeRango());

    t.capturar(u"venta"_s);
    auto* d = t.dialogo(u"dialogoPrecioLibre"_s);
    ASSERT_TRUE(d);
    for (const QString& importe : {u"100000000000"_s, u"99999999999999999999999"_s}) {
        escribir(campo(d, u"importe"_s), importe);
        pulsar(d, u"agregar"_s);
        EXPECT_EQ(errorDe(campo(d, u"importe"_s)), mensajeImporteFueraDeRango()) << importe.toStdString();
    }
    escribir(campo(d, u"importe"_s), u"abc"_s);
    pulsar(d, u"agregar"_s);
    EXPECT_EQ(errorDe(campo(d, u"importe"_s)), u"Escribe el importe"_s);
    pulsar(d, u"cancelar"_s);
    t.asentar();

    t.capturar(u"111"_s);
    t.capturar(u"xyz"_s);
    EXPECT_EQ(t.aviso(), u"No se encontró \"xyz\""_s);
    t.boton(0, u"unaMas"_s);
    EXPECT_EQ(t.aviso(), QString());
    EXPECT_EQ(t.venta->venta().renglones()[0].cantidad, 2000);
}

TEST(Venta, CajeroSinPrecioNiDescuentos) {
    TiendaVenta t(EntornoPrueba::kPinCajero);
    t.producto(u"Tortillas"_s, 0, {.codigoBarras = u"444"_s});
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"444"_s);
    EXPECT_EQ(t.aviso(), u"Tortillas no tiene precio: pide a un encargado que se lo ponga"_s);
    EXPECT_TRUE(t.venta->venta().vacia());
    t.capturar(u"111"_s);
    t.venta->descuento(0);
    EXPECT_EQ(t.aviso(), u"Tu usuario no puede aplicar descuentos"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
}

TEST(Venta, BotonesYDescuentos) {
    TiendaVenta t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.producto(u"Queso"_s, 16000, {.codigoBarras = u"222"_s, .unidad = u"kg"_s});
    t.producto(u"Galletas"_s, 3333, {.codigoBarras = u"333"_s});
    t.capturar(u"111"_s);
    t.capturar(u"0.5*222"_s);
    t.capturar(u"333"_s);
    ASSERT_EQ(t.venta->filas().size(), 3);
    // Pieces have "Una menos" and "Una más"; a bulk product "Pesar de nuevo"; every line "Quitar".
    EXPECT_TRUE(t.venta->filas()[0]->findChild<QAbstractButton*>(u"unaMas"_s));
    EXPECT_FALSE(t.venta->filas()[1]->findChild<QAbstractButton*>(u"unaMas"_s));
    EXPECT_FALSE(t.venta->filas()[0]->findChild<QAbstractButton*>(u"elegirLote"_s));

    t.boton(0, u"unaMas"_s);
    EXPECT_EQ(t.venta->venta().renglones()[0].cantidad, 2000);
    EXPECT_TRUE(t.captura()->hasFocus());
    t.boton(1, u"pesarDeNuevo"_s);
    t.responder(t.dialogo(u"dialogoPeso"_s), u"cantidad"_s, u"0,750"_s, u"agregar"_s);
    EXPECT_EQ(t.venta->venta().renglones()[1].cantidad, 750);
    t.boton(1, u"quitar"_s);
    EXPECT_EQ(t.renglones().value(1), u"Galletas | 1 \u00D7 $33.33 | $33.33"_s);

    // A long press on a line asks for its discount: up to its gross amount; one centavo more is refused.
    QTest::mousePress(t.venta->filas()[0], Qt::LeftButton, {}, QPoint(8, 8));
    vaciarEventos();
    EXPECT_EQ(t.dialogoAbierto(), nullptr); // the press alone, handled: not yet
    esperarQue([&] { return t.dialogoAbierto() != nullptr; }, 2000);
    auto* d = t.dialogo(u"dialogoDescuento"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, u"titulo"_s), u"Descuento a Refresco"_s);
    t.responder(d, u"monto"_s, u"36.01"_s, u"aplicar"_s);
    EXPECT_EQ(t.aviso(), u"El descuento no puede superar el importe"_s);
    t.venta->descuento(0);
    t.asentar();
    t.responder(t.dialogo(u"dialogoDescuento"_s), u"monto"_s, u"36"_s, u"aplicar"_s);
    EXPECT_EQ(t.renglones().value(0), u"Refresco | 2 \u00D7 $18.00 \u2212 $36.00 | $0.00"_s);
    EXPECT_TRUE(t.capturaLista());

    // The whole sale: "101" leaves the dialog open; "10,5%" is 10.5 %; $33.33 at 10 % is $3.33.
    t.venta->descuentoGeneral();
    t.asentar();
    auto* g = t.dialogo(u"dialogoDescuentoGeneral"_s);
    ASSERT_TRUE(g);
    capturar(g, u"venta_dialogo_porcentaje"_s);
    t.responder(g, u"porcentaje"_s, u"101"_s, u"aplicar"_s);
    EXPECT_EQ(t.dialogoAbierto(), g);
    t.responder(g, u"porcentaje"_s, u"10,5%"_s, u"aplicar"_s);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.venta->venta().renglones()[0].descuento, 378); // 3600 × 10.5 % = 378
    EXPECT_EQ(t.venta->venta().renglones()[1].descuento, 350); // 349.965
    t.venta->descuentoGeneral();
    t.asentar();
    t.responder(t.dialogo(u"dialogoDescuentoGeneral"_s), u"porcentaje"_s, u"10"_s, u"aplicar"_s);
    EXPECT_EQ(t.renglones().value(1), u"Galletas | 1 \u00D7 $33.33 \u2212 $3.33 | $30.00"_s);
    capturar(&t.r->raiz, u"venta_renglones"_s);

    // "Una menos" on 1 removes the line.
    t.boton(1, u"unaMenos"_s);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
}

TEST(Venta, Lotes) {
    TiendaVenta t;
    const auto p =
        t.producto(u"Amoxicilina"_s, 9000, {.codigoBarras = u"888"_s, .manejaLotes = true, .antibiotico = true});
    // 2026-12-14 is today on the test's clock.
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        datos.transaccion([&] {
            const auto lote = [&](const QString& id, const QString& codigo, const QString& caducidad,
                                  qint64 existencia) {
                datos.lotes().insertar(db::LotesCompanion{.id = id,
                                                          .productoId = p.id,
                                                          .codigo = codigo,
                                                          .caducidad = caducidad,
                                                          .actualizadoEn = u"2026-12-01"_s});
                if (existencia) {
                    s.inventario.registrar(existencia, p.id, db::TipoMovimiento::compra, {.loteId = id});
                }
            };
            lote(u"00000000-0000-0000-0000-000000000001"_s, u"VIEJO"_s, u"2026-12-13"_s, 5000);
            lote(u"00000000-0000-0000-0000-000000000002"_s, u"HOY"_s, u"2026-12-14"_s, 2000);
            lote(u"00000000-0000-0000-0000-000000000003"_s, u"VACIO"_s, u"2027-01-01"_s, 0);
            lote(u"00000000-0000-0000-0000-000000000004"_s, u"L-7"_s, u"2027-06-30"_s, 12500);
        });
    });
    t.capturar(u"888"_s);
    t.boton(0, u"elegirLote"_s);
    auto* d = t.dialogo(u"dialogoLote"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, u"titulo"_s), u"Lote de Amoxicilina"_s);
    QStringList opciones;
    for (auto* o : d->findChildren<QAbstractButton*>()) {
        if (o->objectName() == u"automatico"_s || o->objectName().startsWith(u"lote_"_s)) {
            opciones << textoDe(o, u"titulo"_s) + u" · "_s + textoDe(o, u"subtitulo"_s);
        }
    }
    EXPECT_EQ(opciones,
              QStringList({u"Automático · Primero el que caduca antes"_s, u"Lote HOY · Caduca 2026-12-14 · hay 2"_s,
                           u"Lote L-7 · Caduca 2027-06-30 · hay 12.5"_s}));
    EXPECT_TRUE(hijo<QRadioButton>(hijo<QWidget>(d, u"automatico"_s), QString())->isChecked());
    capturar(d, u"venta_dialogo_lote"_s);
    hijo<QAbstractButton>(d, u"lote_L-7"_s)->click();
    t.asentar();
    EXPECT_EQ(t.renglones(),
              QStringList({u"Amoxicilina | 1 \u00D7 $90.00 \u00B7 lote L-7 \u00B7 Antibiótico | $90.00"_s}));
    // Scanned again: the same line, its lot kept.
    t.capturar(u"888"_s);
    EXPECT_EQ(t.venta->venta().renglones()[0].cantidad, 2000);
    EXPECT_EQ(t.venta->venta().items()[0].loteId, u"00000000-0000-0000-0000-000000000004"_s);
    t.boton(0, u"elegirLote"_s);
    hijo<QAbstractButton>(t.dialogo(u"dialogoLote"_s), u"automatico"_s)->click();
    t.asentar();
    EXPECT_FALSE(t.venta->venta().renglones()[0].lote);
}

// "Elige el producto" and "Lote de …" by keys alone: the first row has the keyboard, the arrows move, Enter chooses,
// Esc closes without a choice.
TEST(Venta, LasListasDeEleccionSeManejanConElTeclado) {
    TiendaVenta t;
    t.producto(u"Frijol"_s, 3000);
    t.producto(u"Frijol negro"_s, 3200);
    const auto p = t.producto(u"Amoxicilina"_s, 9000, {.codigoBarras = u"888"_s, .manejaLotes = true});
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        for (const auto& [id, codigo] : {std::pair{u"00000000-0000-0000-0000-000000000001"_s, u"A-1"_s},
                                         std::pair{u"00000000-0000-0000-0000-000000000002"_s, u"B-2"_s}}) {
            datos.lotes().insertar(
                db::LotesCompanion{.id = id,
                                   .productoId = p.id,
                                   .codigo = codigo,
                                   .caducidad = codigo == u"A-1"_s ? u"2027-01-01"_s : u"2027-02-01"_s,
                                   .actualizadoEn = u"2026-12-01"_s});
            s.inventario.registrar(1000, p.id, db::TipoMovimiento::compra, {.loteId = id});
        }
    });
    // Where the dialog open has its keyboard (whether the window system made it active yet or not).
    const auto foco = [&]() -> QWidget* {
        QDialog* d = t.dialogoAbierto();
        return d ? d->focusWidget() : QApplication::focusWidget();
    };
    const auto tecla = [&](Qt::Key k) {
        ASSERT_TRUE(foco());
        QTest::keyClick(foco(), k);
        t.asentar();
    };

    t.capturar(u"frijol"_s);
    auto* lista = t.dialogo(u"dialogoElegirProducto"_s);
    ASSERT_TRUE(lista);
    EXPECT_EQ(textoDe(foco(), u"titulo"_s), u"Frijol"_s);
    tecla(Qt::Key_Down);
    EXPECT_EQ(textoDe(foco(), u"titulo"_s), u"Frijol negro"_s);
    tecla(Qt::Key_Down); // the last row keeps the keyboard
    EXPECT_EQ(textoDe(foco(), u"titulo"_s), u"Frijol negro"_s);
    tecla(Qt::Key_Up);
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Return);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 1);
    EXPECT_EQ(t.venta->venta().renglones()[0].producto.nombre, u"Frijol negro"_s);
    EXPECT_TRUE(t.capturaLista());

    t.capturar(u"frijol"_s);
    ASSERT_TRUE(t.dialogo(u"dialogoElegirProducto"_s));
    tecla(Qt::Key_Escape);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
    EXPECT_TRUE(t.capturaLista());

    t.capturar(u"888"_s);
    t.boton(1, u"elegirLote"_s);
    ASSERT_TRUE(t.dialogo(u"dialogoLote"_s));
    EXPECT_EQ(foco()->objectName(), u"automatico"_s);
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Down);
    EXPECT_EQ(foco()->objectName(), u"lote_B-2"_s);
    tecla(Qt::Key_Return);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    ASSERT_TRUE(t.venta->venta().renglones()[1].lote);
    EXPECT_EQ(t.venta->venta().renglones()[1].lote->codigo, u"B-2"_s);
    // Opened again, the keyboard is on the lot chosen; Esc changes nothing.
    t.boton(1, u"elegirLote"_s);
    ASSERT_TRUE(t.dialogo(u"dialogoLote"_s));
    EXPECT_EQ(foco()->objectName(), u"lote_B-2"_s);
    tecla(Qt::Key_Escape);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.venta->venta().renglones()[1].lote->codigo, u"B-2"_s);
}

TEST(Venta, PromocionesSiguenALosRenglones) {
    TiendaVenta t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    const auto galletas = t.producto(u"Galletas"_s, 1000, {.codigoBarras = u"333"_s});
    t.e.bd([&](Servicios& s) {
        s.promociones.crear(t.dueno, {.nombre = u"3x2"_s,
                                      .tipo = u"paquete"_s,
                                      .n = 3,
                                      .m = 1,
                                      .porcentajePb = 10000,
                                      .productos = {galletas.id}});
    });
    t.capturar(u"111"_s);
    t.capturar(u"3*333"_s);
    EXPECT_EQ(t.renglones().value(1), u"Galletas | 3 \u00D7 $10.00 \u00B7 3x2 \u2212$10.00 | $20.00"_s);
    EXPECT_EQ(t.total(), u"$38.00"_s);
    capturar(&t.r->raiz, u"venta_promocion"_s);
    pulsar(t.venta->filas()[0], u"quitar"_s);
    // At once, before the new answer: the amount no longer sits on the wrong line.
    EXPECT_EQ(t.renglones(), QStringList({u"Galletas | 3 \u00D7 $10.00 | $30.00"_s}));
    t.asentar();
    EXPECT_EQ(t.renglones(), QStringList({u"Galletas | 3 \u00D7 $10.00 \u00B7 3x2 \u2212$10.00 | $20.00"_s}));
    EXPECT_EQ(t.total(), u"$20.00"_s);
}

TEST(Venta, TotalesAdicionalYEsc) {
    TiendaVenta t;
    ASSERT_TRUE(
        aguardar(t.e.estado().guardarImpuestoAdicional({.activo = true, .nombre = u"Municipal"_s, .tasaPb = 800})));
    t.producto(u"Cerveza"_s, 1001, {.codigoBarras = u"111"_s, .llevaAdicional = true});
    auto* cobrar = hijo<QPushButton>(t.venta, u"cobrar"_s);
    EXPECT_FALSE(cobrar->isEnabled());
    EXPECT_TRUE(hijo<QLabel>(t.venta, u"adicional"_s)->isHidden());
    QTest::keyClick(t.captura(), Qt::Key_F12);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr); // nothing to charge

    t.capturar(u"111"_s);
    EXPECT_TRUE(cobrar->isEnabled());
    EXPECT_EQ(textoDe(t.venta, u"adicional"_s), u"Municipal 8 %: $0.80"_s);
    EXPECT_EQ(t.total(), u"$10.81"_s);
    // The payment dialog gets the total with the extra tax.
    QTest::keyClick(t.captura(), Qt::Key_F12);
    t.asentar();
    auto* dialogoCobro = t.dialogo(u"dialogoCobro"_s);
    ASSERT_TRUE(dialogoCobro);
    EXPECT_EQ(campo(dialogoCobro, u"efectivo"_s)->texto(), u"10.81"_s);
    pulsar(dialogoCobro, u"regresar"_s);
    t.asentar();

    // Esc removes the lines and nothing else: the status line and the text typed stay.
    t.capturar(u"xyz"_s);
    QTest::keyClicks(t.captura(), u"12"_s);
    capturar(&t.r->raiz, u"venta_aviso"_s);
    QTest::keyClick(t.captura(), Qt::Key_Escape);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_EQ(t.total(), u"$0.00"_s);
    EXPECT_EQ(t.aviso(), u"No se encontró \"xyz\""_s);
    EXPECT_EQ(t.captura()->text(), u"12"_s);
    EXPECT_FALSE(cobrar->isEnabled());
}
