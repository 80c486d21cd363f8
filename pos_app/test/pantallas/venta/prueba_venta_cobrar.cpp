// Charging from the sale screen, the customer chip and the quick actions, through the real screens, services and
// database.
#include "estado/servicios.h"
#include "pantallas/ayuda_venta.h"

#include "pantallas/clientes/pantalla_clientes.h"
#include "pantallas/clientes/selector_cliente.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/venta/accesos_rapidos.h"
#include "pantallas/venta/hoja_accesos_rapidos.h"
#include "pantallas/venta/movimiento_caja.h"
#include "pantallas/venta/pantalla_venta.h"
#include "pantallas/venta/receta.h"
#include "pantallas/venta/tarjeta_acceso.h"
#include "pantallas/venta/verificador_precios.h"
#include "pantallas/ventas_turno/pantalla_ventas_turno.h"
#include "tickets/config_ticket.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>

#include <functional>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The sale screen of a pharmacy's till.
struct TiendaCobro : TiendaEnVenta {
    explicit TiendaCobro(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, int alto = 720)
        : TiendaEnVenta(u"Farmacia Lupita"_s, pin, ancho, alto) {}

    db::Cliente cliente(const QString& nombre, qint64 limite) {
        DatosCliente datos;
        datos.nombre = nombre;
        return e.bd([&](Servicios& s) { return s.clientes.crear(dueno, datos, limite); });
    }

    // Keys to whatever has the keyboard, as the cashier types them.
    void teclas(const QString& texto) {
        QWidget* foco = QApplication::focusWidget();
        ASSERT_TRUE(foco);
        QTest::keyClicks(foco, texto);
    }
    void tecla(Qt::Key cual) {
        QWidget* foco = QApplication::focusWidget();
        ASSERT_TRUE(foco);
        QTest::keyClick(foco, cual);
        asentar();
    }
    // F12 then the cash typed over the prefilled total and Enter.
    void cobrarEnEfectivo(const QString& efectivo) {
        QTest::keyClick(captura(), Qt::Key_F12);
        asentar();
        ASSERT_TRUE(dialogo(u"dialogoCobro"_s));
        teclas(efectivo);
        tecla(Qt::Key_Return);
        asentar();
    }

    QString chip() { return hijo<QAbstractButton>(venta, u"cliente"_s)->text(); }
    qint64 contar(const QString& sql) {
        return e.bd([sql](Servicios&, db::BaseDatos& datos) { return datos.seleccionarUna(sql).valor(0).aEntero(); });
    }
};

// With QUORVEL_CAPTURAS naming a folder, the whole screen, dialogs included (run under xvfb-run with
// QT_QPA_PLATFORM=xcb).
void pantallazo(const QString& nombre) {
    const QString carpeta = qEnvironmentVariable("QUORVEL_CAPTURAS");
    if (carpeta.isEmpty() || !QGuiApplication::primaryScreen()) {
        return;
    }
    procesarEventos(150);
    QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + QLatin1Char('/') + nombre + u".png"_s);
}

// A loopback port that refuses connections: one that was just free.
quint16 puertoCerrado() {
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost);
    const quint16 puerto = servidor.serverPort();
    servidor.close();
    return puerto;
}

} // namespace

TEST(VentaCobrar, UnaVentaSoloConElTeclado) {
    TiendaCobro t;
    t.producto(u"Galletas"_s, 3200, {.codigoBarras = u"7501000111112"_s});
    ASSERT_TRUE(t.captura()->hasFocus());

    t.teclas(u"3*7501000111112"_s);
    t.tecla(Qt::Key_Return);
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 1);
    t.tecla(Qt::Key_F12);
    auto* dialogo = t.dialogo(u"dialogoCobro"_s);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(campo(dialogo, u"efectivo"_s)->texto(), u"96.00"_s);
    t.teclas(u"100"_s);
    t.tecla(Qt::Key_Return);
    t.asentar();

    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $4.00"_s);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_EQ(t.chip(), u"Sin cliente (F3)"_s);
    EXPECT_TRUE(t.captura()->hasFocus());
    auto* ticket = hijo<QAbstractButton>(t.venta, u"ticket"_s);
    EXPECT_TRUE(ticket->isVisible());
    EXPECT_EQ(ticket->text(), u"Ticket A-1"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas WHERE serie = 'A' AND folio = 1 AND total = 9600"_s), 1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM venta_lineas WHERE cantidad = 3000"_s), 1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos WHERE forma = 'efectivo' AND recibido = 10000"_s), 1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos"_s), 1);
    // F12 on the empty sale opens nothing.
    t.tecla(Qt::Key_F12);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
}

