#include "estado/servicios.h"
#include "pantallas/ayuda_caja.h"

#include "pantallas/venta/dialogo_cobro.h"

#include <QPushButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The payment dialog opened over the main screen, and its answer.
struct Cobro {
    Cobro(TiendaCaja& t, DatosCobro datos) {
        if (datos.items.empty()) {
            datos.items = {{.productoId = t.productoId, .cantidad = 1000}};
        }
        respuesta = cobrar(t.r->pantalla(), t.e.estado(), std::move(datos));
        dialogo = dialogoAbierto<DialogoCobro>(t.r->pantalla());
        EXPECT_TRUE(dialogo);
    }

    QString texto(const QString& campo) {
        auto* c = hijo<Campo>(dialogo.data(), campo);
        return c ? c->texto() : u"(sin campo)"_s;
    }
    void poner(const QString& campo, const QString& texto) { escribir(hijo<Campo>(dialogo.data(), campo), texto); }
    QString balance() { return textoDe(dialogo.data(), u"balance"_s); }
    QString error() {
        auto* e = hijo<QLabel>(dialogo.data(), u"error"_s);
        return e && !e->isHidden() ? e->text() : QString();
    }
    bool puedeCobrar() { return hijo<QPushButton>(dialogo.data(), u"cobrar"_s)->isEnabled(); }
    void enterEnEfectivo() { QTest::keyClick(hijo<Campo>(dialogo.data(), u"efectivo"_s)->edicion(), Qt::Key_Return); }
    // Waits until the recording that is running ends (the dialog closed or showed the failure).
    bool esperarRegistro() {
        return esperarQue([this] { return !dialogo || !dialogo->ocupado(); });
    }

    QFuture<std::optional<VentaRegistrada>> respuesta;
    QPointer<DialogoCobro> dialogo;
};

// The stored payments of a sale in the order they were written: form, amount received, reference.
QStringList pagosGuardados(TiendaCaja& t, const QString& ventaId) {
    return t.e.bd([ventaId](Servicios&, db::BaseDatos& datos) {
        QStringList filas;
        for (const auto& fila : datos.seleccionar(
                 u"SELECT forma, recibido, referencia FROM pagos WHERE venta_id = ? ORDER BY rowid"_s, {ventaId})) {
            filas << fila.valor(0).aTexto() + u" "_s + QString::number(fila.valor(1).aEntero()) + u" "_s +
                         (fila.valor(2).esNulo() ? u"(nulo)"_s : u"\""_s + fila.valor(2).aTexto() + u"\""_s);
        }
        return filas;
    });
}

} // namespace

TEST(Cobro, AbreConElTotalYMuestraCambioOFaltante) {
    TiendaCaja t;
    Cobro c(t, {.total = 12345});
    ASSERT_TRUE(c.dialogo);
    EXPECT_EQ(c.dialogo->windowTitle(), u"Cobrar $123.45"_s);
    EXPECT_EQ(c.texto(u"efectivo"_s), u"123.45"_s);
    EXPECT_EQ(c.balance(), u"Cambio: $0.00"_s);
    EXPECT_TRUE(c.puedeCobrar());
    EXPECT_TRUE(esperarQue([&] { return c.dialogo->findChild<Campo*>(u"efectivo"_s)->edicion()->hasFocus(); }));
    // Without a customer there is no credit.
    EXPECT_FALSE(c.dialogo->findChild<Campo*>(u"credito"_s));
    EXPECT_FALSE(c.dialogo->findChild<QPushButton*>(u"todoCredito"_s));
    capturar(c.dialogo, u"cobro_abierto"_s);

    // Typing replaces the prefilled total.
    QTest::keyClicks(c.dialogo->findChild<Campo*>(u"efectivo"_s)->edicion(), u"500"_s);
    EXPECT_EQ(c.texto(u"efectivo"_s), u"500"_s);
    EXPECT_EQ(c.balance(), u"Cambio: $376.55"_s);
    c.poner(u"efectivo"_s, QString());
    EXPECT_EQ(c.balance(), u"Faltan $123.45"_s);
    EXPECT_FALSE(c.puedeCobrar());
    capturar(c.dialogo, u"cobro_faltan"_s);
    // Text that is not money counts as zero, in every field.
    c.poner(u"efectivo"_s, u"abc"_s);
    c.poner(u"tarjeta"_s, u"-20"_s);
    EXPECT_EQ(c.balance(), u"Faltan $123.45"_s);

    // A chip replaces the cash text, never adds to it.
    pulsar(c.dialogo, u"chip_10000"_s);
    pulsar(c.dialogo, u"chip_10000"_s);
    EXPECT_EQ(c.texto(u"efectivo"_s), u"100.00"_s);
    EXPECT_EQ(c.balance(), u"Faltan $23.45"_s);

    pulsar(c.dialogo, u"regresar"_s);
    ASSERT_TRUE(aguardar(c.respuesta));
    EXPECT_FALSE(c.respuesta.result());
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas"_s), 0);
}

