#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"
#include "pantallas/venta/tienda_venta.h"

#include "bascula/etiquetas.h"
#include "catalogo/catalogo_base.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "dialogos/dialogo_peso.h"
#include "dominio/dinero.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/venta/pantalla_venta.h"
#include "servicios/variantes.h"
#include "widgets/cabecera.h"
#include "widgets/confirmacion.h"
#include "widgets/etiqueta_ajustada.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

TEST(Venta, AnchoCompactoYAncho) {
    TiendaVenta t(EntornoPrueba::kPinDueno, 599);
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    const auto titulo = [&] { return hijo<BarraCabecera>(t.venta, QString())->titulo(); };
    EXPECT_EQ(titulo(), u"Venta"_s);
    EXPECT_EQ(hijo<QAbstractButton>(t.venta, u"cliente"_s)->text(), u"Sin cliente"_s);
    EXPECT_EQ(hijo<QPushButton>(t.venta, u"cobrar"_s)->text(), u"Cobrar"_s);
    // Two rows: the detail lies under the amount.
    auto* fila = t.venta->filas()[0];
    EXPECT_GT(hijo<QLabel>(fila, u"detalle"_s)->geometry().top(),
              hijo<QLabel>(fila, u"importe"_s)->geometry().bottom());

    t.r->raiz.resize(600, 720);
    vaciarEventos();
    EXPECT_EQ(titulo(), u"Abarrotes Lupita · Ana"_s);
    EXPECT_EQ(hijo<QAbstractButton>(t.venta, u"cliente"_s)->text(), u"Sin cliente (F3)"_s);
    EXPECT_EQ(hijo<QPushButton>(t.venta, u"cobrar"_s)->text(), u"Cobrar (F12)"_s);
    fila = t.venta->filas()[0];
    EXPECT_LT(hijo<QLabel>(fila, u"detalle"_s)->geometry().top(),
              hijo<QLabel>(fila, u"importe"_s)->geometry().bottom());

    // A customer with a limit shows the credit available, never below zero; the remove button clears it.
    db::Cliente cliente;
    cliente.nombre = u"Doña Rosa"_s;
    cliente.limiteCredito = 50000;
    t.venta->ponerCliente(cliente, -2500);
    EXPECT_EQ(hijo<QAbstractButton>(t.venta, u"cliente"_s)->text(), u"Doña Rosa · disponible $0.00"_s);
    cliente.limiteCredito = 0;
    t.venta->ponerCliente(cliente, 0);
    EXPECT_EQ(hijo<QAbstractButton>(t.venta, u"cliente"_s)->text(), u"Doña Rosa"_s);
    // Esc keeps the customer.
    QTest::keyClick(t.captura(), Qt::Key_Escape);
    EXPECT_EQ(hijo<QAbstractButton>(t.venta, u"cliente"_s)->text(), u"Doña Rosa"_s);
    pulsar(t.venta, u"quitarCliente"_s);
    EXPECT_EQ(hijo<QAbstractButton>(t.venta, u"cliente"_s)->text(), u"Sin cliente (F3)"_s);
}