// "111" on a line, then "222", Enter and F12 at once while the database thread is busy (a backup, a sync page): the
// charge waits until "222" is on its line, then charges both.
TEST(VentaCobrar, F12EsperaAlProductoQueTodaviaSeBusca) {
    TiendaCobro t;
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.producto(u"Chicle"_s, 500, {.codigoBarras = u"222"_s});
    // Types the code, Enter and F12 while the database thread is held, then lets it go.
    const auto conLaBaseOcupada = [&](const QString& codigo, const std::function<void()>& mientras) {
        QSemaphore soltar;
        auto ocupada = t.e.estado().bd([&soltar](Servicios&) { soltar.acquire(); });
        QTest::keyClicks(t.captura(), codigo);
        QTest::keyClick(t.captura(), Qt::Key_Return);
        QTest::keyClick(t.captura(), Qt::Key_F12);
        vaciarEventos();
        mientras();
        soltar.release();
        ASSERT_TRUE(aguardar(ocupada));
        t.asentar();
    };
    t.capturar(u"111"_s);
    conLaBaseOcupada(u"222"_s, [&] {
        EXPECT_EQ(t.dialogoAbierto(), nullptr);
        EXPECT_EQ(t.aviso(), kEsperandoCaptura);
    });
    auto* dialogo = t.dialogo(u"dialogoCobro"_s);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(textoDe(dialogo, u"titulo"_s), u"Cobrar $23.00"_s);
    EXPECT_EQ(t.aviso(), QString());
    t.teclas(u"23"_s);
    t.tecla(Qt::Key_Return);
    t.asentar();
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $0.00"_s);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas WHERE total = 2300"_s), 1);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM venta_lineas"_s), 2);

    // A capture that ends in a message calls the waiting charge off: the cashier reads it first.
    t.capturar(u"111"_s);
    conLaBaseOcupada(u"999"_s, [] {});
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.aviso(), u"No se encontró \"999\""_s);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
}

