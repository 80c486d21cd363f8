// The framing of requests on the server's connections, seen from a socket: where a request ends, which ones are
// refused at once (their size, their lines, their framing) and which close their connection, and how each request
// is written in the log.
#include "enchufe_prueba.h"
#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "servidor/certificado.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// The ways a store is served: a shop's server over https and over plain http, and the cloud service, plain http
// behind its proxy (on PostgreSQL).
struct FormaDeServir {
    const char* nombre;
    bool tls;
    bool nube;
};
constexpr FormaDeServir kFormasDeServir[] = {
    {"tienda https", true, false}, {"tienda http", false, false}, {"nube", false, true}};

std::unique_ptr<ServidorEnPrueba> servidorDeForma(const FormaDeServir& forma) {
    OpcionesServidor opciones;
    if (forma.tls) {
        opciones.tls = crearIdentidad({});
    }
    if (forma.nube) {
        return std::make_unique<ServidorEnPrueba>(opciones, Motor::postgres,
                                                  OpcionesNube{.urlPublica = "https://nube.prueba/"});
    }
    return std::make_unique<ServidorEnPrueba>(opciones);
}

// The server's log lines that hold `texto`.
long lineasCon(const ServidorEnPrueba& s, const std::string& texto) {
    const auto lineas = s.bitacora();
    return std::count_if(lineas.begin(), lineas.end(),
                         [&](const std::string& l) { return l.find(texto) != std::string::npos; });
}

// A field of the head that is `largo` bytes long with its CRLF.
std::string campoDe(std::size_t largo) {
    return "X-Relleno: " + std::string(largo - 13, 'a') + "\r\n";
}

// The answers' status lines in what a socket received, in order.
std::vector<std::string> estados(const std::string& recibido) {
    std::vector<std::string> r;
    for (std::size_t i = recibido.find("HTTP/1.1 "); i != std::string::npos; i = recibido.find("HTTP/1.1 ", i + 1)) {
        r.push_back(recibido.substr(i, 12));
    }
    return r;
}

} // namespace

// A body is a body whatever the method: a request held in one is never served, and the requests after it on the same
// socket still are. Before a proxy (the cloud's setup), a request smuggled that way would have its answer go to
// another client's request. A body in chunks, with an extension and a trailer, reaches its route whole.
TEST(Conexiones, UnaSolicitudEscondidaEnElCuerpoDeOtraNuncaSeAtiende) {
    const std::string oculta = "GET /contrabando HTTP/1.1\r\nHost: tienda\r\n\r\n";
    for (const auto& forma : kFormasDeServir) {
        SCOPED_TRACE(forma.nombre);
        const auto s = servidorDeForma(forma);
        {
            Enchufe e(s->puerto(), "127.0.0.1", forma.tls);
            std::string envio;
            for (const char* metodo : {"GET", "HEAD", "OPTIONS", "DELETE"}) {
                envio += std::string(metodo) +
                         " /hola HTTP/1.1\r\nHost: tienda\r\nContent-Length: " + std::to_string(oculta.size()) +
                         "\r\n\r\n" + oculta;
            }
            const std::string vinculo = vinculoCon(R"("ZZZZZZZZZZ")");
            envio += "POST " + kVincular +
                     " HTTP/1.1\r\nHost: tienda\r\nTransfer-Encoding: chunked\r\n\r\n5;parte=1\r\n" +
                     vinculo.substr(0, 5) + "\r\n" + (std::stringstream() << std::hex << vinculo.size() - 5).str() +
                     "\r\n" + vinculo.substr(5) + "\r\n0\r\nX-Cola: 1\r\n\r\n";
            envio += "GET /adios HTTP/1.1\r\nHost: tienda\r\nConnection: close\r\n\r\n";
            ASSERT_TRUE(e.enviar(envio));
            const std::string recibido = e.recibir(5s);
            EXPECT_TRUE(e.cerrado());
            EXPECT_EQ(estados(recibido), std::vector<std::string>(6, "HTTP/1.1 404")) << recibido;
            EXPECT_THAT(recibido, HasSubstr("Código no válido"));
            EXPECT_TRUE(hastaQue([&] { return lineasCon(*s, " /adios 404") == 1; }, 5s));
            EXPECT_EQ(lineasCon(*s, " /hola 404"), 4);
        }
        // Both lengths: refused, and the connection closes; what the length covers is never read as a request.
        for (const std::string marco : {"Content-Length: 200\r\nTransfer-Encoding: chunked\r\n",
                                        "Transfer-Encoding: chunked\r\nContent-Length: 200\r\n"}) {
            Enchufe e(s->puerto(), "127.0.0.1", forma.tls);
            ASSERT_TRUE(e.enviar("POST " + kVincular + " HTTP/1.1\r\nHost: tienda\r\n" + marco + "\r\n0\r\n\r\n" +
                                 oculta + oculta));
            const std::string recibido = e.recibir(5s);
            EXPECT_TRUE(e.cerrado());
            EXPECT_EQ(estados(recibido), std::vector<std::string>{"HTTP/1.1 400"}) << recibido;
        }
        EXPECT_TRUE(hastaQue([&] { return lineasCon(*s, " 400 ") == 2; }, 5s));
        EXPECT_EQ(lineasCon(*s, "contrabando"), 0);
    }
}