TEST(Cobro, ExactoYTodoACredito) {
    TiendaCaja t;
    const auto rosa = t.cliente(u"Rosa"_s, 100000);
    {
        // $50.00 on the card and $30.00 on credit of $100.00: the exact cash is $20.00.
        Cobro c(t, {.total = 10000, .cliente = rosa, .disponible = 100000});
        ASSERT_TRUE(c.dialogo);
        EXPECT_EQ(hijo<Campo>(c.dialogo.data(), u"credito"_s)->findChild<QLabel*>(u"etiqueta"_s)->text(),
                  u"A cuenta de Rosa"_s);
        c.poner(u"tarjeta"_s, u"50"_s);
        c.poner(u"credito"_s, u"30"_s);
        pulsar(c.dialogo, u"exacto"_s);
        EXPECT_EQ(c.texto(u"efectivo"_s), u"20.00"_s);
        EXPECT_EQ(c.balance(), u"Cambio: $0.00"_s);
        capturar(c.dialogo, u"cobro_credito"_s);
        c.dialogo->reject();
    }
    // "Todo a crédito" takes the smaller of the total and the available credit; a negative one counts as zero.
    const struct {
        qint64 disponible;
        QString nota, credito, efectivo;
    } casos[] = {
        {4000, u"Disponible: $40.00"_s, u"40.00"_s, u"60.00"_s},
        {50000, u"Disponible: $500.00"_s, u"100.00"_s, u"0.00"_s},
        {-1000, u"Disponible: $0.00"_s, u"0.00"_s, u"100.00"_s},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.disponible);
        Cobro c(t, {.total = 10000, .cliente = rosa, .disponible = caso.disponible});
        ASSERT_TRUE(c.dialogo);
        c.poner(u"tarjeta"_s, u"5"_s); // the card stays as it is
        pulsar(c.dialogo, u"todoCredito"_s);
        EXPECT_EQ(textoDe(hijo<Campo>(c.dialogo.data(), u"credito"_s), u"ayuda"_s), caso.nota);
        EXPECT_EQ(c.texto(u"credito"_s), caso.credito);
        EXPECT_EQ(c.texto(u"efectivo"_s), caso.efectivo);
        EXPECT_EQ(c.texto(u"tarjeta"_s), u"5"_s);
        c.dialogo->reject();
    }
    // A customer with a limit of zero is offered no credit, and the dialog says where the limit is set.
    Cobro sinLimite(t, {.total = 10000, .cliente = t.cliente(u"Luis"_s, 0), .disponible = 0});
    ASSERT_TRUE(sinLimite.dialogo);
    EXPECT_FALSE(sinLimite.dialogo->findChild<Campo*>(u"credito"_s));
    EXPECT_EQ(textoDe(sinLimite.dialogo, u"sinCredito"_s),
              u"Sin crédito: Luis no tiene límite de crédito. Se pone en Clientes › Luis › «Cambiar límite»."_s);
    EXPECT_TRUE(hijo(sinLimite.dialogo, u"sinCredito"_s)->isVisible());
    capturar(sinLimite.dialogo, u"cobro_sin_limite"_s);
    sinLimite.dialogo->reject();
    // With a limit, or without a customer, there is nothing to explain.
    Cobro conLimite(t, {.total = 10000, .cliente = rosa, .disponible = 100000});
    EXPECT_FALSE(conLimite.dialogo->findChild<QLabel*>(u"sinCredito"_s));
    conLimite.dialogo->reject();
    Cobro sinCliente(t, {.total = 10000});
    EXPECT_FALSE(sinCliente.dialogo->findChild<QLabel*>(u"sinCredito"_s));
}

TEST(Cobro, PagosMixtosSeGuardanEnOrdenCreditoTarjetaEfectivo) {
    TiendaCaja t;
    const auto rosa = t.cliente(u"Rosa"_s, 100000);
    Cobro c(t, {.total = 9600,
                .items = {{.productoId = t.productoId, .cantidad = 3000}},
                .cliente = rosa,
                .disponible = 100000});
    ASSERT_TRUE(c.dialogo);
    c.poner(u"tarjeta"_s, u"30"_s);
    c.poner(u"credito"_s, u"20"_s);
    c.poner(u"efectivo"_s, u"100"_s);
    EXPECT_EQ(c.balance(), u"Cambio: $54.00"_s);
    pulsar(c.dialogo, u"cobrar"_s);
    ASSERT_TRUE(aguardar(c.respuesta));
    const auto venta = c.respuesta.result();
    ASSERT_TRUE(venta);
    EXPECT_EQ(venta->folio(), u"A-1"_s);
    EXPECT_EQ(venta->cambio(), 5400);
    EXPECT_EQ(venta->venta.clienteId, rosa.id);
    // The cash as received; a card without an authorisation has an empty reference.
    EXPECT_EQ(pagosGuardados(t, venta->venta.id),
              QStringList({u"credito 2000 (nulo)"_s, u"tarjeta 3000 \"\""_s, u"efectivo 10000 (nulo)"_s}));
    EXPECT_FALSE(c.dialogo); // closed
}

