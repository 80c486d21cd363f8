#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
class Stream;
}

// The sockets of the store server. One thread, driven by the sockets' events, accepts them, shakes hands (TLS), and
// reads each request's head without holding a worker, so a device that dawdles or never speaks costs a socket and
// a little memory, never a worker; only a request whose head is complete goes to a worker, which reads its body and
// answers within their deadlines. Every address has a cap on its open sockets (far smaller for an address that has
// never sent a whole request head) and on its requests being served at once. The server never stops accepting: at
// the total, the oldest socket still waiting for a head makes room for the new one.
namespace pos::servidor {

// A certificate and its private key, in PEM.
struct IdentidadTls {
    std::string certificado;
    std::string clave;
};

struct LimitesConexiones {
    std::chrono::milliseconds plazoCabecera{10'000};  // the whole head, from the connection or the last answer
    std::chrono::milliseconds plazoCuerpo{60'000};    // the body, once the head is in
    std::chrono::milliseconds plazoRespuesta{60'000}; // writing the answer
    std::size_t cabeceraMaxima = std::size_t{16} * 1024;
    // Bytes of one request on the wire after its head: the body with room for the framing of a chunked one. The
    // request past them fails with cuerpoExcedido() true.
    std::size_t cuerpoMaximo = std::size_t{33} * 1024 * 1024;
    int porEquipo = 32; // open sockets of one address; 0: no cap on any address (a proxy in front)
    // The same for an address that has not yet sent a whole request head: as many as it may have served at once.
    int porEquipoNuevo = 8;
    int trabajosPorEquipo = 8; // requests of one address being served at once; 0: no cap
    int total = 4096;          // open sockets in all (fewer when the process may not open that many files)
    int trabajadores = 64;
    int solicitudesPorConexion = 100;
};

// Serves one request read from the stream, `ultima` when the connection closes after it; answers whether the
// connection may serve another.
using ProcesarSolicitud = std::function<bool(httplib::Stream& flujo, bool ultima)>;

class Conexiones {
public:
    // With `tls`, every connection speaks TLS with that identity (ErrorEstado when it does not load).
    Conexiones(LimitesConexiones limites, const std::optional<IdentidadTls>& tls, ProcesarSolicitud procesar);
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

    // The request this worker is serving ran past cuerpoMaximo: it is answered 413 and its connection closed.
    static bool cuerpoExcedido();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace pos::servidor
