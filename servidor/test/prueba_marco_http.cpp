// Where a request ends on a connection: its head and its body's framing, read from bytes that come in pieces of any
// size, and the request as the HTTP library is given it.
#include "servidor/marco_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pruebas_marco {

using pos::servidor::LimitesMarco;
using pos::servidor::MarcoHttp;
using Paso = MarcoHttp::Paso;

struct Lectura {
    Paso paso = Paso::falta;
    int rechazo = 0;
    std::size_t fin = 0;
    bool continuar = false;
    bool cierra = false;
    int avisosDeCuerpo = 0; // times the head was said to be in with its body to come
    std::string reescrita;  // once whole: the request as the library gets it
    std::string detras;     // once whole: what followed it, as it stays after the rewrite
};

// Reads `datos` handed over in pieces of `pieza` bytes, as a socket might give them, until the request is whole or
// refused or the bytes run out.
Lectura leer(const std::string& datos, LimitesMarco limites, std::size_t pieza) {
    MarcoHttp marco(limites);
    Lectura l;
    for (std::size_t hay = std::min(pieza, datos.size());; hay = std::min(hay + pieza, datos.size())) {
        l.paso = marco.avanzar(std::string_view(datos).substr(0, hay));
        if (l.paso == Paso::cuerpo) {
            ++l.avisosDeCuerpo;
            l.paso = Paso::falta;
        }
        if (l.paso != Paso::falta || hay == datos.size()) {
            break;
        }
    }
    l.rechazo = marco.rechazo();
    l.continuar = marco.esperaContinuar();
    l.cierra = marco.cierra();
    if (l.paso == Paso::completa) {
        l.fin = marco.fin();
        std::string entrada = "(antes)" + datos;
        const std::size_t largo = marco.reescribir(entrada, 7);
        l.reescrita = entrada.substr(7, largo);
        l.detras = entrada.substr(7 + largo);
        EXPECT_EQ(entrada.substr(0, 7), "(antes)");
    }
    return l;
}

std::string post(const std::string& campos, const std::string& cuerpo = {}) {
    return "POST /api/v1/sync/subida HTTP/1.1\r\nHost: tienda\r\n" + campos + "\r\n" + cuerpo;
}
std::string enTrozos(const std::string& cuerpo) {
    return post("Transfer-Encoding: chunked\r\n", cuerpo);
}
// The request as the library gets it: the head's other fields, then the length of the body.
std::string paraLaBiblioteca(const std::string& cuerpo) {
    return "POST /api/v1/sync/subida HTTP/1.1\r\nHost: tienda\r\nContent-Length: " + std::to_string(cuerpo.size()) +
           "\r\n\r\n" + cuerpo;
}

const std::string kOculta = "GET /contrabando HTTP/1.1\r\nHost: tienda\r\n\r\n";