// A card sale, a credit sale (the customer chosen with F3 by typing and Enter) and a sale charged from a focused
// "Cobrar", by keys only: Enter charges from every field of the payment dialog.
TEST(VentaCobrar, TarjetaYCreditoSoloConElTeclado) {
    TiendaCobro t;
    t.producto(u"Galletas"_s, 3200, {.codigoBarras = u"7501000111112"_s});
    t.cliente(u"Rosa Méndez"_s, 100000);
    t.cliente(u"Rodrigo Paz"_s, 0);
    const auto tabularHasta = [](QWidget* destino) {
        for (int i = 0; i < 20 && QApplication::focusWidget() != destino; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == destino;
    };
    const auto abrirCobro = [&] {
        t.teclas(u"7501000111112"_s);
        t.tecla(Qt::Key_Return);
        t.tecla(Qt::Key_F12);
        return t.dialogo(u"dialogoCobro"_s);
    };

    // No cash (typed over the total), the amount in another field.
    const auto pagarEn = [&](const QString& nombre) {
        auto* dialogo = abrirCobro();
        ASSERT_TRUE(dialogo);
        t.teclas(u"0"_s);
        ASSERT_TRUE(tabularHasta(campo(dialogo, nombre)->edicion()));
        t.teclas(u"32"_s);
    };
    pagarEn(u"tarjeta"_s);
    ASSERT_TRUE(tabularHasta(campo(t.dialogo(u"dialogoCobro"_s), u"autorizacion"_s)->edicion()));
    t.teclas(u"A77"_s);
    t.tecla(Qt::Key_Return);
    t.asentar();
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $0.00"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos WHERE forma = 'tarjeta' AND monto = 3200 AND referencia = 'A77'"_s),
              1);

    // F3, letters and Enter: the first customer found.
    t.tecla(Qt::Key_F3);
    ASSERT_TRUE(t.dialogo(u"elegirCliente"_s));
    t.teclas(u"Rosa"_s);
    t.tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return t.venta->cliente().has_value(); }));
    t.asentar();
    EXPECT_EQ(t.venta->cliente()->nombre, u"Rosa Méndez"_s);
    EXPECT_TRUE(t.captura()->hasFocus());
    pagarEn(u"credito"_s);
    t.tecla(Qt::Key_Return);
    t.asentar();
    EXPECT_EQ(t.aviso(), u"Venta A-2 registrada. Cambio: $0.00"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM pagos WHERE forma = 'credito' AND monto = 3200"_s), 1);

    // The keyboard on "Cobrar": Enter presses it.
    auto* dialogo = abrirCobro();
    ASSERT_TRUE(dialogo);
    ASSERT_TRUE(tabularHasta(hijo<QPushButton>(dialogo, u"cobrar"_s)));
    t.tecla(Qt::Key_Return);
    t.asentar();
    EXPECT_EQ(t.aviso(), u"Venta A-3 registrada. Cambio: $0.00"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas"_s), 3);
}

TEST(VentaCobrar, LaImpresoraQueNoContestaSeAgregaALaLinea) {
    TiendaCobro t;
    ConfigTicket c = t.e.estado().configTicket();
    c.tipoImpresora = kImpresoraRed;
    c.destino = u"127.0.0.1:"_s + QString::number(puertoCerrado());
    ASSERT_TRUE(aguardar(t.e.estado().guardarConfigTicket(c)));
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    t.cobrarEnEfectivo(u"20"_s);
    ASSERT_TRUE(esperarQue([&] { return t.aviso().contains(u"No se pudo imprimir"_s); }));
    EXPECT_TRUE(t.aviso().startsWith(u"Venta A-1 registrada. Cambio: $2.00. No se pudo imprimir: "_s))
        << t.aviso().toStdString();
    EXPECT_TRUE(t.venta->venta().vacia());

    // The sale is in the shift's sales, reached from the top bar; closing them gives the keyboard back.
    pulsar(t.venta, u"botonVentasTurno"_s);
    t.asentar();
    auto* ventas =
        PilaPaginas::de(t.venta) ? qobject_cast<PantallaVentasTurno*>(PilaPaginas::de(t.venta)->arriba()) : nullptr;
    ASSERT_TRUE(ventas);
    ASSERT_TRUE(esperarQue([&] { return ventas->renglones().size() == 1; }));
    atras(ventas);
    t.asentar();
    EXPECT_TRUE(t.captura()->hasFocus());
}

TEST(VentaCobrar, LaImpresoraDeArchivoRecibeElTicketYElCajon) {
    TiendaCobro t;
    const QString archivo = t.e.carpeta() + u"/ticket.bin"_s;
    ConfigTicket c = t.e.estado().configTicket();
    c.tipoImpresora = kImpresoraArchivo;
    c.destino = archivo;
    c.imprimirAlCobrar = true;
    c.cajonConEfectivo = true;
    ASSERT_TRUE(aguardar(t.e.estado().guardarConfigTicket(c)));
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    t.cobrarEnEfectivo(u"18"_s);
    ASSERT_TRUE(esperarQue([&] { return QFile::exists(archivo); }));
    t.asentar();
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("Refresco"));
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("1b7000"))); // the drawer's pulse
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $0.00"_s);
}

