/*
 * Drives a customer's account page through its own buttons, dialogs and keys, then checks the
 * texts shown, the messages given and the rows stored. Most tests start from a customer who
 * already owes money. An action ends some time after its button is pressed, so the usual order is
 * to press, fetch the dialog, fill it in, wait for the page's signal and let the page settle
 * before reading anything. Services and database count in cents, while the screen shows formatted
 * pesos. Sales, some payments and clock changes go straight to the services, and the page shows
 * them once it is opened or read again.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_clientes.h"

#include "dominio/errores.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"

#include <QComboBox>
#include <QFile>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Asks isHidden rather than isVisible, so the answer depends on the widget's own hidden state and
// not on whether its window is on screen. A name that is not found also gives false, so a check
// for absence only means something if another test finds the same name present.
bool visible(const QWidget* padre, const QString& nombre) {
    auto* w = padre->findChild<QWidget*>(nombre);
    return w && !w->isHidden();
}

// A customer who owes $350.00 (limit $1,000.00) with the account open.
struct Cuenta : TiendaClientes {
    // The sale is made before the page is opened, so its first reading already has the debt: 35000
    // cents of a limit of 100000. The page is checked with EXPECT because the ASSERT macros return
    // from the function, which a constructor does not allow.
    explicit Cuenta(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280) : TiendaClientes(pin, ancho) {
        rosa = cliente(u"Rosa"_s, 100000, {.nombre = {}, .telefono = u"5512345678"_s});
        ventaACredito(rosa.id, 35000);
        pantalla = abrirCuenta(rosa.id);
        EXPECT_TRUE(pantalla);
    }

    // Opens the payment dialog.
    DialogoAbono* abrirAbono() {
        // Presses the real button, so the page must be showing it: a customer who owes nothing has
        // none.
        pulsar(pantalla, u"recibirAbono"_s);
        return dialogoDe<DialogoAbono>(pantalla);
    }
    // Receives the payment and waits for its message.
    void recibir(DialogoAbono* d) {
        // The spy exists before the press, so a signal sent at once is not missed. The page also
        // sends terminada when the payment is refused, which lets the refusal cases use this
        // method. A failed ASSERT leaves only this method, and the calling test goes on.
        QSignalSpy terminada(pantalla, &PantallaCuentaCliente::terminada);
        pulsar(d, u"recibir"_s);
        ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
        asentar();
    }
    // Reads the stored payments from the database and not from the page, so a test can tell what
    // was saved from what is shown. Amounts are in cents.
    std::vector<db::AbonoCliente> abonos() {
        return e.bd([](Servicios&, db::BaseDatos& datos) { return datos.abonosCliente().lista(); });
    }
    void impresoraArchivo(const QString& destino) {
        // Starts from the settings in force so that only the printer type and its destination
        // change. The save is awaited, because a payment received before it ended could still use
        // the earlier printer.
        ConfigTicket c = e.estado().configTicket();
        c.tipoImpresora = kImpresoraArchivo;
        c.destino = destino;
        EXPECT_TRUE(aguardar(e.estado().guardarConfigTicket(c)));
        asentar();
    }

    // Taken before the sale. Tests use its id and ask the service or the page for current figures.
    db::Cliente rosa;
    // Stays null until the constructor has opened the page. The fixture only points at the page
    // and does not delete it.
    PantallaCuentaCliente* pantalla = nullptr;
};

} // namespace

TEST(CuentaCliente, EstadoDeCuentaDelMasRecienteAlMasAntiguo) {
    TiendaClientes t;
    // The name is the first argument and the one in the details stays empty; the page's header
    // later shows "Rosa". The optional details are filled in so that each has a text to check
    // further down.
    const auto rosa = t.cliente(u"Rosa"_s, 50000,
                                {.nombre = {},
                                 .telefono = u"5512345678"_s,
                                 .correo = u"rosa@correo.mx"_s,
                                 .domicilio = u"Av. Juárez 10"_s,
                                 .notas = u"Paga los viernes"_s,
                                 .rfc = u"ROSA800101AB1"_s,
                                 .razonSocial = u"Rosa SA"_s});
    auto* vacia = t.abrirCuenta(rosa.id);
    ASSERT_TRUE(vacia);
    EXPECT_EQ(textoDe(vacia, u"sinMovimientos"_s), u"Sin movimientos en este equipo"_s);
    // Leaves the empty account before the sale and the payment are written through the services.
    // The page opened afterwards finds both in its first reading.
    pulsar(vacia, u"atras"_s);
    t.asentar();

    t.ventaACredito(rosa.id, 30000); // 2026-12-14 10:00 local
    // Moves the clock from 10:00 to 11:30, so the payment has a later time than the sale and the
    // order of the two rows can be checked.
    t.e.reloj().fijar(t.e.reloj().ahora() + std::chrono::minutes(90));
    t.e.bd([&](Servicios& s) { s.clientes.abonar(t.dueno, rosa.id, db::FormaPago::efectivo, 10000); });
    auto* cuenta = t.abrirCuenta(rosa.id);
    ASSERT_TRUE(cuenta);
    EXPECT_EQ(hijo<BarraCabecera>(cuenta, QString())->titulo(), u"Rosa"_s);
    // Stops here if the count is wrong, since the next lines index both rows.
    ASSERT_EQ(cuenta->movimientos().size(), 2);
    // Each row gives the signed movement and then the balance it left. The newest comes first, so
    // reading upwards the account goes from $300.00 to $200.00.
    EXPECT_EQ(textoDe(cuenta->movimientos()[0], u"importe"_s), u"-$100.00   $200.00"_s);
    EXPECT_EQ(textoDe(cuenta->movimientos()[0], u"concepto"_s), u"Abono A-1 (efectivo)"_s);
    EXPECT_EQ(textoDe(cuenta->movimientos()[0], u"fecha"_s), u"2026-12-14 11:30"_s);
    EXPECT_EQ(textoDe(cuenta->movimientos()[1], u"importe"_s), u"+$300.00   $300.00"_s);
    // A charge also shows its due date, here 30 days after the sale: 17 days to the end of
    // December and 13 in January.
    EXPECT_EQ(textoDe(cuenta->movimientos()[1], u"fecha"_s), u"2026-12-14 10:00 · vence 2027-01-13"_s);
    EXPECT_TRUE(textoDe(cuenta->movimientos()[1], u"concepto"_s).startsWith(u"Venta A-"_s));
    EXPECT_EQ(textoDe(cuenta, u"saldo"_s), u"Saldo $200.00"_s);
    // Available credit is the limit less the balance: 500.00 - 200.00 = 300.00.
    EXPECT_EQ(textoDe(cuenta, u"limite"_s), u"Límite $500.00 · Disponible $300.00"_s);
    // The clock is still on the day of the sale, long before the due date, so nothing is overdue.
    EXPECT_FALSE(visible(cuenta, u"vencido"_s));
    EXPECT_EQ(textoDe(cuenta, u"telefono"_s), u"Tel. 5512345678"_s);
    EXPECT_EQ(textoDe(cuenta, u"rfc"_s), u"RFC ROSA800101AB1 · Rosa SA"_s);
    EXPECT_EQ(textoDe(cuenta, u"domicilio"_s), u"Av. Juárez 10"_s);
    EXPECT_EQ(textoDe(cuenta, u"notas"_s), u"Paga los viernes"_s);
    EXPECT_EQ(textoDe(hijo<QWidget>(cuenta, u"fichaTipo"_s), u"texto"_s), u"Persona"_s);
    EXPECT_EQ(textoDe(hijo<QWidget>(cuenta, u"fichaCorreo"_s), u"texto"_s), u"rosa@correo.mx"_s);
    EXPECT_TRUE(visible(cuenta, u"recibirAbono"_s));
    EXPECT_TRUE(visible(cuenta, u"cambiarLimite"_s));
    EXPECT_TRUE(visible(cuenta, u"editarCliente"_s));
    capturar(&t.r->raiz, u"cuenta"_s);
}

// Covers the two ends of the account: a customer who owes nothing, then one whose debt is both
// overdue and larger than the limit.
TEST(CuentaCliente, SinSaldoVencidoYSobreElLimite) {
    TiendaClientes t;
    const auto sin = t.cliente(u"Sin deuda"_s, 10000);
    auto* cuenta = t.abrirCuenta(sin.id);
    // The payment button is tied to the debt and not only to the user's role: the owner does not
    // see it either when the balance is zero.
    EXPECT_FALSE(visible(cuenta, u"recibirAbono"_s));
    EXPECT_FALSE(visible(cuenta, u"vencido"_s));
    pulsar(cuenta, u"atras"_s);
    t.asentar();

    // With zero credit days the sale falls due on the day it is made, so a small step of the clock
    // is enough to make it overdue.
    const auto debe = t.cliente(u"Debe"_s, 10000, {.nombre = {}, .diasCredito = 0});
    // The limit is raised to $150.00 so that the sale fits in it exactly, and lowered afterwards.
    // That order gives a debt above the limit without selling above it.
    t.cambiarLimite(debe.id, 15000);
    t.ventaACredito(debe.id, 15000);
    t.cambiarLimite(debe.id, 10000); // now above the limit
    // Two days later the sale is past its due day. The clock moves before the page opens, so the
    // first reading already counts the debt as overdue.
    t.e.reloj().fijar(t.e.reloj().ahora() + std::chrono::hours(48));
    cuenta = t.abrirCuenta(debe.id);
    // 100.00 - 150.00 would be -50.00; the page shows zero available instead of a negative figure.
    EXPECT_EQ(textoDe(cuenta, u"limite"_s), u"Límite $100.00 · Disponible $0.00"_s);
    EXPECT_EQ(textoDe(cuenta, u"vencido"_s), u"Vencido $150.00"_s);
    capturar(&t.r->raiz, u"cuenta_vencida"_s);
    EXPECT_TRUE(visible(cuenta, u"vencido"_s));
}

// A cashier sees neither the limit nor the edit button but can take a payment to its end. The
// dialog is accepted untouched: it pays the whole prefilled balance in cash, and an empty received
// amount counts as exact, hence the change of $0.00.
TEST(CuentaCliente, UnCajeroSoloRecibeAbonos) {
    Cuenta c(EntornoPrueba::kPinCajero);
    EXPECT_FALSE(visible(c.pantalla, u"cambiarLimite"_s));
    EXPECT_FALSE(visible(c.pantalla, u"editarCliente"_s));
    EXPECT_TRUE(visible(c.pantalla, u"recibirAbono"_s));
    auto* d = c.abrirAbono();
    ASSERT_TRUE(d);
    c.recibir(d);
    EXPECT_EQ(c.r->mensaje(), u"Abono A-1 registrado. Cambio: $0.00"_s);
}

TEST(CuentaCliente, CambiarLimite) {
    Cuenta c;
    // An unreadable text changes nothing and shows nothing.
    pulsar(c.pantalla, u"cambiarLimite"_s);
    auto* d = dialogoDe<DialogoLimite>(c.pantalla);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), u"Límite de crédito"_s);
    EXPECT_EQ(d->campo()->texto(), u"1000.00"_s);
    capturar(d, u"dialogo_limite"_s);
    // Nothing is expected to be saved, so the test only settles the page and does not wait for
    // terminada. Unchanged means three things here: no message, the same limit in the service and
    // no entry in the log.
    escribir(d->campo(), u"abc"_s);
    pulsar(d, u"guardar"_s);
    c.asentar();
    EXPECT_EQ(c.r->mensaje(), QString());
    EXPECT_EQ(c.e.bd([&](Servicios& s) { return s.clientes.resumen(c.rosa.id).cliente.limiteCredito; }), 100000);
    EXPECT_EQ(eventosBitacora(c.e, u"limite_credito"_s), 0);

    pulsar(c.pantalla, u"cambiarLimite"_s);
    d = dialogoDe<DialogoLimite>(c.pantalla);
    // A thousands comma and missing decimals are accepted: "2,000" becomes $2,000.00, and with
    // $350.00 owed there are $1,650.00 available.
    escribir(d->campo(), u"2,000"_s);
    // Created after the unreadable attempt, so it counts only what this second change sends.
    QSignalSpy terminada(c.pantalla, &PantallaCuentaCliente::terminada);
    pulsar(d, u"guardar"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
    c.asentar();
    EXPECT_EQ(textoDe(c.pantalla, u"limite"_s), u"Límite $2,000.00 · Disponible $1,650.00"_s);
    EXPECT_EQ(eventosBitacora(c.e, u"limite_credito"_s), 1);
}

// Waits for the header to show the new name rather than for a signal: the title can only change
// once the customer has been saved and read back by the page.
TEST(CuentaCliente, EditarDesdeLaCuenta) {
    Cuenta c;
    pulsar(c.pantalla, u"editarCliente"_s);
    auto* d = dialogoDe<DialogoCliente>(c.pantalla);
    ASSERT_TRUE(d);
    EXPECT_EQ(campo(d, u"nombre"_s)->texto(), u"Rosa"_s);
    escribir(campo(d, u"nombre"_s), u"Rosa María"_s);
    pulsar(d, u"guardar"_s);
    ASSERT_TRUE(esperarQue([&] { return hijo<BarraCabecera>(c.pantalla, QString())->titulo() == u"Rosa María"_s; }));
}

// Payments of a balance of $350.00, as a table.
TEST(CuentaCliente, RecibirAbono) {
    // One way of filling in the dialog and what must come of it. The last two members have
    // defaults, so a refused case simply leaves them out.
    struct Caso {
        const char* nombre;
        QString monto; // empty: as prefilled
        FormaPago forma;
        QString recibido;
        QString cambioEnDialogo; // empty: not shown
        QString mensaje;
        qint64 recibidoGuardado = 0; // 0: nothing stored
        qint64 cambioGuardado = 0;
    };
    // An empty received amount in cash is stored as the exact payment, 35000. With $500.00
    // received the change is 500.00 - 350.00 = 150.00. For a card the 500.00 left in the hidden
    // field is ignored, and 10000 is stored as received. The last three cases are refused: "abc"
    // gives no amount above zero, 400 exceeds the balance of 350, and 50 does not cover 100.
    const Caso casos[] = {
        {"Efectivo sin recibido",
         {},
         FormaPago::efectivo,
         {},
         u"Cambio: $0.00"_s,
         u"Abono A-1 registrado. Cambio: $0.00"_s,
         35000,
         0},
        {"Efectivo con cambio",
         {},
         FormaPago::efectivo,
         u"500.00"_s,
         u"Cambio: $150.00"_s,
         u"Abono A-1 registrado. Cambio: $150.00"_s,
         50000,
         15000},
        {"Tarjeta", u"100"_s, FormaPago::tarjeta, u"500.00"_s, {}, u"Abono A-1 registrado. Cambio: $0.00"_s, 10000, 0},
        {"Transferencia",
         u"100"_s,
         FormaPago::transferencia,
         {},
         {},
         u"Abono A-1 registrado. Cambio: $0.00"_s,
         10000,
         0},
        {"Monto ilegible", u"abc"_s, FormaPago::tarjeta, {}, {}, u"El abono debe ser mayor a cero"_s},
        {"Monto sobre el saldo", u"400"_s, FormaPago::tarjeta, {}, {}, u"El abono supera el saldo de $350.00"_s},
        {"Recibido corto", u"100"_s, FormaPago::efectivo, u"50"_s, {}, u"Lo recibido no cubre el abono"_s},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Each case gets a store of its own, which is why each stored payment is folio A-1 and
        // each dialog starts from $350.00.
        Cuenta c;
        auto* d = c.abrirAbono();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), u"Abono (saldo $350.00)"_s);
        EXPECT_EQ(campo(d, u"monto"_s)->texto(), u"350.00"_s);
        if (!caso.monto.isEmpty()) {
            escribir(campo(d, u"monto"_s), caso.monto);
        }
        // The form of payment is chosen before the received amount is touched, because it decides
        // whether that field is shown at all.
        d->elegirForma(caso.forma);
        EXPECT_EQ(visible(d, u"recibido"_s), caso.forma == FormaPago::efectivo);
        if (caso.forma == FormaPago::efectivo) {
            // Written even when the case leaves it empty, so that the field is known to be blank
            // when the payment is received.
            escribir(campo(d, u"recibido"_s), caso.recibido);
        } else if (!caso.recibido.isEmpty()) {
            campo(d, u"recibido"_s)->ponerTexto(caso.recibido); // hidden: plays no part
        }
        // A hidden change label is compared as an empty text. That is how the short payment, 50
        // for 100, is checked to show no change instead of a negative one.
        EXPECT_EQ(visible(d, u"cambio"_s) ? textoDe(d, u"cambio"_s) : QString(), caso.cambioEnDialogo);
        capturar(d, u"dialogo_abono_"_s + QString::fromUtf8(caso.nombre).replace(QLatin1Char(' '), QLatin1Char('_')));
        c.recibir(d);
        EXPECT_EQ(c.r->mensaje(), caso.mensaje);
        capturar(&c.r->raiz, u"abono_"_s + QString::fromUtf8(caso.nombre).replace(QLatin1Char(' '), QLatin1Char('_')));
        const auto abonos = c.abonos();
        // Zero received marks a refusal: no payment may be stored and the page must still show the
        // full debt. A new case that stores a payment needs a value other than zero here, or it is
        // checked as a refusal.
        if (caso.recibidoGuardado == 0) {
            EXPECT_TRUE(abonos.empty());
            EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $350.00"_s);
            continue;
        }
        ASSERT_EQ(abonos.size(), 1u);
        EXPECT_EQ(abonos[0].recibido, caso.recibidoGuardado);
        EXPECT_EQ(abonos[0].cambio, caso.cambioGuardado);
        EXPECT_EQ(abonos[0].forma, codigo(caso.forma));
        // The figures were read again.
        EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo "_s + formatearPesos(35000 - abonos[0].monto));
    }
}

TEST(CuentaCliente, SinCajaAbiertaNoHayAbono) {
    Cuenta c;
    // The shift is closed while the account is open, so the page has to cope with a state that
    // changed under it.
    ASSERT_TRUE(aguardar(c.e.estado().cerrarCaja(0)));
    c.asentar();
    ASSERT_TRUE(c.cuenta()); // the page stays over the open-shift screen
    // The dialog still opens without a shift; the refusal comes only when the payment is received,
    // as a message, and nothing is stored.
    auto* d = c.abrirAbono();
    ASSERT_TRUE(d);
    c.recibir(d);
    EXPECT_EQ(c.r->mensaje(), u"Abre la caja para recibir abonos"_s);
    EXPECT_TRUE(c.abonos().empty());
}

TEST(CuentaCliente, ElReciboSeImprimeYUnFalloDeImpresionNoDeshaceElAbono) {
    Cuenta c;
    const QString archivo = c.e.carpeta() + u"/abono.bin"_s;
    c.impresoraArchivo(archivo);
    auto* d = c.abrirAbono();
    escribir(campo(d, u"monto"_s), u"50"_s);
    c.recibir(d);
    EXPECT_EQ(c.r->mensaje(), u"Abono A-1 registrado. Cambio: $0.00"_s);
    QFile impreso(archivo);
    // The file printer writes the receipt to this path, so its raw bytes can be searched for the
    // heading. The test stops if the file cannot be opened, as there would be nothing to search.
    ASSERT_TRUE(impreso.open(QIODevice::ReadOnly));
    EXPECT_TRUE(impreso.readAll().contains("ABONO A CUENTA"));

    // A printer that fails: the payment stays, the message says both, the balance shown is the new one.
    c.impresoraArchivo(c.e.carpeta() + u"/no/existe/abono.bin"_s);
    d = c.abrirAbono();
    escribir(campo(d, u"monto"_s), u"100"_s);
    c.recibir(d);
    // Only the beginning is compared, because what follows is the reason for the failure. The
    // folio A-2 shows that the payment got its number although nothing was printed.
    EXPECT_TRUE(c.r->mensaje().startsWith(u"Abono A-2 registrado. Cambio: $0.00. No se pudo imprimir: "_s))
        << c.r->mensaje().toStdString();
    EXPECT_EQ(c.abonos().size(), 2u);
    // Both payments count, the printed and the unprinted one: 350.00 - 50.00 - 100.00 = 200.00.
    EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $200.00"_s);
}

// A network printer saved without a host: the payment is stored and the message says why nothing printed.
TEST(CuentaCliente, UnaImpresoraDeRedSinHostNoDeshaceElAbono) {
    Cuenta c;
    // The address is only a colon and a port. Saving it is accepted, so the missing host comes to
    // light when the receipt is printed, after the payment is stored.
    guardarImpresoraDeRed(c.e, u":9100"_s);
    c.asentar();
    auto* d = c.abrirAbono();
    escribir(campo(d, u"monto"_s), u"50"_s);
    c.recibir(d);
    EXPECT_EQ(c.r->mensaje(),
              u"Abono A-1 registrado. Cambio: $0.00. No se pudo imprimir: Falta la dirección de la impresora"_s);
    EXPECT_EQ(c.abonos().size(), 1u);
    EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $300.00"_s);
}

// A receipt that fails for a reason other than the printer still reports the payment as stored and shows the new
// balance, so that nobody takes the money twice.
TEST(CuentaCliente, UnReciboQueFallaSinSerLaImpresoraNoOcultaElAbono) {
    Cuenta c;
    c.impresoraArchivo(c.e.carpeta() + u"/abono.bin"_s);
    // The receipt cannot read the stored time of the payment.
    c.e.bd([](Servicios&, db::BaseDatos& datos) {
        // The trigger spoils the date as part of the insert itself, so the amounts are stored
        // correctly and only the later reading of the date fails. A TEMP trigger belongs to the
        // SQLite connection that creates it, so it fires only if the payment is written through
        // that same connection.
        datos.ejecutar(u"CREATE TEMP TRIGGER fecha_ilegible AFTER INSERT ON abonos_cliente BEGIN "
                       "UPDATE abonos_cliente SET fecha = 'ilegible' WHERE id = NEW.id; END"_s);
    });
    auto* d = c.abrirAbono();
    escribir(campo(d, u"monto"_s), u"50"_s);
    c.recibir(d);
    // The expected end is built with mensajeError from the same error, so the test does not fix
    // its wording. The words "No se pudo imprimir" are absent, as the printer is not to blame.
    EXPECT_EQ(c.r->mensaje(),
              u"Abono A-1 registrado. Cambio: $0.00. "_s + mensajeError(ErrorFormato(u"Fecha ilegible: ilegible"_s)));
    EXPECT_EQ(c.abonos().size(), 1u);
    EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $300.00"_s);
}

// The account opens with the keyboard on its first control, and whenever it is read again the keyboard stays on the
// control that had it: after a notice of the state (a sync pass), a payment received by keys, an edit of the customer
// (its figures dropped behind the progress indicator meanwhile). When nothing is owed any more and "Recibir abono"
// goes, the keyboard goes to the control now first. A cashier's account of a customer who owes nothing has no button:
// the keyboard is on the account itself, which its arrows scroll.
TEST(CuentaCliente, ElTecladoSigueEnSuControlCuandoLaCuentaSeLeeDeNuevo) {
    {
        // This store lives only inside the block and is gone before the cashier's store is
        // created.
        Cuenta c;
        QWidget* ventana = &c.r->raiz;
        // The name of the account's control with the window's keyboard.
        const auto teclado = [&c, ventana] {
            // Asks the window for its focus widget, which Qt remembers even while the window is
            // not active. For a control outside the account it returns a text naming it, so a
            // failed comparison tells where the keyboard went.
            const QWidget* foco = ventana->focusWidget();
            if (!foco || !foco->isVisible() || !c.pantalla->isAncestorOf(foco)) {
                return "fuera de la cuenta: " + (foco ? foco->objectName().toStdString() : std::string("nada"));
            }
            return foco->objectName().toStdString();
        };
        // A key where the window's keyboard is, the window active again as after a dialog closed.
        const auto tecla = [ventana](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QApplication::setActiveWindow(ventana);
            vaciarEventos();
            ASSERT_TRUE(ventana->focusWidget());
            QTest::keyClick(ventana->focusWidget(), k, m);
        };
        const auto abonar = [&](const QString& monto) {
            // Space presses whatever has the keyboard, so this works only while "recibirAbono" has
            // it. The tests of the focus before each call make sure of that.
            tecla(Qt::Key_Space);
            auto* d = dialogoDe<DialogoAbono>(c.pantalla);
            ASSERT_TRUE(d);
            if (!monto.isEmpty()) {
                escribir(campo(d, u"monto"_s), monto);
            }
            c.recibir(d);
        };
        vaciarEventos();
        EXPECT_EQ(teclado(), "recibirAbono");

        // Moves off the first control on purpose. If the keyboard stayed there, a page that always
        // returned it to the first control would pass as well.
        tecla(Qt::Key_Tab);
        ASSERT_EQ(teclado(), "cambiarLimite");
        QSignalSpy cargada(c.pantalla, &PantallaCuentaCliente::cargada);
        emit c.e.estado().cambio();
        ASSERT_TRUE(esperarQue([&] { return cargada.count() > 0; }));
        EXPECT_EQ(teclado(), "cambiarLimite");

        tecla(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(teclado(), "recibirAbono");
        abonar(u"100"_s);
        EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $250.00"_s);
        EXPECT_EQ(teclado(), "recibirAbono");
        // Pays the remaining $250.00 as prefilled. With the balance at zero the payment button
        // goes, and the keyboard must move although its control no longer exists on the page.
        abonar(QString()); // the whole balance
        EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $0.00"_s);
        EXPECT_EQ(teclado(), "cambiarLimite");

        tecla(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(teclado(), "editarCliente");
        tecla(Qt::Key_Space);
        auto* d = dialogoDe<DialogoCliente>(c.pantalla);
        ASSERT_TRUE(d);
        escribir(campo(d, u"nombre"_s), u"Rosa María"_s);
        pulsar(d, u"guardar"_s);
        // The title shows that the new name was read, and settling afterwards lets the page finish
        // giving the keyboard back before it is checked.
        ASSERT_TRUE(
            esperarQue([&] { return hijo<BarraCabecera>(c.pantalla, QString())->titulo() == u"Rosa María"_s; }));
        c.asentar();
        EXPECT_EQ(teclado(), "editarCliente");
    }

    // A cashier has no limit or edit button, and a customer without debt has no payment button, so
    // only the scroll area is left to take the keyboard.
    TiendaClientes cajero(EntornoPrueba::kPinCajero);
    auto* cuenta = cajero.abrirCuenta(cajero.cliente(u"Sin deuda"_s, 10000).id);
    ASSERT_TRUE(cuenta);
    vaciarEventos();
    QWidget* foco = cajero.r->raiz.focusWidget();
    ASSERT_TRUE(foco);
    EXPECT_EQ(foco, hijo<QScrollArea>(cuenta, u"pagina"_s)) << foco->objectName().toStdString();
}

TEST(CuentaCliente, SoloMuestraElProgresoMientrasCarga) {
    Cuenta c;
    EXPECT_FALSE(c.pantalla->findChild<IndicadorProgreso*>()->isVisible());
    emit c.e.estado().cambio(); // a notice keeps what is shown
    // Checked before any event is processed: the reading has begun but cannot have been shown yet.
    // Settling first would miss this moment.
    EXPECT_TRUE(c.pantalla->cargando());
    EXPECT_FALSE(c.pantalla->findChild<IndicadorProgreso*>()->isVisible());
    c.asentar();
    c.pantalla->recargar(); // a change of its own drops it
    EXPECT_TRUE(c.pantalla->findChild<IndicadorProgreso*>()->isVisible());
    c.asentar();
    EXPECT_EQ(textoDe(c.pantalla, u"saldo"_s), u"Saldo $350.00"_s);
}

// On a narrow window the figures wrap onto further lines and none of them is cut off.
TEST(CuentaCliente, LasCifrasSeAcomodanEnUnaVentanaAngosta) {
    // Two widths, so that the wrapping is checked at more than one size.
    for (int ancho : {599, 500}) {
        SCOPED_TRACE(ancho);
        Cuenta c(EntornoPrueba::kPinDueno, ancho);
        // Long figures are needed to force the wrapping: the limit becomes $1,000,000.00 and the
        // debt 350.00 + 123,450.00 = $123,800.00. The limit has to be raised first to leave room
        // for the sale.
        c.e.bd([&](Servicios& s) { s.clientes.cambiarLimite(c.dueno, c.rosa.id, 100000000); });
        c.ventaACredito(c.rosa.id, 12345000);
        c.pantalla->recargar();
        c.asentar();
        auto* cifras = hijo<QWidget>(c.pantalla, u"cifras"_s);
        ASSERT_TRUE(cifras);
        auto* pagina = hijo<QScrollArea>(c.pantalla, u"pagina"_s);
        // The right edge of the figures, in the scroll area's coordinates, must fall within the
        // viewport, or the page would have to scroll sideways.
        EXPECT_LE(cifras->mapTo(pagina, QPoint(cifras->width(), 0)).x(), pagina->viewport()->width());
        // Collects the distinct vertical positions, so its size is the number of lines the figures
        // take. Hidden figures are skipped, as the layout gives them no place.
        QSet<int> filas;
        for (QWidget* w : cifras->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) {
                continue;
            }
            SCOPED_TRACE(w->objectName().toStdString());
            filas.insert(w->y());
            EXPECT_GE(w->x(), 0);
            // QRect::right is x + width - 1, hence the - 1 on the other side; the same holds for
            // bottom below.
            EXPECT_LE(w->geometry().right(), cifras->width() - 1);
            EXPECT_GE(w->width(), w->sizeHint().width()); // nothing cut
            EXPECT_LE(w->geometry().bottom(), cifras->height() - 1);
        }
        // At least two lines prove that the figures did wrap; without this the checks above would
        // also pass for figures that fit on one.
        EXPECT_GE(filas.size(), 2);
        capturar(&c.r->raiz, u"cuenta_%1"_s.arg(ancho));
    }
}
