/*
 * Tests the till's HTTP client: how the bytes of an answer become text, which addresses it agrees
 * to contact, what ends a request early and how it judges a server's certificate. Requests go
 * through enviar to small servers that the tests run on this computer, and what those servers
 * recorded shows what was really sent. An HTTP status, even an error one, comes back as an answer.
 * A network failure is thrown as ErrorRed, with a reason and a sentence for the user; a refused
 * address is ErrorArgumento, and text that cannot be decoded is ErrorFormato.
 */
#include "sync/cliente_http.h"
#include "sync/errores_sync.h"
#include "sync/servidor_prueba.h"
#include "sync/servidor_tls_prueba.h"

#include "dominio/errores.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pos;
using namespace std::chrono_literals;

namespace {

// Method, headers, body and certificate settings stay at the defaults of PeticionHttp; a test that
// needs others changes them on the result, as the TLS tests do.
PeticionHttp get(const QString& url, LimitesHttp limites = {}) {
    PeticionHttp p;
    p.url = url;
    p.limites = limites;
    return p;
}

// The failure of a request: its reason, or none when it did not fail with ErrorRed.
template <class F> std::optional<ErrorRed::Motivo> motivoDe(F&& f) {
    // An exception of another type is not caught here: it leaves the helper and fails the test, so
    // it cannot pass for a request that went well.
    try {
        f();
    } catch (const ErrorRed& e) {
        return e.motivo();
    }
    return std::nullopt;
}

// The sentence of a request's network failure; empty when it did not fail with ErrorRed.
template <class F> QString mensajeDe(F&& f) {
    try {
        f();
    } catch (const ErrorRed& e) {
        return e.mensaje();
    }
    return {};
}

} // namespace

// UTF-8 is used when the type names it, in any case, quoted or by its alias, and for JSON that
// names no charset; the rest is read as Latin-1, even when another charset is named. The bytes C3
// A9 are one letter in UTF-8 and two in Latin-1, so the result reveals which was used.
TEST(TextoRespuesta, ElTipoDeContenidoDecideElJuegoDeCaracteres) {
    const QByteArray e = "\xC3\xA9"; // "é" in UTF-8
    const QString latin1 = QString::fromUtf8("Ã©");
    const struct {
        const char* tipo;
        QString esperado;
    } casos[] = {
        {"application/json", QStringLiteral("é")},
        {"Application/JSON", QStringLiteral("é")},
        {"text/plain; charset=UTF-8", QStringLiteral("é")},
        {"text/plain;charset=\"utf-8\"", QStringLiteral("é")},
        {"text/html; charset=csUTF8", QStringLiteral("é")},
        {"application/json; charset=ISO-8859-1", latin1},
        {"application/json; charset=latin1", latin1},
        {"application/json; charset=windows-1252", latin1}, // a charset of another name
        {"text/plain", latin1},
        {"", latin1},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(textoPorTipo(c.tipo, e, true), c.esperado) << c.tipo;
    }
}

// The last argument chooses what happens to bytes that the charset does not allow: true throws,
// false puts U+FFFD in place of each bad one. FF cannot occur in UTF-8, and ASCII ends at 7F, so
// C3 is invalid there.
TEST(TextoRespuesta, UnCuerpoInvalidoFallaEstrictoYSeLeeIndulgente) {
    const QByteArray malo = "ok \xFF";
    EXPECT_THROW(textoPorTipo("application/json", malo, true), ErrorFormato);
    EXPECT_EQ(textoPorTipo("application/json", malo, false), QStringLiteral("ok \uFFFD"));
    EXPECT_THROW(textoPorTipo("text/plain; charset=us-ascii", "\xC3\xA9", true), ErrorFormato);
    // ANSI_X3.4-1968 is a registered name of US-ASCII, so the alias has to lead to the same rules.
    EXPECT_EQ(textoPorTipo("text/plain; charset=ANSI_X3.4-1968", "a\xC3", false), QStringLiteral("a\uFFFD"));
    // Latin-1 has no invalid byte.
    EXPECT_EQ(textoPorTipo("text/plain", malo, true), QStringLiteral("ok \u00FF"));
}

// Each test gets a server and a client of its own. Members are destroyed in reverse order, so the
// client is gone before the server that it may still be connected to.
class ClienteHttpPrueba : public ::testing::Test {
protected:
    ServidorPrueba m_servidor;
    ClienteHttp m_cliente;
};