TEST(Venta, TodoCabeEnUnaVentanaAngosta) {
    TiendaVenta t(EntornoPrueba::kPinDueno, 500, 720);
    ASSERT_TRUE(
        aguardar(t.e.estado().guardarImpuestoAdicional({.activo = true, .nombre = u"Municipal"_s, .tasaPb = 300})));
    t.producto(u"Refresco de cola retornable de dos litros y medio"_s, 3850,
               {.codigoBarras = u"111"_s, .llevaAdicional = true});
    t.producto(u"Queso Oaxaca"_s, 16000, {.codigoBarras = u"222"_s, .unidad = u"kg"_s});
    t.producto(u"Amoxicilina 500 mg cápsulas"_s, 9000,
               {.codigoBarras = u"888"_s, .manejaLotes = true, .antibiotico = true});
    // The screens before this one may have widened the window: 500 again.
    t.r->raiz.resize(500, 720);
    vaciarEventos();
    ASSERT_EQ(t.r->raiz.width(), 500);
    t.capturar(u"2*111"_s);
    t.capturar(u"1.25*222"_s);
    t.capturar(u"888"_s);
    db::Cliente cliente;
    cliente.nombre = u"Doña Rosa Martínez"_s;
    cliente.limiteCredito = 100000;
    t.venta->ponerCliente(cliente, 65000);
    t.venta->descuento(0);
    t.asentar();
    t.responder(t.dialogo(u"dialogoDescuento"_s), u"monto"_s, u"5"_s, u"aplicar"_s);
    t.asentar();

    // Every line's amount and buttons lie inside its row; the total and "Cobrar" inside the window.
    for (RenglonVenta* fila : t.venta->filas()) {
        for (QWidget* w : fila->findChildren<QWidget*>()) {
            if (w->isVisible()) {
                EXPECT_LE(w->geometry().right(), fila->width()) << w->objectName().toStdString();
                EXPECT_GE(w->geometry().left(), 0) << w->objectName().toStdString();
            }
        }
    }
    for (const QString& nombre : {u"total"_s, u"cobrar"_s, u"cliente"_s, u"adicional"_s, u"montoAdicional"_s}) {
        auto* w = hijo<QWidget>(t.venta, nombre);
        const QRect enVentana(w->mapTo(t.venta, QPoint(0, 0)), w->size());
        EXPECT_TRUE(t.venta->rect().contains(enVentana)) << nombre.toStdString();
        EXPECT_TRUE(w->isVisible()) << nombre.toStdString();
    }
    EXPECT_EQ(textoDe(t.venta, u"montoAdicional"_s), u"$2.16"_s); // 3 % of $77.00 − $5.00, on that line only
    capturar(&t.r->raiz, u"venta_500"_s);

    QTest::keyClicks(t.captura(), u"qu"_s);
    esperarQue([&] { return !t.venta->sugerencias().isEmpty(); }, 2000);
    capturar(&t.r->raiz, u"venta_500_sugerencias"_s);
    t.r->raiz.resize(1280, 720);
    vaciarEventos();
    capturar(&t.r->raiz, u"venta_1280_sugerencias"_s);
    t.captura()->clear();
    vaciarEventos();
    capturar(&t.r->raiz, u"venta_1280"_s);
}

