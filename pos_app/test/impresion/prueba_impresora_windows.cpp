/*
 * Checks raw ticket jobs at two levels. cola::trabajoRaw runs against a scripted spooler that
 * records its calls, so the tests compare the exact order of opening, writing and closing, both
 * for a complete job and for failures. ImpresoraWindows then runs through the CUPS client, either
 * against a ServidorIpp on this machine or against a port with no listener. Those tests point the
 * client at their server before printing and reset it with a null server at the end.
 */
#include "impresion/cola_impresion.h"
#include "impresion/impresora_windows.h"
#include "impresion/servidor_ipp.h"
#include "tickets/escpos.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cups/cups.h>

using namespace pos;
using namespace pos::app;

namespace {

// The spooler's calls as a script: which call fails, and how many bytes the write reports.
struct ApiDePrueba {
    bool abre = true;
    // What ultimoError() answers; a failed opening is expected to carry it in the result's
    // `codigo`.
    unsigned long error = 0;
    bool iniciaDocumento = true;
    bool escribe = true;
    // Left empty, the write reports as many bytes as it was given. A test sets it to play a short
    // write.
    std::optional<std::size_t> escritos;
    std::vector<std::string> llamadas;

    bool abrir(const std::wstring& nombre) {
        // Each wide character is cut down to one char, enough for the ASCII names used in these
        // tests.
        llamadas.push_back("abrir " + std::string(nombre.begin(), nombre.end()));
        return abre;
    }
    // Leaves no trace in `llamadas`, so the expected lists do not say when the error code is asked
    // for.
    unsigned long ultimoError() const { return error; }
    bool iniciarDocumento() {
        llamadas.push_back("iniciarDocumento");
        return iniciaDocumento;
    }
    void iniciarPagina() { llamadas.push_back("iniciarPagina"); }
    bool escribir(const unsigned char*, std::size_t n, std::size_t& hechos) {
        llamadas.push_back("escribir " + std::to_string(n));
        hechos = escritos.value_or(n);
        return escribe;
    }
    void terminarPagina() { llamadas.push_back("terminarPagina"); }
    void terminarDocumento() { llamadas.push_back("terminarDocumento"); }
    void cerrar() { llamadas.push_back("cerrar"); }
};

using Llamadas = std::vector<std::string>;

// Passes a result through comprobarTrabajo under a fixed printer name, so the message of each
// failure can be tested without running a job.
QString mensajeDe(const cola::ResultadoTrabajo& r) {
    try {
        comprobarTrabajo(QStringLiteral("EPSON TM-T20"), r);
    } catch (const ErrorImpresion& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

} // namespace

TEST(TrabajoRaw, UnTrabajoCompleto) {
    ApiDePrueba api;
    const std::vector<unsigned char> bytes{0x1B, 0x40, 'h', 'o', 'l', 'a'};
    const auto r = cola::trabajoRaw(api, L"Caja", bytes);
    EXPECT_EQ(r.fallo, cola::Fallo::ninguno);
    EXPECT_EQ(api.llamadas, (Llamadas{"abrir Caja", "iniciarDocumento", "iniciarPagina", "escribir 6", "terminarPagina",
                                      "terminarDocumento", "cerrar"}));
}

TEST(TrabajoRaw, CadaFalloCierraLoQueAbrio) {
    const std::vector<unsigned char> bytes(10, 'x');
    {
        // A printer that does not exist: no job is started, and the system's code is kept.
        ApiDePrueba api;
        api.abre = false;
        api.error = 1801;
        const auto r = cola::trabajoRaw(api, L"Nadie", bytes);
        EXPECT_EQ(r.fallo, cola::Fallo::abrir);
        EXPECT_EQ(r.codigo, 1801u);
        EXPECT_EQ(api.llamadas, (Llamadas{"abrir Nadie"}));
    }
    {
        ApiDePrueba api;
        // The printer is open but no document has begun, so cerrar is the one call left to make. A
        // terminarDocumento here would break the expected list.
        api.iniciaDocumento = false;
        EXPECT_EQ(cola::trabajoRaw(api, L"Caja", bytes).fallo, cola::Fallo::iniciar);
        EXPECT_EQ(api.llamadas, (Llamadas{"abrir Caja", "iniciarDocumento", "cerrar"}));
    }
    for (const bool escribe : {true, false}) {
        // Fewer bytes than sent, or a failed write: the job is still ended and the printer closed.
        ApiDePrueba api;
        api.escribe = escribe;
        // The first round writes without error but reports 9 of the 10 bytes; the second fails and
        // reports 0. Both must end as `incompleto`, and in both terminarPagina is skipped.
        api.escritos = escribe ? 9 : 0;
        EXPECT_EQ(cola::trabajoRaw(api, L"Caja", bytes).fallo, cola::Fallo::incompleto);
        EXPECT_EQ(api.llamadas, (Llamadas{"abrir Caja", "iniciarDocumento", "iniciarPagina", "escribir 10",
                                          "terminarDocumento", "cerrar"}));
    }
}

TEST(ImpresoraWindows, MensajesDeCadaFallo) {
    EXPECT_EQ(mensajeDe({cola::Fallo::ninguno, 0}), QStringLiteral("(sin error)"));
    // Of these results only this one carries a system code, and its message is the only one
    // expected to show a number.
    EXPECT_EQ(mensajeDe({cola::Fallo::abrir, 1801}),
              QStringLiteral("no se encontró la impresora \"EPSON TM-T20\" (error 1801)"));
    EXPECT_EQ(mensajeDe({cola::Fallo::iniciar, 0}), QStringLiteral("\"EPSON TM-T20\" no aceptó el trabajo"));
    EXPECT_EQ(mensajeDe({cola::Fallo::incompleto, 0}),
              QStringLiteral("\"EPSON TM-T20\" no recibió el ticket completo"));
}

TEST(ImpresoraWindows, SinColaDeImpresionNoHayImpresoras) {
    // A print server that is not there: the queue is not found and nothing is installed.
    QTcpServer libre;
    // Listening serves only to get a port number from the system; once it is closed, the address
    // belongs to a print server that does not answer.
    ASSERT_TRUE(libre.listen(QHostAddress::LocalHost));
    const QByteArray servidor = "127.0.0.1:" + QByteArray::number(libre.serverPort());
    libre.close();
    cupsSetServer(servidor.constData());
    ImpresoraWindows impresora(QStringLiteral("Térmica de mostrador"));
    QString mensaje;
    try {
        impresora.enviar(QByteArray("\x1B@hola", 6));
    } catch (const ErrorImpresion& e) {
        mensaje = e.mensaje();
    }
    // Any number is accepted as the error code, so the test fixes the text around it and not the
    // way in which the connection fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^no se encontró la impresora \"Térmica de mostrador\" \\(error "
                                                  "[0-9]+\\)$"))
                    .match(mensaje)
                    .hasMatch())
        << mensaje.toStdString();
    EXPECT_TRUE(ImpresoraWindows::instaladas().isEmpty());
    // The client keeps the chosen server after the test ends; null brings back its default for
    // whatever runs next.
    cupsSetServer(nullptr);
}

