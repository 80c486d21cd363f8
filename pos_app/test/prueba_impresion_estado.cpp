/*
 * Checks how the till's state prints tickets and reads the scale, as a caller sees it. The
 * printing tests share a fixture holding one cash sale and one customer payment; they store a
 * printer setting, ask for a ticket and look at the text that comes back or the bytes that land in
 * a file. A printing failure arrives as an optional text inside the future, while other errors
 * travel as exceptions, and the tests keep the two routes apart. The scale tests pass a
 * configuration to leerPeso and put a simulated scale at the other end of the port.
 */
#include "bascula/bascula_simulada.h"
#include "entorno_prueba.h"
#include "estado/servicios.h"

#include "bascula/bascula_serial.h"
#include "widgets/formato.h"

#include <QFile>

using namespace pos;
using namespace pos::app;

namespace {

// A till with an open shift, one cash sale and one customer payment, and the owner logged in.
class Impresion : public ::testing::Test {
protected:
    // The order counts: the users exist before the state loads, the owner's session exists before
    // the shift opens, and the sales are registered under that session.
    void SetUp() override {
        e.crearUsuarios();
        e.cargar();
        ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        ASSERT_TRUE(aguardar(e.estado().abrirCaja(10000)));
        // Copied out of the state and captured by value, so the lambda works with a session of its
        // own.
        const Sesion sesion = *e.estado().sesion();
        std::tie(ventaId, abonoId) = e.bd([sesion](Servicios& s) {
            // Quantities are in thousandths: 1000 is one unit, so a price of 1800 makes a total of
            // 1800, which is what the credit sale below charges.
            const auto p = s.catalogo.crearProducto(sesion, QStringLiteral("Refresco"), 1800);
            const auto venta = s.ventas.registrar({{.productoId = p.id, .cantidad = 1000}}, std::nullopt,
                                                  {{QStringLiteral("efectivo"), 2000}}, std::nullopt, sesion);
            const auto cliente = s.clientes.crear(sesion, DatosCliente{.nombre = QStringLiteral("Rosa")}, 100000);
            // Leaves the customer owing 1800, within the limit of 100000, so that the payment of
            // 1000 has a debt to go against.
            s.ventas.registrar({{.productoId = p.id, .cantidad = 1000}}, cliente.id,
                               {{QStringLiteral("credito"), 1800}}, std::nullopt, sesion);
            const auto abono = s.clientes.abonar(sesion, cliente.id, db::FormaPago::efectivo, 1000);
            return std::make_pair(venta.venta.id, abono.id);
        });
    }

    // Prints to a file through the stored ticket settings.
    void impresoraArchivo(bool alCobrar) {
        // Starts from the stored settings, so the other ticket fields keep their values when the
        // whole set is saved again.
        ConfigTicket c = e.estado().configTicket();
        c.tipoImpresora = kImpresoraArchivo;
        c.destino = archivo;
        c.imprimirAlCobrar = alCobrar;
        ASSERT_TRUE(aguardar(e.estado().guardarConfigTicket(c)));
    }
    QByteArray impreso() const {
        // A file that cannot be opened reads as empty, so a ticket that was not written fails the
        // checks on its content.
        QFile f(archivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    template <class T> T resultado(QFuture<T> f) {
        EXPECT_TRUE(aguardar(f));
        // result() throws again whatever the work threw, so an exception cannot pass for an empty
        // "no error" text.
        return f.result();
    }

    // Must stay ahead of archivo, whose initializer asks it for the folder.
    EntornoPrueba e;
    QString archivo = e.carpeta() + QStringLiteral("/ticket.bin");
    QString ventaId;
    QString abonoId;
};

} // namespace

TEST_F(Impresion, SinImpresoraNadaSeImprimeYExigirlaDiceDondeConfigurarla) {
    EXPECT_FALSE(e.estado().impresora());
    // An empty optional means there is nothing to report, which is also the answer when there was
    // nothing to print on.
    EXPECT_FALSE(resultado(e.estado().imprimirAlCobrar(ventaId)));
    EXPECT_FALSE(resultado(e.estado().imprimirAbono(abonoId)));
    try {
        // This call throws directly instead of returning a future, so the error is caught by hand.
        e.estado().exigirImpresora();
        ADD_FAILURE() << "sin error";
    } catch (const ErrorImpresion& error) {
        EXPECT_EQ(mensajeError(error), QStringLiteral("No se pudo imprimir: no hay impresora configurada (Más › "
                                                      "Configuración › Ticket y hardware)"));
    }
}

TEST_F(Impresion, ImprimirAlCobrarApagadoNoEscribeYElAbonoSiSeImprime) {
    impresoraArchivo(false);
    EXPECT_TRUE(e.estado().exigirImpresora());
    EXPECT_FALSE(resultado(e.estado().imprimirAlCobrar(ventaId)));
    // Has to be checked before the payment is printed, since that ticket goes to this same path.
    EXPECT_FALSE(QFile::exists(archivo));

    EXPECT_FALSE(resultado(e.estado().imprimirAbono(abonoId)));
    const QByteArray abono = impreso();
    EXPECT_TRUE(abono.contains("Rosa"));
    EXPECT_TRUE(abono.contains(QByteArray::fromHex("1b7000"))); // the drawer opens for cash
}

TEST_F(Impresion, ElTicketDeLaVentaLlegaALaImpresoraConElCajon) {
    impresoraArchivo(true);
    EXPECT_FALSE(resultado(e.estado().imprimirAlCobrar(ventaId)));
    const QByteArray bytes = impreso();
    EXPECT_TRUE(bytes.contains("Refresco"));
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("1b7000")));
}

