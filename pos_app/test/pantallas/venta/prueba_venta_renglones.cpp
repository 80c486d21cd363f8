#include "pantallas/ayuda_venta.h"

#include <QLabel>
#include <QPointer>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The sale screen of a till linked to a store server that does not answer (a closed port on loopback): every sync
// pass starts, fails and ends, announcing both.
struct TiendaVinculada : TiendaEnVenta {
    TiendaVinculada() : TiendaEnVenta(u"Abarrotes Lupita"_s, EntornoPrueba::kPinDueno, 1280, 720) {
        e.guardarConfig(kClaveServidorUrl, u"http://127.0.0.1:9/"_s);
        e.cargar(); // reads the link
        EXPECT_TRUE(e.estado().servidorUrl());
        asentar();
    }
    // Each row's widget with its name, amount and detail texts.
    QList<QWidget*> filas() {
        QList<QWidget*> lista;
        for (RenglonVenta* f : venta->filas()) {
            lista << f;
        }
        return lista;
    }
};

} // namespace

// A sync pass (or any other notice of the state) redraws no line: a long press that started on a line before it goes
// on to the line's discount.
TEST(VentaRenglones, UnaPasadaDeSincronizacionNoCortaLaPulsacionLarga) {
    TiendaVinculada t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    ASSERT_EQ(t.venta->filas().size(), 1);
    QPointer<RenglonVenta> fila = t.venta->filas()[0];

    QTest::mousePress(fila, Qt::LeftButton, {}, QPoint(8, 8));
    auto pasada = t.e.estado().sincronizarAhora();
    EXPECT_TRUE(t.e.estado().sincronizando());
    ASSERT_TRUE(aguardar(pasada));
    EXPECT_TRUE(t.e.estado().errorSincronizacion()); // nobody answered

    EXPECT_TRUE(esperarQue([&] { return t.dialogoAbierto() != nullptr; }, 5000));
    auto* d = t.dialogo(u"dialogoDescuento"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, u"titulo"_s), u"Descuento a Refresco"_s);
    EXPECT_EQ(t.venta->filas().value(0), fila.data());
}

// Rows are kept by their line: a change redraws the row of the line it touched, adds or removes the rows of lines
// that came or went, and leaves every other row as it stands.
TEST(VentaRenglones, CadaRenglonSeActualizaEnSuLugar) {
    TiendaVinculada t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.producto(u"Galletas"_s, 3333, {.codigoBarras = u"333"_s});
    t.producto(u"Café"_s, 4500, {.codigoBarras = u"444"_s});
    t.capturar(u"111"_s);
    t.capturar(u"333"_s);
    ASSERT_EQ(t.venta->filas().size(), 2);
    const QList<QWidget*> antes = t.filas();
    QPointer<QLabel> importeGalletas = t.venta->filas()[1]->findChild<QLabel*>(u"importe"_s);

    // Another refresco: only its row changes.
    t.capturar(u"111"_s);
    EXPECT_EQ(t.filas(), antes);
    EXPECT_EQ(textoDe(t.venta->filas()[0], u"importe"_s), u"$36.00"_s);
    EXPECT_EQ(textoDe(t.venta->filas()[1], u"importe"_s), u"$33.33"_s);
    EXPECT_EQ(t.venta->filas()[1]->findChild<QLabel*>(u"importe"_s), importeGalletas.data());

    // A new line adds its row at the end; a sync pass changes none.
    t.capturar(u"444"_s);
    ASSERT_EQ(t.venta->filas().size(), 3);
    EXPECT_EQ(t.filas().mid(0, 2), antes);
    const QList<QWidget*> tres = t.filas();
    ASSERT_TRUE(aguardar(t.e.estado().sincronizarAhora()));
    t.asentar();
    EXPECT_EQ(t.filas(), tres);

    // Removing the first line leaves the rows after it as they were, one place up.
    pulsar(t.venta->filas()[0], u"quitar"_s);
    t.asentar();
    EXPECT_EQ(t.filas(), tres.mid(1));
    EXPECT_EQ(textoDe(t.venta->filas()[0], u"nombre"_s), u"Galletas"_s);
    EXPECT_EQ(t.venta->filas()[0]->findChild<QLabel*>(u"importe"_s), importeGalletas.data());
    // Its buttons act on its own line.
    pulsar(t.venta->filas()[0], u"unaMas"_s);
    t.asentar();
    EXPECT_EQ(t.venta->venta().renglones()[0].cantidad, 2000);
    EXPECT_EQ(textoDe(t.venta->filas()[0], u"importe"_s), u"$66.66"_s);
}