TEST(Cobro, LaAutorizacionDeLaTarjetaSeGuardaSinEspacios) {
    TiendaCaja t;
    Cobro c(t, {.total = 3200});
    ASSERT_TRUE(c.dialogo);
    c.poner(u"efectivo"_s, QString());
    c.poner(u"tarjeta"_s, u"32"_s);
    c.poner(u"autorizacion"_s, u"  004512 "_s);
    EXPECT_EQ(c.dialogo->pagos().size(), 1u);
    pulsar(c.dialogo, u"cobrar"_s);
    ASSERT_TRUE(aguardar(c.respuesta));
    ASSERT_TRUE(c.respuesta.result());
    EXPECT_EQ(pagosGuardados(t, c.respuesta.result()->venta.id), QStringList({u"tarjeta 3200 \"004512\""_s}));
}

TEST(Cobro, LasNegativasDelServicioQuedanEnElDialogo) {
    TiendaCaja t;
    {
        // A card above the total shows a change and lets the cashier confirm; the service refuses it.
        Cobro c(t, {.total = 9600, .items = {{.productoId = t.productoId, .cantidad = 3000}}});
        ASSERT_TRUE(c.dialogo);
        c.poner(u"efectivo"_s, QString());
        c.poner(u"tarjeta"_s, u"150"_s);
        EXPECT_EQ(c.balance(), u"Cambio: $54.00"_s);
        ASSERT_TRUE(c.puedeCobrar());
        pulsar(c.dialogo, u"cobrar"_s);
        ASSERT_TRUE(c.esperarRegistro());
        ASSERT_TRUE(c.dialogo);
        EXPECT_EQ(c.error(), u"El pago con tarjeta supera lo que falta por cobrar"_s);
        EXPECT_EQ(c.texto(u"tarjeta"_s), u"150"_s);
        EXPECT_TRUE(c.puedeCobrar());
        capturar(c.dialogo, u"cobro_error"_s);

        // Enter in the cash field with an amount still missing asks the service, which says what is missing.
        c.poner(u"tarjeta"_s, u"20"_s);
        c.poner(u"efectivo"_s, u"50"_s);
        c.enterEnEfectivo();
        ASSERT_TRUE(c.esperarRegistro());
        EXPECT_EQ(c.error(), u"Faltan $26.00 por cobrar"_s);
        c.dialogo->reject();
    }
    {
        // A sale of zero builds no payment.
        Cobro c(t, {.total = 0});
        ASSERT_TRUE(c.dialogo);
        EXPECT_EQ(c.texto(u"efectivo"_s), u"0.00"_s);
        EXPECT_TRUE(c.dialogo->pagos().empty());
        c.enterEnEfectivo();
        ASSERT_TRUE(c.esperarRegistro());
        EXPECT_EQ(c.error(), u"Indica cómo paga el cliente"_s);
        c.dialogo->reject();
    }
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas"_s), 0);
}

TEST(Cobro, MientrasRegistraNoSeCierraNiRegistraDosVeces) {
    TiendaCaja t;
    Cobro c(t, {.total = 3200});
    ASSERT_TRUE(c.dialogo);
    c.enterEnEfectivo();
    ASSERT_TRUE(c.dialogo->ocupado());
    EXPECT_FALSE(hijo<QPushButton>(c.dialogo.data(), u"cobrar"_s)->isEnabled());
    EXPECT_FALSE(hijo<QPushButton>(c.dialogo.data(), u"regresar"_s)->isEnabled());
    // A second Enter, Esc and the window's close button do nothing while the sale is being recorded.
    c.enterEnEfectivo();
    QTest::keyClick(c.dialogo.data(), Qt::Key_Escape);
    c.dialogo->close();
    EXPECT_TRUE(c.dialogo->isVisible());
    ASSERT_TRUE(aguardar(c.respuesta));
    ASSERT_TRUE(c.respuesta.result());
    EXPECT_EQ(c.respuesta.result()->folio(), u"A-1"_s);
    t.e.asentar();
    vaciarEventos();
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas"_s), 1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos"_s), 1);
}

TEST(Cobro, EnUnaVentanaAngosta) {
    TiendaCaja t(EntornoPrueba::kPinDueno, 500, 720);
    const auto rosa = t.cliente(u"Rosa"_s, 100000);
    Cobro c(t, {.total = 12345, .cliente = rosa, .disponible = 100000});
    ASSERT_TRUE(c.dialogo);
    // Every control fits the window.
    EXPECT_LE(c.dialogo->width(), 500);
    capturar(c.dialogo, u"cobro_angosto"_s);
    c.dialogo->reject();
}
