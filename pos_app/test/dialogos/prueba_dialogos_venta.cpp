/*
 * Drives the dialogs used while selling: weight, product search, variant chooser, ticket view and
 * cash drawer. A test opens a dialog through its function, finds it on the till's screen, works it
 * by keys and clicks on widgets found by object name, and waits for the returned future to learn
 * the outcome. Fixtures add what their group needs, such as a simulated scale, a few products or a
 * sale already made. Quantities are whole thousandths and money whole cents, so 750 is 0.750 kg
 * and 3000 is $30.00. Work answered later has to be waited for before its result, or its absence,
 * is checked.
 */
#include "bascula/bascula_simulada.h"
#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"

#include "dialogos/buscar_producto.h"
#include "dialogos/dialogo_peso.h"
#include "dialogos/elegir_variante.h"
#include "dialogos/ver_ticket.h"
#include "dominio/dinero.h"
#include "tickets/documento.h"
#include "tickets/escpos.h"
#include "widgets/confirmacion.h"
#include "widgets/mensajes.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"
#include "widgets/texto_ticket.h"

#include <QFile>
#include <QFontMetricsF>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace pos;
using namespace pos::app;

namespace {

// The shared dialogs over a till's screen.
class DialogosVenta : public PruebaDialogos {};

// ---- Weight ----

class Peso : public DialogosVenta {
protected:
    // A scale at the far end of a pseudo-terminal, stored as the till's scale.
    void conBascula(bool conectada = true) {
        // Must run before the dialog opens, since the scale is read on opening. A failed assertion
        // here leaves this helper but not the test that called it.
        ASSERT_TRUE(m_escala.lista());
        ConfigBascula c;
        c.conectada = conectada;
        c.puerto = m_escala.puerto();
        ASSERT_TRUE(aguardar(estado().guardarConfigBascula(c)));
    }
    // Sets what the scale answers to the request "P"; other requests get nothing. An empty frame
    // makes a silent scale, and calling this again changes the answer for the next reading.
    void respuestaBascula(const QByteArray& trama) {
        m_escala.alPedir([trama](const QByteArray& pedido) { return pedido == "P" ? trama : QByteArray(); });
    }
    // A hidden label counts as no amount, whatever text it still holds, so tests compare with an
    // empty string to say that nothing is shown.
    static QString importe(DialogoPeso* d) {
        auto* etiqueta = hijo<QLabel>(d, QStringLiteral("importe"));
        return etiqueta->isVisible() ? etiqueta->text() : QString();
    }
    // Same rule as importe: the text counts while the label is visible.
    static QString mensajeDe(DialogoPeso* d) {
        auto* etiqueta = hijo<QLabel>(d, QStringLiteral("mensaje"));
        return etiqueta->isVisible() ? etiqueta->text() : QString();
    }

    // GoogleTest builds a new fixture for each test, so the requests it records belong to the test
    // that is running.
    BasculaSimulada m_escala;
};

// Types the weight by hand, with no scale configured, and tries refused texts before an accepted
// one, all in the same open dialog.
TEST_F(Peso, ElPesoEscritoDaElImporteYSoloSeAceptaUnaCantidadMayorACero) {
    const auto queso = producto(QStringLiteral("Queso Oaxaca"), 3000, {.unidad = QStringLiteral("kg")});
    auto resultado = pedirPeso(m_pantalla, estado(), queso);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Queso Oaxaca"));
    EXPECT_EQ(textoDe(d, QStringLiteral("precio")), QStringLiteral("$30.00 por kg"));
    auto* c = campo(d, QStringLiteral("cantidad"));
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(), QStringLiteral("Peso"));
    EXPECT_EQ(c->edicion()->sufijo(), QStringLiteral("kg"));
    EXPECT_EQ(d->focusWidget(), c->edicion());
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("leerBascula"))); // no scale configured

    escribir(c, QStringLiteral("0.5"));
    // Half a kilogram at $30.00 is $15.00; the amount follows the typing before anything is
    // accepted.
    EXPECT_EQ(importe(d), QStringLiteral("Importe: $15.00"));
    // Zero is not above zero, "1.2345" has more decimals than thousandths can hold, and "abc" is
    // no number. Each one hides the amount, and the button then answers with the message instead
    // of closing.
    for (const QString& mala : {QStringLiteral("0"), QStringLiteral("1.2345"), QStringLiteral("abc")}) {
        escribir(c, mala);
        EXPECT_EQ(importe(d), QString()) << mala.toStdString();
        pulsar(d, QStringLiteral("agregar"));
        EXPECT_EQ(mensajeDe(d), QStringLiteral("Escribe una cantidad mayor a cero")) << mala.toStdString();
        EXPECT_TRUE(d->isVisible());
    }
    // A comma is read as the decimal mark, and Enter accepts.
    escribir(c, QStringLiteral("0,750"));
    // 0.750 kg × $30.00 = $22.50, so the comma gives the same value a point would.
    EXPECT_EQ(importe(d), QStringLiteral("Importe: $22.50"));
    QTest::keyClick(c->edicion(), Qt::Key_Return);
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::optional<std::int64_t>(750));
}