// A network printer saved without a host cannot even be made: after the sale that is one more printing failure,
// appended to the status line, and the till goes on.
TEST(VentaCobrar, UnaImpresoraDeRedSinHostSoloSeAgregaALaLinea) {
    TiendaCobro t;
    guardarImpresoraDeRed(t.e, u":9100"_s, true);
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    t.cobrarEnEfectivo(u"20"_s);
    ASSERT_TRUE(esperarQue([&] { return t.aviso() != u"Venta A-1 registrada. Cambio: $2.00"_s; }, 5000));
    EXPECT_EQ(t.aviso(),
              u"Venta A-1 registrada. Cambio: $2.00. No se pudo imprimir: Falta la dirección de la impresora"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas"_s), 1);
    // The till still sells.
    t.capturar(u"111"_s);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
}

TEST(VentaCobrar, UnaFallaDelPasoDeImprimirQueNoEsDeLaImpresoraNoDesmienteLaVenta) {
    TiendaCobro t;
    ConfigTicket c = t.e.estado().configTicket();
    c.tipoImpresora = kImpresoraArchivo;
    c.destino = t.e.carpeta() + u"/ticket.bin"_s;
    ASSERT_TRUE(aguardar(t.e.estado().guardarConfigTicket(c)));
    // The ticket cannot be built from the stored sale (its time is unreadable): no printer is to blame.
    t.e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"CREATE TEMP TRIGGER fecha_rota AFTER INSERT ON ventas BEGIN "
                       "UPDATE ventas SET fecha = 'basura' WHERE id = NEW.id; END"_s);
    });
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    t.cobrarEnEfectivo(u"20"_s);
    ASSERT_TRUE(esperarQue([&] { return t.aviso() != u"Venta A-1 registrada. Cambio: $2.00"_s; }, 5000));
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $2.00. Fecha ilegible: basura"_s);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas"_s), 1);

    // Sharing that ticket fails the same way: the message bar says why, nothing is shared.
    pulsar(t.venta, u"botonAccesos"_s);
    t.asentar();
    pulsar(t.dialogo(u"accesosRapidos"_s), u"compartirTicket"_s);
    t.asentar();
    EXPECT_EQ(t.r->mensaje(), u"Fecha ilegible: basura"_s);
    EXPECT_TRUE(t.e.plataforma().llamadas().isEmpty());
}

class RecetaCobrar : public ::testing::TestWithParam<int> {};

TEST_P(RecetaCobrar, RecetaDesdeF12YCancelarNoCambiaNada) {
    TiendaCobro t(EntornoPrueba::kPinDueno, GetParam(), 720);
    t.r->raiz.resize(GetParam(), 720);
    vaciarEventos();
    t.producto(u"Amoxicilina"_s, 9000, {.codigoBarras = u"888"_s, .antibiotico = true});
    const auto rosa = t.cliente(u"Doña Rosa"_s, 0);
    t.capturar(u"888"_s);
    t.venta->ponerCliente(rosa, 0);
    t.venta->avisar(u"Antes"_s);
    const auto igual = [&] {
        EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
        EXPECT_TRUE(t.chip().startsWith(u"Doña Rosa"_s));
        EXPECT_EQ(t.aviso(), u"Antes"_s);
        EXPECT_TRUE(t.captura()->hasFocus());
    };

    // Cancelling the prescription.
    t.tecla(Qt::Key_F12);
    auto* receta = t.dialogo(u"receta"_s);
    ASSERT_TRUE(receta);
    EXPECT_EQ(receta->windowTitle(), u"Receta (antibiótico)"_s);
    pantallazo(u"venta_receta_"_s + QString::number(t.r->raiz.width()));
    pulsar(receta, u"cancelar"_s);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    igual();

    // The prescription, then "Regresar" in the payment dialog.
    t.tecla(Qt::Key_F12);
    receta = t.dialogo(u"receta"_s);
    ASSERT_TRUE(receta);
    escribir(campo(receta, u"medico"_s), u"Dra. Pérez"_s);
    escribir(campo(receta, u"cedula"_s), u"1234567"_s);
    escribir(campo(receta, u"paciente"_s), u"Juan"_s);
    pulsar(receta, u"continuar"_s);
    t.asentar();
    auto* cobro = t.dialogo(u"dialogoCobro"_s);
    ASSERT_TRUE(cobro);
    pulsar(cobro, u"regresar"_s);
    t.asentar();
    igual();

    // And charged: the prescription goes with the sale.
    t.tecla(Qt::Key_F12);
    receta = t.dialogo(u"receta"_s);
    ASSERT_TRUE(receta);
    escribir(campo(receta, u"medico"_s), u"Dra. Pérez"_s);
    escribir(campo(receta, u"cedula"_s), u"1234567"_s);
    escribir(campo(receta, u"paciente"_s), u"Juan"_s);
    pulsar(receta, u"continuar"_s);
    t.asentar();
    ASSERT_TRUE(t.dialogo(u"dialogoCobro"_s));
    pantallazo(u"venta_cobro_"_s + QString::number(t.r->raiz.width()));
    t.tecla(Qt::Key_Return);
    t.asentar();
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $0.00"_s);
    EXPECT_TRUE(t.chip().startsWith(u"Sin cliente"_s));
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM ventas WHERE receta_medico = 'Dra. Pérez'"_s), 1);
    pantallazo(u"venta_tras_cobro_"_s + QString::number(t.r->raiz.width()));
}