// A long sale by scans: the line just added and the line a scan or a quantity prefix added to come into view at once,
// narrow or wide; Up and Down bring the line they choose into view.
TEST(Venta, LaListaMuestraElRenglonRecienCapturado) {
    for (const int ancho : {500, 1280}) {
        SCOPED_TRACE(ancho);
        TiendaVenta t(EntornoPrueba::kPinDueno, ancho, 720);
        t.r->raiz.resize(ancho, 720);
        vaciarEventos();
        ASSERT_EQ(t.r->raiz.width(), ancho);
        auto* area = hijo<QScrollArea>(t.venta, u"renglones"_s);
        const auto aLaVista = [&](int renglon) {
            RenglonVenta* fila = t.venta->filas().value(renglon);
            return fila &&
                   area->viewport()->rect().contains(QRect(fila->mapTo(area->viewport(), QPoint(0, 0)), fila->size()));
        };
        QStringList codigos;
        for (int i = 1; i <= 40; ++i) {
            codigos << u"7700"_s + QString::number(i).rightJustified(2, u'0');
            t.producto(u"Cuaderno "_s + QString::number(i), 1000 + i, {.codigoBarras = codigos.back()});
        }
        for (int i = 0; i < codigos.size(); ++i) {
            t.capturar(codigos[i]);
            ASSERT_EQ(t.venta->filas().size(), i + 1);
            EXPECT_TRUE(aLaVista(i)) << "renglón " << i + 1;
        }
        // The list is far longer than the view: the first lines went out of sight.
        EXPECT_FALSE(aLaVista(0));

        // A scan of line 3's product adds to it, and line 3 shows.
        t.capturar(codigos[2]);
        ASSERT_EQ(t.venta->filas().size(), 40);
        EXPECT_TRUE(t.renglones()[2].startsWith(u"Cuaderno 3 | 2 \u00D7"_s)) << t.renglones()[2].toStdString();
        EXPECT_TRUE(aLaVista(2));
        EXPECT_FALSE(aLaVista(39));
        if (ancho == 1280) {
            capturar(&t.r->raiz, u"venta_lista_1280"_s);
        } else {
            capturar(&t.r->raiz, u"venta_lista_500"_s);
        }

        // Up from the field chooses the last line, down there; then one line up at a time, each seen.
        QTest::keyClick(t.captura(), Qt::Key_Up);
        EXPECT_TRUE(aLaVista(39));
        for (int i = 38; i >= 10; --i) {
            QTest::keyClick(t.captura(), Qt::Key_Up);
            EXPECT_TRUE(aLaVista(i)) << "renglón " << i + 1;
        }
        // Down goes back down, each line seen.
        for (int i = 11; i <= 39; ++i) {
            QTest::keyClick(t.captura(), Qt::Key_Down);
            EXPECT_TRUE(aLaVista(i)) << "renglón " << i + 1;
        }
        QTest::keyClick(t.captura(), Qt::Key_Escape);
        // A quantity prefix onto the first line brings it back into view.
        t.capturar(u"5*"_s + codigos[0]);
        EXPECT_TRUE(t.renglones()[0].startsWith(u"Cuaderno 1 | 6 \u00D7"_s)) << t.renglones()[0].toStdString();
        EXPECT_TRUE(aLaVista(0));

        // The last line, scanned again, stays in view when the window takes the other width (its rows built anew,
        // narrow or wide) and when it comes back.
        t.capturar(codigos[39]);
        EXPECT_TRUE(aLaVista(39));
        for (const int otro : {ancho == 500 ? 1280 : 500, ancho}) {
            t.r->raiz.resize(otro, 720);
            EXPECT_TRUE(esperarQue([&] { return aLaVista(39); }, 2000)) << "a " << otro << " px";
        }
    }
}