TEST_F(ClienteHttpPrueba, EnviaCabecerasYCuerpoYDevuelveCualquierEstado) {
    m_servidor.encolar("/a", RespuestaPrueba{201, "application/json; charset=utf-8", R"({"b":"é"})"});
    PeticionHttp p;
    p.metodo = "POST";
    p.url = m_servidor.base(QStringLiteral("/a"));
    p.cabeceras = {{"Content-Type", "application/json"}, {"X-Prueba", "1"}};
    p.cuerpo = R"({"a":1})";
    const auto r = m_cliente.enviar(p);
    EXPECT_EQ(r.estado, 201);
    EXPECT_EQ(r.tipoContenido, "application/json; charset=utf-8");
    EXPECT_EQ(r.texto(true), QStringLiteral(R"({"b":"é"})"));
    // The check is made on what the server received, so it covers the method, the headers and the
    // body as they travelled.
    const auto recibidas = m_servidor.peticiones();
    ASSERT_EQ(recibidas.size(), 1u);
    EXPECT_EQ(recibidas[0].metodo, "POST");
    EXPECT_EQ(recibidas[0].cuerpo, R"({"a":1})");
    EXPECT_EQ(recibidas[0].cabecera("Content-Type"), "application/json");
    EXPECT_EQ(recibidas[0].cabecera("X-Prueba"), "1");

    // An error status is an answer, not a failure; a body without a content type is read as Latin-1.
    m_servidor.encolar("/b", RespuestaPrueba{500, "", "\xC3\xA9"});
    const auto error = m_cliente.enviar(get(m_servidor.base(QStringLiteral("/b"))));
    EXPECT_EQ(error.estado, 500);
    EXPECT_EQ(error.tipoContenido, "");
    EXPECT_EQ(error.texto(false), QString::fromUtf8("Ã©"));
}

// The 302 is handed to the caller as it came. Following it would take the request to an address
// that the caller did not choose; the single recorded request shows that this did not happen.
TEST_F(ClienteHttpPrueba, NoSigueRedirecciones) {
    RespuestaPrueba movido{302, "text/plain", "movido"};
    movido.cabeceras = {{"Location", m_servidor.base(QStringLiteral("/destino")).toStdString()}};
    m_servidor.encolar("/origen", movido);
    const auto r = m_cliente.enviar(get(m_servidor.base(QStringLiteral("/origen"))));
    EXPECT_EQ(r.estado, 302);
    ASSERT_EQ(m_servidor.peticiones().size(), 1u);
    EXPECT_EQ(m_servidor.peticiones()[0].ruta, "/origen");
}

TEST_F(ClienteHttpPrueba, SoloHttpYHttpsYHttpSoloALaRedLocal) {
    const struct {
        QString url;
        QString mensaje;
    } rechazadas[] = {
        {QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("La dirección del servidor no es válida")},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("La dirección del servidor no es válida")},
        {QStringLiteral("127.0.0.1/sin-esquema"), QStringLiteral("La dirección del servidor no es válida")},
        {QStringLiteral("http://tienda.ejemplo.com/"),
         QStringLiteral("Para conectarte a un servidor fuera de tu red local, la dirección debe empezar con https://")},
        {QStringLiteral("http://203.0.113.5/"),
         QStringLiteral("Para conectarte a un servidor fuera de tu red local, la dirección debe empezar con https://")},
    };
    for (const auto& r : rechazadas) {
        try {
            m_cliente.enviar(get(r.url));
            ADD_FAILURE() << r.url.toStdString();
        } catch (const ErrorArgumento& e) {
            EXPECT_EQ(e.mensaje(), r.mensaje) << r.url.toStdString();
        }
    }
    EXPECT_TRUE(m_servidor.peticiones().empty());
}

