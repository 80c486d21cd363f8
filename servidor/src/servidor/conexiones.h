#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Stream;
}

// The sockets of the store server. One thread, driven by the sockets' events, accepts them, shakes hands (TLS), reads
// each request whole (its head, then its body) and sends what is left of each answer, so a device that dawdles or
// never speaks costs a socket and a little memory, never a worker: a worker gets a request only once all of it is
// in, and its answer goes to the socket as far as the socket takes it at once. A body has a deadline that grows
// with its size. Every address has a cap on its open sockets (far smaller for an address that has not yet been
// answered a request carrying a valid device token), on the body bytes it may have the server hold, and on its
// requests being served at once. The server never stops accepting a till: at the total, the oldest socket still
// waiting for a head (or for the body of an address never answered as a till) makes room for the new one; for a
// newcomer of an address not known, only such a socket that has had a second to speak, or, when the newcomer's
// address holds no socket, one of the address not known that holds the most.
//
// Where a request ends is told by its framing alone, the same for every method (marco_http.h); a request whose end
// cannot be told for sure is refused, and its connection closed after the refusal. A connection closes too after a
// request whose head asks for it (marco_http.h): what the peer sent after that request is dropped, never served.
namespace pos::servidor {

// A certificate and its private key, in PEM.
struct IdentidadTls {
    std::string certificado;
    std::string clave;
};

struct LimitesConexiones {
    std::chrono::milliseconds plazoCabecera{10'000}; // the whole head, from the connection or the last answer
    // A body's time once its head is in: this, and one second more for every `ritmoCuerpo` bytes it brings (those
    // it declares, or those read so far of one sent in chunks).
    std::chrono::milliseconds plazoCuerpo{10'000};
    std::size_t ritmoCuerpo = std::size_t{256} * 1024;
    std::chrono::milliseconds plazoRespuesta{60'000}; // sending what is left of an answer
    // The head, its last empty line included; a longer one is refused with 431.
    std::size_t cabeceraMaxima = std::size_t{16} * 1024;
    // Bytes of one request's body: its declared length, or the data of its chunks. A request that announces more, or
    // sends more in chunks, is refused with 413 at once.
    std::size_t cuerpoMaximo = std::size_t{32} * 1024 * 1024;
    // Bytes of bodies still arriving that the server holds beyond the first 64 KiB of each: those of one address,
    // and those of every address not yet answered as a till together. A body past either waits (its deadline
    // running) until others are done.
    std::size_t memoriaPorEquipo = std::size_t{64} * 1024 * 1024;
    std::size_t memoriaExtranos = std::size_t{256} * 1024 * 1024;
    // Open sockets of one address; 0: no cap of any kind per address (a proxy in front, which keeps them).
    int porEquipo = 32;
    // The same for an address that has not been answered a request with a valid device token: as many as it may
    // have served at once.
    int porEquipoNuevo = 8;
    int trabajosPorEquipo = 8; // requests of one address being served at once; 0: no cap
    int total = 4096;          // open sockets in all (fewer when the process may not open that many files)
    int trabajadores = 64;
    int solicitudesPorConexion = 100;
    // Addresses remembered as tills; past this many, the one answered as a till longest ago is forgotten.
    std::size_t equiposConocidos = 8192;
};

// The device an address stands for, which its caps count: an IPv4 address (mapped into IPv6 too) is one; an IPv6
// address counts by its /64, the network a single device is given. The text of the address (empty if unreadable).
std::string equipoDeIp(const std::string& ip);

// Serves one request read from the stream, `ultima` when the connection closes after it; answers whether the
// connection may serve another. The stream holds the request written as the HTTP library reads it (marco_http.h).
using ProcesarSolicitud = std::function<bool(httplib::Stream& flujo, bool ultima)>;

// A request refused before it is served, for its framing or its size (marco_http.h): its status, and its method and
// path when its request line could be read.
struct SolicitudRechazada {
    int estado = 400;
    std::string metodo;
    std::string ruta;
};
// Writes the answer to a refused request to the stream (respuestaDeRechazo); its connection closes after it.
using RechazarSolicitud = std::function<void(httplib::Stream& flujo, const SolicitudRechazada& rechazo)>;

class Conexiones {
public:
    // With `tls`, every connection speaks TLS with that identity (ErrorEstado when it does not load). Without
    // `rechazar`, a refused request gets its status without a body.
    Conexiones(LimitesConexiones limites, const std::optional<IdentidadTls>& tls, ProcesarSolicitud procesar,
               RechazarSolicitud rechazar = {});
    ~Conexiones();
    Conexiones(const Conexiones&) = delete;
    Conexiones& operator=(const Conexiones&) = delete;

    // Binds and listens; gives the port (the one chosen for 0). ErrorEstado when the address cannot be used.
    int abrir(const std::string& direccion, int puerto);
    // Serves until detener(); the workers finish the requests they hold before it returns.
    void atender();
    // Safe from any thread, also before atender().
    void detener();
    bool enMarcha() const;

    // Called while serving a request that carried a valid device token: once its answer begins, its address has
    // earned the larger share of sockets.
    static void anotarCaja();
    // Devices answered as tills before this run (an earlier run's, from the store), the least recent first: known
    // from the start, before the first socket is accepted when given before atender(). Safe from any thread.
    void recordar(const std::vector<std::string>& equipos);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace pos::servidor