// A request refused for its size or its framing is answered at once, with its status, and its connection closed. The
// head holds 16 KiB, and each of its lines 8 KiB (the HTTP library reads no longer line): past either, a field gets
// 431 and a request line 414, each with a message that says the limits.
TEST(Conexiones, UnaSolicitudQueNoSePuedeLeerSeRechazaAlMomento) {
    struct Caso {
        const char* nombre;
        std::string envio;
        std::string estado;
        std::string dice = "\"mensaje\"";
    };
    const std::string limites = "hasta 16 KiB, y cada línea hasta 8 KiB";
    const std::string post = "POST " + kVincular + " HTTP/1.1\r\nHost: tienda\r\n";
    const Caso casos[] = {
        // Told to send a body past the cap, a client that waits to be told would send it: it is not told.
        {"cuerpo declarado de más", post + "Content-Length: 40000000\r\nExpect: 100-continue\r\n\r\n", "413"},
        {"trozo de más de 2^63", post + "Transfer-Encoding: chunked\r\n\r\n8000000000000000\r\n", "413"},
        {"cabecera de más", "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(20'000, 'a') + "\r\n\r\n", "431"},
        {"un campo de 8.200 bytes", "GET /hola HTTP/1.1\r\n" + campoDe(8200) + "\r\n", "431", limites},
        {"un campo de 17.000 bytes", "GET /hola HTTP/1.1\r\n" + campoDe(17'000) + "\r\n", "431", limites},
        {"un campo de 8.200 bytes que aún no termina", "GET /hola HTTP/1.1\r\n" + campoDe(8200).substr(0, 8195), "431",
         limites},
        {"una línea de solicitud de 8.200 bytes", "GET /" + std::string(8200 - 16, 'a') + " HTTP/1.1\r\n\r\n", "414",
         "cada línea de la cabecera tiene hasta 8 KiB"},
        {"largo que no es número", post + "Content-Length: 12abc\r\n\r\n", "400"},
        {"dos largos distintos", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n123456", "400"},
        {"trozo negativo", post + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhola\r\n0\r\n\r\n", "400"},
    };
    for (const auto& forma : kFormasDeServir) {
        SCOPED_TRACE(forma.nombre);
        const auto s = servidorDeForma(forma);
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nombre);
            Enchufe e(s->puerto(), "127.0.0.1", forma.tls);
            ASSERT_TRUE(e.enviar(c.envio));
            const std::string recibido = e.recibir(5s);
            EXPECT_TRUE(e.cerrado());
            EXPECT_THAT(recibido, ::testing::StartsWith("HTTP/1.1 " + c.estado)) << recibido.substr(0, 300);
            EXPECT_EQ(estados(recibido).size(), 1u) << recibido.substr(0, 300);
            EXPECT_THAT(recibido, HasSubstr(c.dice));
        }
    }
}

// A connection closes after the request that asks for it, whatever the case or place of its option, after an
// HTTP/1.0 request that does not ask to keep it, and after every request refused (its request line too): the request
// sent behind it on the socket is never served. A request that asks to keep it gets the one behind it served.
TEST(Conexiones, TrasUnaSolicitudQuePideCerrarNoSeAtiendeLaDeDetras) {
    struct Caso {
        const char* nombre;
        std::string envio;
        bool cierra;
        std::string estado = "404";
    };
    const auto get = [](const std::string& linea, const std::string& campos) {
        return linea + "\r\nHost: tienda\r\n" + campos + "\r\n";
    };
    const std::string hola = "GET /hola HTTP/1.1";
    const std::string vinculo = vinculoCon(R"("ZZZZZZZZZZ")");
    const Caso casos[] = {
        {"sin opciones", get(hola, ""), false},
        {"un campo de 8.192 bytes", get(hola, campoDe(8192)), false},
        {"keep-alive", get(hola, "Connection: keep-alive\r\n"), false},
        {"HTTP/1.0 keep-alive", get("GET /hola HTTP/1.0", "Connection: keep-alive\r\n"), false},
        {"close", get(hola, "Connection: close\r\n"), true},
        {"Close", get(hola, "Connection: Close\r\n"), true},
        {"keep-alive, close", get(hola, "Connection: keep-alive, close\r\n"), true},
        {"close en un segundo campo", get(hola, "Connection: keep-alive\r\nConnection: close\r\n"), true},
        {"HTTP/1.0 sin opciones", get("GET /hola HTTP/1.0", ""), true},
        {"HTTP/1.0 en trozos y keep-alive",
         "POST " + kVincular +
             " HTTP/1.0\r\nHost: tienda\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n" +
             (std::stringstream() << std::hex << vinculo.size()).str() + "\r\n" + vinculo + "\r\n0\r\n\r\n",
         true, "400"},
        // Request lines the server does not read, and ones the HTTP library refuses.
        {"versión 2.0", get("GET /hola HTTP/2.0", ""), true, "400"},
        {"una palabra de más", get("GET /hola HTTP/1.1 x", "Connection: close\r\n"), true, "400"},
        {"método en minúsculas con close", get("get /hola HTTP/1.1", "Connection: close\r\n"), true, "400"},
        {"método desconocido", get("BREW /hola HTTP/1.1", ""), true, "400"},
    };
    const std::string detras = "GET /siguiente HTTP/1.1\r\nHost: tienda\r\n\r\n";
    for (const auto& forma : kFormasDeServir) {
        SCOPED_TRACE(forma.nombre);
        const auto s = servidorDeForma(forma);
        long servidas = 0;
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nombre);
            Enchufe e(s->puerto(), "127.0.0.1", forma.tls);
            ASSERT_TRUE(e.enviar(c.envio + detras));
            std::string recibido;
            if (c.cierra) {
                recibido = e.recibir(5s);
                EXPECT_TRUE(e.cerrado());
                EXPECT_EQ(estados(recibido), std::vector<std::string>{"HTTP/1.1 " + c.estado}) << recibido;
                EXPECT_THAT(recibido, HasSubstr("Connection: close\r\n"));
            } else {
                EXPECT_TRUE(hastaQue(
                    [&] {
                        recibido += e.recibir(20ms);
                        return estados(recibido).size() == 2 && recibido.ends_with("}");
                    },
                    5s));
                EXPECT_EQ(estados(recibido), std::vector<std::string>(2, "HTTP/1.1 " + c.estado)) << recibido;
                EXPECT_THAT(recibido, ::testing::Not(HasSubstr("Connection: close")));
                EXPECT_FALSE(e.cerrado());
                ++servidas;
            }
        }
        // Only the requests behind one that kept its connection were served.
        EXPECT_TRUE(hastaQue([&] { return lineasCon(*s, " /siguiente ") == servidas; }, 5s));
    }
}

// Whatever its path holds, a request is one line of the log: its method and its path as they came on the wire,
// every byte outside printable ASCII written as %XX. No request writes a line of its own (one that reads like a
// stored upload) or reaches a terminal as a control; a request line refused for its bytes is logged without them.
TEST(Conexiones, CadaSolicitudEsUnaSolaLineaDeLaBitacora) {
    ServidorEnPrueba s;
    struct Caso {
        const char* nombre;
        std::string linea;
        std::string ruta; // as the log writes it
        std::string estado;
    };
    const std::string forjada = "/api%0A2099-01-01T00:00:00Z%20POST%20/api/v1/sync/subida%20200%201.0%20ms";
    const Caso casos[] = {
        {"%0A que escribe una subida", "GET " + forjada + " HTTP/1.1", forjada, "404"},
        {"%0D%0A", "GET /a%0D%0Ab HTTP/1.1", "/a%0D%0Ab", "404"},
        {"%1B y %00", "GET /a%1B[31m%00 HTTP/1.1", "/a%1B[31m%00", "404"},
        {"UTF-8 crudo", "GET /caf\xC3\xA9/\xE2\x80\xAE HTTP/1.1", "/caf%C3%A9/%E2%80%AE", "404"},
        {"UTF-8 crudo en una línea rechazada", "GET /caf\xC3\xA9 HTTP/2.0", "/caf%C3%A9", "400"},
        {"tabulador en una línea rechazada", "GET /a\tb HTTP/1.1", "/a%09b", "400"},
        {"LF crudo", "GET /api\n2099-01-01T00:00:00Z POST /api/v1/sync/subida HTTP/1.1", "-", "400"},
        {"CR crudo", "GET /a\rb HTTP/1.1", "-", "400"},
        {"ESC crudo", "GET /a\x1B[31mb HTTP/1.1", "-", "400"},
        {"NUL crudo", std::string("GET /a\0b HTTP/1.1", 17), "-", "400"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::size_t antes = s.bitacora().size();
        Enchufe e(s.puerto(), "127.0.0.1");
        ASSERT_TRUE(e.enviar(c.linea + "\r\nHost: tienda\r\nConnection: close\r\n\r\n"));
        EXPECT_THAT(e.recibir(5s), ::testing::StartsWith("HTTP/1.1 " + c.estado));
        ASSERT_TRUE(hastaQue([&] { return s.bitacora().size() > antes; }, 5s));
        const auto lineas = s.bitacora();
        ASSERT_EQ(lineas.size(), antes + 1);
        const std::string& l = lineas.back();
        EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](char x) { return x >= 0x20 && x < 0x7f; })) << l;
        // The date, the method, the path, the status and the time.
        std::istringstream campos(l);
        std::string fecha, metodo, ruta, estado;
        campos >> fecha >> metodo >> ruta >> estado;
        EXPECT_EQ(metodo, c.ruta == "-" ? "-" : "GET") << l;
        EXPECT_EQ(ruta, c.ruta) << l;
        EXPECT_EQ(estado, c.estado) << l;
    }
}