// A wide and a narrow window.
INSTANTIATE_TEST_SUITE_P(Anchos, RecetaCobrar, ::testing::Values(1280, 500));

TEST(VentaCobrar, ElChipDelCliente) {
    TiendaCobro t;
    t.producto(u"Frijol"_s, 5000, {.codigoBarras = u"555"_s});
    t.cliente(u"Aurora"_s, 0);
    const auto beatriz = t.cliente(u"Beatriz"_s, 10000);
    // Beatriz owes $100.00, then her limit goes down to $50.00: above the limit.
    t.e.bd([&](Servicios& s) {
        const auto frijol = s.catalogo.buscarPorCodigo(u"555"_s);
        s.ventas.registrar({{.productoId = frijol->id, .cantidad = 2000}}, beatriz.id, {{u"credito"_s, 10000}},
                           std::nullopt, t.dueno);
        s.clientes.cambiarLimite(t.dueno, beatriz.id, 5000);
    });
    const auto elegir = [&](const QString& nombre) {
        auto* selector = qobject_cast<SelectorCliente*>(t.dialogoAbierto());
        ASSERT_TRUE(selector);
        QSignalSpy buscado(selector, &SelectorCliente::buscado);
        QTest::keyClicks(hijo<QLineEdit>(selector, u"buscar"_s), nombre);
        ASSERT_TRUE(esperarQue(
            [&] { return !selector->renglones().isEmpty() && selector->renglones()[0]->cliente().nombre == nombre; }));
        selector->renglones()[0]->click();
        t.asentar();
    };

    // F3: a customer without a limit shows only the name.
    t.tecla(Qt::Key_F3);
    elegir(u"Aurora"_s);
    EXPECT_EQ(t.chip(), u"Aurora"_s);
    EXPECT_TRUE(t.captura()->hasFocus());
    // The chip: one above the limit shows nothing available.
    pulsar(t.venta, u"cliente"_s);
    t.asentar();
    elegir(u"Beatriz"_s);
    EXPECT_EQ(t.chip(), u"Beatriz · disponible $0.00"_s);
    // Esc on the screen keeps the customer; Esc in the chooser keeps it too.
    t.capturar(u"555"_s);
    t.tecla(Qt::Key_Escape);
    EXPECT_TRUE(t.venta->venta().vacia());
    EXPECT_EQ(t.chip(), u"Beatriz · disponible $0.00"_s);
    t.tecla(Qt::Key_F3);
    ASSERT_TRUE(qobject_cast<SelectorCliente*>(t.dialogoAbierto()));
    t.tecla(Qt::Key_Escape);
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.chip(), u"Beatriz · disponible $0.00"_s);
    EXPECT_TRUE(t.captura()->hasFocus());
}