// Printer settings that could never print, as a restored or synced file may bring them past the save's checks:
// every path answers the printing sentence and prints nothing; none of them ends the program.
TEST_F(Impresion, UnaImpresoraGuardadaQueNoPuedeImprimirSoloSeContesta) {
    // One destination without a host, one with port 0 and one with a port above 65535, the highest
    // there is.
    for (const char* destino : {":9100", "10.0.0.7:0", "10.0.0.7:70000"}) {
        SCOPED_TRACE(destino);
        e.guardarConfig(clave_ticket::tipoImpresora, kImpresoraRed);
        e.guardarConfig(clave_ticket::destino, QString::fromLatin1(destino));
        e.guardarConfig(clave_ticket::imprimirAlCobrar, QStringLiteral("1"));
        // The settings were written straight to the database, so the state has to load again to
        // see them.
        e.cargar();
        for (const auto& texto :
             {resultado(e.estado().imprimirAlCobrar(ventaId)), resultado(e.estado().imprimirAbono(abonoId))}) {
            ASSERT_TRUE(texto);
            EXPECT_TRUE(texto->startsWith(QStringLiteral("No se pudo imprimir: "))) << texto->toStdString();
        }
        // The cut, the reprint and the drawer ask for the printer first.
        try {
            e.estado().exigirImpresora();
            ADD_FAILURE() << "sin error";
        } catch (const ErrorImpresion& error) {
            EXPECT_TRUE(mensajeError(error).startsWith(QStringLiteral("No se pudo imprimir: ")));
        }
    }
}

TEST_F(Impresion, UnaImpresoraQueFallaSeContestaComoTexto) {
    // The print-on-charge switch is left as stored; the test needs it on, because with it off the
    // sale would answer with no text at all.
    ConfigTicket c = e.estado().configTicket();
    c.tipoImpresora = kImpresoraArchivo;
    c.destino = e.carpeta(); // a folder is refused
    ASSERT_TRUE(aguardar(e.estado().guardarConfigTicket(c)));
    const auto texto = resultado(e.estado().imprimirAlCobrar(ventaId));
    ASSERT_TRUE(texto);
    EXPECT_TRUE(texto->startsWith(QStringLiteral("No se pudo imprimir: "))) << texto->toStdString();
    // A sale that does not exist is no printing failure: it reaches the caller.
    EXPECT_NE(falloDe<Error>(e.estado().imprimirAlCobrar(QStringLiteral("no-existe"))), QStringLiteral("(sin error)"));
}

TEST(Bascula, SinPuertoNoHayBascula) {
    EntornoPrueba e;
    ConfigBascula c;
    EXPECT_EQ(falloDe<ErrorBascula>(e.estado().leerPeso(c)), QStringLiteral("No hay báscula configurada"));
    c.conectada = true;
    // A port made only of spaces counts as no port, even with the scale marked as connected.
    c.puerto = QStringLiteral("   ");
    EXPECT_EQ(falloDe<ErrorBascula>(e.estado().leerPeso(c)), QStringLiteral("No hay báscula configurada"));
    // Without settings of its own it takes the stored ones: no scale on a new till.
    EXPECT_EQ(falloDe<ErrorBascula>(e.estado().leerPeso()), QStringLiteral("No hay báscula configurada"));
}

TEST(Bascula, UnaLecturaPorUnPseudoTerminalYElPuertoQuedaCerrado) {
    EntornoPrueba e;
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    // Only the request "P" gets a reading; anything else gets empty bytes. The weight +001.250kg
    // must come out as 1250, in thousandths of a kilogram.
    escala.alPedir(
        [](const QByteArray& pedido) { return pedido == "P" ? QByteArray("ST,GS,+001.250kg\r\n") : QByteArray(); });
    ConfigBascula c;
    c.conectada = true;
    c.puerto = escala.puerto();
    auto lectura = e.estado().leerPeso(c);
    ASSERT_TRUE(aguardar(lectura));
    EXPECT_EQ(lectura.result().cantidad, 1250);
    EXPECT_TRUE(lectura.result().estable);
    // The port was closed after the reading: it opens again.
    EXPECT_NO_THROW(abrirBasculaSerial(c)->cerrar());
}

TEST(Bascula, UnaBasculaQueNoRespondeFallaYDejaElPuertoCerrado) {
    EntornoPrueba e;
    // No answer is set up, so the port opens but the request meets silence. The reading has to end
    // with an error of its own instead of waiting forever.
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    ConfigBascula c;
    c.conectada = true;
    c.puerto = escala.puerto();
    EXPECT_EQ(falloDe<ErrorBascula>(e.estado().leerPeso(c)),
              QStringLiteral("La báscula no responde: revisa el cable, el puerto y la velocidad"));
    // The failing path must release the port as well; if it were still held, the next attempt
    // could fail for a reason other than the silent scale.
    EXPECT_NO_THROW(abrirBasculaSerial(c)->cerrar());
}