// At 500 px the suggestions are as many as at full width, each row as tall as its texts at its width: a name on two
// lines shows both, over its code or subtitle, descenders whole; what the lines area cannot hold scrolls.
TEST(Venta, LasSugerenciasEnUnaVentanaAngostaNoSeEncimanNiSeCortan) {
    const QString catalogo = u"codigo,nombre,marca,contenido,categoria,iva_sugerido,imagen\n"
                             "7501000000003,Frijoles bayos,La Sierra,560 g,Abarrotes,0,\n"
                             "7501000000010,Frijol flor de mayo,,1 kg,Abarrotes,0,\n"
                             "7501000000027,Frijol peruano entero en bolsa resellable para la despensa,,,Abarrotes,0,\n"
                             "7501000000034,Frijoles refritos bayos con manteca y chile serrano en lata,,430 g,"
                             "Abarrotes,0,\n"_s;
    TiendaEnVenta t(u"Abarrotes Lupita"_s, EntornoPrueba::kPinDueno, 500, 720,
                    [&catalogo](Servicios& s, db::BaseDatos& datos) {
                        datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
                        s.catalogoBase.cargar(catalogo);
                    });
    t.producto(u"Frijol negro"_s, 3200, {.codigoBarras = u"111"_s});
    t.producto(u"Frijol pinto a granel de la sierra de Chihuahua, bolsa de un kilogramo"_s, 4100);
    t.producto(u"Frijol bayo"_s, 2900, {.codigoBarras = u"222"_s});
    t.producto(u"Frijol peruano enlatado refrito con chipotle y queso, lata de 430 g"_s, 2600,
               {.codigoBarras = u"333"_s});
    t.r->raiz.resize(500, 720);
    vaciarEventos();
    ASSERT_EQ(t.r->raiz.width(), 500);
    QTest::keyClicks(t.captura(), u"frij"_s);
    ASSERT_TRUE(esperarQue([&] { return t.venta->sugerencias().size() == 8; }, 3000));
    vaciarEventos();
    capturar(&t.r->raiz, u"venta_500_sugerencias_largas"_s);

    auto* panel = hijo<QWidget>(t.venta, u"sugerencias"_s);
    const QRect enZona = panel->geometry();
    EXPECT_LE(enZona.bottom(), panel->parentWidget()->height() - 1);
    int dosLineas = 0;
    int abajo = -1;
    for (Sugerencia* s : t.venta->sugerencias()) {
        SCOPED_TRACE(s->text().toStdString());
        auto* nombre = hijo<EtiquetaAjustada>(s, u"nombre"_s);
        const int lineas = static_cast<int>(nombre->lineas(nombre->contentsRect().width()).size());
        dosLineas += lineas == 2 ? 1 : 0;
        // Every line of the name at its width, and the row around the whole of it.
        EXPECT_GE(nombre->height(), nombre->heightForWidth(nombre->width()));
        EXPECT_GE(s->height(), s->heightForWidth(s->width()));
        EXPECT_GE(nombre->height(), lineas * nombre->fontMetrics().lineSpacing());
        // The line under the name starts below it; nothing leaves the row; rows follow one another.
        for (const QString& debajo : {u"codigo"_s, u"subtitulo"_s}) {
            if (auto* l = s->findChild<QLabel*>(debajo)) {
                EXPECT_GE(l->geometry().top(), nombre->geometry().bottom() + 1) << debajo.toStdString();
                EXPECT_GE(l->height(), l->fontMetrics().height()) << debajo.toStdString();
                EXPECT_LE(l->geometry().bottom(), s->height() - 1) << debajo.toStdString();
            }
        }
        EXPECT_GE(s->y(), abajo + 1);
        abajo = s->geometry().bottom();
        // Nor past the card's width: the price or the add icon at the right stays in sight.
        EXPECT_LE(s->width(), panel->width());
        for (const QString& derecha : {u"precio"_s, u"agregar"_s}) {
            if (auto* l = s->findChild<QLabel*>(derecha)) {
                EXPECT_LE(l->geometry().right(), s->width() - 1) << derecha.toStdString();
            }
        }
    }
    EXPECT_GE(dosLineas, 4); // the long names wrap at this width
}

// "Elige el producto" at 500 and at 1280 px, with more choices than it shows at once: each choice as tall as its name
// wrapped at its width (one, two or three lines), the whole name inside it, one choice under the other.
TEST(Venta, ElegirProductoMuestraEnterosLosNombresLargos) {
    const QStringList nombres{
        u"Frijol negro"_s,
        u"Frijol flor de mayo"_s,
        u"Frijol canario de Sinaloa a granel, limpio y seleccionado, por kilo"_s,
        u"Frijol pinto a granel de la sierra de Chihuahua en bolsa de un kilogramo"_s,
        u"Frijol bayo seleccionado de Zacatecas, cosecha nueva, en costal de cinco kilogramos"_s,
        u"Frijol ayocote morado de Puebla para guisar con carne de puerco, en bolsa de un kilo"_s,
        u"Frijol garbancillo de Durango, grano chico, cocción rápida, en bolsa de 900 gramos"_s,
        u"Frijol mayocoba de Sinaloa, grano entero seleccionado a mano, en bolsa de medio kilo"_s,
        u"Frijol negro de Veracruz en bolsa resellable, limpio, seleccionado y de cosecha nueva"_s,
    };
    for (const int ancho : {500, 1280}) {
        SCOPED_TRACE(ancho);
        TiendaEnVenta t(u"Abarrotes Lupita"_s, EntornoPrueba::kPinDueno, ancho, 720);
        for (const QString& nombre : nombres) {
            t.producto(nombre, 3200);
        }
        t.r->raiz.resize(ancho, 720);
        vaciarEventos();
        t.capturar(u"frijol"_s);
        QDialog* lista = t.dialogo(u"dialogoElegirProducto"_s);
        ASSERT_TRUE(lista);
        vaciarEventos();
        capturar(lista, u"elegir_producto_"_s + QString::number(ancho));

        const auto opciones = lista->findChildren<QAbstractButton*>(u"opcion"_s);
        ASSERT_EQ(opciones.size(), nombres.size());
        QSet<int> lineas;
        int abajo = -1;
        for (QAbstractButton* opcion : opciones) {
            auto* titulo = hijo<QLabel>(opcion, u"titulo"_s);
            ASSERT_TRUE(titulo);
            SCOPED_TRACE(titulo->text().toStdString());
            const int alto = titulo->heightForWidth(titulo->width());
            lineas << qRound(static_cast<double>(alto) / titulo->fontMetrics().lineSpacing());
            EXPECT_GE(titulo->height(), alto);
            EXPECT_GE(titulo->y(), 0);
            EXPECT_LE(titulo->geometry().bottom(), opcion->height() - 1);
            EXPECT_GE(opcion->height(), opcion->heightForWidth(opcion->width()));
            EXPECT_GE(opcion->y(), abajo + 1);
            abajo = opcion->geometry().bottom();
        }
        EXPECT_EQ(lineas, QSet<int>({1, 2, 3}));
    }
}