TEST(VentaCobrar, LaHojaDeAccesosEnVentanaAngostaYSusAcciones) {
    TiendaCobro t(EntornoPrueba::kPinDueno, 500, 720);
    t.r->raiz.resize(500, 720);
    vaciarEventos();
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);

    // Beside "Cobrar", the same height, at its right.
    auto* cobrar = hijo<QPushButton>(t.venta, u"cobrar"_s);
    auto* accesos = hijo<QPushButton>(t.venta, u"botonAccesosPie"_s);
    ASSERT_TRUE(accesos->isVisible());
    const QRect rc(cobrar->mapTo(t.venta, QPoint()), cobrar->size());
    const QRect ra(accesos->mapTo(t.venta, QPoint()), accesos->size());
    EXPECT_EQ(ra.center().y(), rc.center().y());
    EXPECT_GT(ra.left(), rc.right());
    EXPECT_LE(ra.right(), t.venta->width());

    pulsar(t.venta, u"botonAccesosPie"_s);
    t.asentar();
    auto* hoja = qobject_cast<HojaAccesosRapidos*>(t.dialogo(u"accesosRapidos"_s));
    ASSERT_TRUE(hoja);
    EXPECT_EQ(hoja->columnas(), 2);
    EXPECT_FALSE(hijo<TarjetaAcceso>(hoja, u"compartirTicket"_s)->disponible()); // no sale yet
    EXPECT_TRUE(hijo<TarjetaAcceso>(hoja, u"descuentoGeneral"_s)->disponible());
    pantallazo(u"venta_hoja_500"_s);

    // "Venta rápida": its amount, a line of its own.
    pulsar(hoja, u"ventaRapida"_s);
    t.asentar();
    auto* rapida = t.dialogo(u"dialogoPrecioLibre"_s);
    ASSERT_TRUE(rapida);
    escribir(campo(rapida, u"importe"_s), u"25"_s);
    pulsar(rapida, u"agregar"_s);
    t.asentar();
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 2);
    EXPECT_EQ(t.venta->total(), 4300);
    EXPECT_TRUE(t.captura()->hasFocus());

    // The whole-sale discount from the sheet.
    pulsar(t.venta, u"botonAccesosPie"_s);
    t.asentar();
    pulsar(t.dialogo(u"accesosRapidos"_s), u"descuentoGeneral"_s);
    t.asentar();
    auto* descuento = t.dialogo(u"dialogoDescuentoGeneral"_s);
    ASSERT_TRUE(descuento);
    escribir(campo(descuento, u"porcentaje"_s), u"10"_s);
    pulsar(descuento, u"aplicar"_s);
    t.asentar();
    EXPECT_EQ(t.venta->total(), 3870);

    // After a sale, its ticket is shared with the subject "Ticket A-1".
    t.cobrarEnEfectivo(u"50"_s);
    EXPECT_EQ(t.aviso(), u"Venta A-1 registrada. Cambio: $11.30"_s);
    pulsar(t.venta, u"botonAccesosPie"_s);
    t.asentar();
    hoja = qobject_cast<HojaAccesosRapidos*>(t.dialogo(u"accesosRapidos"_s));
    ASSERT_TRUE(hoja);
    pulsar(hoja, u"compartirTicket"_s);
    t.asentar();
    ASSERT_EQ(t.e.plataforma().llamadas().size(), 1);
    const auto& llamada = t.e.plataforma().llamadas()[0];
    EXPECT_EQ(llamada.tipo, u"compartir"_s);
    EXPECT_TRUE(llamada.datos.value(0).contains(u"Refresco"_s));
    EXPECT_EQ(llamada.datos.value(1), u"Ticket A-1"_s);
    EXPECT_TRUE(t.captura()->hasFocus());
}

TEST(VentaCobrar, AccesosDesdeLaBarraVerificadorYTicket) {
    TiendaCobro t;
    EXPECT_FALSE(hijo<QPushButton>(t.venta, u"botonAccesosPie"_s)->isVisible());
    t.producto(u"Café"_s, 4500, {.codigoBarras = u"444"_s});

    // The price check's "Agregar a la venta" adds the product.
    pulsar(t.venta, u"botonAccesos"_s);
    t.asentar();
    auto* hoja = qobject_cast<HojaAccesosRapidos*>(t.dialogo(u"accesosRapidos"_s));
    ASSERT_TRUE(hoja);
    EXPECT_EQ(hoja->columnas(), 4);
    pantallazo(u"venta_hoja_1280"_s);
    pulsar(hoja, u"verificarPrecio"_s);
    t.asentar();
    auto* verificador = qobject_cast<DialogoVerificadorPrecios*>(t.dialogo(u"verificadorPrecios"_s));
    ASSERT_TRUE(verificador);
    verificador->buscar(u"444"_s);
    ASSERT_TRUE(esperarQue([&] { return verificador->producto().has_value(); }));
    // The action at the right of "Cerrar", as in every dialog, and not the default button (Enter is the field's).
    auto* agregar = hijo<QPushButton>(verificador, u"agregar"_s);
    EXPECT_LT(hijo<QPushButton>(verificador, u"cerrar"_s)->mapTo(verificador, QPoint()).x(),
              agregar->mapTo(verificador, QPoint()).x());
    EXPECT_FALSE(agregar->isDefault());
    pulsar(verificador, u"agregar"_s);
    t.asentar();
    ASSERT_EQ(t.venta->venta().cantidadRenglones(), 1);
    EXPECT_EQ(t.venta->venta().renglones()[0].producto.nombre, u"Café"_s);

    // The status row's "Ticket A-1" opens the sale's ticket; closing it gives the keyboard back.
    t.cobrarEnEfectivo(u"45"_s);
    pulsar(t.venta, u"ticket"_s);
    t.asentar();
    auto* ticket = t.dialogo(u"verTicket"_s);
    ASSERT_TRUE(ticket);
    pulsar(ticket, u"cerrar"_s);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_TRUE(t.captura()->hasFocus());
}