// A barcode scanned into the open field is refused there, as in every field that takes no codes. A huge quantity
// typed shows no amount, and "Agregar" names the till's bound, as it does for a quantity whose amount leaves the
// range.
TEST_F(Peso, LoQuePasaDelMaximoNoMuestraImporteYSeRechazaConSuLimite) {
    // The price is $999,999.99 per kg, high enough for an ordinary-looking quantity to take the
    // amount out of range.
    const auto queso = producto(QStringLiteral("Queso añejo"), 99999999, {.unidad = QStringLiteral("kg")});
    auto resultado = pedirPeso(m_pantalla, estado(), queso);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    auto* c = campo(d, QStringLiteral("cantidad"));
    // The 13 digits arrive as key presses, the way a scanner types them, and the Return that
    // follows ends the code. That Return must neither accept the weight nor close the dialog.
    QTest::keyClicks(c->edicion(), QStringLiteral("7501000111206"));
    EXPECT_EQ(importe(d), QString());
    QTest::keyClick(c->edicion(), Qt::Key_Return);
    EXPECT_EQ(c->texto(), QString());
    EXPECT_EQ(c->error(),
              QStringLiteral("«Peso» no acepta códigos de barras: se quitó el código 7501000111206 y quedó vacío"));
    EXPECT_TRUE(d->isVisible());
    escribir(c, QStringLiteral("999999999999999"));
    EXPECT_EQ(importe(d), QString());
    QTest::keyClick(c->edicion(), Qt::Key_Return);
    // Here the quantity itself is out of range, so the message is the one about quantities; the
    // next case has an acceptable quantity and gets the one about amounts.
    EXPECT_EQ(mensajeDe(d), mensajeCantidadFueraDeRango());
    EXPECT_TRUE(d->isVisible());

    escribir(c, QStringLiteral("100000")); // 100,000 kg at $999,999.99
    EXPECT_EQ(importe(d), QString());
    pulsar(d, QStringLiteral("agregar"));
    EXPECT_EQ(mensajeDe(d), mensajeImporteFueraDeRango());
    EXPECT_TRUE(d->isVisible());

    escribir(c, QStringLiteral("2"));
    // After those refusals the dialog still works: 2 × $999,999.99 = $1,999,999.98, and the result
    // is 2000 thousandths.
    EXPECT_EQ(importe(d), QStringLiteral("Importe: $1,999,999.98"));
    QTest::keyClick(c->edicion(), Qt::Key_Return);
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::optional<std::int64_t>(2000));
}

// Every dialog puts its buttons in one order: other actions, "Cancelar", then the dialog's action at the right.
TEST_F(Peso, LosBotonesVanEnElOrdenDeTodosLosDialogos) {
    // With a scale connected and a product sold by kg, the dialog also has its reading button, so
    // there are three buttons to compare.
    conBascula();
    const auto queso = producto(QStringLiteral("Queso Oaxaca"), 3000, {.unidad = QStringLiteral("kg")});
    auto resultado = pedirPeso(m_pantalla, estado(), queso);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    // Positions are mapped to the dialog because buttons may sit in different containers, where
    // their own x would not compare.
    const auto x = [&](const QString& nombre) { return hijo<QWidget>(d, nombre)->mapTo(d, QPoint()).x(); };
    EXPECT_LT(x(QStringLiteral("leerBascula")), x(QStringLiteral("cancelar")));
    EXPECT_LT(x(QStringLiteral("cancelar")), x(QStringLiteral("agregar")));
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(resultado));

    // The confirmation is a different class with its own buttons, and it has to follow the same
    // order.
    auto* confirmacion = Confirmacion::preguntar(m_pantalla, QStringLiteral("Cerrar caja"), QStringLiteral("¿Seguro?"),
                                                 QStringLiteral("Cerrar"), [](bool) {});
    ASSERT_TRUE(confirmacion);
    vaciarEventos();
    EXPECT_LT(hijo<QWidget>(confirmacion, QStringLiteral("cancelar"))->mapTo(confirmacion, QPoint()).x(),
              hijo<QWidget>(confirmacion, QStringLiteral("aceptar"))->mapTo(confirmacion, QPoint()).x());
    confirmacion->reject();
}

// The scale is connected, but the unit is litres, so the unit alone decides that there is no
// reading, no button, and a field labelled as a quantity.
TEST_F(Peso, OtraUnidadPideCantidadSinBasculaYCancelarNoDaNada) {
    conBascula();
    const auto leche = producto(QStringLiteral("Leche suelta"), 2200, {.unidad = QStringLiteral("l")});
    auto resultado = pedirPeso(m_pantalla, estado(), leche);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    auto* c = campo(d, QStringLiteral("cantidad"));
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(), QStringLiteral("Cantidad"));
    EXPECT_EQ(c->edicion()->sufijo(), QStringLiteral("l"));
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("leerBascula")));
    vaciarEventos();
    EXPECT_FALSE(d->ocupado());                // the reading queued on opening would have started by now
    EXPECT_TRUE(m_escala.pedidos().isEmpty()); // the scale was never asked
    EXPECT_EQ(c->texto(), QString());
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
}

// The scale has its port stored but is switched off; having a port is not enough for the dialog to
// use it.
TEST_F(Peso, ConLaBasculaApagadaNoHayLecturaNiBoton) {
    conBascula(false);
    const auto queso = producto(QStringLiteral("Queso"), 3000, {.unidad = QStringLiteral("kg")});
    auto resultado = pedirPeso(m_pantalla, estado(), queso);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("leerBascula")));
    vaciarEventos();
    EXPECT_FALSE(d->ocupado()); // the reading queued on opening would have started by now
    EXPECT_TRUE(m_escala.pedidos().isEmpty());
    d->reject();
    ASSERT_TRUE(aguardar(resultado));
}