// Typing on while suggestions show replaces them: the new ones show whole in the card, as the first ones did, at
// either width.
TEST(Venta, LasSugerenciasQueReemplazanALasMostradasSeVenEnteras) {
    for (const int ancho : {1280, 500}) {
        SCOPED_TRACE(ancho);
        TiendaVenta t(EntornoPrueba::kPinDueno, ancho);
        for (const QString& nombre : {u"Cocada"_s, u"Coctel de frutas"_s, u"Comino molido"_s, u"Coliflor"_s}) {
            t.producto(nombre, 1500);
        }
        QTest::keyClicks(t.captura(), u"co"_s);
        ASSERT_TRUE(esperarQue([&] { return t.venta->sugerencias().size() == 6; }));
        vaciarEventos();
        QTest::keyClicks(t.captura(), u"c"_s);
        ASSERT_TRUE(esperarQue([&] { return t.venta->sugerencias().size() == 4; }));
        vaciarEventos();
        auto* panel = hijo<QWidget>(t.venta, u"sugerencias"_s);
        ASSERT_TRUE(panel->isVisible());
        int alto = 0;
        for (Sugerencia* s : t.venta->sugerencias()) {
            SCOPED_TRACE(s->text().toStdString());
            EXPECT_TRUE(s->isVisible());
            EXPECT_TRUE(panel->rect().contains(QRect(s->mapTo(panel, QPoint(0, 0)), s->size())));
            alto += s->height();
        }
        EXPECT_GE(panel->height(), alto);
    }
}

namespace {

// Whether the widget lies whole inside the window.
bool dentroDe(const QWidget* w, const QWidget* ventana) {
    return ventana->rect().contains(QRect(w->mapTo(ventana, QPoint(0, 0)), w->size()));
}

} // namespace

// A long capture (10,000 characters pasted, or twelve barcodes run together) wraps and ends in "…" in the status
// line: the window keeps its width, "Total" and "Cobrar" stay on it.
TEST(Venta, UnaCapturaLargaNoEnsanchaLaVentana) {
    TiendaVenta t(EntornoPrueba::kPinDueno, 1280, 720);
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    for (const auto& [ancho, texto] :
         {std::pair{1280, QString(10000, u'7')}, std::pair{640, u"7501000111206"_s.repeated(12)},
          std::pair{500, QString(10000, u'x')}}) {
        t.r->raiz.resize(ancho, 720);
        vaciarEventos();
        t.captura()->insert(texto); // pasted
        QTest::keyClick(t.captura(), Qt::Key_Return);
        t.asentar();
        vaciarEventos();
        EXPECT_TRUE(t.aviso().startsWith(u"No se encontró"_s));
        EXPECT_EQ(t.r->raiz.width(), ancho);
        for (const QString& nombre : {u"aviso"_s, u"total"_s, u"cobrar"_s}) {
            EXPECT_TRUE(dentroDe(hijo<QWidget>(t.venta, nombre), &t.r->raiz)) << nombre.toStdString() << " " << ancho;
        }
        const auto lineas =
            hijo<EtiquetaAjustada>(t.venta, u"aviso"_s)->lineas(hijo<QWidget>(t.venta, u"aviso"_s)->width());
        EXPECT_LE(lineas.size(), 3);
        EXPECT_TRUE(lineas.last().endsWith(u"…"_s));
    }
    capturar(&t.r->raiz, u"venta_captura_larga_500"_s);
}