// Outside Windows the installed printers are the system's CUPS queues: one raw job named "Ticket" per ticket.
TEST(ImpresoraWindows, UnTrabajoRawLlegaALaColaDelSistema) {
    ServidorIpp servidor("Termica");
    cupsSetServer(servidor.direccion().constData());
    DocumentoTicket d;
    d.agregar(Texto(QStringLiteral("¡Gracias!"), Alineacion::centro, true));
    const QByteArray bytes = generarEscPos(d, AnchoPapel::mm58, true, true);
    ImpresoraWindows(QStringLiteral("Termica")).enviar(bytes);
    // Byte for byte equality: the ESC/POS data, control codes included, must reach the queue
    // without conversion.
    EXPECT_EQ(servidor.documentos(), std::vector<QByteArray>{bytes});
    EXPECT_EQ(ImpresoraWindows::instaladas(), QStringList{QStringLiteral("Termica")});
    QString mensaje;
    try {
        // The server knows only "Termica" and answers a lookup of another queue with the not-found
        // status, which is the number expected in the message.
        ImpresoraWindows(QStringLiteral("Otra")).enviar(bytes);
    } catch (const ErrorImpresion& e) {
        mensaje = e.mensaje();
    }
    EXPECT_EQ(mensaje,
              QStringLiteral("no se encontró la impresora \"Otra\" (error %1)").arg(IPP_STATUS_ERROR_NOT_FOUND));
    cupsSetServer(nullptr);
    // Read after the attempt on "Otra" as well, so a single pair of entries also shows that no
    // second named job was requested. The list lives in the server object, so resetting the client
    // does not affect it.
    EXPECT_EQ(servidor.atributos(),
              (std::vector<std::string>{"job-name=Ticket", "document-format=application/vnd.cups-raw"}));
}

TEST(ImpresoraWindows, UnaColaQueNoAceptaElTrabajo) {
    // With false the queue can still be found but refuses new jobs, so the failure must read as a
    // rejected job and not as a missing printer.
    ServidorIpp servidor("Termica", false);
    cupsSetServer(servidor.direccion().constData());
    QString mensaje;
    try {
        ImpresoraWindows(QStringLiteral("Termica")).enviar("x");
    } catch (const ErrorImpresion& e) {
        mensaje = e.mensaje();
    }
    EXPECT_EQ(mensaje, QStringLiteral("\"Termica\" no aceptó el trabajo"));
    // Without a job there is nothing to attach the ticket to, so no document may be sent.
    EXPECT_TRUE(servidor.documentos().empty());
    cupsSetServer(nullptr);
}
