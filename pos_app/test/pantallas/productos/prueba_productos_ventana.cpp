// The products section inside the window, at 1280 and at 500 px wide and 720 high: its dialogs fit and scroll inside,
// its "…" menu opens within the window, and the floating creation buttons never cover a row for good.
#include "pantallas/ayuda_productos.h"

#include "pantallas/productos/dialogo_kit.h"
#include "pantallas/productos/dialogo_modelo.h"
#include "widgets/dialogo_catalogo.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The window's own area on the screen, where everything the till opens must stay.
QRect zonaVentana(const QWidget& ventana) {
    return QRect(ventana.mapToGlobal(QPoint(0, 0)), ventana.size());
}

} // namespace

// "Nuevo producto", "Nuevo con variantes", "Nuevo kit" and "Editar producto" (of a pharmacy, its longest form): the
// whole dialog, frame included, lies inside the window, and what does not fit scrolls inside it down to its last
// field.
TEST(ProductosEnLaVentana, LosDialogosCabenYSeDesplazan) {
    for (const int ancho : {1280, 500}) {
        SCOPED_TRACE(ancho);
        TiendaProductos t(ancho, 720);
        t.e.guardarConfig(u"giro"_s, u"farmacia"_s);
        t.e.cargar();
        const auto aspirina = t.producto(u"Aspirina 500 mg"_s, 4500, {.antibiotico = true});
        t.asentar();
        const std::vector<std::pair<QString, std::function<void()>>> dialogos{
            {u"nuevoProducto"_s, [&] { nuevoProducto(t.pantalla, t.e.estado()); }},
            {u"nuevoModelo"_s, [&] { nuevoModelo(t.pantalla, t.e.estado()); }},
            {u"nuevoKit"_s, [&] { nuevoKit(t.pantalla, t.e.estado()); }},
            {u"editarProducto"_s, [&] { editarProducto(t.pantalla, t.e.estado(), aspirina); }},
        };
        for (const auto& [nombre, abrir] : dialogos) {
            SCOPED_TRACE(nombre.toStdString());
            abrir();
            QPointer<DialogoCatalogo> d = t.dialogo<DialogoCatalogo>();
            ASSERT_TRUE(d);
            // Under a window manager the dialog is framed (and fitted again) a moment after it shows.
            EXPECT_TRUE(esperarQue([&] { return zonaVentana(t.r->raiz).contains(d->frameGeometry()); }, 3000))
                << "diálogo " << d->frameGeometry().width() << "×" << d->frameGeometry().height() << " en ventana "
                << ancho << "×720";
            // Scrolled to its end, the last field of the form shows inside the dialog.
            QScrollArea* area = d->desplazamiento();
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            vaciarEventos();
            QWidget* ultimo = nullptr;
            for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
                if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) &&
                    (!ultimo || w->mapTo(area->widget(), QPoint()).y() > ultimo->mapTo(area->widget(), QPoint()).y())) {
                    ultimo = w;
                }
            }
            ASSERT_TRUE(ultimo);
            const QRect visto(ultimo->mapTo(area->viewport(), QPoint()), ultimo->size());
            EXPECT_TRUE(area->viewport()->rect().contains(visto)) << ultimo->objectName().toStdString();
            capturar(d, nombre + u"_"_s + QString::number(ancho));
            d->reject();
            ASSERT_TRUE(cerrado(d));
        }
    }
}

// At 500 px the "…" of the header sits at the right edge: its menu opens leftwards, inside the window.
TEST(ProductosEnLaVentana, ElMenuDeOpcionesAbreDentroDeLaVentana) {
    TiendaProductos t(500, 720);
    auto* boton = hijo(t.pantalla, u"masOpciones"_s);
    auto* menu = t.pantalla->findChild<QMenu*>(u"menuOpciones"_s);
    ASSERT_TRUE(boton && menu);
    menu->popup(boton->mapToGlobal(QPoint(0, boton->height())));
    ASSERT_TRUE(esperarQue([&] { return menu->isVisible(); }));
    EXPECT_TRUE(zonaVentana(t.r->raiz).contains(menu->geometry()))
        << menu->geometry().x() << "+" << menu->geometry().width();
    menu->close();
}

// With more products than fit, the last row reached by keys shows whole above the floating buttons, at either width.
TEST(ProductosEnLaVentana, LosBotonesFlotantesNoTapanElUltimoRenglon) {
    for (const int ancho : {1280, 500}) {
        SCOPED_TRACE(ancho);
        TiendaProductos t(ancho, 720);
        for (int i = 0; i < 24; ++i) {
            t.producto(u"Producto %1"_s.arg(i, 2, 10, QLatin1Char('0')), 1000 + i);
        }
        t.asentar();
        ASSERT_TRUE(esperarQue([&] { return t.lista()->renglones().size() == 24; }));
        RenglonProducto* ultimo = t.lista()->renglones().last();
        t.lista()->renglones().first()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 30 && !ultimo->hasFocus(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
        ASSERT_TRUE(ultimo->hasFocus());
        vaciarEventos();
        const QRect fila(ultimo->mapTo(t.pantalla, QPoint()), ultimo->size());
        EXPECT_TRUE(t.pantalla->rect().contains(fila));
        for (QPushButton* b : t.pantalla->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->parentWidget() == t.pantalla) {
                EXPECT_FALSE(fila.intersects(b->geometry())) << b->objectName().toStdString();
            }
        }
    }
}