// Whatever the total's size (1 to 11 digits), at 500, 599, 600, 640 and 1280 px the window keeps its width (so a
// wide window reaches the compact layout with a sale on screen), nothing of the bottom leaves the window and the
// total shows whole; a long customer name is what gives way.
TEST(Venta, ElTotalNuncaEnsanchaLaVentana) {
    TiendaVenta t(EntornoPrueba::kPinDueno, 1280, 720);
    db::Cliente cliente;
    cliente.nombre = u"Doña Rosa Martínez de la Garza"_s;
    cliente.limiteCredito = 100000;
    t.venta->ponerCliente(cliente, 65000);
    for (int digitos = 1; digitos <= 11; ++digitos) {
        const qint64 precio = QString(digitos, u'9').toLongLong();
        const QString codigo = u"90"_s + QString::number(digitos);
        t.producto(u"Producto "_s + QString::number(digitos), precio, {.codigoBarras = codigo});
        t.venta->quitarTodo();
        t.capturar(codigo);
        ASSERT_EQ(t.venta->total(), precio);
        for (const int ancho : {1280, 640, 600, 599, 500, 640, 1280}) {
            t.r->raiz.resize(ancho, 720);
            vaciarEventos();
            SCOPED_TRACE(QStringLiteral("%1 dígitos a %2 px").arg(digitos).arg(ancho).toStdString());
            EXPECT_EQ(t.r->raiz.width(), ancho);
            EXPECT_EQ(hijo<QPushButton>(t.venta, u"cobrar"_s)->text(), ancho < 600 ? u"Cobrar"_s : u"Cobrar (F12)"_s);
            for (const QString& nombre : {u"total"_s, u"etiquetaTotal"_s, u"cobrar"_s, u"cliente"_s}) {
                EXPECT_TRUE(dentroDe(hijo<QWidget>(t.venta, nombre), &t.r->raiz)) << nombre.toStdString();
            }
            auto* total = hijo<QLabel>(t.venta, u"total"_s);
            EXPECT_GE(total->width(), total->fontMetrics().horizontalAdvance(total->text()));
            if (digitos == 11) {
                capturar(&t.r->raiz, QStringLiteral("venta_total_11_%1").arg(ancho));
            }
        }
    }
    // At 700 px with a five-digit total the chip shows the whole name (the row wraps rather than squeeze it).
    t.venta->quitarTodo();
    t.capturar(u"905"_s);
    t.r->raiz.resize(700, 720);
    vaciarEventos();
    auto* chip = hijo<QAbstractButton>(t.venta, u"cliente"_s);
    EXPECT_GE(chip->width(), chip->sizeHint().width());
    capturar(&t.r->raiz, u"venta_700_cliente"_s);
}