TEST(MarcoHttp, CadaSolicitudTerminaDondeDiceSuMarcoLleguenComoLleguenSusBytes) {
    struct Caso {
        const char* nombre;
        std::string datos;
        Paso paso;
        int rechazo = 0;
        std::string reescrita = {};
        std::string detras = {};
        bool continuar = false;
        LimitesMarco limites = {};
    };
    const std::string oculta = "Content-Length: " + std::to_string(kOculta.size()) + "\r\n";
    const Caso casos[] = {
        {"sin cuerpo", "GET /hola HTTP/1.1\r\nHost: tienda\r\n\r\n", Paso::completa, 0,
         "GET /hola HTTP/1.1\r\nHost: tienda\r\n\r\n"},
        // A body is a body whatever the method: the request it holds is no request.
        {"GET con un cuerpo que esconde una solicitud",
         "GET /hola HTTP/1.1\r\n" + oculta + "Host: tienda\r\n\r\n" + kOculta + "GET /sigue HTTP/1.1\r\n\r\n",
         Paso::completa, 0, "GET /hola HTTP/1.1\r\nHost: tienda\r\n" + oculta + "\r\n" + kOculta,
         "GET /sigue HTTP/1.1\r\n\r\n"},
        {"HEAD con cuerpo", "HEAD /hola HTTP/1.1\r\n" + oculta + "\r\n" + kOculta, Paso::completa, 0,
         "HEAD /hola HTTP/1.1\r\n" + oculta + "\r\n" + kOculta},
        {"OPTIONS con cuerpo", "OPTIONS * HTTP/1.1\r\n" + oculta + "\r\n" + kOculta, Paso::completa, 0,
         "OPTIONS * HTTP/1.1\r\n" + oculta + "\r\n" + kOculta},
        {"largo 0", post("Content-Length: 0\r\n") + kOculta, Paso::completa, 0, paraLaBiblioteca(""), kOculta},
        {"dos largos iguales", post("Content-Length: 4\r\ncontent-length: 4\r\n", "hola"), Paso::completa, 0,
         paraLaBiblioteca("hola")},
        {"largo con ceros delante", post("Content-Length:  004 \r\n", "hola"), Paso::completa, 0,
         paraLaBiblioteca("hola")},
        // Both lengths, or a length that is not a plain number: readers would disagree on the end.
        {"largo y trozos", post("Content-Length: 44\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n" + kOculta),
         Paso::rechazada, 400},
        {"trozos y largo", post("Transfer-Encoding: chunked\r\nContent-Length: 44\r\n", "0\r\n\r\n" + kOculta),
         Paso::rechazada, 400},
        {"dos largos distintos", post("Content-Length: 4\r\nContent-Length: 5\r\n", "holas"), Paso::rechazada, 400},
        {"largo con letras", post("Content-Length: 12abc\r\n"), Paso::rechazada, 400},
        {"largo con signo", post("Content-Length: +4\r\n", "hola"), Paso::rechazada, 400},
        {"largo negativo", post("Content-Length: -1\r\n"), Paso::rechazada, 400},
        {"largo vacío", post("Content-Length:\r\n"), Paso::rechazada, 400},
        {"largo en lista", post("Content-Length: 4, 4\r\n", "hola"), Paso::rechazada, 400},
        {"largo de más", post("Content-Length: 11\r\n"), Paso::rechazada, 413, {}, {}, false, {.cuerpoMaximo = 10}},
        {"largo que no cabe en 64 bits", post("Content-Length: 99999999999999999999999\r\n"), Paso::rechazada, 413},
        // The peer that waits to be told to send its body is told only when the body will be read.
        {"espera el continue", post("Content-Length: 4\r\nExpect: 100-continue\r\n"), Paso::falta, 0, {}, {}, true},
        {"espera el continue y manda el cuerpo",
         post("Expect: 100-continue\r\nContent-Length: 4\r\n", "hola"),
         Paso::completa,
         0,
         paraLaBiblioteca("hola"),
         {},
         true},
        {"espera el continue de un cuerpo de más",
         post("Content-Length: 11\r\nExpect: 100-continue\r\n"),
         Paso::rechazada,
         413,
         {},
         {},
         false,
         {.cuerpoMaximo = 10}},
        // Chunks: extensions, upper case, trailers; the library gets the data, the framing goes.
        {"trozos con extensiones y cola",
         enTrozos("4;nombre=valor\r\nhola\r\n6 ; x\r\n mundo\r\n0\r\nX-Suma: 10\r\n\r\n") + kOculta, Paso::completa, 0,
         paraLaBiblioteca("hola mundo"), kOculta},
        {"trozos en mayúsculas", post("Transfer-Encoding: Chunked\r\n", "A\r\n0123456789\r\n000\r\n\r\n"),
         Paso::completa, 0, paraLaBiblioteca("0123456789")},
        {"trozos sin datos", enTrozos("0\r\n\r\n"), Paso::completa, 0, paraLaBiblioteca("")},
        {"sin el último trozo", enTrozos("4\r\nhola\r\n"), Paso::falta},
        {"sin el último trozo y otra solicitud detrás", enTrozos("4\r\nhola\r\n") + kOculta, Paso::rechazada, 400},
        {"trozo de más de 2^63", enTrozos("8000000000000000\r\n"), Paso::rechazada, 413},
        {"trozo de 2^64", enTrozos("10000000000000000\r\n"), Paso::rechazada, 413},
        {"trozo de más", enTrozos("b\r\n"), Paso::rechazada, 413, {}, {}, false, {.cuerpoMaximo = 10}},
        {"trozos que juntos pasan del tope",
         enTrozos("3\r\nabc\r\n3\r\ndef\r\n"),
         Paso::rechazada,
         413,
         {},
         {},
         false,
         {.cuerpoMaximo = 5}},
        {"trozos que juntos llegan al tope",
         enTrozos("3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
         Paso::completa,
         0,
         paraLaBiblioteca("abcde"),
         {},
         false,
         {.cuerpoMaximo = 5}},
        // Each chunk of one byte brings five of framing.
        {"marco de trozos de más",
         enTrozos("1\r\na\r\n1\r\nb\r\n1\r\nc\r\n1\r\nd\r\n1\r\ne\r\n"),
         Paso::rechazada,
         413,
         {},
         {},
         false,
         {.marcoDeTrozosMaximo = 20}},
        {"cola de más",
         enTrozos("0\r\nX-Cola: " + std::string(30, 'a') + "\r\n\r\n"),
         Paso::rechazada,
         413,
         {},
         {},
         false,
         {.marcoDeTrozosMaximo = 20}},
        {"trozo negativo", enTrozos("-4\r\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"trozo no hexadecimal", enTrozos("zz\r\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"trozo con 0x", enTrozos("0x4\r\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"trozo con un espacio delante", enTrozos(" 4\r\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"trozo con algo detrás", enTrozos("4 4\r\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"trozo más largo de lo que dice", enTrozos("3\r\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"línea de trozo sin CR", enTrozos("4\nhola\r\n0\r\n\r\n"), Paso::rechazada, 400},
        {"línea de trozo sin fin", enTrozos("4;" + std::string(2000, 'x')), Paso::rechazada, 400},
        {"cola que no es campo", enTrozos("0\r\nsin dos puntos\r\n\r\n"), Paso::rechazada, 400},
        {"codificación que no es chunked", post("Transfer-Encoding: gzip\r\n", "hola"), Paso::rechazada, 400},
        {"chunked que no es la última", post("Transfer-Encoding: chunked, gzip\r\n", "0\r\n\r\n"), Paso::rechazada,
         400},
        {"chunked dos veces", post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"),
         Paso::rechazada, 400},
        {"comprimido en trozos", post("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"), Paso::rechazada, 501},
        // The head.
        {"líneas vacías antes de la solicitud", "\r\n\r\nGET /hola HTTP/1.1\r\n\r\n", Paso::completa, 0,
         "GET /hola HTTP/1.1\r\n\r\n"},
        // 64 bytes with its last empty line, and one more.
        {"cabecera de más",
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(30, 'a') + "\r\n\r\n",
         Paso::rechazada,
         431,
         {},
         {},
         false,
         {.cabeceraMaxima = 64}},
        {"cabecera de más sin fin de línea",
         "GET /" + std::string(100, 'a'),
         Paso::rechazada,
         431,
         {},
         {},
         false,
         {.cabeceraMaxima = 64}},
        {"cabecera justo en el tope",
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(29, 'a') + "\r\n\r\n",
         Paso::completa,
         0,
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(29, 'a') + "\r\n\r\n",
         {},
         false,
         {.cabeceraMaxima = 64}},
        // One line, 64 bytes with its CRLF, and one more: a field gets 431 (whole or still coming), a request line 414.
        {"campo de más",
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(52, 'a') + "\r\n\r\n",
         Paso::rechazada,
         431,
         {},
         {},
         false,
         {.lineaMaxima = 64}},
        {"campo de más que aún no termina",
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(60, 'a'),
         Paso::rechazada,
         431,
         {},
         {},
         false,
         {.lineaMaxima = 64}},
        {"campo justo en el tope",
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(51, 'a') + "\r\n\r\n",
         Paso::completa,
         0,
         "GET /hola HTTP/1.1\r\nX-Relleno: " + std::string(51, 'a') + "\r\n\r\n",
         {},
         false,
         {.lineaMaxima = 64}},
        {"línea de solicitud de más",
         "GET /" + std::string(49, 'a') + " HTTP/1.1\r\n\r\n",
         Paso::rechazada,
         414,
         {},
         {},
         false,
         {.lineaMaxima = 64}},
        {"línea de solicitud de más que aún no termina",
         "GET /" + std::string(70, 'a'),
         Paso::rechazada,
         414,
         {},
         {},
         false,
         {.lineaMaxima = 64}},
        {"LF sin CR", "GET /hola HTTP/1.1\r\nHost: tienda\n\r\n" + kOculta, Paso::rechazada, 400},
        {"CR suelto", "GET /hola HTTP/1.1\r\nHost: tienda\rX: 1\r\n\r\n", Paso::rechazada, 400},
        {"campo doblado", post("X-Nada: 1\r\n Content-Length: 4\r\n", "hola"), Paso::rechazada, 400},
        {"espacio antes de los dos puntos", post("Content-Length : 4\r\n", "hola"), Paso::rechazada, 400},
        {"campo sin dos puntos", post("Content-Length 4\r\n", "hola"), Paso::rechazada, 400},
        {"byte nulo en la cabecera", post(std::string("X-Nada: a\0b\r\n", 13)), Paso::rechazada, 400},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Whole, a byte at a time (every line split across reads), and in pieces of 7.
        for (const std::size_t pieza : {c.datos.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(pieza);
            const Lectura l = leer(c.datos, c.limites, pieza);
            EXPECT_EQ(l.paso, c.paso);
            EXPECT_EQ(l.rechazo, c.rechazo);
            EXPECT_EQ(l.continuar, c.continuar);
            EXPECT_LE(l.avisosDeCuerpo, 1);
            if (c.paso == Paso::completa && l.paso == c.paso) {
                EXPECT_EQ(l.fin, c.datos.size() - c.detras.size());
                EXPECT_EQ(l.reescrita, c.reescrita);
                EXPECT_EQ(l.detras, c.detras);
            }
        }
    }
}

// Requests one after the other on a socket: each is read from where the one before ended, after that one was
// rewritten in the same buffer.
TEST(MarcoHttp, LasSolicitudesSeguidasSeLeenUnaTrasOtra) {
    const std::string primera = enTrozos("4\r\nhola\r\n0\r\n\r\n");
    const std::string segunda = "GET /hola HTTP/1.1\r\nContent-Length: 5\r\n\r\nadiosGET /ultima HTTP/1.1\r\n\r\n";
    std::string entrada = primera + segunda;
    MarcoHttp marco;
    std::vector<std::string> leidas;
    for (std::size_t inicio = 0; inicio < entrada.size();) {
        ASSERT_EQ(marco.avanzar(std::string_view(entrada).substr(inicio)), Paso::completa) << inicio;
        const std::size_t largo = marco.reescribir(entrada, inicio);
        leidas.push_back(entrada.substr(inicio, largo));
        inicio += largo;
        marco.reiniciar();
    }
    EXPECT_EQ(leidas, (std::vector<std::string>{paraLaBiblioteca("hola"),
                                                "GET /hola HTTP/1.1\r\nContent-Length: 5\r\n\r\nadios",
                                                "GET /ultima HTTP/1.1\r\n\r\n"}));
}

// Whether the connection serves what comes after a request, as its head says: its options read in any case, as a
// list, over every Connection field; HTTP/1.0 only when it asks to keep the connection; never after a request refused,
// its request line too. The library is told in the one spelling it reads.
TEST(MarcoHttp, LaCabeceraDiceSiLaConexionSirveLaSolicitudDeDetras) {
    struct Caso {
        const char* nombre;
        std::string datos;
        bool cierra;
        int rechazo = 0;
        std::string conexion = {}; // the field the library gets
    };
    const auto get = [](const std::string& version, const std::string& campos) {
        return "GET /hola " + version + "\r\nHost: tienda\r\n" + campos + "\r\n";
    };
    const std::string cierre = "Connection: close\r\n";
    const Caso casos[] = {
        {"HTTP/1.1 sin opciones", get("HTTP/1.1", ""), false},
        {"keep-alive", get("HTTP/1.1", "Connection: keep-alive\r\n"), false},
        {"close", get("HTTP/1.1", "Connection: close\r\n"), true, 0, cierre},
        {"Close", get("HTTP/1.1", "Connection: Close\r\n"), true, 0, cierre},
        {"CLOSE", get("HTTP/1.1", "Connection: CLOSE\r\n"), true, 0, cierre},
        {"keep-alive, close", get("HTTP/1.1", "Connection: keep-alive, close\r\n"), true, 0, cierre},
        {"close entre blancos", get("HTTP/1.1", "connection: upgrade ,\tclose ,\r\n"), true, 0, cierre},
        {"close en un segundo campo", get("HTTP/1.1", "Connection: keep-alive\r\nConnection: close\r\n"), true, 0,
         cierre},
        {"opciones que solo se parecen", get("HTTP/1.1", "Connection: closed, close-x, \"close\"\r\n"), false},
        {"HTTP/1.0 sin opciones", get("HTTP/1.0", ""), true, 0, cierre},
        {"HTTP/1.0 keep-alive", get("HTTP/1.0", "Connection: keep-alive\r\n"), false, 0, "Connection: Keep-Alive\r\n"},
        {"HTTP/1.0 KEEP-ALIVE en un segundo campo", get("HTTP/1.0", "Connection: x\r\nConnection: KEEP-ALIVE\r\n"),
         false, 0, "Connection: Keep-Alive\r\n"},
        {"HTTP/1.0 keep-alive, close", get("HTTP/1.0", "Connection: keep-alive, close\r\n"), true, 0, cierre},
        {"HTTP/1.0 con largo y keep-alive",
         "POST /hola HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 4\r\n\r\nhola", false, 0,
         "Connection: Keep-Alive\r\n"},
        // HTTP/1.0 has no transfer codings: a reader of that version takes no chunk for the end.
        {"HTTP/1.0 en trozos y keep-alive",
         "POST /hola HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", true, 400},
        // A request line that is not one.
        {"versión 2.0", get("HTTP/2.0", ""), true, 400},
        {"versión en minúsculas", get("http/1.1", ""), true, 400},
        {"versión 1.2", get("HTTP/1.2", ""), true, 400},
        {"sin versión", "GET /hola\r\nHost: tienda\r\n\r\n", true, 400},
        {"solo el método", "GET\r\nHost: tienda\r\n\r\n", true, 400},
        {"dos espacios", "GET  /hola HTTP/1.1\r\n\r\n", true, 400},
        {"espacio al final", "GET /hola HTTP/1.1 \r\n\r\n", true, 400},
        {"una palabra de más con close", "GET /hola HTTP/1.1 x\r\nConnection: close\r\n\r\n", true, 400},
        {"método que no es un nombre", "GE(T /hola HTTP/1.1\r\n\r\n", true, 400},
        {"tabulador en la ruta", "GET /ho\tla HTTP/1.1\r\n\r\n", true, 400},
        // Every refusal closes.
        {"largo que no es número", get("HTTP/1.1", "Content-Length: 4x\r\n"), true, 400},
    };
    const std::string detras = "GET /siguiente HTTP/1.1\r\nHost: tienda\r\n\r\n";
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string datos = c.datos + detras;
        for (const std::size_t pieza : {datos.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(pieza);
            const Lectura l = leer(datos, {}, pieza);
            EXPECT_EQ(l.paso, c.rechazo != 0 ? Paso::rechazada : Paso::completa);
            EXPECT_EQ(l.rechazo, c.rechazo);
            EXPECT_EQ(l.cierra, c.cierra);
            if (l.paso == Paso::completa) {
                EXPECT_EQ(l.detras, detras);
                // The head as the library gets it: the request's other fields, its length, the connection's fate.
                const std::size_t finCabecera = c.datos.find("\r\n\r\n") + 4;
                std::string campos = c.datos.substr(0, finCabecera - 2);
                for (const char* fuera : {"Connection: ", "connection: ", "Content-Length: "}) {
                    for (std::size_t i = campos.find(fuera); i != std::string::npos; i = campos.find(fuera)) {
                        campos.erase(i, campos.find("\r\n", i) + 2 - i);
                    }
                }
                const std::string cuerpo = c.datos.substr(finCabecera);
                const std::string largo = cuerpo.empty() ? "" : "Content-Length: 4\r\n";
                EXPECT_EQ(l.reescrita, campos + largo + c.conexion + "\r\n" + cuerpo);
            }
        }
    }
}

TEST(MarcoHttp, UnRechazoDiceMetodoYRutaSinLaConsulta) {
    MarcoHttp marco({.cabeceraMaxima = 64});
    EXPECT_EQ(marco.avanzar("GET /cuenta/restablecer?enlace=secreto HTTP/1.1\r\nX: " + std::string(64, 'a')),
              Paso::rechazada);
    EXPECT_EQ(marco.rechazo(), 431);
    EXPECT_EQ(marco.metodo(), "GET");
    EXPECT_EQ(marco.ruta(), "/cuenta/restablecer");

    // A request line past the cap of a line, whole.
    MarcoHttp larga({.lineaMaxima = 64});
    EXPECT_EQ(larga.avanzar("GET /cuenta/restablecer?enlace=" + std::string(64, 'a') + " HTTP/1.1\r\n"),
              Paso::rechazada);
    EXPECT_EQ(larga.rechazo(), 414);
    EXPECT_EQ(larga.metodo(), "GET");
    EXPECT_EQ(larga.ruta(), "/cuenta/restablecer");

    const std::string respuesta = pos::servidor::respuestaDeRechazo(431, R"({"mensaje":"x"})");
    EXPECT_EQ(respuesta, "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: application/json\r\n"
                         "Connection: close\r\nContent-Length: 15\r\n\r\n{\"mensaje\":\"x\"}");
    EXPECT_EQ(pos::servidor::respuestaDeRechazo(414, "").substr(0, 27), "HTTP/1.1 414 URI Too Long\r\n");
}

} // namespace pruebas_marco
