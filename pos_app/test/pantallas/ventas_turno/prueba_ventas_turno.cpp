#include "estado/servicios.h"
#include "pantallas/ayuda_caja.h"

#include "dialogos/ver_ticket.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/ventas_turno/pantalla_ventas_turno.h"
#include "servicios/dispositivo.h"
#include "widgets/estilo.h"
#include "widgets/texto_ticket.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The shift's sales opened from the "Más" menu's entry, its first list drawn.
PantallaVentasTurno* abrirVentasDesdeMas(TiendaCaja& t) {
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    EXPECT_TRUE(principal);
    if (!principal) {
        return nullptr;
    }
    principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
    pulsar(principal->pantallaActual(), u"entrada_ventasTurno"_s);
    auto* ventas = t.pagina<PantallaVentasTurno>();
    EXPECT_TRUE(ventas);
    EXPECT_TRUE(ventas && esperarQue([ventas] { return ventas->leida(); }));
    return ventas;
}

QStringList titulos(PantallaVentasTurno* p) {
    QStringList t;
    for (auto* r : p->renglones()) {
        t << textoDe(r, u"titulo"_s) + u" | "_s + textoDe(r, u"detalle"_s) +
                 (r->findChild<QPushButton*>(u"cancelar"_s) ? u" [Cancelar]"_s : QString());
    }
    return t;
}

// Answers the cancel dialog of a row with a reason (none: "Regresar") and waits for the outcome.
void cancelar(PantallaVentasTurno* p, int fila, const std::optional<QString>& motivo) {
    QSignalSpy terminada(p, &PantallaVentasTurno::cancelacionTerminada);
    ASSERT_LT(fila, p->renglones().size());
    pulsar(p->renglones()[fila], u"cancelar"_s);
    auto* dialogo = dialogoAbierto<QDialog>(p);
    ASSERT_TRUE(dialogo);
    if (motivo) {
        escribir(hijo<Campo>(dialogo, u"motivo"_s), *motivo);
        pulsar(dialogo, u"confirmar"_s);
    } else {
        pulsar(dialogo, u"regresar"_s);
    }
    ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
    vaciarEventos();
}

// Where the page's keyboard is: the folio of the row that holds it, with " › Cancelar" when it is on its button.
QString tecladoEn(PantallaVentasTurno* p) {
    QWidget* foco = p->window()->focusWidget();
    for (RenglonVentaTurno* r : p->renglones()) {
        const QString folio = textoFolio(r->venta().serie, r->venta().folio);
        if (foco == r) {
            return folio;
        }
        if (foco && foco == r->botonCancelar()) {
            return folio + u" › Cancelar"_s;
        }
    }
    return foco ? u"fuera de los renglones: "_s + foco->objectName() : u"nada"_s;
}

} // namespace

TEST(VentasTurno, ListaEnVivoConElFolioMasNuevoArriba) {
    TiendaCaja t;
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    EXPECT_EQ(textoDe(ventas, u"vacio"_s), u"Aún no hay ventas en este turno"_s);
    EXPECT_TRUE(ventas->renglones().isEmpty());
    // No sale to choose: the keyboard is on the back arrow, the one control, not on the page where nothing shows it.
    vaciarEventos();
    const QWidget* foco = ventas->window()->focusWidget();
    EXPECT_TRUE(foco && foco->objectName() == u"atras"_s && ventas->isAncestorOf(foco))
        << (foco ? std::string(foco->metaObject()->className()) + ' ' + foco->objectName().toStdString()
                 : std::string("nada"));
    capturar(&t.r->raiz, u"ventas_turno_vacio"_s);

    // Recorded meanwhile: on top without a refresh.
    for (int i = 0; i < 10; ++i) {
        t.venta(i + 1);
    }
    ASSERT_TRUE(esperarQue([&] { return ventas->renglones().size() == 10; }));
    EXPECT_EQ(textoDe(ventas->renglones()[0], u"titulo"_s), u"A-10 · $320.00"_s);
    EXPECT_EQ(textoDe(ventas->renglones()[1], u"titulo"_s), u"A-9 · $288.00"_s);
    EXPECT_EQ(textoDe(ventas->renglones()[9], u"titulo"_s), u"A-1 · $32.00"_s);
    // 10:00 in Mexico City, the tests' clock.
    EXPECT_EQ(textoDe(ventas->renglones()[0], u"detalle"_s), u"2026-12-14 10:00"_s);
    capturar(&t.r->raiz, u"ventas_turno"_s);
}