// Three readings in one dialog: a weight, an empty pan and no answer. None of them closes it; the
// cashier's button does that at the end.
TEST_F(Peso, LaBasculaSeLeeAlAbrirYUnaLecturaNuncaCierraElDialogo) {
    conBascula();
    respuestaBascula("ST,GS,+001.250kg\r\n");
    const auto queso = producto(QStringLiteral("Queso"), 3000, {.unidad = QStringLiteral("kg")});
    auto resultado = pedirPeso(m_pantalla, estado(), queso);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    auto* c = campo(d, QStringLiteral("cantidad"));
    // Waits for the text and for the end of the reading together, as the checks below need both.
    // The frame's 001.250 is written without its trailing zero.
    ASSERT_TRUE(esperarQue([&] { return c->texto() == QStringLiteral("1.25") && !d->ocupado(); }));
    EXPECT_EQ(mensajeDe(d), QString());
    // 1.25 kg × $30.00 = $37.50: a weight written by the scale updates the amount just as a typed
    // one does.
    EXPECT_EQ(importe(d), QStringLiteral("Importe: $37.50"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(resultado.isFinished());

    // An empty pan: the field shows 0 and the cashier is told.
    respuestaBascula("ST,GS,+000.000kg\r\n");
    // Right after the click the reading is still running, so the busy state can be checked here
    // before any waiting: neither button may be pressed until it ends.
    pulsar(d, QStringLiteral("leerBascula"));
    EXPECT_TRUE(d->ocupado());
    EXPECT_FALSE(hijo<QPushButton>(d, QStringLiteral("leerBascula"))->isEnabled());
    EXPECT_FALSE(hijo<QPushButton>(d, QStringLiteral("agregar"))->isEnabled());
    EXPECT_EQ(mensajeDe(d), QStringLiteral("Leyendo báscula…"));
    ASSERT_TRUE(esperarQue([&] { return !d->ocupado(); }));
    EXPECT_EQ(c->texto(), QStringLiteral("0"));
    EXPECT_EQ(mensajeDe(d), QStringLiteral("La báscula marca 0: coloca el producto"));

    // A silent scale: its message, the field keeps what it held and can still be typed.
    respuestaBascula(QByteArray());
    // A weight is typed before the failed reading to show that the failure does not wipe it; it is
    // then accepted as 800 thousandths.
    escribir(c, QStringLiteral("0.8"));
    pulsar(d, QStringLiteral("leerBascula"));
    ASSERT_TRUE(esperarQue([&] { return !d->ocupado(); }));
    EXPECT_EQ(mensajeDe(d), QStringLiteral("La báscula no responde: revisa el cable, el puerto y la velocidad. Puedes "
                                           "escribir el peso."));
    EXPECT_EQ(c->texto(), QStringLiteral("0.8"));
    pulsar(d, QStringLiteral("agregar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::optional<std::int64_t>(800));
}

// The dialog may be gone when its reading ends, and the late result must not reach it or open it
// again.
TEST_F(Peso, CerrarDuranteUnaLecturaNoTocaElDialogo) {
    conBascula();
    respuestaBascula(QByteArray()); // never answers: the reading runs until its time is up
    const auto queso = producto(QStringLiteral("Queso"), 3000, {.unidad = QStringLiteral("kg")});
    auto resultado = pedirPeso(m_pantalla, estado(), queso);
    auto* d = dialogo<DialogoPeso>();
    ASSERT_TRUE(d);
    // Waits until the reading has really begun; cancelling before that would not test the case.
    ASSERT_TRUE(esperarQue([&] { return d->ocupado(); }));
    EXPECT_TRUE(hijo<QPushButton>(d, QStringLiteral("cancelar"))->isEnabled());
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
    // The reading then ends (here with a weight) without anything to show it on.
    m_escala.enviar("ST,GS,+001.000kg\r\n");
    // Keeps events running after the weight is sent, so a late answer would be delivered within
    // this test.
    procesarEventos(500);
    EXPECT_TRUE(ningunDialogo<DialogoPeso>());
}

// ---- Product search ----

class Busqueda : public DialogosVenta {
protected:
    // The base SetUp prepares the till these products go into, so it runs first. The kit holds
    // 2000 thousandths of the soft drink, two pieces, and has a code and a price of its own. That
    // makes four products in all.
    void SetUp() override {
        DialogosVenta::SetUp();
        coca = producto(QStringLiteral("Coca Cola 600"), 1800, {.codigoBarras = QStringLiteral("7501055300075")});
        // Its name holds the digits of the other one's code.
        producto(QStringLiteral("Galleta 7501055300075 surtida"), 2500);
        producto(QStringLiteral("Agua natural"), 1200, {.codigoBarras = QStringLiteral("7501000000011")});
        kit = e.bd([sesion = sesion(), id = coca.id](Servicios& s) {
            return s.kits.crear(sesion, QStringLiteral("Paquete coca"), 3000, QStringLiteral("KIT-1"), {{id, 2000}});
        });
    }
    // Searches are answered later: the till is settled first, and then the pending events put the
    // rows in the list.
    void buscar(QWidget* d, const QString& texto) {
        escribir(campo(d, QStringLiteral("busqueda")), texto);
        e.asentar();
        vaciarEventos();
    }
    // Gives the rows as "nombre | detalle" in one string, so a single comparison checks what is
    // listed, its price and its order.
    static QStringList filas(QWidget* d) {
        QStringList r;
        for (auto* fila : d->findChildren<QWidget*>(QStringLiteral("resultado"))) {
            r << textoDe(fila, QStringLiteral("nombre")) + QStringLiteral(" | ") +
                     textoDe(fila, QStringLiteral("detalle"));
        }
        return r;
    }

    // Kept from SetUp so that tests can compare ids, which tell products apart better than names.
    db::Producto coca;
    db::Producto kit;
};

// Separates the two ways of searching: a text that is a product's whole code gives that product,
// and any other text is looked up in the names.
TEST_F(Busqueda, ElCodigoExactoVaPrimeroYLuegoElNombre) {
    auto resultado = buscarProducto(m_pantalla, estado());
    auto* d = dialogo<DialogoBuscarProducto>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Producto"));
    EXPECT_EQ(campo(d, QStringLiteral("busqueda"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Nombre o código"));
    EXPECT_TRUE(filas(d).isEmpty()); // it opens empty

    buscar(d, QStringLiteral("7501055300075"));
    // The biscuit's name holds these same digits, yet it is not listed: an exact code leaves out
    // matches by name.
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Coca Cola 600 | $18.00")});
    buscar(d, QStringLiteral("750105530"));
    // Part of a code is no code, so the names are searched: the biscuit's contains these digits,
    // and the soft drink, whose code begins with them, stays out.
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Galleta 7501055300075 surtida | $25.00")});
    buscar(d, QStringLiteral("coca"));
    EXPECT_EQ(filas(d),
              (QStringList{QStringLiteral("Coca Cola 600 | $18.00"), QStringLiteral("Paquete coca | $30.00")}));
    // Typed and cleared: the first active products by name.
    buscar(d, QString());
    // An emptied field lists the four products of SetUp, unlike a dialog just opened, which lists
    // none.
    EXPECT_EQ(filas(d).size(), 4);
    EXPECT_TRUE(filas(d).first().startsWith(QStringLiteral("Agua natural")));

    buscar(d, QStringLiteral("KIT-1"));
    auto* lista = hijo<QListWidget>(d, QStringLiteral("resultados"));
    ASSERT_EQ(lista->count(), 1);
    // The row's rectangle is in viewport coordinates, and the viewport is the widget that takes
    // the click, so its centre can be used as it is.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->item(0)).center());
    ASSERT_TRUE(aguardar(resultado));
    ASSERT_TRUE(resultado.result());
    EXPECT_EQ(resultado.result()->id, kit.id);
}

TEST_F(Busqueda, SinKitsNuncaOfreceUnKitYCancelarNoDaNada) {
    // The third argument leaves kits out. Both routes to one are tried: its exact code lists
    // nothing, and "coca" lists the drink without the kit that shares the word.
    auto resultado = buscarProducto(m_pantalla, estado(), true);
    auto* d = dialogo<DialogoBuscarProducto>();
    ASSERT_TRUE(d);
    buscar(d, QStringLiteral("KIT-1"));
    EXPECT_TRUE(filas(d).isEmpty());
    buscar(d, QStringLiteral("coca"));
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Coca Cola 600 | $18.00")});
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
}

// Completes a choice without the mouse: the first Return goes from the field into the list, and
// the second, sent to the list, takes the row.
TEST_F(Busqueda, ElTecladoSoloEligeUnaFila) {
    auto resultado = buscarProducto(m_pantalla, estado());
    auto* d = dialogo<DialogoBuscarProducto>();
    ASSERT_TRUE(d);
    // Several keys typed quickly: what shows is the last text's answer.
    auto* edicion = campo(d, QStringLiteral("busqueda"))->edicion();
    QTest::keyClicks(edicion, QStringLiteral("agua"));
    e.asentar();
    vaciarEventos();
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Agua natural | $12.00")});
    QTest::keyClick(edicion, Qt::Key_Return);
    QTest::keyClick(hijo<QListWidget>(d, QStringLiteral("resultados")), Qt::Key_Return);
    ASSERT_TRUE(aguardar(resultado));
    ASSERT_TRUE(resultado.result());
    EXPECT_EQ(resultado.result()->nombre, QStringLiteral("Agua natural"));
}

// Where the keyboard is, as a person types: Down in the field goes into the list on its first row, the arrows choose
// there, and one Enter takes the row they chose (Enter in the field goes into the list too).
TEST_F(Busqueda, LasFlechasEligenYUnEnterTomaEsaFila) {
    // With "coca" typed the list holds the drink and then the kit. Down enters on the drink and a
    // second Down reaches the kit; Up goes back to the drink. In the last case Return enters the
    // list on the drink, so one Down is enough for the kit.
    const std::pair<QList<Qt::Key>, QString> casos[] = {
        {{Qt::Key_Down, Qt::Key_Return}, QStringLiteral("Coca Cola 600")},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, QStringLiteral("Paquete coca")},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, QStringLiteral("Coca Cola 600")},
        {{Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}, QStringLiteral("Paquete coca")},
    };
    for (const auto& [teclas, esperado] : casos) {
        SCOPED_TRACE(esperado.toStdString());
        auto resultado = buscarProducto(m_pantalla, estado());
        // The dialog can be deleted once a row is taken. QPointer turns null then, so the later
        // checks do not touch a dead object.
        QPointer<DialogoBuscarProducto> d = dialogo<DialogoBuscarProducto>();
        ASSERT_TRUE(d);
        // Without an active window the application reports no focus widget, and the keys below
        // would have nowhere to go.
        QApplication::setActiveWindow(d);
        ASSERT_TRUE(
            esperarQue([&] { return QApplication::focusWidget() == campo(d, QStringLiteral("busqueda"))->edicion(); }));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("coca"));
        // Waits for both rows before the arrows, since a list still filling would make the same
        // keys land on another row.
        ASSERT_TRUE(esperarQue([&] { return filas(d).size() == 2; }));
        // Each key goes to whatever has the focus at that moment, not to a fixed widget, so a
        // focus that does not move into the list makes the case fail.
        for (const Qt::Key tecla : teclas) {
            ASSERT_TRUE(d && QApplication::focusWidget()) << "cerrado antes de tiempo";
            QTest::keyClick(QApplication::focusWidget(), tecla);
        }
        ASSERT_TRUE(aguardar(resultado, 5000)) << "el Enter no eligió nada";
        ASSERT_TRUE(resultado.result());
        EXPECT_EQ(resultado.result()->nombre, esperado);
        // The dialog must be gone before the next round looks for a visible one, or it could find
        // this one again.
        EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
    }
}

// ---- Variant chooser ----

class Variantes : public DialogosVenta {
protected:
    // Builds a model of two sizes and two colours, leaving one variant in each state a test needs:
    // 12 pieces, no stock, 1.5 pieces, and one withdrawn from sale. std::tie splits the returned
    // pair into the two fields.
    void SetUp() override {
        DialogosVenta::SetUp();
        std::tie(modelo, variantes) = e.bd([sesion = sesion()](Servicios& s, db::BaseDatos& datos) {
            ServicioVariantes v(datos);
            auto creado = v.crear(sesion, QStringLiteral("Playera"),
                                  {{QStringLiteral("Talla"), {QStringLiteral("S"), QStringLiteral("M")}},
                                   {QStringLiteral("Color"), {QStringLiteral("Rojo"), QStringLiteral("Azul")}}},
                                  3500, 2000, QStringLiteral("16"), 0, false, QStringLiteral("pct"));
            // Combination order: S/Rojo, S/Azul, M/Rojo, M/Azul.
            s.inventario.ajustarAConteo(sesion, creado.second[0].id, 12000);
            s.inventario.ajustarAConteo(sesion, creado.second[2].id, 1500);
            s.catalogo.actualizar(sesion, creado.second[3].id, 3500, {.activo = false});
            return creado;
        });
    }
    // Chips are found by the names built from dimension and value, such as "opcion_M" inside
    // "dimension_Talla", so the value is given exactly as the model spells it. A failed assertion
    // ends this helper but not the test.
    void elegirChip(QWidget* d, const QString& dimension, const QString& valor) {
        auto* chips = hijo<EleccionSegmentada>(d, QStringLiteral("dimension_") + dimension);
        ASSERT_TRUE(chips);
        auto* chip = hijo<Segmento>(chips, QStringLiteral("opcion_") + valor);
        ASSERT_TRUE(chip);
        chip->click();
    }

    db::GrupoVariantes modelo;
    // In combination order, with the last dimension changing fastest: index 1 is S / Azul and
    // index 2 is M / Rojo.
    std::vector<db::Producto> variantes;
};

// Walks through the four combinations with the mouse. Changing one dimension keeps the other, so
// the steps go S / Rojo, M / Rojo, M / Azul and S / Azul.
TEST_F(Variantes, AbreEnLaPrimeraCombinacionYUnaRetiradaNoSePuedeAgregar) {
    auto resultado = elegirVariante(m_pantalla, estado(), modelo.id);
    auto* d = dialogo<DialogoVariante>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Playera"));
    EXPECT_EQ(hijo<EleccionSegmentada>(d, QStringLiteral("dimension_Talla"))->valor(), QStringLiteral("S"));
    EXPECT_EQ(hijo<EleccionSegmentada>(d, QStringLiteral("dimension_Color"))->valor(), QStringLiteral("Rojo"));
    EXPECT_EQ(textoDe(d, QStringLiteral("detalle")), QStringLiteral("$35.00 · existencia 12"));
    EXPECT_TRUE(hijo<QPushButton>(d, QStringLiteral("agregar"))->isEnabled());

    elegirChip(d, QStringLiteral("Talla"), QStringLiteral("M"));
    EXPECT_EQ(textoDe(d, QStringLiteral("detalle")), QStringLiteral("$35.00 · existencia 1.5"));
    elegirChip(d, QStringLiteral("Color"), QStringLiteral("Azul"));
    // M / Azul is the withdrawn variant: it can be chosen on the chips, but the text says so and
    // the button is disabled.
    EXPECT_EQ(textoDe(d, QStringLiteral("detalle")), QStringLiteral("Esa combinación no está disponible"));
    EXPECT_FALSE(hijo<QPushButton>(d, QStringLiteral("agregar"))->isEnabled());
    // A variant without stock can still be added.
    elegirChip(d, QStringLiteral("Talla"), QStringLiteral("S"));
    EXPECT_EQ(textoDe(d, QStringLiteral("detalle")), QStringLiteral("$35.00 · existencia 0"));
    pulsar(d, QStringLiteral("agregar"));
    ASSERT_TRUE(aguardar(resultado));
    ASSERT_TRUE(resultado.result());
    EXPECT_EQ(resultado.result()->id, variantes[1].id);
}

// By keys: each dimension is one stop for Tab, where the arrows choose along its chips (the price and stock follow),
// and Return on a chip adds what is chosen. For this 2 × 2 model: four stops in all, the two chips chosen and the two
// buttons.
TEST_F(Variantes, LasFlechasEligenTabPasaDeDimensionYEnterAgrega) {
    auto resultado = elegirVariante(m_pantalla, estado(), modelo.id);
    auto* d = dialogo<DialogoVariante>();
    ASSERT_TRUE(d);
    // The focus is read through the application, which needs this dialog to be the active window.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
    const auto foco = [] { return QApplication::focusWidget(); };
    // What has the keyboard: a chip as its dimension and value.
    const auto conFoco = [&]() -> std::string {
        QWidget* w = foco();
        return !w ? "(nada)" : (w->parentWidget()->objectName() + QStringLiteral(" ") + w->objectName()).toStdString();
    };
    ASSERT_EQ(conFoco(), "dimension_Talla opcion_S");
    QTest::keyClick(foco(), Qt::Key_Right);
    EXPECT_EQ(conFoco(), "dimension_Talla opcion_M");
    EXPECT_EQ(hijo<EleccionSegmentada>(d, QStringLiteral("dimension_Talla"))->valor(), QStringLiteral("M"));
    EXPECT_EQ(textoDe(d, QStringLiteral("detalle")), QStringLiteral("$35.00 · existencia 1.5"));
    QTest::keyClick(foco(), Qt::Key_Right); // the last one: it stays
    EXPECT_EQ(conFoco(), "dimension_Talla opcion_M");

    QTest::keyClick(foco(), Qt::Key_Tab);
    ASSERT_EQ(conFoco(), "dimension_Color opcion_Rojo");
    // Down moves along the chips as Right does. With M kept from the first dimension, this reaches
    // the withdrawn M / Azul.
    QTest::keyClick(foco(), Qt::Key_Down);
    EXPECT_EQ(textoDe(d, QStringLiteral("detalle")), QStringLiteral("Esa combinación no está disponible"));
    QTest::keyClick(foco(), Qt::Key_Return); // nothing to add
    // Lets any closing that the Return might have caused take place before the dialog is checked
    // to be still open.
    vaciarEventos();
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(foco(), Qt::Key_Up);
    EXPECT_EQ(hijo<EleccionSegmentada>(d, QStringLiteral("dimension_Color"))->valor(), QStringLiteral("Rojo"));

    QStringList paradas;
    // The chips not chosen are absent from the list: Tab stops once in each dimension and then at
    // the buttons.
    for (QWidget* w : paradasTab(d)) {
        paradas << w->objectName();
    }
    EXPECT_EQ(paradas, QStringList({QStringLiteral("opcion_M"), QStringLiteral("opcion_Rojo"),
                                    QStringLiteral("cancelar"), QStringLiteral("agregar")}));
    QTest::keyClick(foco(), Qt::Key_Tab, Qt::ShiftModifier);
    // Going back lands on the chosen M and not on the first chip S, so passing through a dimension
    // does not change the choice.
    EXPECT_EQ(conFoco(), "dimension_Talla opcion_M");
    capturar(d, QStringLiteral("variante_por_teclas"));

    QTest::keyClick(foco(), Qt::Key_Return);
    ASSERT_TRUE(aguardar(resultado));
    ASSERT_TRUE(resultado.result());
    EXPECT_EQ(resultado.result()->id, variantes[2].id); // M / Rojo
}

// Each dimension's chips fit in one row, and the chooser holds them whole, with no scroll bar: also while a message
// shows in the band at its foot and an arrow chooses another chip (which redraws the chips and fits the chooser
// again), and after the message, when it is back to its size.
TEST_F(Variantes, LasFilasDeChipsNoLlevanBarraNiConUnMensaje) {
    // One width with room to spare and one narrow, since both decide how the chooser lays out its
    // chips and its message.
    for (const int ancho : {1280, 500}) {
        SCOPED_TRACE(ancho);
        m_ventana.resize(ancho, 720);
        m_pantalla->setGeometry(m_ventana.rect());
        vaciarEventos();
        auto resultado = elegirVariante(m_pantalla, estado(), modelo.id);
        auto* d = dialogo<DialogoVariante>();
        ASSERT_TRUE(d);
        QApplication::setActiveWindow(d);
        ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
        vaciarEventos();
        auto* area = d->desplazamiento();
        // Gives an empty string when the content fits, and the two heights otherwise, so a failure
        // tells by how much. The height is compared as well as the bar's visibility, because
        // content could be cut without a bar showing.
        const auto sinBarra = [area]() -> std::string {
            if (area->verticalScrollBar()->isVisible() || area->widget()->height() > area->viewport()->height()) {
                return "scroll bar: the chips take " + std::to_string(area->widget()->height()) + " px, shown " +
                       std::to_string(area->viewport()->height());
            }
            return "";
        };
        // Taken before the message appears, to check at the end that the dialog goes back to
        // exactly this size.
        const QSize antes = d->size();
        EXPECT_EQ(sinBarra(), "");
        avisarEnVentana(d, QStringLiteral("«Talla» no acepta códigos de barras: se ignoró el código 7501055363018"));
        vaciarEventos();
        EXPECT_EQ(sinBarra(), "") << "with the message";
        // The focus is on the size chips from the opening, so Right chooses M while the message is
        // still showing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        vaciarEventos();
        EXPECT_EQ(hijo<EleccionSegmentada>(d, QStringLiteral("dimension_Talla"))->valor(), QStringLiteral("M"));
        EXPECT_EQ(sinBarra(), "") << "with the message, after an arrow";
        auto* barra = BarraMensajes::de(d);
        ASSERT_TRUE(barra && barra->mostrando());
        for (const QString& boton : {QStringLiteral("cancelar"), QStringLiteral("agregar")}) {
            const auto* b = hijo<QWidget>(d, boton);
            // The button's rectangle is mapped to the dialog before it is compared with the bar's.
            // The message may take room in the dialog but must not cover either button.
            EXPECT_FALSE(barra->geometry().intersects(QRect(b->mapTo(d, QPoint(0, 0)), b->size())))
                << boton.toStdString();
        }
        capturar(d, QStringLiteral("variante_con_mensaje_") + QString::number(ancho));
        barra->ocultar();
        vaciarEventos();
        EXPECT_EQ(sinBarra(), "") << "after the message";
        EXPECT_EQ(d->size(), antes);
        pulsar(d, QStringLiteral("cancelar"));
        ASSERT_TRUE(aguardar(resultado));
    }
}

// With no model to show, the future still ends, with no variant, and the reason goes to the till's
// own messages, as there is no dialog to hold it.
TEST_F(Variantes, UnModeloDesconocidoNoAbreNadaYLoDice) {
    auto resultado = elegirVariante(m_pantalla, estado(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
    EXPECT_EQ(mensaje(), QStringLiteral("Modelo inexistente"));
    EXPECT_TRUE(ningunDialogo<DialogoVariante>());
}

TEST_F(Variantes, CancelarNoDaNada) {
    auto resultado = elegirVariante(m_pantalla, estado(), modelo.id);
    auto* d = dialogo<DialogoVariante>();
    ASSERT_TRUE(d);
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
}

// ---- Ticket view and drawer ----

class Ticket : public DialogosVenta {
protected:
    // Registers a sale for the tests to show: two pieces at $18.00 make $36.00, paid with $50.00
    // in cash. Its id is what the ticket view takes.
    void SetUp() override {
        DialogosVenta::SetUp();
        const auto p = producto(QStringLiteral("Refresco de cola 600 ml retornable"), 1800);
        ventaId = e.bd([sesion = sesion(), id = p.id](Servicios& s) {
            return s.ventas
                .registrar({{.productoId = id, .cantidad = 2000}}, std::nullopt, {{QStringLiteral("efectivo"), 5000}},
                           std::nullopt, sesion)
                .venta.id;
        });
    }
    // Sends the print jobs to a file that tests can read back. It starts from the current
    // settings, so the ones not set here keep their values.
    void impresoraArchivo(AnchoPapel papel = AnchoPapel::mm80) {
        ConfigTicket c = estado().configTicket();
        c.tipoImpresora = kImpresoraArchivo;
        c.destino = archivo;
        c.papel = papel;
        ASSERT_TRUE(aguardar(estado().guardarConfigTicket(c)));
    }
    // A file that does not exist yet reads as empty, so an empty result means that nothing was
    // printed, whether or not the file was made.
    QByteArray impreso() const {
        QFile f(archivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Meant for an action logged once in the test, since one row is read and nothing says which it
    // would be among several.
    QString detalleBitacora(const QString& accion) {
        return e.bd([accion](Servicios&, db::BaseDatos& datos) {
            return datos.seleccionarUna(QStringLiteral("SELECT detalle FROM bitacora WHERE accion = ?"), {accion})
                .valor(0)
                .aTexto();
        });
    }
    // Goes through the whole drawer dialog with the given reason and returns when the operation
    // has ended, so the caller can look at the message, the file and the log straight away.
    QFuture<void> abrirCajon(const QString& motivo) {
        auto hecho = abrirCajonManual(m_pantalla, estado());
        auto* d = dialogo<DialogoAbrirCajon>();
        // EXPECT with an if is used because GoogleTest's ASSERT macros return without a value and
        // do not compile in a function that returns one.
        EXPECT_TRUE(d);
        if (d) {
            EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Abrir cajón"));
            auto* c = campo(d, QStringLiteral("motivo"));
            EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
                      QStringLiteral("Motivo (queda registrado)"));
            EXPECT_EQ(d->focusWidget(), c->edicion());
            escribir(c, motivo);
            QTest::keyClick(c->edicion(), Qt::Key_Return);
        }
        EXPECT_TRUE(aguardar(hecho));
        return hecho;
    }

    QString ventaId;
    // The base class is built before this field, so the folder is already known when the
    // initialiser runs.
    QString archivo = e.carpeta() + QStringLiteral("/ticket.bin");
};

// The ticket view and the drawer must both give this same sentence when no printer is set up.
const QString kSinImpresora =
    QStringLiteral("No se pudo imprimir: no hay impresora configurada (Más › Configuración › Ticket y hardware)");

// Compares the view with the text generated from the same sale and settings, then tries to reprint
// without a printer, which must leave the dialog open and the log untouched.
TEST_F(Ticket, MuestraElTicketComoSeImprimeYReimprimirSinImpresoraLoDice) {
    ConfigTicket c = estado().configTicket();
    c.papel = AnchoPapel::mm58;
    ASSERT_TRUE(aguardar(estado().guardarConfigTicket(c)));
    auto hecho = mostrarTicket(m_pantalla, estado(), ventaId);
    auto* d = dialogo<DialogoTicket>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Ticket"));
    auto* texto = hijo<TextoTicket>(d, QStringLiteral("textoTicket"));
    ASSERT_TRUE(texto);
    // The paper width is passed to the generator and is also in the settings saved above, so both
    // sides are laid out for the narrow roll.
    const QString esperado = e.bd(
        [id = ventaId, c](Servicios& s) { return generarTexto(s.tickets.documentoVenta(id, c), AnchoPapel::mm58); });
    EXPECT_EQ(texto->texto(), esperado);
    EXPECT_TRUE(esperado.contains(QStringLiteral("Refresco")));
    for (const auto& linea : esperado.split(QLatin1Char('\n'))) {
        // 32 is the number of characters a line may take on the 58 mm paper; a longer one would
        // not match what is printed.
        EXPECT_LE(linea.size(), 32);
    }
    EXPECT_DOUBLE_EQ(texto->escala(), 1.0); // a wide window shows it at its size
    EXPECT_EQ(hijo<QPushButton>(d, QStringLiteral("cerrar"))->text(), QStringLiteral("Cerrar"));

    pulsar(d, QStringLiteral("reimprimir"));
    // On the dialog's own bar, above it (the window's is behind the dialog).
    auto* barra = d->findChild<BarraMensajes*>();
    ASSERT_TRUE(barra);
    ASSERT_TRUE(esperarQue([&] { return barra->mostrando(); }, 5000));
    EXPECT_EQ(barra->texto(), kSinImpresora);
    EXPECT_FALSE(m_barra->mostrando());
    EXPECT_TRUE(d->isVisible());
    // The log counts reprints that were made, so a failed attempt leaves no entry.
    EXPECT_EQ(eventosBitacora(e, QStringLiteral("reimpresion")), 0);
    pulsar(d, QStringLiteral("cerrar"));
    ASSERT_TRUE(aguardar(hecho));
}

TEST_F(Ticket, ReimprimirMandaElTicketSinCajonLoRegistraYCierra) {
    impresoraArchivo();
    auto hecho = mostrarTicket(m_pantalla, estado(), ventaId);
    auto* d = dialogo<DialogoTicket>();
    ASSERT_TRUE(d);
    pulsar(d, QStringLiteral("reimprimir"));
    // Nobody presses "Cerrar" here: the future ends because a successful reprint closes the dialog
    // by itself.
    ASSERT_TRUE(aguardar(hecho));
    const QByteArray bytes = impreso();
    EXPECT_TRUE(bytes.contains("Refresco"));
    EXPECT_FALSE(bytes.contains(QByteArray::fromHex("1b7000"))); // a reprint never opens the drawer
    EXPECT_EQ(eventosBitacora(e, QStringLiteral("reimpresion")), 1);
}

TEST_F(Ticket, UnaVentaQueNoExisteNoAbreNada) {
    auto hecho = mostrarTicket(m_pantalla, estado(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    ASSERT_TRUE(aguardar(hecho));
    // Checks that some message is shown, without fixing its words.
    EXPECT_NE(mensaje(), QStringLiteral("(sin mensaje)"));
    EXPECT_TRUE(ningunDialogo<DialogoTicket>());
}

// Tries the drawer without a printer, with a blank reason, correctly, and as a cashier. The log
// count shows that the correct attempt is the one that leaves an entry.
TEST_F(Ticket, ElCajonPideMotivoPermisoEImpresora) {
    // No printer: the printing error, before anything else.
    abrirCajon(QStringLiteral("cambio"));
    EXPECT_EQ(mensaje(), kSinImpresora);
    // Hidden after each message so that the next one read cannot be left over from the previous
    // attempt.
    m_barra->ocultar();

    impresoraArchivo();
    abrirCajon(QStringLiteral("   "));
    EXPECT_EQ(mensaje(), QStringLiteral("Indica por qué se abre el cajón"));
    EXPECT_TRUE(impreso().isEmpty()); // nothing was sent
    EXPECT_EQ(eventosBitacora(e, QStringLiteral("apertura_cajon")), 0);
    m_barra->ocultar();

    abrirCajon(QStringLiteral("  cambio  "));
    vaciarEventos();
    EXPECT_FALSE(m_barra->mostrando());        // nothing is shown on success
    EXPECT_EQ(impreso(), comandoAbrirCajon()); // the pulse alone
    // The reason was typed with spaces around it and is logged without them; for the same rule,
    // the reason made of spaces alone counted as missing.
    EXPECT_EQ(detalleBitacora(QStringLiteral("apertura_cajon")), QStringLiteral("cambio"));

    // A cashier may not open it by hand.
    estado().salir();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    abrirCajon(QStringLiteral("cambio"));
    EXPECT_EQ(mensaje(), QStringLiteral("Carla no tiene permiso para abrirCajon"));
    // Still the one entry from the owner: the refused attempt added none.
    EXPECT_EQ(eventosBitacora(e, QStringLiteral("apertura_cajon")), 1);
}

TEST_F(Ticket, CancelarElCajonNoMandaNada) {
    impresoraArchivo();
    auto hecho = abrirCajonManual(m_pantalla, estado());
    auto* d = dialogo<DialogoAbrirCajon>();
    ASSERT_TRUE(d);
    escribir(campo(d, QStringLiteral("motivo")), QStringLiteral("cambio"));
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(hecho));
    // Lets pending work finish before looking at the file, as a job sent by mistake would
    // otherwise be written after the check.
    e.asentar();
    EXPECT_TRUE(impreso().isEmpty());
    EXPECT_FALSE(m_barra->mostrando());
}

// Works on the widget alone, with no till or window, by giving it sizes and reading the scale it
// takes. The scale is the smaller of what width and height allow, and never above 1.
TEST(TextoTicketVista, SeReduceSinAjustarLineasYNuncaSeAgranda) {
    const QString texto = QString(48, QLatin1Char('X')) + QStringLiteral("\nTotal\n");
    TextoTicket t(texto);
    const QSizeF natural = t.tamanoNatural();
    ASSERT_GT(natural.width(), 0);
    // Two lines, the last line feed ends the second.
    const TextoTicket una(QStringLiteral("X\n"));
    // Two lines should be twice as high as one; an extra empty line for the final line feed would
    // make it three.
    EXPECT_NEAR(natural.height(), 2 * una.tamanoNatural().height(), 1);
    EXPECT_EQ(t.sizeHint(), natural.toSize());

    t.resize(static_cast<int>(natural.width()) * 2, static_cast<int>(natural.height()) * 2);
    EXPECT_DOUBLE_EQ(t.escala(), 1.0);
    t.resize(static_cast<int>(natural.width() / 2), static_cast<int>(natural.height()) * 2);
    // Half the width gives half the scale although there is height to spare, so the lines shrink
    // instead of wrapping. The tolerance allows for sizes cut to whole pixels.
    EXPECT_NEAR(t.escala(), 0.5, 0.02);
    // A short space scales by the height too.
    t.resize(static_cast<int>(natural.width()) * 2, static_cast<int>(natural.height() / 4));
    // Now the width is ample and a quarter of the height decides, giving 0.25.
    EXPECT_NEAR(t.escala(), 0.25, 0.05);
    // In a scroll area only the width counts.
    EXPECT_EQ(t.heightForWidth(static_cast<int>(natural.width()) * 3), static_cast<int>(natural.height()));
    // Half the width needs half the height, as the text shrinks in proportion; three times the
    // width, above, asks for no more than the natural height.
    EXPECT_NEAR(t.heightForWidth(static_cast<int>(natural.width() / 2)), natural.height() / 2, 2);
    // Monospace, 13 points: every character of a ticket as wide as the others, whatever the font says of itself.
    const QFontMetricsF medidas(t.fuente());
    const double ancho = medidas.horizontalAdvance(QLatin1Char('i'));
    EXPECT_GT(ancho, 0);
    // Compares the measured width of wide, narrow, accented and symbol characters with that of
    // "i"; one that differed would push the ticket's columns out of line.
    for (const QChar c : QStringLiteral("WMl1 0.$-=áÑ")) {
        EXPECT_NEAR(medidas.horizontalAdvance(c), ancho, 0.01) << QString(c).toStdString();
    }
    EXPECT_DOUBLE_EQ(t.fuente().pointSizeF(), 13.0);
}

} // namespace
