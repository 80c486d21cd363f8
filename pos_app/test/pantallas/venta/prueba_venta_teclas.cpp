// The sale screen by keys alone: choosing a suggestion or a line from the capture field and acting on it, Tab through
// the screen's buttons, and a scan typed while the keyboard is on a button. Key events only, through the real
// screens, services and database.
#include "pantallas/ayuda_dialogos.h"
#include "pantallas/ayuda_teclas.h"
#include "pantallas/venta/venta_por_teclas.h"

#include "pantallas/clientes/selector_cliente.h"
#include "widgets/confirmacion.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QTest>

// A wrong product taken off, one more of another, the bulk line weighed again, a lot and a discount, the customer
// taken off and the sale charged: by keys from the capture field, which has the keyboard after every step.
TEST(VentaTeclas, UnaVentaSeCorrigeSoloConElTeclado) {
    VentaPorTeclas t;
    const auto paso = [&](const QStringList& renglones, const QString& total) {
        EXPECT_EQ(t.renglones().join(u'\n').toStdString(), renglones.join(u'\n').toStdString());
        EXPECT_EQ(t.total().toStdString(), total.toStdString());
        EXPECT_EQ(t.dialogoAbierto(), nullptr);
        EXPECT_TRUE(t.capturaLista()) << "el teclado está en " << describir(QApplication::focusWidget()).toStdString();
    };

    t.eligeARosa();
    ASSERT_TRUE(t.venta->cliente().has_value());
    t.captura(u"888"_s);
    t.captura(u"333"_s);
    t.captura(u"222"_s);
    ASSERT_TRUE(t.dialogo(u"dialogoPeso"_s));
    t.escribe(u"0.5"_s);
    t.pulsa(Qt::Key_Return);
    paso({u"Amoxicilina | 1 \u00D7 $90.00 | $90.00"_s, u"Galletas | 1 \u00D7 $33.33 | $33.33"_s,
          u"Queso | 0.5 kg \u00D7 $160.00 | $80.00"_s},
         u"$203.33"_s);
    EXPECT_EQ(t.chip(), u"Rosa Méndez"_s);

    // Up from the field chooses the last line, then the one above it; Supr takes it off.
    t.pulsa(Qt::Key_Up);
    EXPECT_TRUE(t.elegida(2));
    t.pulsa(Qt::Key_Up);
    EXPECT_TRUE(t.elegida(1));
    t.pulsa(Qt::Key_Delete);
    paso({u"Amoxicilina | 1 \u00D7 $90.00 | $90.00"_s, u"Queso | 0.5 kg \u00D7 $160.00 | $80.00"_s}, u"$170.00"_s);
    EXPECT_FALSE(t.elegida(0) || t.elegida(1)); // the choice went with its line

    // Down from the field chooses the first line; + adds one, and the line stays chosen.
    t.pulsa(Qt::Key_Down);
    EXPECT_TRUE(t.elegida(0));
    t.pulsa(Qt::Key_Plus, Qt::ShiftModifier);
    paso({u"Amoxicilina | 2 \u00D7 $90.00 | $180.00"_s, u"Queso | 0.5 kg \u00D7 $160.00 | $80.00"_s}, u"$260.00"_s);
    EXPECT_TRUE(t.elegida(0));

    // * weighs the bulk line again: the weight dialog, answered by keys.
    t.pulsa(Qt::Key_Down);
    t.pulsa(Qt::Key_Asterisk, Qt::ShiftModifier);
    ASSERT_TRUE(t.dialogo(u"dialogoPeso"_s));
    t.escribe(u"0.75"_s);
    t.pulsa(Qt::Key_Return);
    paso({u"Amoxicilina | 2 \u00D7 $90.00 | $180.00"_s, u"Queso | 0.75 kg \u00D7 $160.00 | $120.00"_s}, u"$300.00"_s);

    // Ctrl+L: the lot chooser of the chosen line, by arrows and Enter.
    t.pulsa(Qt::Key_Up);
    t.pulsa(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(t.dialogo(u"dialogoLote"_s));
    EXPECT_EQ(t.foco()->objectName(), u"automatico"_s);
    t.pulsa(Qt::Key_Down);
    t.pulsa(Qt::Key_Down);
    EXPECT_EQ(t.foco()->objectName(), u"lote_L-2"_s);
    t.pulsa(Qt::Key_Return);
    paso({u"Amoxicilina | 2 \u00D7 $90.00 \u00B7 lote L-2 | $180.00"_s, u"Queso | 0.75 kg \u00D7 $160.00 | $120.00"_s},
         u"$300.00"_s);

    // The menu key opens what the long press opens: the line's discount.
    t.pulsa(Qt::Key_Menu);
    auto* descuento = t.dialogo(u"dialogoDescuento"_s);
    ASSERT_TRUE(descuento);
    EXPECT_EQ(textoDe(descuento, u"titulo"_s), u"Descuento a Amoxicilina"_s);
    t.escribe(u"30"_s);
    t.pulsa(Qt::Key_Return);
    paso({u"Amoxicilina | 2 \u00D7 $90.00 \u2212 $30.00 \u00B7 lote L-2 | $150.00"_s,
          u"Queso | 0.75 kg \u00D7 $160.00 | $120.00"_s},
         u"$270.00"_s);
    // Shift+F10 too; Esc in the dialog changes nothing.
    t.pulsa(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(t.dialogo(u"dialogoDescuento"_s));
    t.pulsa(Qt::Key_Escape);
    paso({u"Amoxicilina | 2 \u00D7 $90.00 \u2212 $30.00 \u00B7 lote L-2 | $150.00"_s,
          u"Queso | 0.75 kg \u00D7 $160.00 | $120.00"_s},
         u"$270.00"_s);

    // Shift+F3 takes the customer off.
    t.pulsa(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_FALSE(t.venta->cliente());
    EXPECT_EQ(t.chip(), u"Sin cliente (F3)"_s);
    paso({u"Amoxicilina | 2 \u00D7 $90.00 \u2212 $30.00 \u00B7 lote L-2 | $150.00"_s,
          u"Queso | 0.75 kg \u00D7 $160.00 | $120.00"_s},
         u"$270.00"_s);

    // The sale stored is the one shown.
    t.pulsa(Qt::Key_F12);
    ASSERT_TRUE(t.dialogo(u"dialogoCobro"_s));
    t.escribe(u"300"_s);
    t.pulsa(Qt::Key_Return);
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $30.00"_s);
    EXPECT_TRUE(t.capturaLista());
    const auto guardado = t.e.bd([](Servicios&, db::BaseDatos& datos) {
        QStringList filas;
        for (const auto& f : datos.seleccionar(u"SELECT l.cantidad, l.descuento, IFNULL(t.codigo, ''), v.total, "
                                               u"IFNULL(v.cliente_id, '') FROM venta_lineas l JOIN ventas v ON "
                                               u"v.id = l.venta_id LEFT JOIN lotes t ON t.id = l.lote_id "
                                               u"ORDER BY l.rowid"_s)) {
            QStringList campos;
            for (int i = 0; i < 5; ++i) {
                campos << f.valor(i).aTexto();
            }
            filas << campos.join(u' ');
        }
        return filas;
    });
    EXPECT_EQ(guardado, QStringList({u"2000 3000 L-2 27000 "_s, u"750 0  27000 "_s}));
}

// After every dialog the keyboard is back where the cashier left it, with nobody making a window active again: once
// the customer chooser closes (its «Nuevo» saved, which closes both at once, or both cancelled with Esc), the payment
// (charged or cancelled), the lot chooser, the variant chooser or the question on closing the window (each of these
// two closed by Enter, Esc and its button), the window under them is the active one and its capture field has the
// keyboard; once «Nuevo» alone is cancelled, the chooser is. A window system gives the keyboard back to the window
// under a dialog only as far as it can tell which one that is: when two close at once it may give it to none.
TEST(VentaTeclas, TrasCadaDialogoLaVentanaDeAbajoTieneElTeclado) {
    VentaPorTeclas t;
    QWidget* ventana = t.r->raiz.window();
    // As a window manager does with a window that opens: it is made the active one. Nothing when one closes.
    const auto asentar = [&] {
        t.e.asentar();
        esperarQue([&] { return t.venta->enCurso() == 0 || t.dialogoAbierto(); });
        vaciarEventos();
        if (QDialog* d = t.dialogoAbierto(); d && !d->isActiveWindow()) {
            QApplication::setActiveWindow(d);
            vaciarEventos();
        }
    };
    const auto pulsa = [&](int k, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
        tecla(k, modificadores);
        asentar();
    };
    // The window system answers a window's request to be the active one by an event of its own.
    const auto activa = [](QWidget* cual) {
        return esperarQue([cual] { return QApplication::activeWindow() == cual; }, 5000);
    };
    const auto enLaCaptura = [&](const char* tras) {
        EXPECT_EQ(t.dialogoAbierto(), nullptr) << tras;
        EXPECT_TRUE(activa(ventana)) << tras << ": la ventana activa es "
                                     << describir(QApplication::activeWindow()).toStdString();
        EXPECT_TRUE(esperarQue([&] { return t.captura()->hasFocus(); }, 5000))
            << tras << ": el teclado está en " << describir(QApplication::focusWidget()).toStdString();
    };

    pulsa(Qt::Key_F3);
    ASSERT_TRUE(qobject_cast<SelectorCliente*>(t.dialogoAbierto()));
    ASSERT_TRUE(tabHasta(u"nuevo"_s));
    pulsa(Qt::Key_Return);
    ASSERT_TRUE(t.dialogo(u"dialogoCliente"_s));
    teclear(u"Tortilladora del Centro"_s);
    for (int i = 0; i < 15 && t.dialogoAbierto(); ++i) {
        pulsa(Qt::Key_Return);
    }
    ASSERT_TRUE(esperarQue([&] { return t.venta->cliente().has_value(); }));
    enLaCaptura("«Guardar cliente»");

    pulsa(Qt::Key_F3);
    auto* selector = qobject_cast<SelectorCliente*>(t.dialogoAbierto());
    ASSERT_TRUE(selector);
    ASSERT_TRUE(tabHasta(u"nuevo"_s));
    pulsa(Qt::Key_Return);
    ASSERT_TRUE(t.dialogo(u"dialogoCliente"_s));
    pulsa(Qt::Key_Escape);
    EXPECT_EQ(t.dialogoAbierto(), selector);
    EXPECT_TRUE(activa(selector)) << "Esc en «Nuevo cliente»";
    EXPECT_EQ(conFoco(), u"nuevo"_s);
    pulsa(Qt::Key_Escape);
    enLaCaptura("Esc en «Cliente»");

    teclear(u"888"_s);
    pulsa(Qt::Key_Return);
    pulsa(Qt::Key_F12);
    ASSERT_TRUE(t.dialogo(u"dialogoCobro"_s));
    pulsa(Qt::Key_Escape);
    enLaCaptura("«Regresar»");
    pulsa(Qt::Key_Up);
    pulsa(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(t.dialogo(u"dialogoLote"_s));
    pulsa(Qt::Key_Return);
    enLaCaptura("el lote");
    pulsa(Qt::Key_F12);
    ASSERT_TRUE(t.dialogo(u"dialogoCobro"_s));
    pulsa(Qt::Key_Return);
    EXPECT_TRUE(t.aviso().startsWith(u"Venta A-1 registrada"_s)) << t.aviso().toStdString();
    enLaCaptura("el cobro");

    // The variant chooser and the question on closing the window with a sale on it, each closed by Enter, by Esc and
    // by a click on its button.
    t.e.bd([&](Servicios& s) {
        s.variantes.crear(t.dueno, u"Playera"_s, {{u"Talla"_s, {u"S"_s, u"M"_s}}}, 3500, 0, u"16"_s, 0, false,
                          u"pct"_s);
    });
    enum class Cierre { enter, esc, boton };
    const auto cerrar = [&](QDialog* d, Cierre como, const QString& boton) {
        ASSERT_TRUE(d);
        if (como == Cierre::boton) {
            auto* b = hijo<QAbstractButton>(d, boton);
            ASSERT_TRUE(b);
            QTest::mouseClick(b, Qt::LeftButton);
            asentar();
        } else {
            pulsa(como == Cierre::enter ? Qt::Key_Return : Qt::Key_Escape);
        }
    };
    for (const auto& [como, nombre] :
         {std::pair{Cierre::enter, "Enter"}, std::pair{Cierre::esc, "Esc"}, std::pair{Cierre::boton, "su botón"}}) {
        SCOPED_TRACE(nombre);
        teclear(u"playera"_s);
        pulsa(Qt::Key_Return);
        cerrar(t.dialogo(u"elegirVariante"_s), como, u"agregar"_s);
        enLaCaptura("la variante");

        // The question is the main window's own; the window manager makes it the active one as it opens.
        ventana->close();
        QPointer<Confirmacion> pregunta = dialogoVisible<Confirmacion>(ventana);
        ASSERT_TRUE(pregunta);
        ASSERT_EQ(textoDe(pregunta, u"titulo"_s), u"¿Cerrar Quorvel POS?"_s);
        pregunta->activateWindow();
        ASSERT_TRUE(activa(pregunta));
        cerrar(pregunta, como, u"cancelar"_s);
        EXPECT_TRUE(esperarQue([&] { return !pregunta || !pregunta->isVisible(); }));
        EXPECT_TRUE(ventana->isVisible());
        enLaCaptura("«¿Cerrar Quorvel POS?»");
    }
    EXPECT_FALSE(t.venta->venta().vacia());

    // A dialog that closes by itself while another program has the keyboard takes nothing from it.
    pulsa(Qt::Key_F3);
    QPointer<QDialog> abierto = t.dialogoAbierto();
    ASSERT_TRUE(abierto);
    {
        QWidget otroPrograma;
        otroPrograma.show();
        otroPrograma.activateWindow();
        ASSERT_TRUE(esperarQue([&] { return QGuiApplication::focusWindow() == otroPrograma.windowHandle(); }, 5000));
    }
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    abierto->reject();
    vaciarEventos();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

// Tab goes from the capture field through "Ticket" of the status row, the lines' buttons, row by row in the order they
// show, then the bottom area, then the rail or bottom bar, and the top bar's buttons back to the capture field; Space
// or Enter presses the button, and the keyboard is back in the capture field once its action is done or what it
// opened has closed.
TEST(VentaTeclas, TabRecorreLosBotonesEnElOrdenDeLaPantalla) {
    struct Caso {
        int ancho;
        QStringList orden;
    };
    const QStringList renglones = {u"ticket"_s,   u"elegirLote"_s, u"unaMenos"_s, u"unaMas"_s,       u"quitar"_s,
                                   u"unaMenos"_s, u"unaMas"_s,     u"quitar"_s,   u"pesarDeNuevo"_s, u"quitar"_s};
    const QStringList arriba = {u"riel"_s, u"botonVentasTurno"_s, u"botonAccesos"_s, u"captura"_s};
    for (const Caso& caso :
         {Caso{1280, renglones + QStringList{u"cliente"_s, u"quitarCliente"_s, u"cobrar"_s} + arriba},
          Caso{500, renglones + QStringList{u"cliente"_s, u"quitarCliente"_s, u"cobrar"_s, u"botonAccesosPie"_s} +
                        arriba}}) {
        SCOPED_TRACE(caso.ancho);
        VentaPorTeclas t(caso.ancho);
        t.cobrarUna();
        ASSERT_TRUE(t.venta->ultimaVenta());
        t.eligeARosa();
        ASSERT_TRUE(t.venta->cliente().has_value());
        t.captura(u"888"_s);
        t.captura(u"333"_s);
        t.captura(u"0.5*222"_s);
        ASSERT_EQ(t.venta->filas().size(), 3);
        t.captura(u"xyz"_s);
        EXPECT_EQ(t.aviso().toStdString(), "No se encontró \"xyz\"");

        // Once round, the rail's (or the bottom bar's) stops as one.
        QStringList orden;
        for (int i = 0; i < 60 && (orden.isEmpty() || orden.last() != u"captura"_s); ++i) {
            t.pulsa(Qt::Key_Tab);
            const QString nombre = conFoco().startsWith(u"destino_"_s) ? u"riel"_s : conFoco();
            if (orden.isEmpty() || orden.last() != nombre) {
                orden << nombre;
            }
        }
        EXPECT_EQ(orden.join(u' ').toStdString(), caso.orden.join(u' ').toStdString());

        // Enter on "Ticket" and on the top bar's buttons opens the ticket, the shift's sales and the quick actions;
        // once Esc closed them, the keyboard is in the capture field.
        for (const auto& [boton, abre] :
             {std::pair{u"ticket"_s, u"verTicket"_s}, std::pair{u"botonVentasTurno"_s, u"ventasTurno"_s},
              std::pair{u"botonAccesos"_s, u"accesosRapidos"_s}}) {
            SCOPED_TRACE(boton.toStdString());
            ASSERT_TRUE(tabHasta(boton));
            t.pulsa(Qt::Key_Return);
            ASSERT_TRUE(esperarQue([&] { return t.abierto() == abre; })) << t.abierto().toStdString();
            t.asentar();
            t.pulsa(Qt::Key_Escape);
            EXPECT_TRUE(esperarQue([&] { return t.abierto().isEmpty(); })) << t.abierto().toStdString();
            t.asentar();
            EXPECT_TRUE(t.capturaLista())
                << "el teclado está en " << describir(QApplication::focusWidget()).toStdString();
            EXPECT_EQ(t.venta->venta().cantidadRenglones(), 3);
        }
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
        EXPECT_FALSE(t.venta->venta().vacia());
        EXPECT_TRUE(t.capturaLista());
        // The menu key on a line's button: that line's discount.
        ASSERT_TRUE(tabHastaEn(1, u"unaMenos"_s));
        t.pulsa(Qt::Key_Menu);
        auto* descuento = t.dialogo(u"dialogoDescuento"_s);
        ASSERT_TRUE(descuento);
        EXPECT_EQ(textoDe(descuento, u"titulo"_s), u"Descuento a Galletas"_s);
        t.pulsa(Qt::Key_Escape);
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
        EXPECT_FALSE(t.venta->venta().vacia());
        EXPECT_TRUE(t.capturaLista());
    }
}

// The lines' keys never get in the way of typing or scanning: with a line chosen, a name with + and - in it is typed
// whole and drops the choice, a scan adds its product, - on a line of one piece takes it off, and Esc still empties
// the sale.
TEST(VentaTeclas, LasTeclasDeLosRenglonesNoEstorbanAlEscribir) {
    VentaPorTeclas t;
    t.captura(u"888"_s);
    t.captura(u"333"_s);
    // Without a chosen line, + and - are text.
    t.pulsa(Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(t.captura()->text().toStdString(), "+");
    t.pulsa(Qt::Key_Backspace);
    t.pulsa(Qt::Key_Delete);
    EXPECT_FALSE(t.venta->venta().vacia());

    t.pulsa(Qt::Key_Up);
    ASSERT_TRUE(t.elegida(1));
    t.escribe(u"Coca-Cola+1"_s);
    EXPECT_EQ(t.captura()->text().toStdString(), "Coca-Cola+1");
    EXPECT_FALSE(t.elegida(1));
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 2);
    EXPECT_EQ(t.venta->venta().renglones()[1].cantidad, 1000);
    // Up and Down in a field with text choose nothing.
    t.pulsa(Qt::Key_Up);
    EXPECT_FALSE(t.elegida(0) || t.elegida(1));
    t.captura()->clear();

    // A scan with a line chosen adds its product; the line chosen is left as it was.
    t.pulsa(Qt::Key_Up);
    ASSERT_TRUE(t.elegida(1));
    t.captura(u"7501055363018"_s);
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 3);
    EXPECT_EQ(t.venta->venta().renglones()[1].cantidad, 1000);
    EXPECT_EQ(t.venta->venta().renglones()[2].producto.nombre, u"Refresco"_s);

    // - on a line of one piece takes it off.
    t.elige(1);
    t.pulsa(Qt::Key_Minus);
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 2);
    EXPECT_EQ(t.venta->venta().renglones()[1].producto.nombre, u"Refresco"_s);
    EXPECT_TRUE(t.capturaLista());

    // Esc with a line chosen drops the choice and keeps every line, with its lot and its discount; with none chosen it
    // empties the sale.
    t.elige(0);
    t.pulsa(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(t.dialogo(u"dialogoLote"_s));
    t.pulsa(Qt::Key_Down);
    t.pulsa(Qt::Key_Return);
    t.elige(0);
    t.pulsa(Qt::Key_Menu);
    ASSERT_TRUE(t.dialogo(u"dialogoDescuento"_s));
    t.escribe(u"10"_s);
    t.pulsa(Qt::Key_Return);
    const QStringList antes = t.renglones();
    ASSERT_EQ(antes.value(0).toStdString(), "Amoxicilina | 1 \u00D7 $90.00 \u2212 $10.00 \u00B7 lote L-1 | $80.00");
    t.elige(0);
    t.pulsa(Qt::Key_Escape);
    EXPECT_FALSE(t.elegida(0) || t.elegida(1));
    EXPECT_EQ(t.renglones(), antes);
    EXPECT_EQ(t.total().toStdString(), "$98.00");
    EXPECT_TRUE(t.capturaLista());
    t.pulsa(Qt::Key_Escape);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_TRUE(t.capturaLista());
}

// A key held down acts once: its repeats (at the keyboard's 33 ms) never take a line off, never open a second dialog,
// never reach the dialog its first press opened and never spill into the capture field, where the next scan would read
// them. Each key on a line chosen from the capture field.
TEST(VentaTeclas, UnaTeclaSostenidaActuaUnaVez) {
    struct Caso {
        const char* nombre;
        Qt::Key tecla;
        QString texto;
        Qt::KeyboardModifiers modificadores;
        int renglon;       // the line chosen: 0 Galletas (3 pieces), 1 Queso (kg), 2 Amoxicilina (lots)
        QString abre;      // the dialog the first press opens, if any
        QStringList queda; // the lines after it
    };
    const QStringList todas = {u"Galletas | 3 \u00D7 $33.33 | $99.99"_s, u"Queso | 0.5 kg \u00D7 $160.00 | $80.00"_s,
                               u"Amoxicilina | 1 \u00D7 $90.00 | $90.00"_s};
    const Caso casos[] = {
        {"−",
         Qt::Key_Minus,
         u"-"_s,
         Qt::NoModifier,
         0,
         QString(),
         {u"Galletas | 2 \u00D7 $33.33 | $66.66"_s, todas[1], todas[2]}},
        {"Supr", Qt::Key_Delete, QString(), Qt::NoModifier, 0, QString(), {todas[1], todas[2]}},
        {"*", Qt::Key_Asterisk, u"*"_s, Qt::ShiftModifier, 1, u"dialogoPeso"_s, todas},
        {"Ctrl+L", Qt::Key_L, QString(), Qt::ControlModifier, 2, u"dialogoLote"_s, todas},
        {"Menú", Qt::Key_Menu, QString(), Qt::NoModifier, 2, u"dialogoDescuento"_s, todas},
        {"Mayús+F10", Qt::Key_F10, QString(), Qt::ShiftModifier, 0, u"dialogoDescuento"_s, todas},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        VentaPorTeclas t;
        t.captura(u"3*333"_s);
        t.captura(u"0.5*222"_s);
        t.captura(u"888"_s);
        ASSERT_EQ(t.renglones(), todas);
        t.elige(caso.renglon);
        // The first repeats come before the window manager gives the dialog the keyboard, the others after.
        TeclasConTiempo teclas;
        teclas.tecla(caso.tecla, caso.texto, 0, caso.modificadores);
        for (int i = 0; i < 12; ++i) {
            if (i == 3) {
                t.asentar();
            }
            teclas.tecla(caso.tecla, caso.texto, 33, caso.modificadores, true);
        }
        t.asentar();
        EXPECT_EQ(t.abierto().toStdString(), caso.abre.toStdString());
        EXPECT_EQ(t.venta->findChildren<QDialog*>().size(), caso.abre.isEmpty() ? 0 : 1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        if (QDialog* d = t.dialogoAbierto()) {
            // Nothing of the key reached the dialog's field either.
            for (auto* c : d->findChildren<Campo*>()) {
                EXPECT_EQ(c->texto().toStdString(), "") << c->objectName().toStdString();
            }
            t.pulsa(Qt::Key_Escape);
        }
        EXPECT_EQ(t.renglones().join(u'\n').toStdString(), caso.queda.join(u'\n').toStdString());
        EXPECT_TRUE(t.capturaLista()) << "«" << t.captura()->text().toStdString() << "»";
    }
}

// Ctrl+L held while the database is busy opens one lot chooser once the lots come, not one for each repeat.
TEST(VentaTeclas, CtrlLSostenidoConLaBaseOcupadaAbreUnSoloElectorDeLote) {
    VentaPorTeclas t;
    t.captura(u"888"_s);
    t.elige(0);
    QSemaphore libre;
    auto ocupada = t.e.estado().bd([&libre](Servicios&) {
        libre.acquire();
        return true;
    });
    TeclasConTiempo teclas;
    teclas.tecla(Qt::Key_L, QString(), 0, Qt::ControlModifier);
    for (int i = 0; i < 12; ++i) {
        teclas.tecla(Qt::Key_L, QString(), 33, Qt::ControlModifier, true);
    }
    // And pressed again while the first still waits.
    teclas.tecla(Qt::Key_L, QString(), 300, Qt::ControlModifier);
    libre.release();
    ASSERT_TRUE(aguardar(ocupada));
    ASSERT_TRUE(esperarQue([&] { return t.dialogoAbierto() != nullptr; }));
    t.asentar();
    EXPECT_EQ(t.venta->findChildren<QDialog*>().size(), 1);
    t.pulsa(Qt::Key_Escape);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_TRUE(t.capturaLista());
}

// While the sale has lines, the hint under the capture field names the keys that choose one, whole on one line of the
// field, at 500 px too.
TEST(VentaTeclas, LaAyudaBajoLaCapturaNombraLasFlechasConRenglones) {
    for (const int ancho : {1280, 500}) {
        SCOPED_TRACE(ancho);
        VentaPorTeclas t(ancho);
        auto* campo = qobject_cast<Campo*>(t.captura()->parentWidget());
        ASSERT_TRUE(campo);
        auto* ayuda = hijo<QLabel>(campo, u"ayuda"_s);
        ASSERT_TRUE(ayuda);
        EXPECT_TRUE(ayuda->isVisible());
        EXPECT_EQ(ayuda->text().toStdString(), "3*código agrega varias piezas");
        t.captura(u"333"_s);
        EXPECT_TRUE(ayuda->isVisible());
        EXPECT_EQ(ayuda->text().toStdString(), "↑ ↓ eligen un renglón · 3*código agrega varias piezas");
        EXPECT_LE(ayuda->sizeHint().width(), campo->width());
        EXPECT_EQ(t.r->raiz.width(), ancho);
        t.pulsa(Qt::Key_Escape);
        EXPECT_EQ(ayuda->text().toStdString(), "3*código agrega varias piezas");
    }
}

// A quantity written before "*" that is none (negative, with a sign, four decimals) is refused as "0*" is, with
// "Cantidad inválida", and adds nothing: it is never searched as a name.
TEST(VentaTeclas, UnaCantidadQueNoLoEsSeRechazaComoCero) {
    VentaPorTeclas t;
    for (const QString& texto : {u"-1*333"_s, u"0*333"_s, u"+2*333"_s, u"1.2345*333"_s, u"-1*7501055363018"_s}) {
        SCOPED_TRACE(texto.toStdString());
        t.captura(u"xyz"_s);
        t.captura(texto);
        EXPECT_EQ(t.aviso().toStdString(), "Cantidad inválida");
        EXPECT_TRUE(t.venta->venta().vacia());
        EXPECT_EQ(t.dialogoAbierto(), nullptr);
        EXPECT_TRUE(t.capturaLista());
    }
}

// While suggestions show, Down and Up mark one from the capture field, which keeps the keyboard, and Enter picks it as
// a tap does (with the quantity typed before it, a base entry through the owner's register dialog); with none marked
// Enter captures the text. Esc still empties the sale only.
TEST(VentaTeclas, LasSugerenciasSeEligenConFlechasYEnter) {
    VentaPorTeclas t;
    t.producto(u"Cocada"_s, 1500);
    t.producto(u"Coctel de frutas"_s, 2750);
    t.captura(u"333"_s);

    // "coc": the two products, then the two base entries.
    ASSERT_TRUE(t.sugiere(u"2*coc"_s, 4));
    EXPECT_EQ(t.marcada(), -1);
    t.pulsa(Qt::Key_Down);
    EXPECT_EQ(t.marcada(), 0);
    t.pulsa(Qt::Key_Down);
    EXPECT_EQ(t.marcada(), 1);
    EXPECT_EQ(t.captura()->text().toStdString(), "2*coc");
    EXPECT_TRUE(t.captura()->hasFocus());
    EXPECT_FALSE(t.elegida(0)); // the arrows were the suggestions', not the lines'
    t.pulsa(Qt::Key_Return);
    EXPECT_EQ(t.renglones().join(u'\n').toStdString(),
              "Galletas | 1 \u00D7 $33.33 | $33.33\nCoctel de frutas | 2 \u00D7 $27.50 | $55.00");
    EXPECT_EQ(t.total().toStdString(), "$88.33");
    EXPECT_TRUE(t.venta->sugerencias().isEmpty());
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_TRUE(t.capturaLista());

    // "cocoa" is only a base entry. Down stops at the last suggestion; Up from the first marks none, and Enter then
    // captures the text, which no product has.
    ASSERT_TRUE(t.sugiere(u"cocoa"_s, 1));
    t.pulsa(Qt::Key_Down);
    t.pulsa(Qt::Key_Down);
    EXPECT_EQ(t.marcada(), 0);
    // Esc empties the sale and leaves the text, the suggestions and the mark.
    t.pulsa(Qt::Key_Escape);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_EQ(t.captura()->text().toStdString(), "cocoa");
    EXPECT_EQ(t.marcada(), 0);
    t.pulsa(Qt::Key_Up);
    EXPECT_EQ(t.marcada(), -1);
    t.pulsa(Qt::Key_Up);
    EXPECT_EQ(t.marcada(), -1);
    EXPECT_EQ(t.venta->sugerencias().size(), 1);
    t.pulsa(Qt::Key_Return);
    EXPECT_EQ(t.aviso().toStdString(), "No se encontró \"cocoa\"");
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_TRUE(t.venta->sugerencias().isEmpty());
    EXPECT_TRUE(t.capturaLista());

    // The base entry marked and picked: the owner registers it, and it is added.
    ASSERT_TRUE(t.sugiere(u"cocoa"_s, 1));
    t.pulsa(Qt::Key_Down);
    t.pulsa(Qt::Key_Return);
    auto* alta = t.dialogo(u"altaCatalogoBase"_s);
    ASSERT_TRUE(alta);
    EXPECT_EQ(hijo<Campo>(alta, u"nombre"_s)->texto(), u"Cocoa en polvo 400 g"_s);
    ASSERT_TRUE(tabHasta(u"precio"_s));
    t.escribe(u"45"_s);
    for (int i = 0; i < 5 && t.dialogoAbierto(); ++i) {
        t.pulsa(Qt::Key_Return);
    }
    EXPECT_EQ(t.renglones().join(u'\n').toStdString(), "Cocoa en polvo 400 g | 1 \u00D7 $45.00 | $45.00");
    EXPECT_EQ(t.total().toStdString(), "$45.00");
    EXPECT_TRUE(t.capturaLista());
}

// Whatever changes the text after a suggestion was marked drops the mark, so its Enter submits the text: a key typed
// (before the new suggestions come) or a scan.
TEST(VentaTeclas, CambiarElTextoQuitaLaMarca) {
    VentaPorTeclas t;
    t.producto(u"Cocada"_s, 1500);
    t.producto(u"Coctel de frutas"_s, 2750);
    struct Caso {
        const char* que;
        std::function<void(TeclasConTiempo&)> cambiar;
        QString aviso;
    };
    for (const Caso& caso : {Caso{"tecla",
                                  [&](TeclasConTiempo& teclas) {
                                      teclas.tecla(Qt::Key_O, u"o"_s, 150);
                                      EXPECT_EQ(t.marcada(), -1);
                                      teclas.tecla(Qt::Key_Return, u"\r"_s, 150);
                                  },
                                  u"No se encontró \"coco\""_s},
                             Caso{"escaneo", [&](TeclasConTiempo& teclas) { teclas.escanear(u"7501055363018"_s); },
                                  u"No se encontró \"coc7501055363018\""_s}}) {
        SCOPED_TRACE(caso.que);
        ASSERT_TRUE(t.sugiere(u"coc"_s, 4));
        t.pulsa(Qt::Key_Down);
        t.pulsa(Qt::Key_Down);
        ASSERT_EQ(t.marcada(), 1);
        TeclasConTiempo teclas;
        caso.cambiar(teclas);
        t.asentar();
        EXPECT_EQ(t.aviso().toStdString(), caso.aviso.toStdString());
        EXPECT_EQ(t.renglones().join(u'\n').toStdString(), "");
        EXPECT_EQ(t.dialogoAbierto(), nullptr);
        EXPECT_TRUE(t.capturaLista());
    }
}

// A scan typed while the keyboard is on the rail, on a line's "Quitar", on the customer chip, on a button of the top
// bar or on "Ticket" adds its product once and presses nothing: no section, page or dialog opens, no line goes.
TEST(VentaTeclas, UnEscaneoFueraDeLaCapturaAgregaSuProductoUnaVez) {
    VentaPorTeclas t;
    t.cobrarUna();
    ASSERT_TRUE(t.venta->ultimaVenta());
    t.captura(u"333"_s);
    TeclasConTiempo teclas;
    const auto alRiel = [&] {
        for (int i = 0; i < 30 && conFoco() != u"destino_productos"_s; ++i) {
            t.pulsa(Qt::Key_Tab);
        }
    };
    const auto aQuitar = [&] { tabHasta(u"quitar"_s); };
    const auto alChip = [&] { tabHasta(u"cliente"_s); };
    const auto alTicket = [&] {
        t.captura(u"xyz"_s);
        tabHasta(u"ticket"_s);
    };
    struct Caso {
        const char* donde;
        std::function<void()> ir;
        QString nombre;
    };
    qint64 refrescos = 0;
    for (const Caso& caso : {Caso{"riel", alRiel, u"destino_productos"_s}, Caso{"renglón", aQuitar, u"quitar"_s},
                             Caso{"chip", alChip, u"cliente"_s},
                             Caso{"cabecera", [&] { tabHasta(u"botonVentasTurno"_s); }, u"botonVentasTurno"_s},
                             Caso{"ticket", alTicket, u"ticket"_s}}) {
        SCOPED_TRACE(caso.donde);
        ASSERT_TRUE(t.capturaLista());
        caso.ir();
        ASSERT_EQ(conFoco(), caso.nombre);
        teclas.escanear(u"7501055363018"_s);
        t.asentar();
        ++refrescos;

        EXPECT_EQ(t.principal()->indice(), 0);
        EXPECT_EQ(t.pila()->arriba(), nullptr);
        EXPECT_EQ(t.dialogoAbierto(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_EQ(t.venta->venta().cantidadRenglones(), 2);
        EXPECT_EQ(t.venta->venta().renglones()[0].producto.nombre, u"Galletas"_s);
        EXPECT_EQ(t.venta->venta().renglones()[0].cantidad, 1000);
        EXPECT_EQ(t.venta->venta().renglones()[1].producto.nombre, u"Refresco"_s);
        EXPECT_EQ(t.venta->venta().renglones()[1].cantidad, refrescos * 1000);
        EXPECT_TRUE(t.capturaLista());
    }
    // With the keyboard on a button and no scan, Space still presses it.
    alChip();
    t.pulsa(Qt::Key_Space);
    auto* selector = qobject_cast<SelectorCliente*>(t.dialogoAbierto());
    ASSERT_TRUE(selector);
    // In the customer chooser a scan with the keyboard on «Nuevo» searches its code, as one on a customer does: it
    // opens no new customer.
    QApplication::setActiveWindow(selector);
    ASSERT_TRUE(esperarQue([&] { return selector->isActiveWindow(); }));
    ASSERT_TRUE(tabHasta(u"nuevo"_s, 5));
    teclas.escanear(u"7501055363018"_s);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), selector) << t.abierto().toStdString();
    EXPECT_EQ(hijo<QLineEdit>(selector, u"buscar"_s)->text(), u"7501055363018"_s);
    t.pulsa(Qt::Key_Escape);
    EXPECT_TRUE(t.capturaLista());

    // Another section shown: a digit on the rail stays there.
    ASSERT_TRUE(tabHasta(u"destino_clientes"_s));
    t.pulsa(Qt::Key_Return);
    ASSERT_EQ(t.principal()->indice(), 1);
    for (int i = 0; i < 30 && conFoco() != u"destino_clientes"_s; ++i) {
        t.pulsa(Qt::Key_Tab);
    }
    ASSERT_EQ(conFoco(), u"destino_clientes"_s);
    t.pulsa(Qt::Key_7);
    EXPECT_EQ(conFoco(), u"destino_clientes"_s);
    EXPECT_EQ(t.principal()->indice(), 1);
    EXPECT_TRUE(t.captura()->text().isEmpty());
}