TEST(VentasTurno, CancelarConMotivo) {
    TiendaCaja t;
    t.venta();
    t.venta(2);
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    ASSERT_EQ(ventas->renglones().size(), 2);

    // "Regresar" and an empty reason change nothing.
    cancelar(ventas, 0, std::nullopt);
    EXPECT_EQ(t.mensaje(), QString());
    cancelar(ventas, 0, u"  "_s);
    EXPECT_EQ(t.mensaje(), u"Indica el motivo de la cancelación"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas WHERE estado = 'pagada'"_s), 2);

    cancelar(ventas, 0, u"Se equivocó de producto"_s);
    ASSERT_TRUE(esperarQue([&] {
        return titulos(ventas) == QStringList({u"A-2 · $64.00 | Cancelada: Se equivocó de producto"_s,
                                               u"A-1 · $32.00 | 2026-12-14 10:00 [Cancelar]"_s});
    })) << titulos(ventas).join(u"\n"_s).toStdString();
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas WHERE estado = 'cancelada'"_s), 1);
    // The reason of a cancelled sale reads in the error colour.
    const auto* detalle = ventas->renglones()[0]->findChild<QLabel*>(u"detalle"_s);
    EXPECT_EQ(detalle->palette().color(QPalette::WindowText), colorError(QApplication::palette()));
    capturar(&t.r->raiz, u"ventas_turno_cancelada"_s);
}

TEST(VentasTurno, UnCajeroNoVeCancelar) {
    TiendaCaja t(EntornoPrueba::kPinCajero);
    t.venta();
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    EXPECT_EQ(titulos(ventas), QStringList({u"A-1 · $32.00 | 2026-12-14 10:00"_s}));
}

TEST(VentasTurno, LaHoraEsLocal) {
    TiendaCaja t(EntornoPrueba::kPinDueno, 500, 720);
    // 23:30 in Mexico City is 05:30 of the next day in UTC.
    t.e.reloj().fijar(EntornoPrueba::inicio() + std::chrono::minutes(13 * 60 + 30));
    const auto tarde = t.venta();
    t.venta();
    // Stored times with 3 and with 6 fractional digits.
    t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"UPDATE ventas SET fecha = '2026-12-15T05:30:00.123456Z' WHERE folio = 2"_s, {});
    });
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    EXPECT_EQ(titulos(ventas), QStringList({u"A-2 · $32.00 | 2026-12-14 23:30 [Cancelar]"_s,
                                            u"A-1 · $32.00 | 2026-12-14 23:30 [Cancelar]"_s}));
    db::Venta milesimas = tarde.venta;
    milesimas.fecha = u"2026-12-15T05:30:00.123Z"_s;
    EXPECT_EQ(detalleVentaTurno(milesimas), u"2026-12-14 23:30"_s);
    capturar(&t.r->raiz, u"ventas_turno_500"_s);
}

TEST(VentasTurno, LasEntradasDeMasAbrenSusPaginas) {
    TiendaCaja t;
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    ASSERT_TRUE(principal);
    principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
    auto* mas = principal->pantallaActual();
    for (const QString& id : {u"entrada_ventasTurno"_s, u"entrada_caja"_s, u"entrada_abrirCajon"_s}) {
        EXPECT_TRUE(hijo<QWidget>(mas, id)->isEnabled()) << id.toStdString();
    }
    pulsar(mas, u"entrada_abrirCajon"_s);
    auto* cajon = dialogoAbierto<DialogoAbrirCajon>(mas);
    ASSERT_TRUE(cajon);
    cajon->reject();
}

TEST(VentasTurno, UnRenglonAbreSuTicket) {
    TiendaCaja t;
    t.venta(3);
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    ASSERT_EQ(ventas->renglones().size(), 1);
    ventas->renglones()[0]->click();
    DialogoTicket* ticket = nullptr;
    ASSERT_TRUE(esperarQue([&] { return (ticket = dialogoAbierto<DialogoTicket>(ventas)) != nullptr; }));
    auto* texto = hijo<TextoTicket>(ticket, u"textoTicket"_s);
    ASSERT_TRUE(texto);
    EXPECT_TRUE(texto->texto().contains(u"A-1"_s)) << texto->texto().toStdString();
    ticket->reject();
}

