/*
 * Checks the figures the reports page shows for sales, products, shift closings and taxes by
 * reading the text on its widgets. Each test builds its own shop, records sales, closings or
 * purchases through the services, and then opens the page and compares what it shows with amounts
 * worked out by hand or asked of the service. The small helpers at the top turn cards, day rows
 * and blocks into plain strings, so one comparison covers content and order together. The clock is
 * part of the data: it has to be moved before the operation it should date. Money is in centavos
 * and quantities are in thousandths, so 3200 is $32.00 and 1000 is one piece.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_reportes.h"

#include "pantallas/reportes/pestana_cortes.h"
#include "pantallas/reportes/pestana_productos.h"
#include "pantallas/reportes/pestana_ventas.h"
#include "widgets/estilo.h"

#include <QProgressBar>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

QString valor(const QWidget* p, const QString& dato) {
    return textoDe(hijo<QWidget>(p, dato), u"valor"_s);
}

// The detail of a card, or "(sin detalle)" when it shows none.
QString detalleDe(const QWidget* p, const QString& dato) {
    auto* d = hijo<QLabel>(hijo<QWidget>(p, dato), u"detalle"_s);
    // isHidden() looks only at the label's own state, so the answer does not change when the tab
    // or window around it is not showing, as it would with isVisible().
    return d && !d->isHidden() ? d->text() : u"(sin detalle)"_s;
}

// Each day's row: its date, its bar (ten-thousandths of the largest day) and its total.
QStringList dias(const QWidget* p) {
    QStringList r;
    // The rows are compared as an ordered list, so a day out of place fails a test just as a wrong
    // amount does.
    for (const QWidget* dia : p->findChildren<QWidget*>(u"dia"_s)) {
        r << textoDe(dia, u"fecha"_s) + u" | "_s + QString::number(hijo<QProgressBar>(dia, u"barra"_s)->value()) +
                 u" | "_s + textoDe(dia, u"total"_s);
    }
    return r;
}

// The search starts at the block and not at the page, because the lines of both blocks carry the
// same name and would otherwise be mixed.
QStringList lineas(const QWidget* p, const QString& bloque) {
    QStringList r;
    for (const QLabel* l : hijo<QWidget>(p, bloque)->findChildren<QLabel*>(u"linea"_s)) {
        r << l->text();
    }
    return r;
}

// The PIN must be one that can log in, since the result is dereferenced at once. The session is
// returned by value and can be used in later database calls.
Sesion sesionDe(TiendaCaja& t, const QString& pin) {
    return t.e.bd([pin](Servicios& s) { return *s.usuarios.entrar(pin); });
}

} // namespace

TEST(ReporteVentas, UnDiaSinVentas) {
    TiendaCaja t;
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* v = r->pestana(0);
    EXPECT_EQ(valor(v, u"dato_vendido"_s), u"$0.00"_s);
    EXPECT_EQ(detalleDe(v, u"dato_vendido"_s), u"(sin detalle)"_s);
    EXPECT_EQ(valor(v, u"dato_tickets"_s), u"0"_s);
    EXPECT_EQ(detalleDe(v, u"dato_tickets"_s), u"Promedio $0.00"_s);
    EXPECT_EQ(valor(v, u"dato_utilidad"_s), u"$0.00"_s);
    // With nothing sold there is no amount to divide by, and the margin is expected as 0.0 %.
    EXPECT_EQ(detalleDe(v, u"dato_utilidad"_s), u"Margen 0.0 % sin impuestos"_s);
    EXPECT_EQ(valor(v, u"dato_canceladas"_s), u"0"_s);
    EXPECT_EQ(detalleDe(v, u"dato_canceladas"_s), u"$0.00"_s);
    EXPECT_EQ(valor(v, u"dato_descuentos"_s), u"$0.00"_s);
    EXPECT_EQ(dias(v), QStringList({u"2026-12-14 | 0 | $0.00 (0)"_s}));
    // The headings stand with no lines under them.
    EXPECT_EQ(textoDe(hijo<QWidget>(v, u"porForma"_s), u"tituloBloque"_s), u"Por forma de pago"_s);
    EXPECT_EQ(textoDe(hijo<QWidget>(v, u"porCajero"_s), u"tituloBloque"_s), u"Por cajero"_s);
    EXPECT_TRUE(lineas(v, u"porForma"_s).isEmpty());
    EXPECT_TRUE(lineas(v, u"porCajero"_s).isEmpty());
    capturar(&t.r->raiz, u"reportes_ventas_vacio"_s);

    auto* productos = irA<PestanaProductos>(r, Tab::productos);
    ASSERT_TRUE(productos);
    EXPECT_EQ(textoDe(productos, u"encabezado"_s), u"0 productos vendidos"_s);
    EXPECT_TRUE(textos(listaDe(productos)).isEmpty());
}

// Builds three days: on the 14th one sale of $32.00 and a cancelled one, on the 15th $96.00 from
// Ana and $32.00 from Beto, on the 16th nothing. The cancelled sale must appear in its own card
// and in no other figure.
TEST(ReporteVentas, DiasFormasYCajerosDeVariosDias) {
    TiendaCaja t;
    t.venta();
    const auto cancelada = t.venta();
    t.e.bd([&](Servicios& s) { s.ventas.cancelar(cancelada.venta.id, u"Error de captura"_s, t.dueno); });
    // The clock moves before the sale, so that it falls on the second day.
    fijarHora(t, QDate(2026, 12, 15), QTime(11, 0));
    const auto vales = t.venta(3);
    // A form of payment this till does not know (one that came from another) is listed under its code.
    t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"UPDATE pagos SET forma = 'vales' WHERE venta_id = ?"_s, {vales.venta.id});
    });
    fijarHora(t, QDate(2026, 12, 15), QTime(12, 0));
    const Sesion beto = sesionDe(t, EntornoPrueba::kPinEncargado);
    t.e.bd([&](Servicios& s) {
        s.ventas.registrar({{.productoId = t.productoId, .cantidad = 1000}}, std::nullopt,
                           {{u"tarjeta"_s, 3200, u"4321"_s}}, std::nullopt, beto);
    });

    // This day has no sales, but it lies inside the chosen range and must still get a row with an
    // empty bar.
    fijarHora(t, QDate(2026, 12, 16));
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    elegirRango(r, QDate(2026, 12, 14), QDate(2026, 12, 16));
    auto* v = r->pestana(0);
    // 32.00 + 96.00 + 32.00 = 160.00 over three tickets, which gives the average of 53.33.
    EXPECT_EQ(valor(v, u"dato_vendido"_s), u"$160.00"_s);
    EXPECT_EQ(valor(v, u"dato_tickets"_s), u"3"_s);
    EXPECT_EQ(detalleDe(v, u"dato_tickets"_s), u"Promedio $53.33"_s);
    EXPECT_EQ(valor(v, u"dato_canceladas"_s), u"1"_s);
    EXPECT_EQ(detalleDe(v, u"dato_canceladas"_s), u"$32.00"_s);
    // The largest day has the full bar, the others theirs in proportion.
    EXPECT_EQ(dias(v), QStringList({u"2026-12-14 | 2500 | $32.00 (1)"_s, u"2026-12-15 | 10000 | $128.00 (2)"_s,
                                    u"2026-12-16 | 0 | $0.00 (0)"_s}));
    EXPECT_EQ(lineas(v, u"porForma"_s), QStringList({u"Efectivo: $32.00"_s, u"vales: $96.00"_s, u"Tarjeta: $32.00"_s}));
    // Ana has 32.00 + 96.00 in two tickets. Beto's single one also checks the singular "ticket".
    EXPECT_EQ(lineas(v, u"porCajero"_s), QStringList({u"Ana: $128.00 en 2 tickets"_s, u"Beto: $32.00 en 1 ticket"_s}));
    // The figures are the report's own.
    const auto resumen = *qobject_cast<PestanaVentas*>(v)->resumen();
    EXPECT_EQ(valor(v, u"dato_utilidad"_s), formatearPesos(resumen.subtotal - resumen.costo));
    capturar(&t.r->raiz, u"reportes_ventas_dias"_s);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_ventas_dias_500"_s);

    auto* productos = irA<PestanaProductos>(r, Tab::productos);
    ASSERT_TRUE(productos);
    capturar(&t.r->raiz, u"reportes_productos_500"_s);
    t.r->raiz.resize(1280, 720);
    capturar(&t.r->raiz, u"reportes_productos"_s);
    // The profit expected below comes from the service, asked for the same period the page has
    // selected.
    const auto vendidos = t.e.bd([&](Servicios& s) { return s.reportes.productosVendidos(t.dueno, r->periodo()); });
    ASSERT_EQ(vendidos.size(), 1u);
    EXPECT_EQ(textoDe(productos, u"encabezado"_s), u"1 producto vendido"_s);
    // Five pieces are 1 + 3 + 1; the cancelled piece is not among them.
    EXPECT_EQ(textos(listaDe(productos)), QStringList({u"Jabón | 5 piezas · utilidad "_s +
                                                       formatearPesos(vendidos[0].utilidad()) + u" | $160.00"_s}));
}

// The price of $11.60 includes 16 % tax, so the sale is $10.00 net. Against a cost of $20.00 that
// leaves -$10.00, which is -100 % of the net sale.
TEST(ReporteVentas, UnCostoMayorQueLaVentaDaUtilidadNegativa) {
    TiendaCaja t;
    const QString caro =
        t.e.bd([&](Servicios& s) { return s.catalogo.crearProducto(t.dueno, u"Caro"_s, 1160, {.costo = 2000}).id; });
    t.e.bd([&](Servicios& s) {
        s.ventas.registrar({{.productoId = caro, .cantidad = 1000}}, std::nullopt, {{u"efectivo"_s, 1160}},
                           std::nullopt, t.dueno);
    });
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    EXPECT_EQ(valor(r->pestana(0), u"dato_utilidad"_s), u"-$10.00"_s);
    EXPECT_EQ(detalleDe(r->pestana(0), u"dato_utilidad"_s), u"Margen -100.0 % sin impuestos"_s);
}

// Three shifts close with differences of -$5.00, +$3.00 and $0.00. The heading must say -$5.00 and
// not the net -$2.00: a surplus does not make up for a shortage.
TEST(ReporteCortes, SoloLosFaltantesSumanYVanEnRojo) {
    TiendaCaja t;
    t.venta();
    const Sesion beto = sesionDe(t, EntornoPrueba::kPinEncargado);
    t.e.bd([&](Servicios& s) {
        // Each closing gets its own hour, which fixes the order of the list: the latest comes
        // first.
        fijarHora(t, QDate(2026, 12, 14), QTime(18, 45));
        s.caja.cerrar(t.dueno, 52700); // $532.00 expected: $5.00 short
        s.caja.abrir(beto, 10000);
        fijarHora(t, QDate(2026, 12, 14), QTime(19, 0));
        s.caja.cerrar(t.dueno, 10300); // $3.00 over
        s.caja.abrir(t.dueno, 20000);
        fijarHora(t, QDate(2026, 12, 14), QTime(20, 0));
        s.caja.cerrar(t.dueno, 20000);
    });
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* cortes = irA<PestanaCortes>(r, Tab::cortes);
    ASSERT_TRUE(cortes);
    EXPECT_EQ(textoDe(cortes, u"encabezado"_s), u"3 cortes · faltantes -$5.00"_s);
    EXPECT_EQ(
        textos(listaDe(cortes)),
        QStringList({u"2026-12-14 20:00 · cerró Ana | Abrió Ana · esperado $200.00 · contado $200.00 | $0.00"_s,
                     u"2026-12-14 19:00 · cerró Ana | Abrió Beto · esperado $100.00 · contado $103.00 | $3.00"_s,
                     u"2026-12-14 18:45 · cerró Ana | Abrió Ana · esperado $532.00 · contado $527.00 | -$5.00"_s}));
    // The short shift closed first, so it is the last row, at index 2.
    const auto& filas = listaDe(cortes)->renglones();
    EXPECT_FALSE(filas[0].derechaEnError);
    EXPECT_FALSE(filas[1].derechaEnError);
    EXPECT_TRUE(filas[2].derechaEnError);
    EXPECT_TRUE(filas[2].derechaNegrita);
    capturar(&t.r->raiz, u"reportes_cortes"_s);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_cortes_500"_s);

    // A day whose shifts all balanced: nothing short.
    elegir(r, u"ayer"_s);
    // All three closings belong to the 14th, so the day before lists none and its zero carries no
    // minus sign.
    EXPECT_EQ(textoDe(cortes, u"encabezado"_s), u"0 cortes · faltantes $0.00"_s);
}

// One sale and one purchase stand, and one of each is cancelled. If the cancelled ones counted,
// the VAT would be $13.24 on sales and $94.40 on purchases.
TEST(ReporteImpuestos, LoCanceladoNoCuentaYLaDiferenciaPuedeSerNegativa) {
    TiendaCaja t;
    t.venta();
    const auto cancelada = t.venta(2);
    t.e.bd([&](Servicios& s) {
        s.ventas.cancelar(cancelada.venta.id, u"Error de captura"_s, t.dueno);
        const auto proveedor = s.compras.crearProveedor(t.dueno, u"Mayorista"_s, {}, {}, {}, 0);
        s.compras.registrar(t.dueno, proveedor.id, {{.productoId = t.productoId, .cantidad = 10000, .costo = 5000}},
                            u"contado"_s, {}, false);
        const auto otra =
            s.compras.registrar(t.dueno, proveedor.id, {{.productoId = t.productoId, .cantidad = 1000, .costo = 9000}},
                                u"contado"_s, {}, false);
        s.compras.cancelar(t.dueno, otra.id, u"Devuelta"_s);
    });
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* impuestos = irA(r, Tab::impuestos);
    ASSERT_TRUE(impuestos);
    // $32.00 at 16 % carries $4.41 of VAT; ten pieces bought at $50.00 before taxes, $80.00.
    EXPECT_EQ(textoDe(impuestos, u"ivaVentas"_s), u"$4.41"_s);
    EXPECT_EQ(textoDe(impuestos, u"ivaCompras"_s), u"$80.00"_s);
    // 4.41 - 80.00 = -75.59: the difference keeps its sign when purchases carry more tax than
    // sales.
    EXPECT_EQ(textoDe(impuestos, u"ivaDiferencia"_s), u"-$75.59"_s);
    // Nothing recorded here yields IEPS, yet its three figures are still shown, as zeros.
    EXPECT_EQ(textoDe(impuestos, u"iepsVentas"_s), u"$0.00"_s);
    EXPECT_EQ(textoDe(impuestos, u"iepsCompras"_s), u"$0.00"_s);
    EXPECT_EQ(textoDe(impuestos, u"iepsDiferencia"_s), u"$0.00"_s);
    EXPECT_EQ(textoDe(impuestos, u"nota"_s),
              u"Referencia para tu contador con los registros de este equipo; no sustituye la contabilidad."_s);
    capturar(&t.r->raiz, u"reportes_impuestos"_s);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_impuestos_500"_s);
}