// Both names pass the check on the text of the address. What stops the second is the IP address
// that it resolves to, looked at before connecting, and it has its own reason, fueraDeRedLocal. A
// check on the name alone would send plain http out of the shop.
TEST_F(ClienteHttpPrueba, UnNombreLocalQueLlevaAUnaDireccionPublicaNoSeConecta) {
    // The entries below have the form name:port:address with which libcurl resolves names without
    // DNS. They apply to that port alone, so it has to be the one in the URLs.
    const QByteArray puerto = QByteArray::number(m_servidor.puerto());
    // "caja" resolves to loopback, "trampa" to a public address: the socket to it is never opened.
    ClienteHttp cliente({"caja:" + puerto + ":127.0.0.1", "trampa:" + puerto + ":203.0.113.5"});
    m_servidor.alRecibir([](const PeticionRecibida&) { return RespuestaPrueba{}; });
    EXPECT_EQ(cliente.enviar(get(QStringLiteral("http://caja:%1/x").arg(m_servidor.puerto()))).estado, 200);
    EXPECT_EQ(motivoDe([&] { cliente.enviar(get(QStringLiteral("http://trampa:%1/x").arg(m_servidor.puerto()))); }),
              ErrorRed::Motivo::fueraDeRedLocal);
    EXPECT_EQ(m_servidor.peticiones().size(), 1u);
}

TEST_F(ClienteHttpPrueba, LimitesDeTiempoDeTamanoYConexionesCortadas) {
    // The limit sinDatos ends a request when nothing arrives for that long, and total bounds the
    // request as a whole. With total at 10 s, the silent server can be cut off in time only by the
    // 300 ms of sinDatos.
    LimitesHttp cortos;
    cortos.sinDatos = 300ms;
    cortos.total = 10s;
    // Each case leaves one cause to end it. The slow answer has no sinDatos limit, so the 400 ms
    // of total must cut its delay of 5 s; the large one has 5000 bytes against a limit of 1000;
    // the cut one has default limits and breaks off by itself.
    const struct {
        const char* ruta;
        RespuestaPrueba respuesta;
        LimitesHttp limites;
        ErrorRed::Motivo motivo;
    } casos[] = {
        {"/callado", RespuestaPrueba{.silencio = true}, cortos, ErrorRed::Motivo::tiempoAgotado},
        {"/lento", RespuestaPrueba{.retraso = 5s}, LimitesHttp{.sinDatos = {}, .total = 400ms},
         ErrorRed::Motivo::tiempoAgotado},
        {"/grande", RespuestaPrueba{.cuerpo = std::string(5000, 'x')}, LimitesHttp{.maxBytes = 1000},
         ErrorRed::Motivo::demasiadoGrande},
        {"/cortada", RespuestaPrueba{.cuerpo = std::string(5000, 'x'), .cortar = true}, LimitesHttp{},
         ErrorRed::Motivo::conexion},
    };
    for (const auto& c : casos) {
        m_servidor.encolar(c.ruta, c.respuesta);
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(motivoDe([&] { m_cliente.enviar(get(m_servidor.base(QString::fromLatin1(c.ruta)), c.limites)); }),
                  c.motivo)
            << c.ruta;
        // Two seconds are less than the 5 s delay and the 10 s total, so a request that ends
        // sooner was stopped by the limit under test.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s) << c.ruta;
    }
    // Nobody listening.
    ServidorPrueba* cerrado = new ServidorPrueba;
    // The address is taken while the server lives and used after it is deleted, when its port no
    // longer answers. It is created with new so that the test decides when it ends.
    const QString url = cerrado->base();
    delete cerrado;
    EXPECT_EQ(motivoDe([&] { m_cliente.enviar(get(url)); }), ErrorRed::Motivo::conexion);

    // What the till says of a broken connection is a Spanish sentence naming the server, none of libcurl's English.
    m_servidor.encolar("/cortada", RespuestaPrueba{.cuerpo = std::string(5000, 'x'), .cortar = true});
    // Both failures have the same reason, conexion, but their sentences differ, since what the
    // user can do differs: check that the server is on, or know that it stopped halfway.
    const struct {
        QString url;
        QString mensaje;
    } frases[] = {
        {url, QStringLiteral("No se pudo comunicar con el servidor «127.0.0.1»: no contestó en esa dirección; revisa "
                             "que esté encendido, en la misma red y con su puerto abierto.")},
        {m_servidor.base(QStringLiteral("/cortada")),
         QStringLiteral("No se pudo comunicar con el servidor «127.0.0.1»: la conexión se cortó antes de que "
                        "terminara de responder.")},
    };
    for (const auto& f : frases) {
        EXPECT_EQ(mensajeDe([&] { m_cliente.enviar(get(f.url)); }).toStdString(), f.mensaje.toStdString())
            << f.url.toStdString();
    }
}