// Opened again and again, the ticket dialog stands centred within the window, wherever the window is; a failed
// reprint's message shows on the dialog, above it, not on the window behind.
TEST(VentasTurno, ElTicketAbreDentroDeLaVentanaYSusMensajesEncima) {
    TiendaCaja t;
    t.venta(3);
    t.r->raiz.move(300, 150);
    vaciarEventos();
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    const QRect ventana = t.r->raiz.geometry();
    for (int vez = 0; vez < 7; ++vez) {
        SCOPED_TRACE(vez);
        ventas->renglones()[0]->click();
        DialogoTicket* ticket = nullptr;
        ASSERT_TRUE(esperarQue([&] { return (ticket = dialogoAbierto<DialogoTicket>(ventas)) != nullptr; }));
        vaciarEventos();
        EXPECT_TRUE(ventana.contains(ticket->geometry())) << ticket->geometry().x() << "," << ticket->geometry().y();
        EXPECT_LE(std::abs(ticket->geometry().center().x() - ventana.center().x()), 2);
        EXPECT_LE(std::abs(ticket->geometry().center().y() - ventana.center().y()), 2);
        if (vez == 0) {
            pulsar(ticket, u"reimprimir"_s);
            auto* barra = ticket->findChild<BarraMensajes*>();
            ASSERT_TRUE(barra);
            ASSERT_TRUE(esperarQue([&] { return barra->mostrando(); }, 5000));
            EXPECT_TRUE(barra->texto().startsWith(u"No se pudo imprimir: "_s));
            EXPECT_FALSE(BarraMensajes::de(&t.r->raiz)->mostrando());
            EXPECT_TRUE(ticket->isVisible());
        }
        ticket->reject();
        vaciarEventos();
    }
}

// Up and Down go from sale to sale as in every list of the program, the first and the last keeping the keyboard, and
// from a sale's "Cancelar" to the sale above or below; Tab goes on to the sale's "Cancelar". A sale recorded meanwhile
// takes its place in that order. Enter opens the ticket of the sale with the keyboard.
TEST(VentasTurno, LasFlechasVanDeVentaEnVenta) {
    TiendaCaja t;
    for (int piezas = 1; piezas <= 3; ++piezas) {
        t.venta(piezas);
    }
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    ASSERT_EQ(ventas->renglones().size(), 3);
    vaciarEventos();
    ASSERT_EQ(tecladoEn(ventas).toStdString(), "A-3");
    struct Paso {
        Qt::Key tecla;
        const char* llega;
    };
    std::string camino;
    const auto recorrer = [&](std::initializer_list<Paso> pasos) {
        for (const Paso& paso : pasos) {
            ASSERT_TRUE(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), paso.tecla);
            camino += ' ';
            camino += QKeySequence(paso.tecla).toString().toStdString();
            EXPECT_EQ(tecladoEn(ventas).toStdString(), paso.llega) << camino;
        }
    };
    recorrer({{Qt::Key_Up, "A-3"},
              {Qt::Key_Down, "A-2"},
              {Qt::Key_Down, "A-1"},
              {Qt::Key_Down, "A-1"},
              {Qt::Key_Up, "A-2"},
              {Qt::Key_Tab, "A-2 › Cancelar"},
              {Qt::Key_Down, "A-1"},
              {Qt::Key_Tab, "A-1 › Cancelar"},
              {Qt::Key_Up, "A-2"}});

    t.venta(4);
    ASSERT_TRUE(esperarQue([&] { return ventas->renglones().size() == 4; }));
    vaciarEventos();
    camino += " (A-4)";
    recorrer({{Qt::Key_Up, "A-3"}, {Qt::Key_Tab, "A-3 › Cancelar"}, {Qt::Key_Up, "A-4"}, {Qt::Key_Down, "A-3"}});
    EXPECT_FALSE(ventas->findChild<QDialog*>(u"dialogoCancelarVenta"_s)) << "una flecha abrió «Cancelar venta»";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    DialogoTicket* ticket = nullptr;
    ASSERT_TRUE(esperarQue([&] { return (ticket = dialogoAbierto<DialogoTicket>(ventas)) != nullptr; }));
    const QString texto = hijo<TextoTicket>(ticket, u"textoTicket"_s)->texto();
    EXPECT_TRUE(texto.contains(u"Folio: A-3 "_s)) << texto.toStdString();
    ticket->reject();
}

