// The sale screen by keys alone: Tab through the lines' buttons and the bottom area. Key events only, through the real
// screens, services and database.
#include "pantallas/ayuda_teclas.h"
#include "pantallas/venta/tienda_venta.h"

#include "pantallas/clientes/selector_cliente.h"

#include <QApplication>
#include <QTest>

namespace {

// The sale screen of a till with a product with two lots in stock, a product sold by the kilogram, two sold by the
// piece, and a customer without credit.
struct VentaPorTeclas : TiendaVenta {
    explicit VentaPorTeclas(int ancho = 1280) : TiendaVenta(EntornoPrueba::kPinDueno, ancho) {
        const auto amoxicilina = producto(u"Amoxicilina"_s, 9000, {.codigoBarras = u"888"_s, .manejaLotes = true});
        producto(u"Galletas"_s, 3333, {.codigoBarras = u"333"_s});
        producto(u"Queso"_s, 16000, {.codigoBarras = u"222"_s, .unidad = u"kg"_s});
        producto(u"Refresco"_s, 1800, {.codigoBarras = u"7501055363018"_s});
        e.bd([&](Servicios& s, db::BaseDatos& datos) {
            for (const auto& [id, codigo, caducidad] :
                 {std::tuple{u"00000000-0000-0000-0000-000000000001"_s, u"L-1"_s, u"2027-01-01"_s},
                  std::tuple{u"00000000-0000-0000-0000-000000000002"_s, u"L-2"_s, u"2027-06-30"_s}}) {
                datos.lotes().insertar(db::LotesCompanion{.id = id,
                                                          .productoId = amoxicilina.id,
                                                          .codigo = codigo,
                                                          .caducidad = caducidad,
                                                          .actualizadoEn = u"2026-12-01"_s});
                s.inventario.registrar(5000, amoxicilina.id, db::TipoMovimiento::compra, {.loteId = id});
            }
            s.clientes.crear(dueno, DatosCliente{.nombre = u"Rosa Méndez"_s}, 0);
        });
    }

    // Where the keyboard is: in the dialog open (made active or not yet), else in the window.
    QWidget* foco() {
        QDialog* d = dialogoAbierto();
        return d && d->focusWidget() ? d->focusWidget() : QApplication::focusWidget();
    }
    // A key where the keyboard is, and what it started run to its end (or to a dialog).
    void pulsa(int k, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
        ASSERT_TRUE(foco()) << "nada tiene el teclado";
        QTest::keyClick(foco(), static_cast<Qt::Key>(k), modificadores);
        asentar();
    }
    void escribe(const QString& texto) {
        ASSERT_TRUE(foco()) << "nada tiene el teclado";
        QTest::keyClicks(foco(), texto);
    }
    // A product captured by keys: its code and Enter.
    void captura(const QString& codigo) {
        escribe(codigo);
        pulsa(Qt::Key_Return);
    }
    using TiendaVenta::captura;

    QString chip() { return hijo<QAbstractButton>(venta, u"cliente"_s)->text(); }
};

} // namespace

// Tab goes from the capture field through the lines' buttons, row by row in the order they show, then the bottom
// area, then the rail or bottom bar; Space or Enter presses the button, and the keyboard is back in the capture field
// once its action is done.
TEST(VentaTeclas, TabRecorreLosBotonesEnElOrdenDeLaPantalla) {
    struct Caso {
        int ancho;
        QStringList orden;
    };
    const QStringList renglones = {u"elegirLote"_s, u"unaMenos"_s, u"unaMas"_s,       u"quitar"_s, u"unaMenos"_s,
                                   u"unaMas"_s,     u"quitar"_s,   u"pesarDeNuevo"_s, u"quitar"_s};
    for (const Caso& caso :
         {Caso{1280, renglones + QStringList{u"cliente"_s, u"quitarCliente"_s, u"cobrar"_s, u"destino_ventas"_s}},
          Caso{500, renglones + QStringList{u"cliente"_s, u"quitarCliente"_s, u"cobrar"_s, u"botonAccesosPie"_s,
                                            u"destino_ventas"_s}}}) {
        SCOPED_TRACE(caso.ancho);
        VentaPorTeclas t(caso.ancho);
        t.pulsa(Qt::Key_F3);
        t.escribe(u"Rosa"_s);
        t.pulsa(Qt::Key_Return);
        ASSERT_TRUE(esperarQue([&] { return t.venta->cliente().has_value(); }));
        t.asentar();
        t.captura(u"888"_s);
        t.captura(u"333"_s);
        t.captura(u"0.5*222"_s);
        ASSERT_EQ(t.venta->filas().size(), 3);

        QStringList orden;
        for (int i = 0; i < caso.orden.size(); ++i) {
            t.pulsa(Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            orden << (w ? w->objectName() : u"(nada)"_s);
        }
        EXPECT_EQ(orden.join(u' ').toStdString(), caso.orden.join(u' ').toStdString());
        const auto tabHastaEn = [&](int fila, const QString& nombre) {
            QWidget* boton = t.venta->filas().value(fila)->findChild<QWidget*>(nombre);
            for (int i = 0; i < 30 && QApplication::focusWidget() != boton; ++i) {
                t.pulsa(Qt::Key_Tab);
            }
            return QApplication::focusWidget() == boton;
        };

        // Space on "Una más" of the second line; Enter on "Quitar" of the third.
        ASSERT_TRUE(tabHastaEn(1, u"unaMas"_s));
        t.pulsa(Qt::Key_Space);
        EXPECT_EQ(t.venta->venta().renglones()[1].cantidad, 2000);
        EXPECT_TRUE(t.capturaLista());
        ASSERT_TRUE(tabHastaEn(2, u"quitar"_s));
        t.pulsa(Qt::Key_Return);
        EXPECT_EQ(t.venta->venta().cantidadRenglones(), 2);
        EXPECT_TRUE(t.capturaLista());
        // "Elegir lote" by Enter; Esc closes the chooser.
        ASSERT_TRUE(tabHastaEn(0, u"elegirLote"_s));
        t.pulsa(Qt::Key_Return);
        ASSERT_TRUE(t.dialogo(u"dialogoLote"_s));
        t.pulsa(Qt::Key_Escape);
        EXPECT_TRUE(t.capturaLista());

        // "Quitar cliente" by Enter, then the chip by Space opens the chooser.
        ASSERT_TRUE(tabHasta(u"quitarCliente"_s));
        t.pulsa(Qt::Key_Return);
        EXPECT_EQ(t.chip(), caso.ancho < 600 ? u"Sin cliente"_s : u"Sin cliente (F3)"_s);
        EXPECT_TRUE(t.capturaLista());
        ASSERT_TRUE(tabHasta(u"cliente"_s));
        t.pulsa(Qt::Key_Space);
        ASSERT_TRUE(qobject_cast<SelectorCliente*>(t.dialogoAbierto()));
        t.pulsa(Qt::Key_Escape);
        EXPECT_TRUE(t.capturaLista());
        // "Cobrar" by Space opens the payment; going back leaves the sale as it was.
        ASSERT_TRUE(tabHasta(u"cobrar"_s));
        t.pulsa(Qt::Key_Space);
        ASSERT_TRUE(t.dialogo(u"dialogoCobro"_s));
        t.pulsa(Qt::Key_Escape);
        EXPECT_EQ(t.venta->venta().cantidadRenglones(), 2);
        EXPECT_TRUE(t.capturaLista());
    }
}
