/*
 * Checks the sale screen's secondary actions from the outside: which quick actions a session may
 * use, how their sheet is laid out and driven, and what the price check, cash movement and
 * prescription dialogs hand back. Nearly every dialog test takes the same path: call the function
 * that opens the dialog and returns a future, fetch the dialog from the screen, type and click in
 * it, then wait for the future before reading its result. The fixtures share one till environment,
 * with its window, message bar, database and logged-in session, so a change of user or window size
 * lasts for the rest of that test. Tests that need a cashier therefore log the owner out first and
 * read the session again when they build the entries.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"

#include "pantallas/venta/accesos_rapidos.h"
#include "pantallas/venta/hoja_accesos_rapidos.h"
#include "pantallas/venta/movimiento_caja.h"
#include "pantallas/venta/receta.h"
#include "pantallas/venta/tarjeta_acceso.h"
#include "pantallas/venta/verificador_precios.h"
#include "widgets/formato.h"

#include <QPushButton>

using namespace pos;
using namespace pos::app;

namespace {

// The sale screen's actions over a till's screen.
class AccionesVentaPrueba : public PruebaDialogos {};

// ---- Quick-actions sheet ----

// Every action records its name and ends at once.
AccionesVenta accionesRegistradas(QStringList& hechas) {
    // Makes an action for a name. The inner lambda copies nombre because it runs long after this
    // call has returned, but holds hechas by reference, so the caller's list must outlive every
    // action made here.
    auto accion = [&hechas](const QString& nombre) {
        return [&hechas, nombre] {
            hechas << nombre;
            return listo();
        };
    };
    // Designated initializers have to follow the order in which the struct declares its members,
    // so a new action goes in its declared place.
    return {.ventaRapida = accion(QStringLiteral("ventaRapida")),
            .verificarPrecio = accion(QStringLiteral("verificarPrecio")),
            .elegirCliente = accion(QStringLiteral("elegirCliente")),
            .movimientoCaja =
                [&hechas](bool retiro) {
                    // One action serves both cash entries; true means a withdrawal, and the
                    // recorded word tells which of the two cards called it.
                    hechas << (retiro ? QStringLiteral("salida") : QStringLiteral("entrada"));
                    return listo();
                },
            .descuentoGeneral = accion(QStringLiteral("descuentoGeneral")),
            .compartirTicket = accion(QStringLiteral("compartirTicket")),
            .abrirCajon = accion(QStringLiteral("abrirCajon")),
            .ventasTurno = accion(QStringLiteral("ventasTurno"))};
}

// Gives the labels of the unavailable entries, in sheet order. An entry is unavailable when its
// action is an empty function, so no separate flag is read.
QStringList atenuadas(const std::vector<AccesoRapido>& entradas) {
    QStringList r;
    for (const auto& a : entradas) {
        if (!a.accion) {
            r << a.etiqueta;
        }
    }
    return r;
}

// Fixes the labels and their order, then compares what is dimmed for the owner and for a cashier.
// Later checks pick entries by position, so they depend on the order proved first.
TEST_F(AccionesVentaPrueba, LasNueveEntradasEnOrdenConSusPermisos) {
    QStringList hechas;
    const auto acciones = accionesRegistradas(hechas);
    // With both flags false the owner lacks just the discount and the last ticket; with both true,
    // further down, nothing is dimmed.
    const auto dueno = entradasAccesosRapidos(estado().sesion(), false, false, acciones);
    QStringList etiquetas;
    for (const auto& a : dueno) {
        etiquetas << a.etiqueta;
    }
    EXPECT_EQ(etiquetas, (QStringList{QStringLiteral("Venta rápida"), QStringLiteral("Verificador de precios"),
                                      QStringLiteral("Asignar cliente"), QStringLiteral("Entrada de efectivo"),
                                      QStringLiteral("Salida de efectivo"), QStringLiteral("Descuento a toda la venta"),
                                      QStringLiteral("Compartir último ticket"), QStringLiteral("Abrir cajón"),
                                      QStringLiteral("Ventas del turno")}));
    // The owner without lines nor a sale yet.
    EXPECT_EQ(atenuadas(dueno),
              (QStringList{QStringLiteral("Descuento a toda la venta"), QStringLiteral("Compartir último ticket")}));
    EXPECT_TRUE(atenuadas(entradasAccesosRapidos(estado().sesion(), true, true, acciones)).isEmpty());

    // The owner has to leave before the cashier's PIN is entered. The calls below ask for the
    // session again, so they see the cashier.
    estado().salir();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    // Five are dimmed here although the sale has lines: the discount stays dimmed for a cashier,
    // and the ticket is out because the last flag is false.
    EXPECT_EQ(atenuadas(entradasAccesosRapidos(estado().sesion(), true, false, acciones)),
              (QStringList{QStringLiteral("Entrada de efectivo"), QStringLiteral("Salida de efectivo"),
                           QStringLiteral("Descuento a toda la venta"), QStringLiteral("Compartir último ticket"),
                           QStringLiteral("Abrir cajón")}));
    // The last flag turned true frees one entry, so five become four; those four depend on the
    // role and not on the state of the sale.
    EXPECT_EQ(atenuadas(entradasAccesosRapidos(estado().sesion(), true, true, acciones)).size(), 4);

    // The withdrawal entry asks for a withdrawal.
    auto conPermiso = entradasAccesosRapidos(Sesion{{}, Rol::dueno}, false, false, acciones);
    // Positions 3 and 4, counted from zero, are the entry and the withdrawal. The session passed
    // in is an owner's built by hand while a cashier is logged in, so permissions come from the
    // argument. The returned futures can be dropped because the actions record their word as soon
    // as they are called.
    conPermiso[3].accion();
    conPermiso[4].accion();
    EXPECT_EQ(hechas, (QStringList{QStringLiteral("entrada"), QStringLiteral("salida")}));
}

// Runs as a cashier so that the withdrawal card is dimmed and the sales card is available on the
// same sheet.
TEST_F(AccionesVentaPrueba, LaHojaTieneCuatroColumnasDesde600YLasAtenuadasNoHacenNada) {
    QStringList hechas;
    estado().salir();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    // The two widths lie on either side of the change from 2 to 4 columns. The narrow pass goes
    // first because it leaves hechas empty; the wide one records an action, which would break the
    // emptiness checks of a pass after it.
    for (const int ancho : {599, 600}) {
        m_ventana.resize(ancho, 720);
        // The future stands for the whole visit to the sheet: it ends on dismissal, or once the
        // chosen action has ended.
        auto hecho = abrirAccesosRapidos(
            m_pantalla, entradasAccesosRapidos(estado().sesion(), false, false, accionesRegistradas(hechas)));
        auto* hoja = dialogo<HojaAccesosRapidos>();
        ASSERT_TRUE(hoja);
        EXPECT_EQ(textoDe(hoja, QStringLiteral("titulo")), QStringLiteral("Accesos rápidos"));
        EXPECT_EQ(hoja->columnas(), ancho < 600 ? 2 : 4);
        auto tarjetas = hoja->findChildren<TarjetaAcceso*>();
        ASSERT_EQ(tarjetas.size(), 9);
        // The second row starts with the third card at 2 columns, with the fifth at 4.
        vaciarEventos();
        // A zero-based index. At 599 it is 2, so card 1 must share the height of card 0, while
        // card 2 must be lower and back at the same left edge.
        const int primeraDeLaSegunda = ancho < 600 ? 2 : 4;
        EXPECT_EQ(tarjetas[primeraDeLaSegunda - 1]->y(), tarjetas[0]->y());
        EXPECT_GT(tarjetas[primeraDeLaSegunda]->y(), tarjetas[0]->y());
        EXPECT_EQ(tarjetas[primeraDeLaSegunda]->x(), tarjetas[0]->x());
        EXPECT_LE(hoja->width(), ancho);

        auto* salida = hijo<TarjetaAcceso>(hoja, QStringLiteral("salidaEfectivo"));
        EXPECT_FALSE(salida->disponible());
        EXPECT_DOUBLE_EQ(salida->opacidad(), 0.4);
        // A click on a dimmed card must neither run something nor close the sheet, so both are
        // checked once the events have been handled.
        QTest::mouseClick(salida, Qt::LeftButton);
        vaciarEventos();
        EXPECT_TRUE(hoja->isVisible());
        EXPECT_TRUE(hechas.isEmpty());
        EXPECT_DOUBLE_EQ(hijo<TarjetaAcceso>(hoja, QStringLiteral("ventasTurno"))->opacidad(), 1.0);

        // Each width closes its sheet in a different way, so dismissal and choice are both
        // covered.
        if (ancho < 600) {
            // Dismissed: nothing runs and the future ends.
            QTest::keyClick(hoja, Qt::Key_Escape);
            ASSERT_TRUE(aguardar(hecho));
            EXPECT_TRUE(hechas.isEmpty());
        } else {
            QTest::mouseClick(hijo<TarjetaAcceso>(hoja, QStringLiteral("ventasTurno")), Qt::LeftButton);
            ASSERT_TRUE(aguardar(hecho));
            EXPECT_EQ(hechas, QStringList{QStringLiteral("ventasTurno")});
        }
    }
}

// The arrows move on the grid as it is drawn, 4 columns or 2: Down to the card below in the same column, Up above,
// Left and Right along the row, staying put at an edge; a dimmed card is passed over, to the next available one that
// way. An arrow never leads across: with no card that way (the last row is short, or all below are dimmed), the
// keyboard stays.
TEST_F(AccionesVentaPrueba, LasFlechasDeLaHojaSiguenLaRejilla) {
    struct Caso {
        int ancho;
        // Picks the session and, negated, the flag for a last ticket. An owner thus has all nine
        // cards, a cashier four: quick sale, price check, customer and the shift's sales.
        bool cajero;
        std::vector<std::pair<Qt::Key, QString>> pasos; // a key, and the card that then has the keyboard
    };
    // The owner's cases must stay ahead of the cashier's, since the loop logs the cashier in and
    // does not bring the owner back. At 4 columns the rows start with ventaRapida, salidaEfectivo
    // and ventasTurno; at 2 columns with ventaRapida, asignarCliente, salidaEfectivo,
    // compartirTicket and ventasTurno. So for a cashier at 500, Down from asignarCliente passes
    // over two dimmed cards and lands on ventasTurno.
    const Caso casos[] = {
        {1280,
         false,
         {{Qt::Key_Right, QStringLiteral("verificarPrecio")},
          {Qt::Key_Down, QStringLiteral("descuentoGeneral")},
          {Qt::Key_Up, QStringLiteral("verificarPrecio")},
          {Qt::Key_Up, QStringLiteral("verificarPrecio")},
          {Qt::Key_Down, QStringLiteral("descuentoGeneral")},
          {Qt::Key_Down, QStringLiteral("descuentoGeneral")}, // the last row has a card in the first column only
          {Qt::Key_Left, QStringLiteral("salidaEfectivo")},
          {Qt::Key_Down, QStringLiteral("ventasTurno")},
          {Qt::Key_Down, QStringLiteral("ventasTurno")},
          {Qt::Key_Up, QStringLiteral("salidaEfectivo")},
          {Qt::Key_Right, QStringLiteral("descuentoGeneral")},
          {Qt::Key_Right, QStringLiteral("compartirTicket")},
          {Qt::Key_Right, QStringLiteral("abrirCajon")},
          {Qt::Key_Right, QStringLiteral("abrirCajon")},
          {Qt::Key_Up, QStringLiteral("entradaEfectivo")},
          {Qt::Key_Left, QStringLiteral("asignarCliente")}}},
        {500,
         false,
         {{Qt::Key_Right, QStringLiteral("verificarPrecio")},
          {Qt::Key_Right, QStringLiteral("verificarPrecio")},
          {Qt::Key_Down, QStringLiteral("entradaEfectivo")},
          {Qt::Key_Down, QStringLiteral("descuentoGeneral")},
          {Qt::Key_Left, QStringLiteral("salidaEfectivo")},
          {Qt::Key_Left, QStringLiteral("salidaEfectivo")},
          {Qt::Key_Up, QStringLiteral("asignarCliente")},
          {Qt::Key_Right, QStringLiteral("entradaEfectivo")},
          {Qt::Key_Down, QStringLiteral("descuentoGeneral")},
          {Qt::Key_Down, QStringLiteral("abrirCajon")},
          {Qt::Key_Down, QStringLiteral("abrirCajon")}, // «Ventas del turno», alone in the last row, is not below
          {Qt::Key_Left, QStringLiteral("compartirTicket")},
          {Qt::Key_Down, QStringLiteral("ventasTurno")},
          {Qt::Key_Up, QStringLiteral("compartirTicket")}}},
        // A cashier: the whole second row is dimmed, and so is «Entrada de efectivo».
        {1280,
         true,
         {{Qt::Key_Right, QStringLiteral("verificarPrecio")},
          {Qt::Key_Down, QStringLiteral("verificarPrecio")},
          {Qt::Key_Left, QStringLiteral("ventaRapida")},
          {Qt::Key_Down, QStringLiteral("ventasTurno")},
          {Qt::Key_Up, QStringLiteral("ventaRapida")},
          {Qt::Key_Right, QStringLiteral("verificarPrecio")},
          {Qt::Key_Right, QStringLiteral("asignarCliente")},
          {Qt::Key_Right, QStringLiteral("asignarCliente")}}},
        // At 500 px every card under «Verificador» is dimmed; under «Asignar cliente», two of them.
        {500,
         true,
         {{Qt::Key_Right, QStringLiteral("verificarPrecio")},
          {Qt::Key_Down, QStringLiteral("verificarPrecio")},
          {Qt::Key_Left, QStringLiteral("ventaRapida")},
          {Qt::Key_Down, QStringLiteral("asignarCliente")},
          {Qt::Key_Down, QStringLiteral("ventasTurno")},
          {Qt::Key_Up, QStringLiteral("asignarCliente")},
          {Qt::Key_Right, QStringLiteral("asignarCliente")},
          {Qt::Key_Up, QStringLiteral("ventaRapida")}}},
    };
    QStringList hechas;
    for (const Caso& caso : casos) {
        // Both traces are printed with a failure inside the loop, which tells the four cases
        // apart.
        SCOPED_TRACE(caso.ancho);
        SCOPED_TRACE(caso.cajero);
        if (caso.cajero) {
            estado().salir();
            ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
        }
        m_ventana.resize(caso.ancho, 720);
        vaciarEventos();
        // The first flag is true in all cases, so the discount is dimmed by the role alone. The
        // last one is false for a cashier, which dims the ticket and with it the whole second row
        // of 4.
        auto hecho = abrirAccesosRapidos(
            m_pantalla, entradasAccesosRapidos(estado().sesion(), true, !caso.cajero, accionesRegistradas(hechas)));
        auto* hoja = dialogo<HojaAccesosRapidos>();
        ASSERT_TRUE(hoja);
        // Pending events are handled first, so that the sheet has its focus and layout before the
        // first arrow is sent.
        vaciarEventos();
        ASSERT_TRUE(hoja->focusWidget());
        EXPECT_EQ(hoja->focusWidget()->objectName().toStdString(), "ventaRapida");
        // The steps form one walk: each key goes to the card where the previous step left the
        // keyboard. After a first wrong step the following failures may be mere consequences, so
        // read the earliest one.
        for (const auto& [tecla, tarjeta] : caso.pasos) {
            QTest::keyClick(hoja->focusWidget(), tecla);
            EXPECT_EQ(hoja->focusWidget()->objectName().toStdString(), tarjeta.toStdString()) << QTest::toString(tecla);
        }
        // The width and the role go into the name so that the four cases do not share one, as in
        // hoja_flechas_500_cajero.
        capturar(hoja, QStringLiteral("hoja_flechas_") + QString::number(caso.ancho) +
                           (caso.cajero ? QStringLiteral("_cajero") : QString()));
        QTest::keyClick(hoja->focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(aguardar(hecho));
    }
    // Checked once for all cases: moving with the arrows and leaving with Escape must not run an
    // action.
    EXPECT_TRUE(hechas.isEmpty());
}

// Choosing a card closes the sheet at once, but the caller's future must go on until the action
// itself ends.
TEST_F(AccionesVentaPrueba, LaHojaEsperaALaAccionElegida) {
    // The test holds the promise, so it decides when the action ends. The entry's lambda refers to
    // it, hence it is declared before the entries and the sheet.
    QPromise<void> accion;
    accion.start();
    std::vector<AccesoRapido> entradas{
        {QStringLiteral("uno"), QStringLiteral("Uno"), Icono::recibo, [&accion] { return accion.future(); }}};
    auto hecho = abrirAccesosRapidos(m_pantalla, entradas);
    // A QPointer turns null if the sheet is deleted after closing. The wait below accepts either a
    // deleted or a hidden sheet, and a plain pointer could dangle there.
    QPointer<HojaAccesosRapidos> hoja = dialogo<HojaAccesosRapidos>();
    ASSERT_TRUE(hoja);
    // The keyboard alone: the first available card has the focus, Enter chooses it.
    auto* uno = hijo<TarjetaAcceso>(hoja, QStringLiteral("uno"));
    EXPECT_EQ(hoja->focusWidget(), uno);
    QTest::keyClick(uno, Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !hoja || !hoja->isVisible(); }));
    vaciarEventos();
    // The sheet is already gone here and the action still pending; a future finished now would let
    // the caller go on too early.
    EXPECT_FALSE(hecho.isFinished());
    accion.finish();
    EXPECT_TRUE(aguardar(hecho));
}

// ---- Price check ----

class Verificador : public AccionesVentaPrueba {
protected:
    // The base set-up comes first because the products and the stock count need its environment
    // and session. Prices are in cents: 3250 is shown as $32.50.
    void SetUp() override {
        AccionesVentaPrueba::SetUp();
        arroz = producto(QStringLiteral("Arroz 1 kg"), 3250, {.codigoBarras = QStringLiteral("7501000000101")});
        producto(QStringLiteral("Arroz integral"), 4100);
        producto(QStringLiteral("Azúcar 7501000000101"), 2900); // its name holds the other one's code
        producto(QStringLiteral("Bolsa de regalo"), 0);
        producto(QStringLiteral("Servicio de copias"), 0, {.precioLibre = true});
        // The session and the id are copied into the job, so it does not reach back into the
        // fixture. Stock is counted in thousandths: 12000 is shown as 12 pieces.
        e.bd([sesion = *estado().sesion(), id = arroz.id](Servicios& s) {
            s.inventario.ajustarAConteo(sesion, id, 12000);
        });
    }
    // Searches as a scanner would, with the text followed by Enter. The two waits at the end let
    // the answer reach the dialog before the caller reads its labels.
    void buscar(DialogoVerificadorPrecios* d, const QString& texto) {
        auto* c = campo(d, QStringLiteral("codigo"));
        escribir(c, texto);
        QTest::keyClick(c->edicion(), Qt::Key_Return);
        e.asentar();
        vaciarEventos();
    }
    // Asks isHidden() because isVisible() would also be false when a parent is not on screen; what
    // matters is whether the dialog hid the button itself.
    static bool agregarVisible(DialogoVerificadorPrecios* d) {
        return !hijo<QPushButton>(d, QStringLiteral("agregar"))->isHidden();
    }

    db::Producto arroz;
};

TEST_F(Verificador, PrimeroElCodigoLuegoElPrimeroPorNombre) {
    auto resultado = verificarPrecios(m_pantalla, estado());
    auto* d = dialogo<DialogoVerificadorPrecios>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Verificador de precios"));
    auto* c = campo(d, QStringLiteral("codigo"));
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(), QStringLiteral("Escanea o escribe"));
    EXPECT_EQ(d->focusWidget(), c->edicion());

    // This text is the code of one product and part of the name of another; the match by code must
    // win.
    buscar(d, QStringLiteral("7501000000101"));
    EXPECT_EQ(c->texto(), QString()); // cleared for the next one
    EXPECT_EQ(textoDe(d, QStringLiteral("nombre")), QStringLiteral("Arroz 1 kg"));
    EXPECT_EQ(textoDe(d, QStringLiteral("precio")), QStringLiteral("$32.50"));
    EXPECT_EQ(textoDe(d, QStringLiteral("existencia")), QStringLiteral("Existencia: 12 piezas"));
    EXPECT_TRUE(agregarVisible(d));

    // Outer spaces and letter case do not count. Both rice products match, and the first by name
    // is shown.
    buscar(d, QStringLiteral("  arroz "));
    EXPECT_EQ(textoDe(d, QStringLiteral("nombre")), QStringLiteral("Arroz 1 kg"));
    buscar(d, QStringLiteral("integral"));
    EXPECT_EQ(textoDe(d, QStringLiteral("nombre")), QStringLiteral("Arroz integral"));
    // No count was recorded for this product, so it shows zero rather than an empty label.
    EXPECT_EQ(textoDe(d, QStringLiteral("existencia")), QStringLiteral("Existencia: 0 piezas"));

    // A failed search must also take away the product found before, or the button could still add
    // it under a message that says nothing was found.
    buscar(d, QStringLiteral("xyz"));
    EXPECT_EQ(textoDe(d, QStringLiteral("mensaje")), QStringLiteral("No se encontró \"xyz\""));
    EXPECT_TRUE(hijo<QWidget>(d, QStringLiteral("producto"))->isHidden());
    EXPECT_FALSE(agregarVisible(d));

    // A price of 0 cannot be sold from here; a free price can.
    buscar(d, QStringLiteral("bolsa"));
    EXPECT_EQ(textoDe(d, QStringLiteral("precio")), QStringLiteral("Sin precio"));
    EXPECT_FALSE(agregarVisible(d));
    buscar(d, QStringLiteral("copias"));
    EXPECT_EQ(textoDe(d, QStringLiteral("precio")), QStringLiteral("Sin precio"));
    ASSERT_TRUE(agregarVisible(d));

    // Enter with a blank field does nothing; "Agregar a la venta" closes with the product.
    buscar(d, QStringLiteral("   "));
    EXPECT_TRUE(d->isVisible());
    // The blank search left the earlier product on show, so the button pressed next adds that one.
    EXPECT_EQ(textoDe(d, QStringLiteral("nombre")), QStringLiteral("Servicio de copias"));
    pulsar(d, QStringLiteral("agregar"));
    ASSERT_TRUE(aguardar(resultado));
    // The future's result is an optional: this checks that it holds a product before the name is
    // read.
    ASSERT_TRUE(resultado.result());
    EXPECT_EQ(resultado.result()->nombre, QStringLiteral("Servicio de copias"));
}

// A product is found first on purpose: finding it is not choosing it, so closing must still give
// an empty result.
TEST_F(Verificador, CerrarNoAgregaNada) {
    auto resultado = verificarPrecios(m_pantalla, estado());
    auto* d = dialogo<DialogoVerificadorPrecios>();
    ASSERT_TRUE(d);
    buscar(d, QStringLiteral("arroz"));
    pulsar(d, QStringLiteral("cerrar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
}

// ---- Cash entry and withdrawal ----

class Movimientos : public AccionesVentaPrueba {
protected:
    // Fills the dialog and presses the button; waits until the operation ended.
    void registrar(bool retiro, const QString& monto, const QString& motivo, bool aceptar = true) {
        // Hides the notice of an earlier call, so that whatever the bar shows afterwards belongs
        // to this one.
        m_barra->ocultar();
        auto hecho = movimientoCaja(m_pantalla, estado(), retiro);
        auto* d = dialogo<DialogoMovimientoCaja>();
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's
        // checks still run and may fail as well.
        ASSERT_TRUE(d);
        EXPECT_EQ(textoDe(d, QStringLiteral("titulo")),
                  retiro ? QStringLiteral("Salida de efectivo") : QStringLiteral("Entrada de efectivo"));
        auto* c = campo(d, QStringLiteral("monto"));
        EXPECT_EQ(c->edicion()->prefijo(), QStringLiteral("$ "));
        EXPECT_EQ(d->focusWidget(), c->edicion());
        escribir(c, monto);
        escribir(campo(d, QStringLiteral("motivo")), motivo);
        // Both fields are filled even when cancelling, which shows that a valid amount alone does
        // not record a movement.
        pulsar(d, aceptar ? QStringLiteral("registrar") : QStringLiteral("cancelar"));
        ASSERT_TRUE(aguardar(hecho));
        vaciarEventos();
    }
    // Counts the stored rows directly, so the tests do not rely on the notice to know whether
    // something was saved.
    qint64 movimientos() {
        return e.bd([](Servicios&, db::BaseDatos& datos) {
            return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM movimientos_caja"), {}).valor(0).aEntero();
        });
    }
};

TEST_F(Movimientos, SoloUnMontoPositivoRegistradoSeGuardaYSeAvisa) {
    // Zero, text and an empty field end the operation silently: the dialog closes without a
    // notice, even though a reason was given.
    for (const QString& nada : {QStringLiteral("0"), QStringLiteral("abc"), QString()}) {
        registrar(true, nada, QStringLiteral("Pago"));
        EXPECT_FALSE(m_barra->mostrando()) << nada.toStdString();
    }
    registrar(true, QStringLiteral("50"), QStringLiteral("Pago"), false); // cancelled
    EXPECT_FALSE(m_barra->mostrando());
    // Covers the three useless amounts and the cancelled one together, as the table is first
    // counted here.
    EXPECT_EQ(movimientos(), 0);

    // A blank reason, unlike a useless amount, does bring a notice; still nothing is stored.
    registrar(true, QStringLiteral("50"), QStringLiteral("  "));
    EXPECT_EQ(mensaje(), QStringLiteral("Indica el motivo"));
    EXPECT_EQ(movimientos(), 0);

    // A typed currency sign is accepted. The amount is stored in cents, so 50 becomes 5000 and
    // 20.5 becomes 2050.
    registrar(true, QStringLiteral("$50"), QStringLiteral("Pago al gas"));
    EXPECT_EQ(mensaje(), QStringLiteral("Salida de $50.00 registrada"));
    registrar(false, QStringLiteral("20.5"), QStringLiteral("Cambio"));
    EXPECT_EQ(mensaje(), QStringLiteral("Entrada de $20.50 registrada"));
    const auto guardados = e.bd([](Servicios&, db::BaseDatos& datos) {
        QStringList r;
        // Ordering by amount puts the entry of 2050 first although it was recorded second, so the
        // positions below do not depend on insertion order.
        for (const auto& fila :
             datos.seleccionar(QStringLiteral("SELECT tipo, monto, motivo FROM movimientos_caja ORDER BY monto"), {})) {
            r << fila.valor(0).aTexto() + QLatin1Char(' ') + QString::number(fila.valor(1).aEntero()) +
                     QLatin1Char(' ') + fila.valor(2).aTexto();
        }
        return r;
    });
    EXPECT_EQ(guardados.size(), 2);
    // value() gives an empty string when a row is absent, so a wrong count fails without reading
    // past the end. The comparison skips the type's text, and the leading space makes the whole
    // amount match, so 12050 would not pass for 2050.
    EXPECT_TRUE(guardados.value(0).endsWith(QStringLiteral(" 2050 Cambio"))) << guardados.value(0).toStdString();
    EXPECT_TRUE(guardados.value(1).endsWith(QStringLiteral(" 5000 Pago al gas"))) << guardados.value(1).toStdString();

    // A cashier is refused by the service.
    estado().salir();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    // The dialog opens and accepts the data for a cashier too; the refusal comes on registering
    // and arrives as a notice.
    registrar(true, QStringLiteral("10"), QStringLiteral("Pago"));
    EXPECT_EQ(mensaje(), QStringLiteral("Carla no tiene permiso para movimientoCaja"));
}

// ---- Prescription ----

TEST(FormaDeReceta, ElAntibioticoManda) {
    // Each product differs from a default one in a single flag, so the form can be traced to that
    // flag.
    db::Producto comun;
    db::Producto conReceta;
    conReceta.requiereReceta = true;
    db::Producto antibiotico;
    antibiotico.antibiotico = true;
    EXPECT_EQ(formaReceta({}), FormaReceta::ninguna);
    EXPECT_EQ(formaReceta({comun}), FormaReceta::ninguna);
    EXPECT_EQ(formaReceta({comun, conReceta}), FormaReceta::simple);
    // The antibiotic sits between the others, so the strongest need must win wherever it stands in
    // the list.
    EXPECT_EQ(formaReceta({conReceta, antibiotico, comun}), FormaReceta::antibiotico);
}

class RecetaPrueba : public AccionesVentaPrueba {
protected:
    // A hidden label counts as no error, whatever text it may still hold.
    QString error(DialogoReceta* d) {
        auto* etiqueta = hijo<QLabel>(d, QStringLiteral("error"));
        return etiqueta->isHidden() ? QString() : etiqueta->text();
    }
    // Leaves the specialty untouched; a test that needs it writes it separately.
    void llenar(DialogoReceta* d, const QString& medico, const QString& cedula, const QString& paciente) {
        escribir(campo(d, QStringLiteral("medico")), medico);
        escribir(campo(d, QStringLiteral("cedula")), cedula);
        escribir(campo(d, QStringLiteral("paciente")), paciente);
    }
};

// With nothing to ask, the future is already finished and holds a blank prescription. That differs
// from the empty optional of a cancelled dialog, so a caller can tell going on from giving up.
TEST_F(RecetaPrueba, SinProductosConRecetaNoHayDialogo) {
    auto receta = pedirReceta(m_pantalla, FormaReceta::ninguna);
    ASSERT_TRUE(receta.isFinished());
    ASSERT_TRUE(receta.result());
    EXPECT_TRUE(receta.result()->medico.isEmpty());
}

TEST_F(RecetaPrueba, LaRecetaSimpleRevisaMedicoYCedula) {
    auto receta = pedirReceta(m_pantalla, FormaReceta::simple);
    auto* d = dialogo<DialogoReceta>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Receta"));
    // The notice is not merely hidden in the simple form: no such label exists.
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("aviso")));
    EXPECT_EQ(campo(d, QStringLiteral("paciente"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Paciente (opcional)"));
    EXPECT_EQ(campo(d, QStringLiteral("especialidad"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Especialidad (opcional)"));
    EXPECT_EQ(d->focusWidget(), campo(d, QStringLiteral("medico"))->edicion());
    // The buttons in the one order of every dialog: "Cancelar", then the action at the right, of one size.
    auto* cancelar = hijo<QPushButton>(d, QStringLiteral("cancelar"));
    auto* continuar = hijo<QPushButton>(d, QStringLiteral("continuar"));
    ASSERT_TRUE(cancelar && continuar);
    // Positions are mapped to the dialog because x() is relative to each button's own parent.
    EXPECT_LT(cancelar->mapTo(d, QPoint()).x(), continuar->mapTo(d, QPoint()).x());
    EXPECT_EQ(cancelar->height(), continuar->height());
    // Continuing with Enter, as done below from the patient's field, thus does not rest on a
    // default button.
    EXPECT_FALSE(continuar->isDefault());

    // With all fields blank the doctor's name is the first thing reported; the licence number is
    // reported once the name is there.
    pulsar(d, QStringLiteral("continuar"));
    EXPECT_EQ(error(d), QStringLiteral("Escribe el nombre del médico"));
    // One digit too few, one too many, a letter among five characters, and nothing at all: each
    // must give the same message and keep the dialog open.
    for (const QString& mala :
         {QStringLiteral("1234"), QStringLiteral("12345678901"), QStringLiteral("12a45"), QString()}) {
        llenar(d, QStringLiteral("Dra. Ruiz"), mala, QString());
        pulsar(d, QStringLiteral("continuar"));
        EXPECT_EQ(error(d), QStringLiteral("La cédula profesional debe tener de 5 a 10 dígitos")) << mala.toStdString();
        EXPECT_TRUE(d->isVisible());
    }
    // Ten digits pass; the patient is optional; Enter in the patient's field continues.
    llenar(d, QStringLiteral(" Dra. Ruiz "), QStringLiteral("1234567890"), QString());
    QTest::keyClick(campo(d, QStringLiteral("paciente"))->edicion(), Qt::Key_Return);
    ASSERT_TRUE(aguardar(receta));
    ASSERT_TRUE(receta.result());
    EXPECT_EQ(receta.result()->medico, QStringLiteral(" Dra. Ruiz ")); // as typed
    EXPECT_EQ(receta.result()->cedula, QStringLiteral("1234567890"));
    EXPECT_EQ(receta.result()->especialidad, QString());
    EXPECT_EQ(receta.result()->paciente, QString());
}

// Same dialog, but the patient becomes mandatory, which its label shows by dropping the word for
// optional.
TEST_F(RecetaPrueba, ElAntibioticoPidePaciente) {
    auto receta = pedirReceta(m_pantalla, FormaReceta::antibiotico);
    auto* d = dialogo<DialogoReceta>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Receta (antibiótico)"));
    EXPECT_EQ(
        textoDe(d, QStringLiteral("aviso")),
        QStringLiteral("Los antibióticos quedan en el libro de control con estos datos. Retén o sella la receta."));
    EXPECT_EQ(campo(d, QStringLiteral("paciente"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Paciente"));
    // Five digits are the shortest accepted number, so the error moves on to the patient, where
    // spaces alone count as missing.
    llenar(d, QStringLiteral("Dr. Soto"), QStringLiteral("12345"), QStringLiteral("   "));
    pulsar(d, QStringLiteral("continuar"));
    EXPECT_EQ(error(d), QStringLiteral("Para antibióticos escribe el paciente"));
    // Corrects the same open dialog: the doctor and the number typed before are kept, so this is
    // enough to continue.
    escribir(campo(d, QStringLiteral("especialidad")), QStringLiteral("Pediatría"));
    escribir(campo(d, QStringLiteral("paciente")), QStringLiteral("Luis Pérez"));
    pulsar(d, QStringLiteral("continuar"));
    ASSERT_TRUE(aguardar(receta));
    ASSERT_TRUE(receta.result());
    EXPECT_EQ(receta.result()->especialidad, QStringLiteral("Pediatría"));
    EXPECT_EQ(receta.result()->paciente, QStringLiteral("Luis Pérez"));
}

// Cancelling ends the future with an empty optional, even from a form that was not filled in.
TEST_F(RecetaPrueba, CancelarNoDaReceta) {
    auto receta = pedirReceta(m_pantalla, FormaReceta::simple);
    auto* d = dialogo<DialogoReceta>();
    ASSERT_TRUE(d);
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(receta));
    EXPECT_EQ(receta.result(), std::nullopt);
}

} // namespace