// A fresh till loads the base catalogue that ships with the program: scanning 7501000111206, a product it does not have
// yet, offers "PAN BLANCO" from the base catalogue, with the data's source, and registers it with the price typed.
TEST(Venta, UnaCajaNuevaDaDeAltaPorCodigoDesdeElCatalogoQueSeEnvia) {
    OpcionesEntorno opciones;
    opciones.lectorCatalogo = [] { return leerCatalogoComprimido(QStringLiteral(POS_ASSET_CATALOGO_REAL)); };
    TiendaEnVenta t(u"Abarrotes Lupita"_s, EntornoPrueba::kPinDueno, 1280, 720, {}, std::move(opciones));
    EXPECT_GT(t.e.bd([](Servicios& s) { return s.catalogoBase.cantidad(); }), 3000);

    t.capturar(u"7501000111206"_s);
    auto* alta = t.dialogo(u"altaCatalogoBase"_s);
    ASSERT_TRUE(alta);
    EXPECT_EQ(campo(alta, u"nombre"_s)->texto(), u"PAN BLANCO"_s);
    EXPECT_EQ(textoDe(alta, u"codigo"_s), u"Código 7501000111206"_s);
    EXPECT_TRUE(textoDe(alta, u"atribucion"_s).contains(u"Open Food Facts"_s));
    EXPECT_TRUE(textoDe(alta, u"atribucion"_s).contains(u"ODbL"_s));
    escribir(campo(alta, u"precio"_s), u"38.50"_s);
    pulsar(alta, u"darDeAlta"_s);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 1);
    EXPECT_EQ(t.venta->venta().renglones()[0].producto.nombre, u"PAN BLANCO"_s);
    const auto producto = t.e.bd([](Servicios& s) { return s.catalogo.buscarPorCodigo(u"7501000111206"_s); });
    ASSERT_TRUE(producto);
    EXPECT_EQ(producto->nombre, u"PAN BLANCO"_s);
    EXPECT_EQ(producto->precio, 3850);
    EXPECT_EQ(textoDe(t.venta, u"total"_s), u"$38.50"_s);
}

// Closing the window (Alt+F4, the title bar's button) with lines captured asks first; Enter and Esc keep selling
// with the lines as they were, "Cerrar" closes. With no lines the window closes without a word.
TEST(Venta, CerrarConUnaVentaSinCobrarPreguntaPrimero) {
    {
        TiendaVenta t;
        t.producto(u"Refresco"_s, 1650, {.codigoBarras = u"111"_s});
        t.capturar(u"2*111"_s);
        ASSERT_EQ(t.venta->total(), 3300);
        for (const Qt::Key tecla : {Qt::Key_Return, Qt::Key_Escape}) {
            t.r->raiz.close();
            auto* pregunta = dialogoVisible<Confirmacion>(&t.r->raiz);
            ASSERT_TRUE(pregunta);
            EXPECT_EQ(textoDe(pregunta, u"titulo"_s), u"¿Cerrar Quorvel POS?"_s);
            EXPECT_EQ(textoDe(pregunta, u"texto"_s),
                      u"Hay una venta sin cobrar de $33.00 en la pantalla de ventas. Si cierras el programa ahora, "
                      "esa venta se pierde."_s);
            EXPECT_EQ(hijo<QPushButton>(pregunta, u"cancelar"_s)->text(), u"Seguir vendiendo"_s);
            EXPECT_EQ(hijo<QPushButton>(pregunta, u"aceptar"_s)->text(), u"Cerrar"_s);
            capturar(pregunta, u"cerrar_con_venta"_s);
            // A second close while it asks asks nothing more.
            t.r->raiz.close();
            vaciarEventos();
            EXPECT_EQ(t.r->raiz.findChildren<Confirmacion*>().size(), 1);
            QPointer<Confirmacion> viva(pregunta);
            ASSERT_TRUE(pregunta->focusWidget());
            EXPECT_EQ(pregunta->focusWidget(), hijo<QPushButton>(pregunta, u"cancelar"_s));
            QTest::keyClick(pregunta->focusWidget(), tecla);
            ASSERT_TRUE(esperarQue([&] { return !viva || !viva->isVisible(); }));
            vaciarEventos();
            EXPECT_TRUE(t.r->raiz.isVisible());
            EXPECT_EQ(t.venta->total(), 3300);
        }
        t.r->raiz.close();
        auto* pregunta = dialogoVisible<Confirmacion>(&t.r->raiz);
        ASSERT_TRUE(pregunta);
        pulsar(pregunta, u"aceptar"_s);
        EXPECT_TRUE(esperarQue([&] { return !t.r->raiz.isVisible(); }));
    }
    TiendaVenta t;
    Confirmacion::olvidarRegistradas();
    t.r->raiz.close();
    vaciarEventos();
    EXPECT_FALSE(t.r->raiz.isVisible());
    EXPECT_TRUE(Confirmacion::registradas().isEmpty());
}
