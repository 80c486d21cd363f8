/*
 * Drives the customer list, the customer dialog and the customer chooser through clicks and keys,
 * then checks the text on screen against the rows stored in the database. Each test builds its own
 * TiendaClientes, which gives it a shop, a window with the list, and helpers to create customers
 * and credit sales. Amounts are integers in hundredths of a peso, so 30000 shows as $300.00. Lists
 * and saves answer later, not inside the call, so a test has to settle with asentar, or wait on a
 * signal or condition, before it reads rows or results.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_clientes.h"

#include "widgets/formato.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Gives an empty string for a missing label, a hidden one and one without text alike, so comparing
// with QString() means "nothing to read here". isHidden asks about the label itself: a hidden
// ancestor does not blank the result.
QString textoVisible(const QWidget* padre, const QString& nombre) {
    auto* etiqueta = hijo<QLabel>(padre, nombre);
    return etiqueta && !etiqueta->isHidden() ? etiqueta->text() : QString();
}

// Saves the customer dialog and waits for its answer.
void guardar(DialogoCliente* dialogo) {
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(dialogo);
    // The spy has to listen before the click, or a signal sent during the click would be missed.
    // The signal also comes after a refused save, so callers use this helper for both outcomes and
    // check error() themselves.
    QSignalSpy guardado(dialogo, &DialogoCliente::guardado);
    pulsar(dialogo, QStringLiteral("guardar"));
    ASSERT_TRUE(esperarQue([&] { return guardado.count() > 0; }));
}

// The name is the only key of the lookup, so a customer read back this way needs a name that no
// other customer of the test has.
db::Cliente leer(EntornoPrueba& e, const QString& nombre) {
    return e.bd([nombre](Servicios&, db::BaseDatos& datos) {
        return datos.clientes().unica(db::igual(db::ClientesTable::c::nombre, nombre));
    });
}

} // namespace

TEST(Clientes, TodosYConSaldo) {
    TiendaClientes t;
    const auto ana =
        t.cliente(u"Ana Pérez"_s, 20000,
                  {.nombre = {}, .telefono = u"55 1234 5678"_s, .correo = u"ana@correo.mx"_s, .diasCredito = 0});
    t.cliente(u"Beto Ruiz"_s);
    const auto ciro = t.cliente(u"Ciro Salas"_s, 100000, {.nombre = {}, .tipo = u"empresa"_s});
    // The limit is raised for the sale and lowered after it, which leaves a debt of 30000 against
    // a limit of 20000.
    t.cambiarLimite(ana.id, 30000);
    t.ventaACredito(ana.id, 30000); // due the same day
    t.cambiarLimite(ana.id, 20000); // now above her limit
    t.ventaACredito(ciro.id, 5000);
    t.desactivar(ciro.id);
    // Two days go past Ana's 0 days of credit but not past Ciro's term, so only her row may show
    // "Vencido" further down.
    t.e.reloj().fijar(t.e.reloj().ahora() + std::chrono::hours(48)); // Ana's charge is now overdue
    t.recargar();

    // "Todos": active customers by name, the balance of those who owe, phone and e-mail under the name.
    EXPECT_EQ(t.nombres(), QStringList({u"Ana Pérez"_s, u"Beto Ruiz"_s}));
    EXPECT_EQ(textoVisible(t.renglon(u"Ana Pérez"_s), u"detalle"_s), u"55 1234 5678 · ana@correo.mx"_s);
    EXPECT_EQ(textoVisible(t.renglon(u"Ana Pérez"_s), u"saldo"_s), u"$300.00"_s);
    EXPECT_EQ(textoVisible(t.renglon(u"Beto Ruiz"_s), u"saldo"_s), QString());
    EXPECT_EQ(textoVisible(t.renglon(u"Beto Ruiz"_s), u"detalle"_s), QString());
    capturar(&t.r->raiz, u"lista_todos"_s);

    // "Con saldo" ignores the text, lists the inactive customer who owes, largest balance first.
    t.buscar()->setText(u"Beto"_s);
    t.asentar();
    EXPECT_EQ(t.nombres(), QStringList({u"Beto Ruiz"_s}));
    t.filtrar(u"conSaldo"_s);
    t.asentar();
    EXPECT_EQ(t.nombres(), QStringList({u"Ana Pérez"_s, u"Ciro Salas"_s}));
    // Available credit stops at zero: 20000 - 30000 is -10000 and shows as $0.00. For Ciro it is
    // 100000 - 5000 = 95000, shown as $950.00.
    EXPECT_EQ(textoVisible(t.renglon(u"Ana Pérez"_s), u"detalle"_s), u"Disponible $0.00 · Vencido $300.00"_s);
    EXPECT_EQ(textoVisible(t.renglon(u"Ciro Salas"_s), u"detalle"_s), u"Disponible $950.00"_s);
    EXPECT_EQ(textoVisible(t.renglon(u"Ciro Salas"_s), u"saldo"_s), u"$50.00"_s);
    capturar(&t.r->raiz, u"lista_con_saldo"_s);

    // Typing while "Con saldo" is chosen goes back to "Todos".
    QTest::keyClick(t.buscar(), Qt::Key_Backspace);
    t.asentar();
    EXPECT_EQ(hijo<EleccionSegmentada>(t.lista, u"filtro"_s)->valor(), u"todos"_s);
    EXPECT_EQ(t.nombres(), QStringList({u"Beto Ruiz"_s}));
}

// The message of an empty list depends on the filter, so both are read before the first customer
// exists.
TEST(Clientes, ListasVaciasYRecargas) {
    TiendaClientes t;
    EXPECT_EQ(textoVisible(t.lista, u"vacio"_s), u"Sin clientes. Da de alta uno con «Nuevo cliente»."_s);
    t.filtrar(u"conSaldo"_s);
    t.asentar();
    EXPECT_EQ(textoVisible(t.lista, u"vacio"_s), u"Ningún cliente debe"_s);

    t.filtrar(u"todos"_s);
    t.cliente(u"Dora"_s);
    t.recargar();
    ASSERT_EQ(t.nombres(), QStringList({u"Dora"_s}));
    // A notice of the state reads again keeping the rows; a change of the screen's own drops them.
    emit t.e.estado().cambio();
    // Checked before asentar on purpose: this is the state in the middle of the load, with the old
    // row still there.
    EXPECT_TRUE(t.lista->cargando());
    EXPECT_EQ(t.nombres(), QStringList({u"Dora"_s}));
    t.asentar();
    t.buscar()->setText(u"zz"_s);
    EXPECT_TRUE(t.lista->cargando());
    EXPECT_TRUE(t.lista->renglones().isEmpty());
    // Of overlapping loads only the last one shows.
    t.buscar()->setText(u"Do"_s);
    t.asentar();
    EXPECT_EQ(t.nombres(), QStringList({u"Dora"_s}));
}

TEST(Clientes, UnRenglonAbreLaCuentaYAlVolverSeRecarga) {
    TiendaClientes t;
    const auto eva = t.cliente(u"Eva"_s, 100000);
    t.recargar();
    ASSERT_TRUE(t.renglon(u"Eva"_s));
    t.renglon(u"Eva"_s)->click();
    t.asentar();
    ASSERT_TRUE(t.cuenta());
    EXPECT_EQ(t.cuenta()->clienteId(), eva.id);
    // Sold while the account covers the list, so the rows loaded earlier know nothing of this
    // balance and only a new read can show it.
    t.ventaACredito(eva.id, 10000);
    pulsar(t.cuenta(), u"atras"_s);
    // Back on the list, it reads again and shows the new balance.
    const auto saldoDeEva = [&] {
        const auto filas = t.lista->renglones();
        return filas.size() == 1 ? filas[0]->findChild<QLabel*>(u"saldo"_s)->text() : QString();
    };
    EXPECT_TRUE(esperarQue([&] { return saldoDeEva() == u"$100.00"_s; }));
    EXPECT_FALSE(t.cuenta());
}

// A new customer: what each typed field gives, as a table.
TEST(Clientes, AltaDeCliente) {
    // The first fields are typed into the dialog and the last ones are what the database must
    // hold. When error is set the stored values are not looked at. An empty optional means the
    // column stays null, not that it holds an empty string.
    struct Caso {
        const char* nombre;
        QString limite;
        QString dias;
        QString telefono;
        QString rfc;
        QString codigoPostal;
        QString error; // empty: saved
        qint64 limiteGuardado = 0;
        qint64 diasGuardados = 30;
        std::optional<QString> telefonoGuardado{};
        std::optional<QString> rfcGuardado{};
    };
    // A limit that is unreadable or negative is saved as 0 and unreadable days as 30, while days
    // that read as a negative number are refused. "$1,500.50" loses its sign and comma and becomes
    // 150050. The phone is trimmed but keeps its separators, and the RFC is stored in capitals.
    const Caso casos[] = {
        {"Limite letras", u"abc"_s, u"30"_s, {}, {}, {}, {}, 0, 30},
        {"Limite negativo", u"-5"_s, u"30"_s, {}, {}, {}, {}, 0, 30},
        {"Limite con pesos", u"$1,500.50"_s, u"15"_s, {}, {}, {}, {}, 150050, 15},
        {"Dias letras", u"0"_s, u"abc"_s, {}, {}, {}, {}, 0, 30},
        {"Dias negativos", u"0"_s, u"-3"_s, {}, {}, {}, u"Límite y plazo no pueden ser negativos"_s},
        {"Telefono con separadores", u"0"_s, u"30"_s, u"  (55) 1234-5678 "_s, {}, {}, {}, 0, 30, u"(55) 1234-5678"_s},
        {"Telefono corto", u"0"_s, u"30"_s, u"12-34"_s, {}, {}, u"El teléfono debe tener de 7 a 15 dígitos"_s},
        {"RFC minusculas", u"0"_s, u"30"_s, {}, u"peña800101ab1"_s, {}, {}, 0, 30, {}, u"PEÑA800101AB1"_s},
        {"RFC invalido", u"0"_s, u"30"_s, {}, u"XYZ"_s, {}, u"RFC inválido"_s},
        {"CP de cinco", u"0"_s, u"30"_s, {}, {}, u"12345"_s, {}, 0, 30},
        {"CP de cuatro", u"0"_s, u"30"_s, {}, {}, u"1234"_s, u"El código postal debe tener 5 dígitos"_s},
    };
    // One shop serves all the cases, so saved customers pile up. The case name doubles as the
    // customer's name and must stay unique for the lookups to hit the right row.
    TiendaClientes t;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pulsar(t.lista, u"nuevoCliente"_s);
        // A successful save may delete the dialog. QPointer turns null then, where a plain pointer
        // would dangle in the checks after guardar.
        QPointer<DialogoCliente> dialogo = dialogoDe<DialogoCliente>(t.lista);
        ASSERT_TRUE(dialogo);
        EXPECT_EQ(dialogo->windowTitle(), u"Nuevo cliente"_s);
        const QString nombre = QString::fromUtf8(c.nombre);
        escribir(campo(dialogo, u"nombre"_s), nombre);
        escribir(campo(dialogo, u"limite"_s), c.limite);
        escribir(campo(dialogo, u"dias"_s), c.dias);
        escribir(campo(dialogo, u"telefono"_s), c.telefono);
        // The billing section is opened only for cases that type into it; the others write empty
        // text to its fields while it is closed.
        if (!c.rfc.isEmpty() || !c.codigoPostal.isEmpty()) {
            pulsar(dialogo, u"facturar"_s);
            ASSERT_TRUE(dialogo->facturacionAbierta());
        }
        escribir(campo(dialogo, u"rfc"_s), c.rfc);
        escribir(campo(dialogo, u"codigoPostal"_s), c.codigoPostal);
        guardar(dialogo);
        if (!c.error.isEmpty()) {
            // The failure stays in the dialog, with everything typed.
            EXPECT_EQ(dialogo->error(), c.error);
            EXPECT_TRUE(dialogo->isVisible());
            EXPECT_EQ(campo(dialogo, u"nombre"_s)->texto(), nombre);
            EXPECT_EQ(campo(dialogo, u"dias"_s)->texto(), c.dias);
            EXPECT_EQ(campo(dialogo, u"telefono"_s)->texto(), c.telefono);
            EXPECT_EQ(campo(dialogo, u"rfc"_s)->texto(), c.rfc);
            EXPECT_EQ(campo(dialogo, u"codigoPostal"_s)->texto(), c.codigoPostal);
            // The refusal must also have stored nothing, and searching for the case's own name
            // finds no one.
            EXPECT_EQ(t.e.bd([nombre](Servicios& s) { return s.clientes.buscar(nombre).size(); }), 0u);
            pulsar(dialogo, u"cancelar"_s);
            continue;
        }
        // Both outcomes count as closed: already deleted, or hidden and still waiting for
        // deletion.
        EXPECT_TRUE(!dialogo || !dialogo->isVisible()); // closed with the customer
        t.asentar();
        const db::Cliente guardado = leer(t.e, nombre);
        EXPECT_EQ(guardado.limiteCredito, c.limiteGuardado);
        EXPECT_EQ(guardado.diasCredito, c.diasGuardados);
        EXPECT_EQ(guardado.telefono, c.telefonoGuardado);
        EXPECT_EQ(guardado.rfc, c.rfcGuardado);
        // The list reads again and shows the new customer; its account is not opened.
        EXPECT_TRUE(t.nombres().contains(nombre));
        EXPECT_FALSE(t.cuenta());
    }
}

// A field takes no more than its column does (a 10,000-character paste stops there), and a refusal that reaches a
// person is a Spanish sentence naming the field.
TEST(Clientes, LosCamposTomanLoQueCabeYUnRechazoNombraElCampo) {
    TiendaClientes t;
    pulsar(t.lista, u"nuevoCliente"_s);
    auto* dialogo = dialogoDe<DialogoCliente>(t.lista);
    ASSERT_TRUE(dialogo);
    // insert goes in at the cursor as a paste would and is cut at the field's maximum length, so
    // 200 of the 10000 characters remain.
    campo(dialogo, u"nombre"_s)->edicion()->insert(QString(10000, u'a'));
    EXPECT_EQ(campo(dialogo, u"nombre"_s)->texto().size(), 200);
    campo(dialogo, u"correo"_s)->edicion()->insert(QString(10000, u'b'));
    EXPECT_EQ(campo(dialogo, u"correo"_s)->texto().size(), 120);
    pulsar(dialogo, u"cancelar"_s);

    // The field would cut the name at 200, so the service is called directly with 201 characters
    // to reach the refusal. If nothing is thrown, the text stays empty and the comparison fails.
    QString texto;
    try {
        t.e.bd([&](Servicios& s) { s.clientes.crear(t.dueno, DatosCliente{.nombre = QString(201, u'n')}, 0); });
    } catch (...) {
        texto = mensajeError(std::current_exception());
    }
    EXPECT_EQ(texto, u"El nombre no puede pasar de 200 caracteres"_s);
}

// In a short window the form scrolls: a refused save brings the field it names into view, marked, with the keyboard
// in it (the billing section opens for its fields).
TEST(Clientes, UnRechazoLlevaAlCampoQueFallo) {
    // The height of 420 is what makes the form overflow; the ASSERT_GT below stops the test if the
    // form ever fits, since the scrolling checks would then prove nothing.
    TiendaClientes t(EntornoPrueba::kPinDueno, 1280, 420);
    pulsar(t.lista, u"nuevoCliente"_s);
    auto* dialogo = dialogoDe<DialogoCliente>(t.lista);
    ASSERT_TRUE(dialogo);
    auto* desplazable = dialogo->findChild<QScrollArea*>();
    ASSERT_TRUE(desplazable);
    // True when the field's edit has the keyboard and lies wholly inside the scrolled area,
    // vertically. In a viewport 300 high, an edit 40 high passes with its top from 0 to 260.
    const auto aLaVista = [&](const QString& nombre) {
        Campo* c = campo(dialogo, nombre);
        const QPoint arriba = c->edicion()->mapTo(desplazable->viewport(), QPoint(0, 0));
        return c->edicion()->hasFocus() && arriba.y() >= 0 &&
               arriba.y() + c->edicion()->height() <= desplazable->viewport()->height();
    };
    escribir(campo(dialogo, u"nombre"_s), u"Rosa"_s);
    escribir(campo(dialogo, u"telefono"_s), u"12"_s);
    pulsar(dialogo, u"facturar"_s);
    // Phone and RFC are now both wrong, which shows the order of the checks: the first save names
    // the phone, and the RFC comes up only once the phone is right.
    escribir(campo(dialogo, u"rfc"_s), u"XYZ"_s);
    // The scroll range is worked out when the layout runs, so pending events go first; otherwise
    // the maximum read next could be an old one.
    vaciarEventos();
    ASSERT_GT(desplazable->verticalScrollBar()->maximum(), 0) << "the form should not fit";

    // Scrolled to the bottom before the phone is refused, and to the top before the RFC is, so
    // that the save has to do the scrolling rather than find the field where the test left it.
    desplazable->verticalScrollBar()->setValue(desplazable->verticalScrollBar()->maximum());
    guardar(dialogo);
    EXPECT_EQ(dialogo->error(), u"El teléfono debe tener de 7 a 15 dígitos"_s);
    EXPECT_EQ(errorDe(campo(dialogo, u"telefono"_s)), u"El teléfono debe tener de 7 a 15 dígitos"_s);
    EXPECT_TRUE(aLaVista(u"telefono"_s));

    // With the phone corrected, the next save gets as far as the RFC. Its "XYZ" is still there
    // although the section is closed, and it is still checked.
    escribir(campo(dialogo, u"telefono"_s), u"5512345678"_s);
    pulsar(dialogo, u"facturar"_s); // closed: the refusal opens it again
    desplazable->verticalScrollBar()->setValue(0);
    guardar(dialogo);
    EXPECT_EQ(dialogo->error(), u"RFC inválido"_s);
    EXPECT_TRUE(dialogo->facturacionAbierta());
    EXPECT_TRUE(aLaVista(u"rfc"_s));
}

TEST(Clientes, ElDialogoSeAdaptaAlTipoYAlCliente) {
    TiendaClientes t;
    pulsar(t.lista, u"nuevoCliente"_s);
    auto* nuevo = dialogoDe<DialogoCliente>(t.lista);
    ASSERT_TRUE(nuevo);
    EXPECT_EQ(nuevo->tipo(), u"persona"_s);
    EXPECT_EQ(textoDe(campo(nuevo, u"nombre"_s), u"etiqueta"_s), u"Nombre y apellidos"_s);
    EXPECT_EQ(campo(nuevo, u"limite"_s)->texto(), u"0"_s);
    EXPECT_EQ(campo(nuevo, u"dias"_s)->texto(), u"30"_s);
    EXPECT_FALSE(nuevo->domicilioVisible());
    EXPECT_FALSE(nuevo->facturacionAbierta());
    // The dialog's own focusWidget names the child that holds its focus even when the window is
    // not the active one, so this does not depend on the window system.
    EXPECT_EQ(nuevo->focusWidget(), campo(nuevo, u"nombre"_s)->edicion());
    EXPECT_EQ(textoDe(nuevo, u"titulo"_s), u"Nuevo cliente"_s);
    capturar(nuevo, u"dialogo_nuevo"_s);
    pulsar(nuevo, u"opcion_empresa"_s);
    EXPECT_EQ(textoDe(campo(nuevo, u"nombre"_s), u"etiqueta"_s), u"Nombre de la empresa"_s);
    pulsar(nuevo, u"agregarDomicilio"_s);
    EXPECT_TRUE(nuevo->domicilioVisible());
    EXPECT_TRUE(hijo<QWidget>(nuevo, u"agregarDomicilio"_s)->isHidden());
    pulsar(nuevo, u"facturar"_s);
    capturar(nuevo, u"dialogo_empresa"_s);
    pulsar(nuevo, u"cancelar"_s);

    const auto empresa = t.cliente(u"Ferretería Sol"_s, 0, {.nombre = {}, .tipo = u"empresa"_s});
    const auto conRfc =
        t.cliente(u"Gil"_s, 0, {.nombre = {}, .domicilio = u"Calle 1"_s, .diasCredito = 15, .rfc = u"GIL800101AB1"_s});
    const auto sinRfc = t.cliente(u"Hugo"_s);
    // What an edit opens by itself: a company gets the billing section even without an RFC, a
    // person only with one, and the address shows only when the customer has one.
    struct Caso {
        db::Cliente cliente;
        QString tipo;
        bool facturacion;
        bool domicilio;
    };
    for (const Caso& c : {Caso{empresa, u"empresa"_s, true, false}, Caso{conRfc, u"persona"_s, true, true},
                          Caso{sinRfc, u"persona"_s, false, false}}) {
        SCOPED_TRACE(c.cliente.nombre.toStdString());
        auto* d = mostrarDialogoCliente(t.lista, t.e.estado(), c.cliente, {});
        EXPECT_EQ(d->windowTitle(), u"Editar cliente"_s);
        EXPECT_EQ(d->tipo(), c.tipo);
        EXPECT_EQ(d->facturacionAbierta(), c.facturacion);
        EXPECT_EQ(d->domicilioVisible(), c.domicilio);
        EXPECT_FALSE(d->findChild<Campo*>(u"limite"_s)); // the limit changes on the account screen only
        EXPECT_EQ(hijo<QAbstractButton>(d, u"guardar"_s)->text(), u"Guardar cambios"_s);
        // Closed before the next round, so that dialogs do not stack up over the list.
        d->reject();
    }
}

TEST(Clientes, EditarConservaDiasIlegiblesYNuncaCambiaElLimite) {
    TiendaClientes t;
    const auto gil = t.cliente(u"Gil"_s, 50000, {.nombre = {}, .telefono = u"5512345678"_s, .diasCredito = 15});
    std::optional<db::Cliente> resultado;
    auto* d = mostrarDialogoCliente(t.lista, t.e.estado(), gil,
                                    [&](std::optional<db::Cliente> c) { resultado = std::move(c); });
    EXPECT_EQ(campo(d, u"dias"_s)->texto(), u"15"_s);
    escribir(campo(d, u"nombre"_s), u"Gilberto"_s);
    // Unreadable days in an edit keep the stored 15; a new customer would get 30 for the same
    // text.
    escribir(campo(d, u"dias"_s), u"x"_s);
    escribir(campo(d, u"telefono"_s), QString()); // a field emptied is cleared
    guardar(d);
    ASSERT_TRUE(resultado);
    EXPECT_EQ(resultado->nombre, u"Gilberto"_s);
    const db::Cliente guardado = leer(t.e, u"Gilberto"_s);
    EXPECT_EQ(guardado.diasCredito, 15);
    EXPECT_EQ(guardado.limiteCredito, 50000);
    EXPECT_EQ(guardado.telefono, std::nullopt);

    // A later edit with days of its own stores them; the limit still stays.
    auto* otro = mostrarDialogoCliente(t.lista, t.e.estado(), guardado, {});
    escribir(campo(otro, u"dias"_s), u"7"_s);
    guardar(otro);
    EXPECT_EQ(leer(t.e, u"Gilberto"_s).diasCredito, 7);
    EXPECT_EQ(leer(t.e, u"Gilberto"_s).limiteCredito, 50000);
}

TEST(Clientes, ElSelector) {
    TiendaClientes t;
    // Two more customers than the 30 the chooser shows, to prove the cut. The zero padding makes
    // name order equal number order, with "Cliente 02" before "Cliente 10". Only the first has a
    // phone, so a search by phone has a single match.
    for (int i = 0; i < 32; ++i) {
        t.cliente(u"Cliente %1"_s.arg(i, 2, 10, QLatin1Char('0')), 0,
                  {.nombre = {}, .telefono = i == 0 ? std::optional(u"5511112222"_s) : std::nullopt});
    }
    // Two levels: the outer one is empty until the chooser answers, the inner one is empty when it
    // closed without a customer. A plain optional could not tell "still open" from "cancelled".
    std::optional<std::optional<db::Cliente>> elegido;
    auto* selector = elegirCliente(t.lista, t.e.estado(), [&](std::optional<db::Cliente> c) { elegido = c; });
    EXPECT_EQ(selector->windowTitle(), u"Cliente"_s);
    auto* buscar = hijo<QLineEdit>(selector, u"buscar"_s);
    EXPECT_EQ(buscar->placeholderText(), u"Nombre o teléfono"_s);
    EXPECT_EQ(selector->focusWidget(), buscar); // the keyboard goes there when the window is active
    t.e.asentar();
    vaciarEventos();
    EXPECT_TRUE(selector->renglones().isEmpty()); // nothing before the first key

    QSignalSpy buscado(selector, &SelectorCliente::buscado);
    QTest::keyClicks(buscar, u"1111"_s);
    // Each key starts a search and each search reports once, so four keys mean four signals.
    // Reading the rows sooner could show the answer for "1" or "11". Clearing the text adds the
    // fifth.
    ASSERT_TRUE(esperarQue([&] { return buscado.count() == 4; }));
    ASSERT_EQ(selector->renglones().size(), 1);
    EXPECT_EQ(textoDe(selector->renglones()[0], u"detalle"_s), u"5511112222"_s);
    buscar->clear();
    ASSERT_TRUE(esperarQue([&] { return buscado.count() == 5; }));
    ASSERT_EQ(selector->renglones().size(), 30); // erased to empty: the first 30 by name
    EXPECT_EQ(selector->renglones().first()->cliente().nombre, u"Cliente 00"_s);
    EXPECT_EQ(selector->renglones().last()->cliente().nombre, u"Cliente 29"_s);
    capturar(selector, u"selector"_s);

    // "Nuevo" then "Cancelar" leaves the chooser open.
    pulsar(selector, u"nuevo"_s);
    ASSERT_TRUE(selector->dialogoNuevo());
    pulsar(selector->dialogoNuevo(), u"cancelar"_s);
    vaciarEventos();
    EXPECT_TRUE(selector->isVisible());
    EXPECT_FALSE(elegido);

    // "Nuevo" then a save closes it with the new customer.
    pulsar(selector, u"nuevo"_s);
    escribir(campo(selector->dialogoNuevo(), u"nombre"_s), u"Zoe"_s);
    guardar(selector->dialogoNuevo());
    ASSERT_TRUE(esperarQue([&] { return elegido.has_value(); }));
    ASSERT_TRUE(*elegido);
    EXPECT_EQ((*elegido)->nombre, u"Zoe"_s);
    // The customer handed over must carry the id of the stored row, since a caller will use it to
    // refer to that customer.
    EXPECT_EQ((*elegido)->id, leer(t.e, u"Zoe"_s).id);
}

// The chooser by keys: the first customer found is marked and Enter in the search takes it (also when pressed before
// the answer came); Down goes into the list, the arrows move, Enter takes the row, Esc closes with none.
TEST(Clientes, ElSelectorConElTeclado) {
    TiendaClientes t;
    for (const QString& nombre : {u"Ana Ruiz"_s, u"Andrés Gil"_s, u"Beto Sol"_s}) {
        t.cliente(nombre);
    }
    // The reset keeps the previous chooser's answer from passing for this one's. The callback
    // writes through a reference, so the variable given has to outlive the chooser.
    const auto abrir = [&](std::optional<std::optional<db::Cliente>>& elegido) {
        elegido.reset();
        auto* selector =
            elegirCliente(t.lista, t.e.estado(), [&elegido](std::optional<db::Cliente> c) { elegido = c; });
        vaciarEventos();
        return selector;
    };
    std::optional<std::optional<db::Cliente>> elegido;

    auto* selector = abrir(elegido);
    auto* buscar = hijo<QLineEdit>(selector, u"buscar"_s);
    QTest::keyClicks(buscar, u"An"_s);
    QTest::keyClick(buscar, Qt::Key_Return); // before the answers: taken once the newest one is in
    ASSERT_TRUE(esperarQue([&] { return elegido.has_value(); }));
    ASSERT_TRUE(*elegido);
    // "An" finds Ana Ruiz and Andrés Gil; Enter without moving takes the first by name.
    EXPECT_EQ((*elegido)->nombre, u"Ana Ruiz"_s);

    selector = abrir(elegido);
    buscar = hijo<QLineEdit>(selector, u"buscar"_s);
    QSignalSpy buscado(selector, &SelectorCliente::buscado);
    QTest::keyClicks(buscar, u"An"_s);
    ASSERT_TRUE(esperarQue([&] { return buscado.count() == 2; }));
    ASSERT_EQ(selector->renglones().size(), 2);
    EXPECT_TRUE(selector->renglones()[0]->marcado());
    // The keys go where the chooser has its keyboard (whether the window system made it active yet or not).
    QTest::keyClick(buscar, Qt::Key_Down);
    EXPECT_EQ(selector->focusWidget(), selector->renglones()[0]);
    QTest::keyClick(selector->focusWidget(), Qt::Key_Down);
    EXPECT_EQ(selector->focusWidget(), selector->renglones()[1]);
    QTest::keyClick(selector->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return elegido.has_value(); }));
    ASSERT_TRUE(*elegido);
    EXPECT_EQ((*elegido)->nombre, u"Andrés Gil"_s);

    selector = abrir(elegido);
    QTest::keyClick(hijo<QLineEdit>(selector, u"buscar"_s), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return elegido.has_value(); }));
    // The chooser did answer, as the outer optional is set, but the inner one is empty: closed
    // with no customer.
    EXPECT_FALSE(*elegido);
}

// Tab from the chooser's search goes to the rows found; while there are none (before the first key, or a search that
// found nobody) it goes straight on to "Nuevo": the empty list is no stop.
TEST(Clientes, SinClientesEncontradosTabPasaANuevo) {
    TiendaClientes t;
    t.cliente(u"Ana Ruiz"_s);
    auto* selector = elegirCliente(t.lista, t.e.estado(), {});
    vaciarEventos();
    // Tab order is checked through QApplication::focusWidget, which is null unless a window of the
    // application is active, so the chooser has to be activated and waited for.
    QApplication::setActiveWindow(selector);
    ASSERT_TRUE(esperarQue([&] { return selector->isActiveWindow(); }));
    auto* buscar = hijo<QLineEdit>(selector, u"buscar"_s);
    QSignalSpy buscado(selector, &SelectorCliente::buscado);
    // Goes back to the search before pressing Tab, so each call starts from the same place
    // wherever the last one ended.
    const auto tabDesdeLaBusqueda = [&] {
        buscar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(buscar, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tabDesdeLaBusqueda()->objectName(), u"nuevo"_s);
    // The way back must skip the empty list too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), buscar);

    QTest::keyClicks(buscar, u"Zu"_s);
    ASSERT_TRUE(esperarQue([&] { return buscado.count() == 2; }));
    ASSERT_TRUE(selector->renglones().isEmpty());
    EXPECT_EQ(tabDesdeLaBusqueda()->objectName(), u"nuevo"_s);

    // setText is a single change and so one search, unlike keyClicks, which starts one per letter:
    // the count goes from 2 to 3.
    buscar->setText(u"An"_s);
    ASSERT_TRUE(esperarQue([&] { return buscado.count() == 3; }));
    ASSERT_EQ(selector->renglones().size(), 1);
    EXPECT_EQ(tabDesdeLaBusqueda(), selector->renglones().first());
    selector->reject();
}

// Covers the chooser as the list itself opens it, where the answer goes on to the account screen
// instead of to a callback of the test.
TEST(Clientes, ElegirDesdeLaListaAbreLaCuentaYUnRenglonCierraElSelector) {
    TiendaClientes t;
    const auto ines = t.cliente(u"Inés"_s);
    pulsar(t.lista, u"buscarCliente"_s);
    auto* selector = dialogoDe<SelectorCliente>(t.lista);
    ASSERT_TRUE(selector);
    QSignalSpy buscado(selector, &SelectorCliente::buscado);
    QTest::keyClicks(hijo<QLineEdit>(selector, u"buscar"_s), u"I"_s);
    ASSERT_TRUE(esperarQue([&] { return buscado.count() == 1; }));
    ASSERT_EQ(selector->renglones().size(), 1);
    selector->renglones()[0]->click();
    t.asentar();
    ASSERT_TRUE(t.cuenta());
    EXPECT_EQ(t.cuenta()->clienteId(), ines.id);
}

TEST(Clientes, UnCajeroNoDaDeAltaClientes) {
    TiendaClientes t(EntornoPrueba::kPinCajero);
    EXPECT_TRUE(hijo<QWidget>(t.lista, u"nuevoCliente"_s)->isHidden());
    auto* selector = elegirCliente(t.lista, t.e.estado(), {});
    // findChild also finds hidden widgets, so this says that a cashier's chooser has no such
    // button at all, while the list merely hides its own.
    EXPECT_FALSE(selector->findChild<QAbstractButton*>(u"nuevo"_s));
    selector->reject();
    // The same button in an owner's session, to show that the role is what hides it above.
    TiendaClientes dueno;
    EXPECT_TRUE(hijo<QWidget>(dueno.lista, u"nuevoCliente"_s)->isVisible());
}

// The floating button never hides the last row, scrolled to the end, on a wide or a narrow window.
TEST(Clientes, ElBotonFlotanteNoTapaElUltimoRenglon) {
    // The size is given when the shop is built, so each width needs a shop of its own.
    for (int ancho : {1280, 500}) {
        SCOPED_TRACE(ancho);
        TiendaClientes t(EntornoPrueba::kPinDueno, ancho, 720);
        // To fit a window 720 high without scrolling, 25 rows could take less than 29 pixels each.
        for (int i = 0; i < 25; ++i) {
            t.cliente(u"Cliente %1"_s.arg(i, 2, 10, QLatin1Char('0')), 0, {.nombre = {}, .telefono = u"5512345678"_s});
        }
        t.recargar();
        ASSERT_EQ(t.lista->renglones().size(), 25);
        auto* lista = hijo<QScrollArea>(t.lista, u"lista"_s);
        lista->verticalScrollBar()->setValue(lista->verticalScrollBar()->maximum());
        // Lets the scroll and any pending layout take effect before positions are measured.
        vaciarEventos();
        auto* boton = hijo<QWidget>(t.lista, u"nuevoCliente"_s);
        auto* ultimo = t.lista->renglones().last();
        // Row and button have different parents, so both are mapped to the coordinates of the list
        // screen before they are compared.
        const QRect renglon(ultimo->mapTo(t.lista, QPoint(0, 0)), ultimo->size());
        const QRect zonaBoton(boton->mapTo(t.lista, QPoint(0, 0)), boton->size());
        // QRect::bottom is top + height - 1: a row at 600 that is 60 high ends at 659, and a
        // button starting at 660 passes.
        EXPECT_LE(renglon.bottom(), zonaBoton.top());
        EXPECT_LE(renglon.right(), t.lista->width());
        EXPECT_GE(zonaBoton.left(), 0);
        EXPECT_LE(zonaBoton.bottom(), t.lista->height());
        capturar(&t.r->raiz, u"lista_fin_%1"_s.arg(ancho));
    }
}