// The quick actions need no mouse: F2 opens the sheet with the keyboard on its first card, Tab goes through the cards,
// Enter runs one, and the keyboard comes back to the capture field.
TEST(VentaCobrar, F2AbreLosAccesosYSeEligenConTeclas) {
    TiendaCobro t;
    t.producto(u"Café"_s, 4500, {.codigoBarras = u"444"_s});
    t.tecla(Qt::Key_F2);
    t.asentar();
    auto* hoja = qobject_cast<HojaAccesosRapidos*>(t.dialogo(u"accesosRapidos"_s));
    ASSERT_TRUE(hoja);
    auto* verificar = hijo<TarjetaAcceso>(hoja, u"verificarPrecio"_s);
    for (int i = 0; i < 9 && QApplication::focusWidget() != verificar; ++i) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), verificar);
    QTest::keyClick(verificar, Qt::Key_Return);
    ASSERT_TRUE(
        esperarQue([&] { return t.dialogoAbierto() && t.dialogoAbierto()->objectName() == u"verificadorPrecios"_s; }));
    t.asentar();
    auto* verificador = qobject_cast<DialogoVerificadorPrecios*>(t.dialogo(u"verificadorPrecios"_s));
    ASSERT_TRUE(verificador);
    QTest::keyClick(verificador, Qt::Key_Escape);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_TRUE(t.captura()->hasFocus());
    // Esc on the sheet closes it and leaves the sale as it was.
    t.capturar(u"444"_s);
    t.tecla(Qt::Key_F2);
    t.asentar();
    ASSERT_TRUE(t.dialogo(u"accesosRapidos"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
    EXPECT_TRUE(t.captura()->hasFocus());
}

TEST(VentaCobrar, ElCajeroVeAtenuadoLoQueNoPuede) {
    TiendaCobro t(EntornoPrueba::kPinCajero);
    t.producto(u"Refresco"_s, 1800, {.codigoBarras = u"111"_s});
    t.capturar(u"111"_s);
    pulsar(t.venta, u"botonAccesos"_s);
    t.asentar();
    auto* hoja = t.dialogo(u"accesosRapidos"_s);
    ASSERT_TRUE(hoja);
    for (const QString& nombre :
         {u"entradaEfectivo"_s, u"salidaEfectivo"_s, u"descuentoGeneral"_s, u"compartirTicket"_s, u"abrirCajon"_s}) {
        EXPECT_FALSE(hijo<TarjetaAcceso>(hoja, nombre)->disponible()) << nombre.toStdString();
    }
    for (const QString& nombre : {u"ventaRapida"_s, u"verificarPrecio"_s, u"asignarCliente"_s, u"ventasTurno"_s}) {
        EXPECT_TRUE(hijo<TarjetaAcceso>(hoja, nombre)->disponible()) << nombre.toStdString();
    }
    // Dismissed: nothing changes and the keyboard is back in the capture field.
    QTest::keyClick(hoja, Qt::Key_Escape);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), nullptr);
    EXPECT_EQ(t.venta->venta().cantidadRenglones(), 1);
    EXPECT_TRUE(t.captura()->hasFocus());
}