// Each new list (a sale recorded here or by another till's sync pass, a cancellation) leaves the keyboard on the sale
// it was on, in the same row: on the row, or on its "Cancelar" until that sale is cancelled and the button goes, then
// on the row. Shift+Tab and Enter then reach the sale above it, as they would have before the list changed.
TEST(VentasTurno, ElTecladoSigueEnSuVentaCuandoLaListaCambia) {
    for (const bool enBoton : {false, true}) {
        SCOPED_TRACE(enBoton ? "en su «Cancelar»" : "en su renglón");
        TiendaCaja t;
        t.venta();
        const db::Venta a2 = t.venta(2).venta;
        t.venta(3);
        auto* ventas = abrirVentasDesdeMas(t);
        ASSERT_TRUE(ventas);
        ASSERT_EQ(ventas->renglones().size(), 3);
        QPointer<RenglonVentaTurno> renglon = ventas->renglones()[1];
        ASSERT_EQ(renglon->venta().id, a2.id);
        QWidget* foco = enBoton ? static_cast<QWidget*>(renglon->botonCancelar()) : renglon.data();
        ASSERT_TRUE(foco);
        foco->setFocus(Qt::TabFocusReason);
        const std::string enA2 = enBoton ? "A-2 › Cancelar" : "A-2";
        ASSERT_EQ(tecladoEn(ventas).toStdString(), enA2);

        t.venta(4);
        ASSERT_TRUE(esperarQue([&] { return ventas->renglones().size() == 4; }));
        vaciarEventos();
        EXPECT_EQ(tecladoEn(ventas).toStdString(), enA2);
        ASSERT_TRUE(renglon) << "la venta conserva su renglón";
        EXPECT_EQ(ventas->renglones()[2], renglon.data());

        // On its button, the sale itself is cancelled and the button goes; on the row, the sale under it.
        const QString cancelada = enBoton ? a2.id : ventas->renglones()[3]->venta().id;
        t.e.bd([&](Servicios& s) { s.ventas.cancelar(cancelada, u"Devolución"_s, t.dueno); });
        ASSERT_TRUE(esperarQue([&] { return titulos(ventas).filter(u"Cancelada: Devolución"_s).size() == 1; }))
            << titulos(ventas).join(u"\n"_s).toStdString();
        vaciarEventos();
        EXPECT_EQ(tecladoEn(ventas).toStdString(), "A-2");
        ASSERT_TRUE(renglon);
        EXPECT_EQ(ventas->renglones()[2], renglon.data());
        EXPECT_EQ(renglon->botonCancelar() != nullptr, !enBoton);

        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(tecladoEn(ventas).toStdString(), "A-3 › Cancelar");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* dialogo = dialogoAbierto<QDialog>(ventas);
        ASSERT_TRUE(dialogo);
        EXPECT_EQ(dialogo->objectName(), u"dialogoCancelarVenta"_s);
        EXPECT_EQ(textoDe(dialogo, u"titulo"_s).toStdString(), "Cancelar venta A-3");
        QSignalSpy terminada(ventas, &PantallaVentasTurno::cancelacionTerminada);
        pulsar(dialogo, u"regresar"_s);
        ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
        EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas WHERE estado = 'cancelada'"_s), 1);
    }
}

// A till that sold as «A» and was then given «B» (at its link) numbers again from 1 in B: the list still goes by the
// time of each sale, newest first, not by the folio's number.
TEST(VentasTurno, LaMasNuevaArribaAunqueCambieLaSerie) {
    TiendaCaja t;
    const auto serie = [&](const QString& cual) {
        t.e.bd([&](Servicios&, db::BaseDatos& datos) { datos.guardarConfig(kClaveSerie, cual); });
    };
    for (const QString& cual : {u"A"_s, u"A"_s, u"B"_s, u"B"_s, u"B"_s}) {
        serie(cual);
        t.venta();
        t.e.reloj().avanzar(std::chrono::minutes(1));
    }
    auto* ventas = abrirVentasDesdeMas(t);
    ASSERT_TRUE(ventas);
    ASSERT_TRUE(esperarQue([&] { return ventas->renglones().size() == 5; }));
    QStringList folios;
    for (auto* r : ventas->renglones()) {
        folios << textoFolio(r->venta().serie, r->venta().folio);
    }
    EXPECT_EQ(folios.join(u' ').toStdString(), "B-3 B-2 B-1 A-2 A-1");
}