TEST_F(ClienteHttpPrueba, LosTrozosDeUnaRespuestaExitosaVanAlLlamador) {
    // Large enough to arrive in several pieces, which the count of trozos below relies on.
    const std::string grande(300'000, 'q');
    m_servidor.encolar("/archivo", RespuestaPrueba{200, "application/octet-stream", grande});
    QByteArray juntado;
    int trozos = 0;
    PeticionHttp p = get(m_servidor.base(QStringLiteral("/archivo")));
    // With a callback set, the body of a successful answer goes to it in order and r.cuerpo stays
    // empty, so a large file need not be held in memory. The piece is only a view, so the callback
    // copies what it keeps.
    p.alRecibir = [&](QByteArrayView trozo) {
        juntado += trozo;
        ++trozos;
    };
    const auto r = m_cliente.enviar(p);
    EXPECT_EQ(r.estado, 200);
    EXPECT_TRUE(r.cuerpo.isEmpty());
    EXPECT_EQ(juntado.toStdString(), grande);
    EXPECT_GT(trozos, 1);

    // An error answer keeps its body for the caller and never reaches the callback.
    m_servidor.encolar("/archivo", RespuestaPrueba{404, "text/plain", "no está"});
    juntado.clear();
    // The same request is used again with its callback still set, so the empty juntado shows that
    // the 404 body did not go there and could not end up inside a downloaded file.
    EXPECT_EQ(m_cliente.enviar(p).cuerpo, "no está");
    EXPECT_TRUE(juntado.isEmpty());

    // A callback that throws stops the transfer; its failure reaches the caller as it was.
    m_servidor.encolar("/archivo", RespuestaPrueba{200, "application/octet-stream", grande});
    p.alRecibir = [](QByteArrayView) { throw ErrorEstado(QStringLiteral("Disco lleno")); };
    // The type must be ErrorEstado: if the stopped transfer were reported as a broken connection,
    // the caller would lose the real cause.
    EXPECT_THROW(m_cliente.enviar(p), ErrorEstado);
}

// Eight threads share one client and make ten requests each, 80 in all. The server repeats the
// path and the number that it was asked for, so an answer handed to the wrong thread does not
// match and is missing from the count.
TEST_F(ClienteHttpPrueba, LlamadasConcurrentesSobreUnSoloCliente) {
    m_servidor.alRecibir([](const PeticionRecibida& p) {
        return RespuestaPrueba{200, "text/plain", p.ruta + "?" + p.parametros.at("n")};
    });
    std::atomic<int> bien{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < 8; ++h) {
        // The thread number h is captured by value because the loop goes on changing it. The rest
        // is captured by reference, which holds because the threads are joined before those
        // variables go out of scope.
        hilos.emplace_back([&, h] {
            for (int i = 0; i < 10; ++i) {
                const QString ruta = QStringLiteral("/hilo%1").arg(h);
                const auto r = m_cliente.enviar(get(m_servidor.base(ruta + QStringLiteral("?n=%1").arg(i))));
                // Thread 3 on its request 7 asks for /hilo3?n=7 and must read /hilo3?7.
                if (r.texto(true) == ruta + QStringLiteral("?%1").arg(i)) {
                    ++bien;
                }
            }
        });
    }
    for (auto& h : hilos) {
        h.join();
    }
    EXPECT_EQ(bien.load(), 80);
}

// A certificate is accepted because the system trusts it, because this is the first contact and
// the caller allowed it, or because it matches a pinned fingerprint. The server's count of
// requests served goes 0, 1, 3 and stays at 3, which shows that a refusal comes before the request
// is sent.
TEST(ClienteHttpTls, UnCertificadoQueNoEsDeConfianzaSeRechazaSalvoElFijadoOAlVincular) {
    ServidorTlsPrueba servidor;
    ClienteHttp cliente;
    try {
        cliente.enviar(get(servidor.base(QStringLiteral("localhost"))));
        ADD_FAILURE();
    } catch (const ErrorRed& e) {
        EXPECT_EQ(e.motivo(), ErrorRed::Motivo::conexion);
        EXPECT_EQ(e.mensaje().toStdString(), "No se pudo comunicar con el servidor «localhost»: su certificado no es "
                                             "de confianza para esta computadora, y no se le mandó nada.");
    }
    EXPECT_EQ(servidor.atendidas(), 0);

    // Trust on first use: the certificate is accepted and its fingerprint answered, whatever name it holds.
    PeticionHttp primera = get(servidor.base());
    primera.confiarPrimeraVez = true;
    const RespuestaHttp r = cliente.enviar(primera);
    EXPECT_EQ(r.estado, 200);
    // The caller gets the fingerprint in huellaNueva so that it can store it and pin the requests
    // that follow.
    EXPECT_EQ(r.huellaNueva, servidor.huella());
    EXPECT_EQ(servidor.atendidas(), 1);

    // Pinned: that certificate and no other, however the fingerprint was written.
    PeticionHttp fijada = get(servidor.base());
    // In lower case and without colons it is still the same fingerprint, so the comparison must
    // ignore how it is written.
    fijada.huellaFijada = servidor.huella().toLower().remove(QLatin1Char(':'));
    EXPECT_EQ(cliente.enviar(fijada).estado, 200);
    // A pinned request brings no new fingerprint, as there is nothing new to store. The two calls
    // take the count from 1 to 3.
    EXPECT_FALSE(cliente.enviar(fijada).huellaNueva);
    EXPECT_EQ(servidor.atendidas(), 3);
    // SHA-256 gives 32 bytes, so this fingerprint is well formed and fails only because it is not
    // this server's.
    const QString otra = textoHuella(QByteArray(32, '\x5A'));
    fijada.huellaFijada = otra;
    fijada.confiarPrimeraVez = true; // a pinned fingerprint wins over trust on first use
    try {
        cliente.enviar(fijada);
        ADD_FAILURE();
    } catch (const ErrorRed& e) {
        EXPECT_EQ(e.motivo(), ErrorRed::Motivo::certificadoDistinto);
        // The exception carries the fingerprint that the server showed, and its message holds
        // both, so that the user can compare them with the one on the server.
        EXPECT_EQ(e.huellaVista(), servidor.huella());
        EXPECT_TRUE(e.mensaje().contains(servidor.huella())) << e.mensaje().toStdString();
        EXPECT_TRUE(e.mensaje().contains(otra)) << e.mensaje().toStdString();
    }
    EXPECT_EQ(servidor.atendidas(), 3); // nothing reached it
}

TEST(ClienteHttpTls, SinLosCertificadosDelSistemaUnaCajaSeVinculaYHablaConSuServidorFijado) {
    // A computer without the system's trust store (no ca-certificates): the file is not there.
    QTemporaryDir dir;
    ServidorTlsPrueba servidor;
    // The third argument is the file of trusted certificates. The temporary directory is empty, so
    // the path leads nowhere; encodeName turns it into the bytes that the file system uses.
    ClienteHttp cliente({}, {}, QFile::encodeName(dir.filePath(QStringLiteral("certs/ca-certificates.crt"))));
    // What the system must check cannot be checked.
    EXPECT_EQ(motivoDe([&] { cliente.enviar(get(servidor.base())); }), ErrorRed::Motivo::conexion);
    EXPECT_EQ(servidor.atendidas(), 0);

    // The link needs no certificate authority: the certificate is taken on first use and its fingerprint answered.
    PeticionHttp primera = get(servidor.base());
    primera.confiarPrimeraVez = true;
    const RespuestaHttp r = cliente.enviar(primera);
    EXPECT_EQ(r.estado, 200);
    EXPECT_EQ(r.huellaNueva, servidor.huella());

    // Nor does every request after it, pinned to that fingerprint; another certificate is still refused.
    PeticionHttp fijada = get(servidor.base());
    fijada.huellaFijada = servidor.huella();
    EXPECT_EQ(cliente.enviar(fijada).estado, 200);
    // Two requests served: the first contact and the pinned one. The one that relied on the
    // system's certificates added nothing.
    EXPECT_EQ(servidor.atendidas(), 2);
    fijada.huellaFijada = textoHuella(QByteArray(32, '\x5A'));
    // Even without a trust store the reason is certificadoDistinto and not conexion: a pinned
    // request is judged by its fingerprint, so the user learns that the certificate changed.
    EXPECT_EQ(motivoDe([&] { cliente.enviar(fijada); }), ErrorRed::Motivo::certificadoDistinto);
    EXPECT_EQ(servidor.atendidas(), 2);
}
