/*
 * Exercises the purchases page and its four tabs: the purchases, what is owed to suppliers, what
 * has to be restocked and the suppliers themselves. Data is prepared through the services or by
 * SQL before the page opens, and then the tests act by clicks and keys and compare row texts,
 * messages and database sums. Rows are looked up again by tab and by the start of their title
 * after each change, because the page reads its lists anew. Questions are answered in dialogs
 * whose outcome arrives later, so each answer waits for the page's signal and for the reading that
 * follows. Money is in cents and quantities are in thousandths of a unit.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_compras.h"

#include "dominio/dinero.h"
#include "pantallas/compras/dialogo_proveedor.h"
#include "pantallas/compras/dialogo_texto.h"
#include "pantallas/compras/lista_pestana.h"
#include "pantallas/principal/pantalla_mas.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The rows (RenglonLista) of a tab, visible or not.
QList<RenglonLista*> renglones(PantallaCompras* p, const QString& pestana) {
    QList<RenglonLista*> r;
    // A list may hold widgets that are not rows, so the others are left out by the cast. The order
    // of the list is kept, and tests rely on it when they index or compare titles.
    for (QWidget* w : p->lista(pestana)->filas()) {
        if (auto* renglon = qobject_cast<RenglonLista*>(w)) {
            r << renglon;
        }
    }
    return r;
}

// Returns the first match only, so suppliers with several purchases need another way of looking.
// When there is none it records a failure and returns null without stopping the test; callers that
// go on to use the row check it first.
RenglonLista* renglonQueEmpieza(PantallaCompras* p, const QString& pestana, const QString& inicio) {
    for (RenglonLista* r : renglones(p, pestana)) {
        if (r->titulo().startsWith(inicio)) {
            return r;
        }
    }
    ADD_FAILURE() << "sin renglón " << inicio.toStdString();
    return nullptr;
}

// Lists the button texts in the order Qt finds them, which the comparisons depend on. An empty
// list is how a test sees that a row offers no action.
QStringList botones(const QWidget* renglon) {
    QStringList nombres;
    for (auto* b : renglon->findChildren<QPushButton*>()) {
        nombres << b->text();
    }
    return nombres;
}

// Answers the text question that the button opens: the text typed, then "Aceptar" (or "Cancelar" for none); waits
// for the page to end what it started.
void responder(PantallaCompras* p, QAbstractButton* boton, const std::optional<QString>& respuesta) {
    ASSERT_TRUE(boton);
    // Watches before the click, so that even an answer that ends at once is counted. The page
    // sends terminada for "Cancelar" too, so both branches can wait for the same signal.
    QSignalSpy terminada(p, &PantallaCompras::terminada);
    boton->click();
    auto* dialogo = dialogoSobre<DialogoTexto>(p);
    ASSERT_TRUE(dialogo);
    // No value means "Cancelar", while an empty text is a real answer that gets accepted. The two
    // lead to different results when a purchase is cancelled without a reason.
    if (respuesta) {
        escribir(dialogo->campo(), *respuesta);
        pulsar(dialogo, u"aceptar"_s);
    } else {
        pulsar(dialogo, u"cancelar"_s);
    }
    ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
    // terminada marks the end of the action and not of the reading after it, so the page is
    // settled before the caller looks at the rows.
    TiendaCompras::asentar(p);
}

// Sums the payments of one purchase in cents. SUM gives NULL over no rows, so COALESCE turns a
// purchase without payments into 0.
qint64 abonado(TiendaCompras& t, const QString& compraId) {
    return t.contar(u"SELECT COALESCE(SUM(monto), 0) FROM pagos_proveedor WHERE compra_id = ?"_s, {compraId});
}

} // namespace

TEST(Compras, LaEntradaDeMasAbreLaPaginaConSusPestanas) {
    TiendaCompras t;
    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    EXPECT_EQ(textoDe(p, u"titulo"_s), u"Compras"_s);
    // The tab names are gathered in order, so a tab that is moved, renamed or added shows up in
    // one comparison.
    QTabWidget* pestanas = p->pestanas();
    QStringList nombres;
    for (int i = 0; i < pestanas->count(); ++i) {
        nombres << pestanas->tabText(i);
    }
    EXPECT_EQ(nombres, QStringList({u"Compras"_s, u"Por pagar"_s, u"Por surtir"_s, u"Proveedores"_s}));
    EXPECT_EQ(pestanas->currentIndex(), 0);
    EXPECT_EQ(textoDe(p->lista(u"compras"_s), u"vacio"_s), u"Aún no hay compras"_s);
    EXPECT_EQ(textoDe(p->lista(u"pagar"_s), u"vacio"_s), u"No se debe nada a proveedores"_s);
    EXPECT_EQ(textoDe(p->lista(u"surtir"_s), u"vacio"_s), u"Nada por surtir (o sin mínimos configurados)"_s);
    // The keyboard starts on the tabs, and the arrows change tab.
    EXPECT_EQ(p->window()->focusWidget(), pestanas->tabBar());
    QTest::keyClick(pestanas->tabBar(), Qt::Key_Right);
    EXPECT_EQ(pestanas->currentIndex(), 1);
    // "Nueva compra" floats over every tab.
    for (int i = 0; i < pestanas->count(); ++i) {
        // Each tab is made current in turn, because a button placed inside one tab would be
        // visible only there.
        pestanas->setCurrentIndex(i);
        EXPECT_TRUE(hijo<QWidget>(p, u"nuevaCompra"_s)->isVisible());
    }
    capturar(&t.r->raiz, u"compras_vacia"_s);
    // Back closes the page.
    atras(p);
    // The page does not have to be gone when the back action returns, so the test waits until it
    // can no longer be found.
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaCompras>(); }));
}

// Each purchase's row: who, how much, when, the folio and its state, with the buttons that apply.
TEST(Compras, RenglonesDeLasCompras) {
    TiendaCompras t;
    const auto leche = t.producto(u"Leche"_s, 2500);
    const auto lala = t.proveedor(u"Lala"_s, 15);
    const auto bimbo = t.proveedor(u"Bimbo"_s);
    const auto sigma = t.proveedor(u"Sigma"_s, 30);
    // Two units (2000 thousandths) at $10.00 (1000 cents) make $20.00; with $3.20 of tax the total
    // is $23.20, the amount in each title below.
    const std::vector<LineaCompra> dos{{leche.id, 2000, 1000}}; // $20.00 and 16 % VAT
    const auto pagada = t.compra(lala.id, dos, u"credito"_s, u"F-1"_s);
    // Pays exactly the total, tax included, so that the credit purchase counts as paid and shows
    // no balance or due date.
    t.e.bd([&](Servicios& s) { s.compras.abonar(t.dueno, pagada.id, pagada.total); });
    const auto deContado = t.compra(bimbo.id, dos, u"contado"_s);
    const auto cancelada = t.compra(bimbo.id, dos, u"contado"_s);
    t.e.bd([&](Servicios& s) { s.compras.cancelar(t.dueno, cancelada.id, u"Venía rota"_s); });
    const auto conSaldo = t.compra(sigma.id, dos, u"credito"_s);
    t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        // The supplier is made inactive by SQL after the purchase exists. The purchase must stay
        // in the list although its supplier's name is no longer found.
        datos.ejecutar(u"UPDATE proveedores SET activo = 0 WHERE id = ?"_s, {sigma.id});
    });

    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    ASSERT_EQ(renglones(p, u"compras"_s).size(), 4);
    const QString total = formatearPesos(pagada.total);
    EXPECT_EQ(total, u"$23.20"_s);
    auto* rPagada = renglonQueEmpieza(p, u"compras"_s, u"Lala"_s);
    ASSERT_TRUE(rPagada);
    EXPECT_EQ(rPagada->titulo(), u"Lala · $23.20"_s);
    EXPECT_EQ(rPagada->detalle(), u"2026-12-14 10:00 · Folio F-1 · Pagada"_s);
    // A paid purchase still offers "Cancelar"; the row does not look at the payments, and it is
    // the service that refuses to cancel a purchase that has them.
    EXPECT_EQ(botones(rPagada), QStringList({u"Cancelar"_s}));
    // An inactive supplier's purchase has no name before the amount.
    auto* rSigma = renglonQueEmpieza(p, u"compras"_s, u" · "_s);
    ASSERT_TRUE(rSigma);
    EXPECT_EQ(rSigma->titulo(), u" · $23.20"_s);
    // Thirty days of credit from 2026-12-14 end on 2027-01-13. The balance is the whole total, as
    // nothing has been paid.
    EXPECT_EQ(rSigma->detalle(), u"2026-12-14 10:00 · Saldo $23.20, vence 2027-01-13"_s);
    EXPECT_EQ(botones(rSigma), QStringList({u"Abonar"_s, u"Cancelar"_s}));
    // Bimbo has two purchases, which a search by the start of the title cannot tell apart, so both
    // are gathered with their buttons.
    QStringList bimbos;
    for (RenglonLista* r : renglones(p, u"compras"_s)) {
        if (r->titulo().startsWith(u"Bimbo"_s)) {
            bimbos << r->detalle() + u" | "_s + botones(r).join(u","_s);
        }
    }
    // Both were made at the same minute, and the one made last comes first. The cancelled purchase
    // has no buttons, so its text ends right after the bar.
    EXPECT_EQ(bimbos, QStringList({u"2026-12-14 10:00 · CANCELADA: Venía rota | "_s,
                                   u"2026-12-14 10:00 · Contado | Cancelar"_s}));
    (void)deContado;
    (void)conSaldo;
    capturar(&t.r->raiz, u"compras_lista"_s);
}

// The payment prompt: Enter answers it like "Aceptar"; what is not an amount records nothing and is refused in place,
// the prompt staying open; "Cancelar" records nothing and says nothing.
TEST(Compras, AbonarUnaCompra) {
    TiendaCompras t;
    // No tax, so the balance equals quantity by cost: 100 units at $20.00 are $2,000.00.
    const auto leche = t.producto(u"Leche"_s, 2500, {.tasaIva = u"0"_s});
    const auto lala = t.proveedor(u"Lala"_s, 15);
    const auto compra = t.compra(lala.id, {{leche.id, 100000, 2000}}, u"credito"_s); // $2,000.00
    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    // Finds the button anew at each call, because the rows are replaced when the list is read
    // again and a kept pointer could be left dangling.
    auto boton = [&] { return hijo<QAbstractButton>(renglonQueEmpieza(p, u"compras"_s, u"Lala"_s), u"abonar"_s); };

    boton()->click();
    // A QPointer becomes null if the dialog is deleted, so the checks below can ask whether it is
    // still there without touching freed memory.
    QPointer<DialogoTexto> dialogo = dialogoSobre<DialogoTexto>(p);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(dialogo->windowTitle(), u"Abono (saldo $2,000.00)"_s);
    EXPECT_EQ(textoDe(dialogo->campo(), u"etiqueta"_s), u"Monto en $"_s);
    EXPECT_EQ(dialogo->focusWidget(), dialogo->campo()->edicion());
    // Not an amount, by Enter or by "Aceptar": the prompt stays, saying why under the field.
    t.r->raiz.mensajes().ocultar();
    // Messages were hidden just before, so the check after this loop sees only what these attempts
    // cause. The four texts are not a number, nothing at all, more decimals than cents allow, and
    // zero.
    for (const QString& malo : {u"abc"_s, u""_s, u"1.234"_s, u"0"_s}) {
        escribir(dialogo->campo(), malo);
        QTest::keyClick(dialogo->campo()->edicion(), Qt::Key_Return);
        vaciarEventos();
        ASSERT_TRUE(dialogo && dialogo->isVisible()) << malo.toStdString();
        EXPECT_EQ(errorDe(dialogo->campo()), u"Escribe el monto del abono en pesos, por ejemplo 150.50"_s);
        // The text is typed again so that "aceptar" is tried on its own and not on what Enter left
        // behind.
        escribir(dialogo->campo(), malo);
        pulsar(dialogo, u"aceptar"_s);
        vaciarEventos();
        ASSERT_TRUE(dialogo && dialogo->isVisible()) << malo.toStdString();
        EXPECT_EQ(errorDe(dialogo->campo()), u"Escribe el monto del abono en pesos, por ejemplo 150.50"_s);
    }
    capturar(dialogo, u"compras_abono"_s);
    // Escape must leave the page as "Cancelar" does. Both are tried before the sum is checked, so
    // neither may have recorded a payment.
    QTest::keyClick(dialogo->campo()->edicion(), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return !dialogo || !dialogo->isVisible(); }));
    t.asentar(p);
    responder(p, boton(), std::nullopt);
    EXPECT_EQ(abonado(t, compra.id), 0);
    EXPECT_FALSE(t.r->raiz.mensajes().mostrando());
    // By keys: Enter on "Abonar"; after the list is read again the keyboard is back on that purchase's row.
    boton()->setFocus();
    // Created after the two dismissals, which also end with this signal, so that only the real
    // payment is counted.
    QSignalSpy terminada(p, &PantallaCompras::terminada);
    QTest::keyClick(boton(), Qt::Key_Return);
    auto* pregunta = dialogoSobre<DialogoTexto>(p);
    ASSERT_TRUE(pregunta);
    escribir(pregunta->campo(), u"$1,000.50"_s);
    QTest::keyClick(pregunta->campo()->edicion(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
    TiendaCompras::asentar(p);
    // The keyboard returns to the row of the purchase and not to the "Abonar" button that was
    // pressed.
    EXPECT_EQ(p->window()->focusWidget(), renglonQueEmpieza(p, u"compras"_s, u"Lala"_s));
    // "$1,000.50" is read with its sign and its comma as 100050 cents.
    EXPECT_EQ(abonado(t, compra.id), 100050);
    // The prompt asks only for an amount, so the rest is fixed: the payment is stored as a
    // transfer and as not taken from the till.
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos_proveedor WHERE compra_id = ? AND forma = 'transferencia' "
                       "AND de_caja = 0"_s,
                       {compra.id}),
              1);
    // 2,000.00 - 1,000.50 = 999.50, and 15 days of credit from 2026-12-14 end on 2026-12-29.
    EXPECT_EQ(renglonQueEmpieza(p, u"compras"_s, u"Lala"_s)->detalle(),
              u"2026-12-14 10:00 · Saldo $999.50, vence 2026-12-29"_s);
    // One cent above the balance. It is a valid amount, so the prompt accepts it and the refusal
    // arrives as a message of the page, with the sum paid unchanged.
    responder(p, boton(), u"999.51"_s);
    EXPECT_EQ(t.mensaje(), u"El abono supera el saldo de $999.50"_s);
    EXPECT_EQ(abonado(t, compra.id), 100050);
}

TEST(Compras, CancelarUnaCompra) {
    TiendaCompras t;
    const auto leche = t.producto(u"Leche"_s, 2500, {.tasaIva = u"0"_s});
    const auto lala = t.proveedor(u"Lala"_s, 15);
    const auto bimbo = t.proveedor(u"Bimbo"_s);
    // The two purchases bring in 5 and 3 units, 8000 thousandths together. The stock check at the
    // end relies on these figures.
    const auto credito = t.compra(lala.id, {{leche.id, 5000, 1000}}, u"credito"_s);
    // A payment of only $1.00 is enough to block the cancellation of this purchase.
    t.e.bd([&](Servicios& s) { s.compras.abonar(t.dueno, credito.id, 100); });
    const auto contado = t.compra(bimbo.id, {{leche.id, 3000, 1000}}, u"contado"_s);
    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    // Takes the supplier's name and looks the row up at each call, so it also works after the list
    // has been read again.
    auto cancelar = [&](const QString& proveedor) {
        return hijo<QAbstractButton>(renglonQueEmpieza(p, u"compras"_s, proveedor), u"cancelar"_s);
    };
    cancelar(u"Bimbo"_s)->click();
    auto* dialogo = dialogoSobre<DialogoTexto>(p);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(dialogo->windowTitle(), u"Cancelar compra de $30.00"_s);
    EXPECT_EQ(textoDe(dialogo->campo(), u"etiqueta"_s), u"Motivo"_s);
    // Closing the question is not an answer, so the purchase stays as it was. An empty reason that
    // is accepted, as tried next, does go on and gets a message.
    pulsar(dialogo, u"cancelar"_s);
    t.asentar(p);

    // An empty reason reaches the service, which asks for one.
    responder(p, cancelar(u"Bimbo"_s), u""_s);
    EXPECT_EQ(t.mensaje(), u"Indica el motivo de la cancelación"_s);
    responder(p, cancelar(u"Lala"_s), u"Error"_s);
    EXPECT_EQ(t.mensaje(), u"La compra tiene abonos: no se puede cancelar"_s);
    // Neither refusal may leave a trace, and this is checked before the cancellation that is meant
    // to succeed.
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM compras WHERE estado = 'cancelada'"_s), 0);
    // A cash purchase is cancelled: its stock goes back out and its row loses its buttons.
    responder(p, cancelar(u"Bimbo"_s), u"  Pedido doble "_s);
    auto* fila = renglonQueEmpieza(p, u"compras"_s, u"Bimbo"_s);
    ASSERT_TRUE(fila);
    EXPECT_TRUE(fila->detalle().endsWith(u"CANCELADA: Pedido doble"_s)) << fila->detalle().toStdString();
    EXPECT_TRUE(botones(fila).isEmpty());
    // Only the 3 units of the cancelled purchase leave the stock: 8000 - 3000 = 5000.
    EXPECT_EQ(t.e.bd([&](Servicios& s) { return s.inventario.existencia(leche.id); }), 5000);
    (void)contado;
}

// What is owed, per supplier: the overdue part in the error colour, the open purchases under it when it is opened.
TEST(Compras, PorPagar) {
    TiendaCompras t;
    const auto leche = t.producto(u"Leche"_s, 2500, {.tasaIva = u"0"_s});
    const auto lala = t.proveedor(u"Lala"_s, 1);
    const auto sigma = t.proveedor(u"Sigma"_s, 30);
    const auto vieja = t.compra(lala.id, {{leche.id, 10000, 1000}}, u"credito"_s, u"A-7"_s); // due tomorrow
    t.compra(sigma.id, {{leche.id, 5000, 1000}}, u"credito"_s);
    // Three days on, it is 2026-12-17: the first purchase from Lala, due on the 15th, is overdue,
    // while Sigma's has weeks to go.
    t.e.reloj().fijar(EntornoPrueba::inicio() + std::chrono::hours(24 * 3));
    t.compra(lala.id, {{leche.id, 2000, 1000}}, u"credito"_s); // due in a day from now
    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    p->pestanas()->setCurrentWidget(p->lista(u"pagar"_s));
    // A supplier's title adds up its open purchases: 100.00 + 20.00 for Lala.
    EXPECT_EQ(titulos(renglones(p, u"pagar"_s)), QStringList({u"Lala · $120.00"_s, u"Sigma · $50.00"_s}));
    auto* lalaFila = renglonQueEmpieza(p, u"pagar"_s, u"Lala"_s);
    auto* sigmaFila = renglonQueEmpieza(p, u"pagar"_s, u"Sigma"_s);
    ASSERT_TRUE(lalaFila && sigmaFila);
    // Only the overdue purchase counts here, not the $120.00 owed in total. The $20.00 bought
    // today are due on 2026-12-18.
    EXPECT_EQ(lalaFila->detalle(), u"Vencido: $100.00"_s);
    EXPECT_TRUE(lalaFila->resaltado());
    EXPECT_EQ(sigmaFila->detalle(), QString());
    // A supplier with nothing overdue has an empty detail line, and that line is hidden rather
    // than left blank.
    EXPECT_FALSE(hijo<QWidget>(sigmaFila, u"detalle"_s)->isVisible());

    // Opened by keys: Enter on the supplier's row shows its purchases, soonest due first.
    lalaFila->setFocus();
    QTest::keyClick(lalaFila, Qt::Key_Return);
    // Purchase rows sit in the same list as the supplier rows and are told apart by their object
    // name. Visibility matters as well, since renglones also returns rows that are not shown.
    const auto abiertas = [&] {
        QStringList lista;
        for (RenglonLista* r : renglones(p, u"pagar"_s)) {
            if (r->objectName() == u"compraPorPagar"_s && r->isVisible()) {
                lista << r->titulo() + u" | "_s + r->detalle();
            }
        }
        return lista;
    };
    EXPECT_EQ(abiertas(), QStringList({u"A-7 · saldo $100.00 | Vence 2026-12-15"_s,
                                       u"Sin folio · saldo $20.00 | Vence 2026-12-18"_s}));
    capturar(&t.r->raiz, u"compras_por_pagar"_s);
    // A notice of the state (a sync pass, say) reads the tab again: Lala stays open, Sigma closed, and the keyboard
    // stays on Lala's row.
    emit t.estado().sincronizacionCambio();
    TiendaCompras::asentar(p);
    EXPECT_EQ(abiertas().size(), 2);
    EXPECT_TRUE(renglonQueEmpieza(p, u"pagar"_s, u"Lala"_s)->hasFocus());
    QTest::keyClick(renglonQueEmpieza(p, u"pagar"_s, u"Lala"_s), Qt::Key_Down);
    // Down goes from the supplier's row to the next one in the list, its first purchase, A-7. The
    // payment that follows is made on that row.
    ASSERT_TRUE(renglones(p, u"pagar"_s)[1]->hasFocus());
    // Pays A-7 in full, so it leaves the open purchases. Lala then owes $20.00 with nothing
    // overdue, and Sigma with $50.00 becomes the first supplier.
    responder(p, hijo<QAbstractButton>(renglones(p, u"pagar"_s)[1], u"abonar"_s), u"100"_s);
    EXPECT_EQ(abonado(t, vieja.id), 10000);
    EXPECT_EQ(titulos(renglones(p, u"pagar"_s)).first(), u"Sigma · $50.00"_s);
    // After the payment Lala, still owed $20.00, is still open; closing it keeps it closed across the next read.
    EXPECT_EQ(abiertas(), QStringList({u"Sin folio · saldo $20.00 | Vence 2026-12-18"_s}));
    // A click closes what Enter opened. The reading that follows must not open it again, so the
    // page has to remember the closed state too.
    renglonQueEmpieza(p, u"pagar"_s, u"Lala"_s)->click();
    emit t.estado().sincronizacionCambio();
    TiendaCompras::asentar(p);
    EXPECT_TRUE(abiertas().isEmpty());
}

// Suppliers: the new-supplier dialog, its credit days, and the rows it leaves.
TEST(Compras, Proveedores) {
    TiendaCompras t;
    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    p->pestanas()->setCurrentWidget(p->lista(u"proveedores"_s));
    // What is typed in the dialog and either the error it must show or the detail of the row it
    // must leave.
    struct Caso {
        QString nombre;
        QString dias;
        QString rfc;
        QString error; // empty: saved
        QString detalle;
    };
    // Days that are not a number, such as "x", count as zero and give "Contado". The RFC is typed
    // in lower case and shown in capitals. Zero and 15 days are accepted, -1 is refused, and
    // 1000001 is just one above the bound of 1000000. A name made only of spaces counts as no
    // name.
    const Caso casos[] = {
        {u"Abarrotera del Centro"_s, u"0"_s, u""_s, u""_s, u"Contado"_s},
        {u"Bimbo"_s, u"x"_s, u"bim840101ab1"_s, u""_s, u"RFC BIM840101AB1 · Tel. 55 1234 5678 · Juan · Contado"_s},
        {u"Coca"_s, u"15"_s, u""_s, u""_s, u"15 días de crédito"_s},
        {u"Dulces"_s, u"-1"_s, u""_s, u"Los días de crédito no pueden ser negativos"_s, {}},
        // What a credit purchase would refuse is refused here, with its bound.
        {u"Dulces"_s, u"9999999"_s, u""_s, u"Los días de crédito no pueden pasar de 1000000"_s, {}},
        {u"Dulces"_s, u"1000001"_s, u""_s, u"Los días de crédito no pueden pasar de 1000000"_s, {}},
        {u"   "_s, u"0"_s, u""_s, u"El proveedor necesita nombre"_s, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre.toStdString());
        // Created for each case and before the dialog opens, so the count further down starts from
        // zero and includes only the readings this case brings about.
        QSignalSpy cargada(p, &PantallaCompras::cargada);
        pulsar(p->lista(u"proveedores"_s), u"nuevoProveedor"_s);
        QPointer<DialogoProveedor> dialogo = dialogoSobre<DialogoProveedor>(p);
        ASSERT_TRUE(dialogo);
        EXPECT_EQ(dialogo->windowTitle(), u"Nuevo proveedor"_s);
        EXPECT_EQ(campo(dialogo, u"dias"_s)->texto(), u"0"_s);
        EXPECT_EQ(dialogo->focusWidget(), campo(dialogo, u"nombre"_s)->edicion());
        escribir(campo(dialogo, u"nombre"_s), c.nombre);
        escribir(campo(dialogo, u"dias"_s), c.dias);
        escribir(campo(dialogo, u"rfc"_s), c.rfc);
        // Phone and contact are filled in only along with an RFC. That is why just one row expects
        // them in its detail.
        if (!c.rfc.isEmpty()) {
            escribir(campo(dialogo, u"telefono"_s), u"55 1234 5678"_s);
            escribir(campo(dialogo, u"contacto"_s), u"Juan"_s);
        }
        QSignalSpy guardado(dialogo.data(), &DialogoProveedor::guardado);
        // Enter in a field saves.
        QTest::keyClick(campo(dialogo, u"dias"_s)->edicion(), Qt::Key_Return);
        // The dialog sends guardado when the attempt ends, whether or not it was accepted, so the
        // refused cases wait for it too and the error text decides which it was.
        ASSERT_TRUE(esperarQue([&] { return guardado.count() > 0; }));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(dialogo->error(), c.error);
            // A refused supplier leaves the dialog open with what was typed, so that it can be
            // corrected. The test then cancels it, so that the next case starts from a new one.
            EXPECT_TRUE(dialogo->isVisible());
            EXPECT_EQ(campo(dialogo, u"dias"_s)->texto(), c.dias);
            capturar(dialogo, u"compras_proveedor_error"_s);
            pulsar(dialogo, u"cancelar"_s);
            continue;
        }
        // Waits for four readings, as many as the page has tabs, and for loading to be over.
        // Looking after the first signal could miss the new supplier's row.
        ASSERT_TRUE(esperarQue([&] { return cargada.count() >= 4 && !p->cargando(); }));
        auto* fila = renglonQueEmpieza(p, u"proveedores"_s, c.nombre);
        ASSERT_TRUE(fila);
        EXPECT_EQ(fila->detalle(), c.detalle);
    }
    // Only the three accepted suppliers are there, so the refused attempts stored nothing.
    EXPECT_EQ(titulos(renglones(p, u"proveedores"_s)),
              QStringList({u"Abarrotera del Centro"_s, u"Bimbo"_s, u"Coca"_s}));
    capturar(&t.r->raiz, u"compras_proveedores"_s);
}

// At 599 pixels: the tab bar scrolls rather than cutting its labels, rows cut long names but keep their amount,
// and nothing widens the window.
TEST(Compras, VentanaDe599) {
    TiendaCompras t(EntornoPrueba::kPinDueno, 599, 720);
    const auto leche = t.producto(u"Leche"_s, 2500, {.tasaIva = u"0"_s});
    const auto largo =
        t.proveedor(u"Distribuidora de Abarrotes y Productos Lácteos del Noroeste de México, S.A. de C.V."_s);
    // One unit at $1,234.56, to put a long amount beside a supplier name far too long for the row.
    t.compra(largo.id, {{leche.id, 1000, 123456}}, u"credito"_s, u"FAC-2026-000123"_s);
    PantallaCompras* p = t.compras();
    ASSERT_TRUE(p);
    // A page whose minimum width were larger would have widened the window on opening, so the
    // width is checked again here.
    EXPECT_EQ(t.r->raiz.width(), 599);
    QTabBar* barra = p->pestanas()->tabBar();
    EXPECT_TRUE(barra->usesScrollButtons());
    EXPECT_EQ(barra->elideMode(), Qt::ElideNone);
    for (int i = 0; i < barra->count(); ++i) {
        // Each tab must be at least as wide as its text. Together with the scroll buttons and no
        // eliding, this means that labels are moved out of view rather than shortened.
        EXPECT_GE(barra->tabRect(i).width(), barra->fontMetrics().horizontalAdvance(barra->tabText(i)));
    }
    auto* fila = renglones(p, u"compras"_s).value(0);
    ASSERT_TRUE(fila);
    EXPECT_LE(fila->width(), 599);
    EXPECT_TRUE(fila->titulo().endsWith(u" · $1,234.56"_s));
    auto* titulo = hijo<QWidget>(fila, u"titulo"_s);
    // Maps the right edge of the title into the row's coordinates, since the title may sit inside
    // other widgets. The buttons are measured the same way.
    EXPECT_LE(titulo->mapTo(fila, QPoint(titulo->width(), 0)).x(), fila->width());
    // The buttons stay within the row.
    for (auto* b : fila->findChildren<QPushButton*>()) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_LE(b->mapTo(fila, QPoint(b->width(), 0)).x(), fila->width());
    }
    capturar(&t.r->raiz, u"compras_599"_s);
    // A supplier's row without an overdue line still takes its height.
    p->pestanas()->setCurrentWidget(p->lista(u"pagar"_s));
    auto* proveedor = renglones(p, u"pagar"_s).value(0);
    ASSERT_TRUE(proveedor);
    // The tab has just been changed, so its row is awaited and pending events are processed before
    // the height is read; earlier it might not have been laid out yet.
    ASSERT_TRUE(esperarQue([&] { return proveedor->isVisible(); }));
    vaciarEventos();
    EXPECT_GE(proveedor->height(), 56);
    capturar(&t.r->raiz, u"compras_599_pagar"_s);
    t.r->raiz.resize(500, 720);
    p->pestanas()->setCurrentIndex(0);
    capturar(&t.r->raiz, u"compras_500"_s);
}
