#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where one HTTP/1.1 request ends on a connection, told from its bytes as they come, in pieces of any size. Its head
// is a request line and header fields, every line ended by CRLF, up to an empty line; its body is what the head
// announces: Content-Length bytes, whatever the method, or a chunked body (chunk extensions and trailers are read and
// dropped). A request whose end a reader could take for another one is refused, and its connection must close after
// the refusal: both lengths, two different lengths, a length or a chunk size that is not a plain number, a coding
// other than chunked, a line that does not end in CRLF, a field folded over two lines or with a space before its
// colon. A proxy in front of the server and the server then never disagree on where a request ends.
//
// The head also says whether its connection serves another request: not after a request refused, one whose
// Connection options (a list, in any case, over any number of fields) hold "close", or one of HTTP/1.0 that does not
// ask for "keep-alive". A request line that is not "method target HTTP/1.1" (or HTTP/1.0) is refused, and so is an
// HTTP/1.0 request with a Transfer-Encoding (HTTP/1.0 has no transfer codings: its end cannot be told for sure).
//
// The request handed on to the HTTP library is the same request written so that the library can find no other end
// and keeps or closes the connection as the head asks: its head without the fields that frame a body, ask for
// "100 Continue" or give connection options (the connections answer those), with one Content-Length of the body when
// there is one, the connection's fate in a field the library reads, and the body itself, unchunked.
namespace pos::servidor {

struct LimitesMarco {
    std::size_t cabeceraMaxima = std::size_t{16} * 1024;      // the head, its last empty line included
    std::size_t cuerpoMaximo = std::size_t{32} * 1024 * 1024; // the body: its declared length, or its chunks' data
    // A chunked body's framing: its size lines with their extensions, the line ends of its data, its trailers.
    std::size_t marcoDeTrozosMaximo = std::size_t{1024} * 1024;
    // One line of the head with its CRLF: the HTTP library reads none longer, so a longer one is refused here.
    std::size_t lineaMaxima = std::size_t{8} * 1024;
};

class MarcoHttp {
public:
    enum class Paso {
        falta,     // more bytes are needed
        cuerpo,    // the head came whole in this call and was accepted; its body is still to come
        completa,  // the request is whole: it ends at fin()
        rechazada, // refused with rechazo(); nothing after it on the connection can be read
    };

    explicit MarcoHttp(LimitesMarco limites = {});

    // Looks at the request's bytes: `datos` starts at its first byte and holds all that has come so far (the bytes
    // of the requests after it too), at least what the last call saw. A whole or refused request stays so.
    Paso avanzar(std::string_view datos);
    // For the next request on the connection.
    void reiniciar();

    // Once the head is in: where it ends, and how its body comes.
    std::size_t finCabecera() const { return m_finCabecera; }
    bool enTrozos() const { return m_trozos; }
    std::uint64_t largo() const { return m_largo; } // the declared length; 0 in chunks or without a body
    // The head asked to be told to send its body ("Expect: 100-continue") and its body is still to come.
    bool esperaContinuar() const { return m_continuar; }
    // Once whole: the request's end.
    std::size_t fin() const { return m_fin; }
    // Once the head is in, or the request refused: its connection closes after its answer, and nothing that comes
    // after it on the connection is read.
    bool cierra() const { return m_cierra; }
    // Once refused: 400 (its request line or its end cannot be read), 413 (a body past the cap), 414 (a request line
    // past the cap of a line), 431 (a head, or one of its fields, past its cap) or 501 (a transfer coding that is not
    // read here).
    int rechazo() const { return m_rechazo; }
    // Once its request line is in: the method and the path (without the query), for the log.
    const std::string& metodo() const { return m_metodo; }
    const std::string& ruta() const { return m_ruta; }

    // Once whole: writes in `entrada`, in place of the request's bytes from `inicio`, the request as the HTTP library
    // reads it; gives its new length (what comes after it in `entrada` stays, right after it).
    std::size_t reescribir(std::string& entrada, std::size_t inicio) const;

private:
    enum class Fase { cabecera, largo, tamano, datos, finDatos, cola, completa, rechazada };

    void rechazar(int estado);
    bool leerCabecera(std::string_view datos);
    bool lineaDePeticion(std::string_view linea);
    bool campo(std::string_view linea);
    void decidirCuerpo();
    void leerCuerpo(std::string_view datos);
    void tamano(std::string_view linea);

    LimitesMarco m_limites;
    Fase m_fase = Fase::cabecera;
    std::size_t m_pos = 0;            // the next byte to look at
    std::size_t m_inicioPeticion = 0; // the request line's first byte (empty lines before it are skipped)
    std::size_t m_finCabecera = 0;
    std::size_t m_fin = 0;
    bool m_lineaDePeticion = false; // the request line is in
    std::string m_metodo;
    std::string m_ruta;
    bool m_http10 = false;
    // What the head's fields say of the connection, and whether it closes after this request.
    bool m_pideCerrar = false;
    bool m_pideMantener = false;
    bool m_cierra = false;
    // What the head's fields say of the body.
    int m_largos = 0;
    bool m_largoInvalido = false;
    bool m_largoEnorme = false;
    std::uint64_t m_largo = 0;
    std::string m_codificaciones; // every Transfer-Encoding value, joined with ","
    bool m_codificado = false;
    bool m_pideContinuar = false;
    bool m_trozos = false;
    bool m_continuar = false;
    std::uint64_t m_resta = 0;        // bytes of the current chunk still to come
    std::uint64_t m_decodificado = 0; // bytes of the chunks' data so far
    int m_rechazo = 0;
};

// The answer to a refused request: its status, a JSON body and the connection's close.
std::string respuestaDeRechazo(int estado, std::string_view cuerpoJson);

} // namespace pos::servidor
