#include "servidor/conexiones.h"

#include "dominio/errores.h"
#include "servidor/marco_http.h"

#include <httplib.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pos::servidor {

namespace {

using RelojMonotono = std::chrono::steady_clock;
using namespace std::chrono;

constexpr std::size_t kLectura = std::size_t{16} * 1024;
constexpr std::chrono::seconds kPlazoDrenar{5};
// Body bytes any request may have held without counting against its address: a small body never waits for memory.
constexpr std::size_t kCuerpoLibre = std::size_t{64} * 1024;
const std::string kContinuar = "HTTP/1.1 100 Continue\r\n\r\n";

thread_local bool t_caja = false;

struct LiberarContexto {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using ContextoTls = std::unique_ptr<SSL_CTX, LiberarContexto>;

[[noreturn]] void sinTls(const QString& detalle) {
    throw ErrorEstado(QStringLiteral("No se pudo preparar el cifrado (TLS) del servidor: ") + detalle);
}

ContextoTls contextoTls(const IdentidadTls& identidad) {
    ContextoTls ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) {
        sinTls(QStringLiteral("OpenSSL no respondió."));
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    std::unique_ptr<BIO, decltype(&BIO_free)> cert(
        BIO_new_mem_buf(identidad.certificado.data(), static_cast<int>(identidad.certificado.size())), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> clave(
        BIO_new_mem_buf(identidad.clave.data(), static_cast<int>(identidad.clave.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> x509(
        cert ? PEM_read_bio_X509(cert.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        clave ? PEM_read_bio_PrivateKey(clave.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!x509 || !pkey || SSL_CTX_use_certificate(ctx.get(), x509.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), pkey.get()) != 1 || SSL_CTX_check_private_key(ctx.get()) != 1) {
        ERR_clear_error();
        sinTls(QStringLiteral("el certificado o su clave no se pudieron leer."));
    }
    return ctx;
}

// The peer's address as text (an IPv4 address mapped into IPv6 as plain IPv4) and its port.
std::string textoIp(const sockaddr_storage& a, int* puerto) {
    char texto[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        *puerto = ntohs(v6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], texto, sizeof(texto));
        } else {
            inet_ntop(AF_INET6, &v6->sin6_addr, texto, sizeof(texto));
        }
    } else {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        *puerto = ntohs(v4->sin_port);
        inet_ntop(AF_INET, &v4->sin_addr, texto, sizeof(texto));
    }
    return texto;
}

// The key of the device behind an address: IPv4 as it is, IPv6 by its /64.
std::string equipoDe(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        if (!IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            in6_addr red = v6->sin6_addr;
            std::fill(std::begin(red.s6_addr) + 8, std::end(red.s6_addr), std::uint8_t{0});
            char texto[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &red, texto, sizeof(texto));
            return std::string(texto) + "/64";
        }
    }
    int puerto = 0;
    return textoIp(a, &puerto);
}

void despertar(int fd) {
    const std::uint64_t uno = 1;
    [[maybe_unused]] const auto n = ::write(fd, &uno, sizeof(uno));
}

struct Conexion;
using PConexion = std::unique_ptr<Conexion>;
using ListaConexiones = std::list<PConexion>;
using Plazos = std::multimap<RelojMonotono::time_point, Conexion*>;

struct Conexion {
    enum class Estado { saludo, cabecera, cuerpo, espera, trabajando, respondiendo, drenando };

    int fd = -1;
    SSL* ssl = nullptr;
    std::string ip;
    std::string equipo; // the device its address stands for
    int puerto = 0;
    // Bytes read and not yet handed to a request, from `inicio` on.
    std::string entrada;
    std::size_t inicio = 0;
    // Bytes of answers not yet sent, from `enviados` on.
    std::string salida;
    std::size_t enviados = 0;
    Estado estado = Estado::cabecera;
    bool quiereEscribir = false;      // a read (or the handshake) waits to write
    bool escrituraQuiereLeer = false; // a write waits to read
    int atendidas = 0;
    bool cerrar = false;
    std::size_t drenados = 0;
    bool sinTls = false; // plain http, and the peer opened with a TLS handshake

    // The request being read, from `inicio`: where it ends, told by its framing (refused when it cannot be told)
    // and, once whole, written as the HTTP library reads it.
    MarcoHttp marco;
    std::size_t finSolicitud = 0;
    RelojMonotono::time_point inicioCuerpo{};
    bool extrana = false;      // its address had not been answered as a till when its head came
    std::size_t retenidos = 0; // body bytes counted against its address
    bool pausada = false;      // waits for memory, unwatched

    // The accepting thread's bookkeeping: the list that holds it while it waits on its socket, its place there and
    // its deadline.
    ListaConexiones* lista = nullptr;
    ListaConexiones::iterator lugar{};
    RelojMonotono::time_point llegada{}; // when it came to that list
    std::optional<Plazos::iterator> plazo;
    std::uint32_t eventos = 0; // what the event loop watches for; 0 while it is not watched

    Conexion() = default;
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;
    ~Conexion() { soltar(false); }

    // Closes the socket now. `reiniciar`: with a reset and no TLS farewell, for a peer that was never answered
    // (nothing it could lose, and no lingering state kept for it).
    void soltar(bool reiniciar) {
        if (ssl) {
            if (!reiniciar) {
                SSL_shutdown(ssl); // best effort: the socket never blocks
            }
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (fd >= 0) {
            if (reiniciar) {
                const linger sinEspera{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &sinEspera, sizeof(sinEspera));
            }
            ::close(fd);
            fd = -1;
        }
    }

    std::size_t disponibles() const { return entrada.size() - inicio; }
    std::string_view solicitud() const { return std::string_view(entrada).substr(inicio); }
    // Makes room before a read: what was handed on goes.
    void compactar() {
        entrada.erase(0, inicio);
        inicio = 0;
    }
    bool porEnviar() const { return enviados < salida.size(); }

    // One read of what the socket holds, without waiting: >0 bytes, 0 end, -1 nothing yet, -2 failure.
    ssize_t leerSinEsperar(char* destino, std::size_t n) {
        if (ssl) {
            ERR_clear_error();
            const int r = SSL_read(ssl, destino, static_cast<int>(n));
            if (r > 0) {
                return r;
            }
            switch (SSL_get_error(ssl, r)) {
            case SSL_ERROR_WANT_READ:
                quiereEscribir = false;
                return -1;
            case SSL_ERROR_WANT_WRITE:
                quiereEscribir = true;
                return -1;
            case SSL_ERROR_ZERO_RETURN:
                return 0;
            default:
                return -2;
            }
        }
        const ssize_t r = ::recv(fd, destino, n, 0);
        if (r >= 0) {
            return r;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
    }

    // Sends what waits in `salida` as far as the socket takes it: 1 all sent, 0 the rest waits, -1 failure.
    int enviarSinEsperar() {
        while (porEnviar()) {
            const std::size_t n = std::min<std::size_t>(salida.size() - enviados, INT_MAX);
            ssize_t r = 0;
            if (ssl) {
                ERR_clear_error();
                const int e = SSL_write(ssl, salida.data() + enviados, static_cast<int>(n));
                if (e <= 0) {
                    const int error = SSL_get_error(ssl, e);
                    if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) {
                        return -1;
                    }
                    escrituraQuiereLeer = error == SSL_ERROR_WANT_READ;
                    return 0;
                }
                r = e;
            } else {
                r = ::send(fd, salida.data() + enviados, n, MSG_NOSIGNAL);
                if (r < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    if (errno != EAGAIN && errno != EWOULDBLOCK) {
                        return -1;
                    }
                    escrituraQuiereLeer = false;
                    return 0;
                }
            }
            enviados += static_cast<std::size_t>(r);
        }
        salida.clear();
        enviados = 0;
        return 1;
    }
};

// A request's view of its connection, for the HTTP library: the request's own bytes, all read already, and the
// socket for the answer, which takes what it can at once; the rest is kept for the accepting thread to send. It
// never waits on the peer.
class Flujo final : public httplib::Stream {
public:
    // antesDeResponder runs once, before the answer's first byte leaves.
    Flujo(Conexion& c, std::function<void()> antesDeResponder)
        : m_c(c), m_fin(c.inicio + c.finSolicitud), m_antesDeResponder(std::move(antesDeResponder)) {}

    bool roto() const { return m_roto; }
    // Drops what the library left of the request (a body that its route takes none of): the next request starts
    // where the connections found this one ends.
    void saltarResto() { m_c.inicio = m_fin; }

    bool is_readable() const override { return m_c.inicio < m_fin; }
    bool is_writable() const override { return !m_roto; }

    ssize_t read(char* destino, std::size_t n) override {
        if (m_roto) {
            return -1;
        }
        if (m_c.inicio >= m_fin) {
            return 0;
        }
        const std::size_t k = std::min(n, m_fin - m_c.inicio);
        std::memcpy(destino, m_c.entrada.data() + m_c.inicio, k);
        m_c.inicio += k;
        return static_cast<ssize_t>(k);
    }

    ssize_t write(const char* origen, std::size_t n) override {
        if (m_roto) {
            return -1;
        }
        if (m_antesDeResponder) {
            std::exchange(m_antesDeResponder, nullptr)();
        }
        m_c.salida.append(origen, n);
        if (m_c.enviarSinEsperar() < 0) {
            m_roto = true;
            return -1;
        }
        return static_cast<ssize_t>(n);
    }

    void get_remote_ip_and_port(std::string& ip, int& puerto) const override {
        ip = m_c.ip;
        puerto = m_c.puerto;
    }
    void get_local_ip_and_port(std::string& ip, int& puerto) const override {
        sockaddr_storage a{};
        socklen_t largo = sizeof(a);
        if (::getsockname(m_c.fd, reinterpret_cast<sockaddr*>(&a), &largo) == 0) {
            ip = textoIp(a, &puerto);
        }
    }
    // The library's request handling never asks for it (it reads and writes through this stream only).
    socket_t socket() const override { return m_c.fd; }

private:
    Conexion& m_c;
    std::size_t m_fin;
    std::function<void()> m_antesDeResponder;
    bool m_roto = false;
};

} // namespace

std::string equipoDeIp(const std::string& ip) {
    sockaddr_storage a{};
    if (inet_pton(AF_INET, ip.c_str(), &reinterpret_cast<sockaddr_in*>(&a)->sin_addr) == 1) {
        a.ss_family = AF_INET;
    } else if (inet_pton(AF_INET6, ip.c_str(), &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr) == 1) {
        a.ss_family = AF_INET6;
    } else {
        return {};
    }
    return equipoDe(a);
}

struct Conexiones::Impl {
    Impl(LimitesConexiones l, const std::optional<IdentidadTls>& tls, ProcesarSolicitud p, RechazarSolicitud r)
        : limites(l), procesar(std::move(p)), rechazarSolicitud(std::move(r)) {
        if (tls) {
            contexto = contextoTls(*tls);
        }
        // Every socket is a file: the total stays within what the process may open, with room for the rest.
        rlimit archivos{};
        if (::getrlimit(RLIMIT_NOFILE, &archivos) == 0 && archivos.rlim_cur != RLIM_INFINITY) {
            const auto cabe = static_cast<long long>(archivos.rlim_cur) - kArchivosReservados;
            limites.total = static_cast<int>(std::max<long long>(16, std::min<long long>(limites.total, cabe)));
        }
        limites.ritmoCuerpo = std::max<std::size_t>(1, limites.ritmoCuerpo);
        despertador = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        sondeo = ::epoll_create1(EPOLL_CLOEXEC);
        if (despertador < 0 || sondeo < 0) {
            throw ErrorEstado(QStringLiteral("No se pudo preparar el servidor: el sistema no dio más archivos."));
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &kMarcaDespertador;
        ::epoll_ctl(sondeo, EPOLL_CTL_ADD, despertador, &e);
    }
    ~Impl() {
        for (int fd : {escucha, despertador, sondeo}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Files kept for the rest of the server: its database, its workers' needs, the log.
    static constexpr long long kArchivosReservados = 256;
    static constexpr int kAceptarPorVuelta = 64; // new sockets taken per turn of the loop
    // At the total, how long a socket of an address not known has to speak before another such one takes its place.
    static constexpr std::chrono::seconds kTiempoParaHablar{1};
    static inline char kMarcaEscucha = 0;
    static inline char kMarcaDespertador = 0;

    struct PorEquipo {
        int abiertas = 0;
        int trabajando = 0;
        std::size_t retenidos = 0;         // body bytes of its requests held past each one's free share
        std::vector<Conexion*> enExtranas; // its sockets in `extranas`, in the order they came
    };

    // Where a connection's turn left it.
    enum class Paso { esperar, pausar, cerrar, sinTls, cuerpo, completa, respondida };

    LimitesConexiones limites;
    ProcesarSolicitud procesar;
    RechazarSolicitud rechazarSolicitud;
    ContextoTls contexto;
    int escucha = -1;
    int despertador = -1; // wakes the accepting thread: a connection came back from a worker, or the server stops
    int sondeo = -1;      // the event loop's epoll
    std::atomic<bool> parando{false};
    std::atomic<bool> enMarcha{false};

    // Owned by the accepting thread. Each list is in the order its sockets came to it.
    ListaConexiones extranas;         // shaking hands or reading their first head, from an address not known
    ListaConexiones nuevas;           // the same from an address answered as a till before
    ListaConexiones cuerposExtranos;  // reading a body, from an address that was not known when its head came
    ListaConexiones cuerposConocidos; // reading a body, from an address answered as a till before
    ListaConexiones respondiendo;     // sending the rest of an answer
    ListaConexiones enReposo;         // served before, waiting for their next head
    ListaConexiones drenando;         // answered and closing
    Plazos plazos;                    // the deadline of every connection in a list
    std::deque<PConexion> enEspera;   // whole, waiting for a slot of their address
    std::map<std::string, PorEquipo> equipos;
    // The addresses with sockets in `extranas`, by how many they hold there (kept while there are caps per address).
    std::set<std::pair<std::size_t, std::string>> porExtranas;
    std::size_t retenidosExtranos = 0; // body bytes held for connections of addresses not known
    // Addresses answered as tills, the least recently answered first.
    std::list<std::string> conocidas;
    std::unordered_map<std::string, std::list<std::string>::iterator> lugarConocida;
    int abiertas = 0;
    bool escuchando = false;                  // the listening socket is in the loop
    RelojMonotono::time_point pausaAceptar{}; // out of files: accepting waits until then
    bool hayPausadas = false;                 // some body waits for memory
    std::vector<Conexion*> porReanudar;       // bodies whose memory came free this turn
    std::vector<PConexion> cerradas;          // closed during this turn, freed at its end (events may still name them)

    // Shared with the workers.
    std::mutex mutex;
    std::condition_variable hayTrabajo;
    std::deque<PConexion> cola;
    std::vector<PConexion> devueltas;
    // Addresses whose answer to a till's request has begun, or that an earlier run knew.
    std::vector<std::string> porConocer;

    // ---- Accepting thread ----

    bool esConocida(const std::string& equipo) const { return lugarConocida.contains(equipo); }

    // An address answered a request with a valid device token: the most recently seen till.
    void conocer(const std::string& equipo) {
        if (const auto it = lugarConocida.find(equipo); it != lugarConocida.end()) {
            conocidas.splice(conocidas.end(), conocidas, it->second);
            return;
        }
        if (conocidas.size() >= std::max<std::size_t>(1, limites.equiposConocidos)) {
            lugarConocida.erase(conocidas.front());
            conocidas.pop_front();
        }
        conocidas.push_back(equipo);
        lugarConocida[equipo] = std::prev(conocidas.end());
    }

    // The addresses the workers began answering as tills. The loop takes them in before it accepts a socket: a till
    // that got its answer and connects again already has its share.
    void conocerLasAnotadas() {
        std::vector<std::string> lista;
        {
            std::lock_guard bloqueo(mutex);
            lista.swap(porConocer);
        }
        for (const auto& equipo : lista) {
            conocer(equipo);
        }
    }

    void vigilar(Conexion& c, std::uint32_t eventos) {
        if (c.eventos == eventos) {
            return;
        }
        epoll_event e{};
        e.events = eventos;
        e.data.ptr = &c;
        ::epoll_ctl(sondeo, c.eventos == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &e);
        c.eventos = eventos;
    }
    void dejarDeVigilar(Conexion& c) {
        if (c.eventos != 0) {
            ::epoll_ctl(sondeo, EPOLL_CTL_DEL, c.fd, nullptr);
            c.eventos = 0;
        }
    }
    static std::uint32_t eventosDe(const Conexion& c) {
        if (c.porEnviar()) {
            return c.escrituraQuiereLeer ? EPOLLIN : EPOLLOUT;
        }
        return c.quiereEscribir ? EPOLLOUT : EPOLLIN;
    }

    void fijarPlazo(Conexion& c, RelojMonotono::time_point plazo) {
        if (c.plazo) {
            plazos.erase(*c.plazo);
        }
        c.plazo = plazos.emplace(plazo, &c);
    }

    // Puts a connection that waits on its socket at the end of a list, with its deadline.
    Conexion& esperarEn(ListaConexiones& lista, PConexion c, RelojMonotono::time_point plazo) {
        Conexion& r = *c;
        lista.push_back(std::move(c));
        r.lista = &lista;
        r.lugar = std::prev(lista.end());
        r.llegada = RelojMonotono::now();
        fijarPlazo(r, plazo);
        if (r.lista == &extranas) {
            contarExtrana(r, true);
        }
        return r;
    }
    // Moves a connection to the end of another list, with a new deadline.
    void moverA(Conexion& c, ListaConexiones& lista, RelojMonotono::time_point plazo) {
        if (c.lista == &extranas) {
            contarExtrana(c, false);
        }
        lista.splice(lista.end(), *c.lista, c.lugar);
        c.lista = &lista;
        c.llegada = RelojMonotono::now();
        fijarPlazo(c, plazo);
    }
    // Takes a connection out of its list, no longer watched and without a deadline.
    PConexion sacar(Conexion& c) {
        if (c.lista == &extranas) {
            contarExtrana(c, false);
        }
        dejarDeVigilar(c);
        if (c.plazo) {
            plazos.erase(*c.plazo);
            c.plazo.reset();
        }
        PConexion propia = std::move(*c.lugar);
        c.lista->erase(c.lugar);
        c.lista = nullptr;
        return propia;
    }

    // A socket comes to `extranas` or leaves it: how many its address holds there.
    void contarExtrana(Conexion& c, bool entra) {
        if (limites.porEquipo <= 0) {
            return;
        }
        auto& lista = equipos[c.equipo].enExtranas;
        if (!lista.empty()) {
            porExtranas.erase({lista.size(), c.equipo});
        }
        if (entra) {
            lista.push_back(&c);
        } else {
            std::erase(lista, &c);
        }
        if (!lista.empty()) {
            porExtranas.emplace(lista.size(), c.equipo);
        }
    }

    void cerrar(PConexion c, bool reiniciar = false) {
        devolverMemoria(*c);
        std::erase(porReanudar, c.get());
        dejarDeVigilar(*c);
        c->soltar(reiniciar);
        const auto it = equipos.find(c->equipo);
        if (it != equipos.end() && --it->second.abiertas <= 0 && it->second.trabajando <= 0) {
            equipos.erase(it);
        }
        --abiertas;
        cerradas.push_back(std::move(c));
    }
    // A connection never answered, or one that did not take its answer, goes with a reset.
    static bool sinRespuesta(const Conexion& c) {
        return c.estado != Conexion::Estado::drenando &&
               (c.atendidas == 0 || c.estado == Conexion::Estado::respondiendo);
    }

    // A connection closed after an answer may still be sending (a body refused before it was read): its answer is
    // sent, then what arrives is read and dropped for a while, so that closing does not reset the connection and
    // lose the answer before the peer reads it.
    void drenar(Conexion& c) {
        if (c.ssl) {
            SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
            c.ssl = nullptr;
        }
        ::shutdown(c.fd, SHUT_WR);
        c.estado = Conexion::Estado::drenando;
        c.quiereEscribir = false;
        c.entrada.clear();
        c.inicio = 0;
        moverA(c, drenando, RelojMonotono::now() + kPlazoDrenar);
    }

    // False once the peer is done or has sent all that is read of it.
    bool drenarMas(Conexion& c) const {
        char bloque[kLectura];
        for (;;) {
            const ssize_t r = ::recv(c.fd, bloque, sizeof(bloque), 0);
            if (r > 0) {
                c.drenados += static_cast<std::size_t>(r);
                if (c.drenados > limites.cabeceraMaxima + limites.cuerpoMaximo) {
                    return false;
                }
                continue;
            }
            return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
    }

    // How many sockets the address may hold: one not answered as a till gets a far smaller share.
    int cupoDe(const std::string& equipo) const {
        return esConocida(equipo) ? limites.porEquipo : std::min(limites.porEquipo, limites.porEquipoNuevo);
    }

    // ---- Memory of the bodies being read ----

    // Whether the connection may read more of its body now.
    bool cabeMas(const Conexion& c) const {
        if (limites.porEquipo <= 0 || c.disponibles() < kCuerpoLibre) {
            return true;
        }
        // A body that holds all there is held goes on in any case: one request always gets through.
        const auto it = equipos.find(c.equipo);
        const std::size_t delEquipo = it == equipos.end() ? 0 : it->second.retenidos;
        return (delEquipo == c.retenidos || delEquipo + kLectura <= limites.memoriaPorEquipo) &&
               (!c.extrana || retenidosExtranos == c.retenidos ||
                retenidosExtranos + kLectura <= limites.memoriaExtranos);
    }
    // Counts what the connection holds past its free share against its address.
    void contarMemoria(Conexion& c) {
        if (limites.porEquipo <= 0) {
            return;
        }
        const std::size_t ahora = c.disponibles() > kCuerpoLibre ? c.disponibles() - kCuerpoLibre : 0;
        PorEquipo& e = equipos[c.equipo];
        e.retenidos = e.retenidos - c.retenidos + ahora;
        if (c.extrana) {
            retenidosExtranos = retenidosExtranos - c.retenidos + ahora;
        }
        c.retenidos = ahora;
    }
    // The connection's body no longer waits in the accepting thread: what it held is free for the others.
    void devolverMemoria(Conexion& c) {
        c.pausada = false;
        if (c.retenidos == 0) {
            return;
        }
        if (const auto it = equipos.find(c.equipo); it != equipos.end()) {
            it->second.retenidos -= c.retenidos;
        }
        if (c.extrana) {
            retenidosExtranos -= c.retenidos;
        }
        c.retenidos = 0;
        if (hayPausadas) {
            hayPausadas = false;
            for (ListaConexiones* lista : {&cuerposConocidos, &cuerposExtranos}) {
                for (auto& p : *lista) {
                    if (p->pausada) {
                        if (cabeMas(*p)) {
                            p->pausada = false;
                            porReanudar.push_back(p.get());
                        } else {
                            hayPausadas = true;
                        }
                    }
                }
            }
        }
    }

    // At the total: the oldest socket that has not sent its request yet goes; first one of an address not known,
    // then a body of such an address, then one of a known address that never sent a head, then one waiting for its
    // next head, then one closing. The bodies of known tills and the answers being sent stay. For a socket of an
    // address not known, only one that has had its time to speak goes (else the newcomer is refused): a flood of
    // such sockets then costs a handshake per socket and that time, not one per socket it sends. But a newcomer
    // whose address holds no socket (`sinEnchufes`: a till the server does not know yet, say) first takes the place
    // of the oldest socket still in its first head of the address not known that holds the most there, when that is
    // two or more: a flood from many addresses never keeps out one address more. The address that gives it up keeps
    // one at least, so such a place is taken only as often as an address comes to hold no socket (a new one, or one
    // whose sockets closed, ran out of time or had their second), not once per socket a flood sends.
    bool hacerLugar(bool paraConocida, bool sinEnchufes = false) {
        if (!paraConocida && sinEnchufes) {
            for (auto it = porExtranas.rbegin(); it != porExtranas.rend() && it->first >= 2; ++it) {
                if (!esConocida(it->second)) {
                    Conexion& victima = *equipos.at(it->second).enExtranas.front();
                    cerrar(sacar(victima), true);
                    return true;
                }
            }
        }
        const auto ahora = RelojMonotono::now();
        for (ListaConexiones* lista : {&extranas, &cuerposExtranos, &nuevas, &enReposo, &drenando}) {
            if (lista->empty()) {
                continue;
            }
            Conexion& victima = *lista->front();
            if (!paraConocida && ahora - victima.llegada < kTiempoParaHablar) {
                continue;
            }
            cerrar(sacar(victima), victima.estado != Conexion::Estado::drenando);
            return true;
        }
        return false;
    }

    void aceptar() {
        conocerLasAnotadas();
        for (int i = 0; i < kAceptarPorVuelta; ++i) {
            sockaddr_storage a{};
            socklen_t largo = sizeof(a);
            const int fd = ::accept4(escucha, reinterpret_cast<sockaddr*>(&a), &largo, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of files: a waiting socket makes room, or accepting waits a moment.
                    if (hacerLugar(true)) {
                        continue;
                    }
                    pausaAceptar = RelojMonotono::now() + milliseconds(100);
                    escucharSiToca();
                }
                return;
            }
            // Refused before a byte is read (a reset): past its address's share, or at the total with no room.
            std::string equipo = equipoDe(a);
            const auto it = equipos.find(equipo);
            const int delEquipo = it == equipos.end() ? 0 : it->second.abiertas;
            const bool conocida = esConocida(equipo);
            if ((limites.porEquipo > 0 && delEquipo >= cupoDe(equipo)) ||
                (abiertas >= limites.total && !hacerLugar(conocida || limites.porEquipo <= 0, delEquipo == 0))) {
                const linger sinEspera{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &sinEspera, sizeof(sinEspera));
                ::close(fd);
                continue;
            }
            auto c = std::make_unique<Conexion>();
            c->fd = fd;
            c->marco = MarcoHttp(LimitesMarco{limites.cabeceraMaxima, limites.cuerpoMaximo});
            int puerto = 0;
            c->ip = textoIp(a, &puerto);
            c->equipo = std::move(equipo);
            c->puerto = puerto;
            const int si = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &si, sizeof(si));
            if (contexto) {
                c->ssl = SSL_new(contexto.get());
                if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
                    ERR_clear_error();
                    c->soltar(true);
                    continue;
                }
                SSL_set_accept_state(c->ssl);
                c->estado = Conexion::Estado::saludo;
            }
            ++equipos[c->equipo].abiertas;
            ++abiertas;
            ListaConexiones& lista = conocida ? nuevas : extranas;
            Conexion& r = esperarEn(lista, std::move(c), RelojMonotono::now() + limites.plazoCabecera);
            vigilar(r, eventosDe(r));
        }
    }

    // The listening socket is watched unless accepting pauses for lack of files.
    void escucharSiToca() {
        const bool toca = RelojMonotono::now() >= pausaAceptar;
        if (toca == escuchando) {
            return;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &kMarcaEscucha;
        ::epoll_ctl(sondeo, toca ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, escucha, &e);
        escuchando = toca;
    }

    // ---- A connection's turn ----

    // Moves a connection on with what its socket holds or takes.
    Paso avanzar(Conexion& c) {
        switch (c.estado) {
        case Conexion::Estado::drenando:
            return drenarMas(c) ? Paso::esperar : Paso::cerrar;
        case Conexion::Estado::respondiendo: {
            const int r = c.enviarSinEsperar();
            return r < 0 ? Paso::cerrar : r == 0 ? Paso::esperar : Paso::respondida;
        }
        case Conexion::Estado::saludo: {
            ERR_clear_error();
            const int r = SSL_accept(c.ssl);
            if (r != 1) {
                const int error = SSL_get_error(c.ssl, r);
                c.quiereEscribir = error == SSL_ERROR_WANT_WRITE;
                return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Paso::esperar : Paso::cerrar;
            }
            c.estado = Conexion::Estado::cabecera;
            c.quiereEscribir = false;
            return leerCabecera(c);
        }
        case Conexion::Estado::cabecera:
            return leerCabecera(c);
        case Conexion::Estado::cuerpo:
            return leerCuerpo(c);
        default:
            return Paso::esperar; // with a worker or waiting for one: not watched
        }
    }

    Paso leerCabecera(Conexion& c) {
        char bloque[kLectura];
        for (;;) {
            switch (c.marco.avanzar(c.solicitud())) {
            case MarcoHttp::Paso::falta:
                break;
            case MarcoHttp::Paso::cuerpo:
                return empezarCuerpo(c);
            case MarcoHttp::Paso::completa:
                return completa(c);
            case MarcoHttp::Paso::rechazada:
                return rechazada(c);
            }
            c.compactar();
            const ssize_t r = c.leerSinEsperar(bloque, sizeof(bloque));
            if (r == -1) {
                return Paso::esperar;
            }
            if (r <= 0) {
                return Paso::cerrar;
            }
            // A TLS handshake at a server without TLS: the till tries https first, and learns at once that this
            // server speaks plain http.
            if (!c.ssl && c.atendidas == 0 && c.entrada.empty() && bloque[0] == '\x16') {
                c.sinTls = true;
                return Paso::sinTls;
            }
            c.entrada.append(bloque, static_cast<std::size_t>(r));
        }
    }

    // The head is in and its body is to come.
    Paso empezarCuerpo(Conexion& c) {
        c.retenidos = 0;
        c.extrana = !esConocida(c.equipo);
        if (c.marco.esperaContinuar()) {
            c.salida += kContinuar; // the peer waits to be told to send its body
        }
        c.inicioCuerpo = RelojMonotono::now();
        return Paso::cuerpo;
    }

    // The request is whole: a worker hands the library the request written as the library reads it, so that the
    // library finds the same end.
    static Paso completa(Conexion& c) {
        c.finSolicitud = c.marco.reescribir(c.entrada, c.inicio);
        return Paso::completa;
    }

    // A request whose framing is refused: a worker answers the refusal, and the connection closes after it.
    static Paso rechazada(Conexion& c) {
        c.finSolicitud = 0;
        return Paso::completa;
    }

    // The deadline of the body being read: longer the more it brings.
    RelojMonotono::time_point plazoDeCuerpo(const Conexion& c) const {
        const std::uint64_t bytes =
            c.marco.enTrozos() ? c.disponibles() - std::min(c.disponibles(), c.marco.finCabecera()) : c.marco.largo();
        return c.inicioCuerpo + limites.plazoCuerpo + milliseconds(bytes * 1000 / limites.ritmoCuerpo);
    }

    Paso leerCuerpo(Conexion& c) {
        if (c.porEnviar()) {
            const int r = c.enviarSinEsperar(); // "100 Continue"
            if (r <= 0) {
                return r < 0 ? Paso::cerrar : Paso::esperar;
            }
        }
        char bloque[kLectura];
        for (;;) {
            switch (c.marco.avanzar(c.solicitud())) {
            case MarcoHttp::Paso::completa:
                return completa(c);
            case MarcoHttp::Paso::rechazada:
                return rechazada(c);
            default:
                break;
            }
            if (!cabeMas(c)) {
                return Paso::pausar;
            }
            c.compactar();
            const ssize_t r = c.leerSinEsperar(bloque, sizeof(bloque));
            if (r == -1) {
                return Paso::esperar;
            }
            if (r <= 0) {
                return Paso::cerrar;
            }
            c.entrada.append(bloque, static_cast<std::size_t>(r));
            contarMemoria(c);
            if (c.marco.enTrozos()) {
                fijarPlazo(c, plazoDeCuerpo(c));
            }
        }
    }

    // Runs a connection held in a list as far as its socket allows, and leaves it where it belongs.
    void atender(Conexion& c) {
        for (;;) {
            switch (avanzar(c)) {
            case Paso::esperar:
                vigilar(c, eventosDe(c));
                return;
            case Paso::pausar:
                dejarDeVigilar(c);
                c.pausada = true;
                hayPausadas = true;
                return;
            case Paso::cerrar:
                cerrar(sacar(c), sinRespuesta(c));
                return;
            case Paso::sinTls:
                responderSinTls(c);
                drenar(c);
                continue;
            case Paso::cuerpo:
                c.estado = Conexion::Estado::cuerpo;
                moverA(c, c.extrana && limites.porEquipo > 0 ? cuerposExtranos : cuerposConocidos, plazoDeCuerpo(c));
                continue;
            case Paso::completa:
                despachar(sacar(c));
                return;
            case Paso::respondida:
                if (c.cerrar) {
                    drenar(c);
                } else {
                    c.estado = Conexion::Estado::cabecera;
                    c.marco.reiniciar();
                    moverA(c, enReposo, RelojMonotono::now() + limites.plazoCabecera);
                }
                continue;
            }
        }
    }

    // The answer to a TLS handshake at a plain-http server, sent without waiting (it fits the socket's buffer).
    static void responderSinTls(Conexion& c) {
        static const std::string cuerpo =
            R"({"mensaje":"Este servidor atiende por http, sin cifrar: la dirección empieza con http://"})";
        static const std::string respuesta = "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n"
                                             "Connection: close\r\nContent-Length: " +
                                             std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
        [[maybe_unused]] const auto n = ::send(c.fd, respuesta.data(), respuesta.size(), MSG_NOSIGNAL);
    }

    // A whole request: to a worker when its address may have one more request served.
    void despachar(PConexion c) {
        devolverMemoria(*c);
        PorEquipo& equipo = equipos[c->equipo];
        if (limites.trabajosPorEquipo > 0 && equipo.trabajando >= limites.trabajosPorEquipo) {
            c->estado = Conexion::Estado::espera;
            enEspera.push_back(std::move(c));
            return;
        }
        ++equipo.trabajando;
        c->estado = Conexion::Estado::trabajando;
        {
            std::lock_guard bloqueo(mutex);
            cola.push_back(std::move(c));
        }
        hayTrabajo.notify_one();
    }

    // The connections the workers are done with: their answers sent, then closed or back for the next request.
    void recoger() {
        conocerLasAnotadas();
        std::vector<PConexion> listas;
        {
            std::lock_guard bloqueo(mutex);
            listas.swap(devueltas);
        }
        for (auto& c : listas) {
            const std::string equipo = c->equipo;
            --equipos[equipo].trabajando;
            if (parando) {
                cerrar(std::move(c));
            } else {
                c->estado = Conexion::Estado::respondiendo;
                atender(esperarEn(respondiendo, std::move(c), RelojMonotono::now() + limites.plazoRespuesta));
            }
            // A request of that address that waited for a slot gets it.
            const auto it = equipos.find(equipo);
            if (it == equipos.end() ||
                (limites.trabajosPorEquipo > 0 && it->second.trabajando >= limites.trabajosPorEquipo)) {
                continue;
            }
            const auto espera =
                std::find_if(enEspera.begin(), enEspera.end(), [&](const PConexion& e) { return e->equipo == equipo; });
            if (espera != enEspera.end()) {
                PConexion siguiente = std::move(*espera);
                enEspera.erase(espera);
                despachar(std::move(siguiente));
            }
        }
    }

    // The bodies that may go on reading now that memory came free.
    void reanudar() {
        std::vector<Conexion*> lista;
        lista.swap(porReanudar);
        for (Conexion* c : lista) {
            if (c->fd >= 0 && c->lista && !c->pausada) {
                atender(*c);
            }
        }
    }

    // Closes the connections whose deadline has passed; gives the next deadline.
    RelojMonotono::time_point vencer(RelojMonotono::time_point ahora) {
        while (!plazos.empty() && plazos.begin()->first <= ahora) {
            Conexion& c = *plazos.begin()->second;
            cerrar(sacar(c), sinRespuesta(c));
        }
        return plazos.empty() ? ahora + seconds(1) : std::min(ahora + seconds(1), plazos.begin()->first);
    }

    void bucle() {
        std::vector<epoll_event> eventos(256);
        while (!parando) {
            recoger();
            reanudar();
            escucharSiToca();
            auto proximo = vencer(RelojMonotono::now());
            if (!escuchando) {
                proximo = std::min(proximo, pausaAceptar);
            }
            cerradas.clear();
            const auto espera =
                std::max<long long>(0, duration_cast<milliseconds>(proximo - RelojMonotono::now()).count() + 1);
            const int n =
                ::epoll_wait(sondeo, eventos.data(), static_cast<int>(eventos.size()), static_cast<int>(espera));
            if (n < 0 && errno != EINTR) {
                break;
            }
            for (int i = 0; i < n; ++i) {
                void* cual = eventos[static_cast<std::size_t>(i)].data.ptr;
                if (cual == &kMarcaDespertador) {
                    std::uint64_t valor = 0;
                    [[maybe_unused]] const auto leido = ::read(despertador, &valor, sizeof(valor));
                } else if (cual == &kMarcaEscucha) {
                    aceptar();
                } else {
                    Conexion& c = *static_cast<Conexion*>(cual);
                    if (c.fd >= 0 && c.lista && !c.pausada) { // not closed or set aside earlier in this turn
                        atender(c);
                    }
                }
            }
            reanudar();
            cerradas.clear();
        }
    }

    // ---- Workers ----

    // Answers a request whose framing was refused; its connection closes after it.
    void rechazar(Flujo& flujo, const Conexion& c) {
        const SolicitudRechazada rechazo{c.marco.rechazo(), c.marco.metodo(), c.marco.ruta()};
        if (rechazarSolicitud) {
            try {
                rechazarSolicitud(flujo, rechazo);
            } catch (...) {
            }
            return;
        }
        const std::string respuesta = respuestaDeRechazo(rechazo.estado, {});
        flujo.write(respuesta.data(), respuesta.size());
    }

    void trabajar() {
        for (;;) {
            PConexion c;
            {
                std::unique_lock bloqueo(mutex);
                hayTrabajo.wait(bloqueo, [&] { return parando || !cola.empty(); });
                if (parando) {
                    return;
                }
                c = std::move(cola.front());
                cola.pop_front();
            }
            // The last of the connection also when its head asks to close: what came after it is never read.
            const bool ultima = ++c->atendidas >= limites.solicitudesPorConexion || c->marco.cierra();
            t_caja = false;
            bool sigue = false;
            {
                // A till's address is known before its answer leaves, not once the loop collects the connection.
                Flujo flujo(*c, [&] {
                    if (t_caja && limites.porEquipo > 0) {
                        std::lock_guard bloqueo(mutex);
                        porConocer.push_back(c->equipo);
                    }
                });
                if (c->marco.rechazo() != 0) {
                    rechazar(flujo, *c);
                } else {
                    try {
                        sigue = procesar(flujo, ultima);
                    } catch (...) {
                        sigue = false;
                    }
                    flujo.saltarResto();
                    sigue = sigue && !ultima && !flujo.roto();
                }
            }
            c->cerrar = !sigue;
            {
                std::lock_guard bloqueo(mutex);
                devueltas.push_back(std::move(c));
            }
            despertar(despertador);
        }
    }
};

Conexiones::Conexiones(LimitesConexiones limites, const std::optional<IdentidadTls>& tls, ProcesarSolicitud procesar,
                       RechazarSolicitud rechazar)
    : m(std::make_unique<Impl>(limites, tls, std::move(procesar), std::move(rechazar))) {}

Conexiones::~Conexiones() {
    detener();
}

int Conexiones::abrir(const std::string& direccion, int puerto) {
    const auto fallo = [&] {
        return ErrorEstado(QStringLiteral("No se pudo escuchar en %1:%2: el puerto está ocupado o la dirección no es "
                                          "de esta computadora.")
                               .arg(QString::fromStdString(direccion))
                               .arg(puerto));
    };
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    pista.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* lista = nullptr;
    if (::getaddrinfo(direccion.c_str(), std::to_string(puerto).c_str(), &pista, &lista) != 0) {
        throw fallo();
    }
    int fd = -1;
    for (addrinfo* a = lista; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        // Rebinding right after a restart is fine (TIME_WAIT); another live listener is not.
        const int si = 1;
        const int no = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof(si));
        if (a->ai_family == AF_INET6) {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
        }
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(lista);
    if (fd < 0) {
        throw fallo();
    }
    sockaddr_storage propia{};
    socklen_t largo = sizeof(propia);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&propia), &largo);
    int elegido = 0;
    textoIp(propia, &elegido);
    if (m->escucha >= 0) {
        ::close(m->escucha);
    }
    m->escucha = fd;
    return elegido;
}

void Conexiones::atender() {
    if (m->parando || m->escucha < 0) {
        return;
    }
    std::vector<std::thread> trabajadores;
    for (int i = 0; i < std::max(1, m->limites.trabajadores); ++i) {
        trabajadores.emplace_back([this] { m->trabajar(); });
    }
    m->enMarcha = true;
    m->bucle();
    m->enMarcha = false;
    {
        std::lock_guard bloqueo(m->mutex);
        m->parando = true;
    }
    m->hayTrabajo.notify_all();
    for (auto& t : trabajadores) {
        t.join();
    }
    m->plazos.clear();
    m->porReanudar.clear();
    m->extranas.clear();
    m->nuevas.clear();
    m->cuerposExtranos.clear();
    m->cuerposConocidos.clear();
    m->respondiendo.clear();
    m->enReposo.clear();
    m->drenando.clear();
    m->enEspera.clear();
    m->cola.clear();
    m->devueltas.clear();
    m->cerradas.clear();
    m->equipos.clear();
    m->porExtranas.clear();
    m->retenidosExtranos = 0;
    m->hayPausadas = false;
    m->abiertas = 0;
    if (m->escuchando) {
        ::epoll_ctl(m->sondeo, EPOLL_CTL_DEL, m->escucha, nullptr);
        m->escuchando = false;
    }
    ::close(m->escucha);
    m->escucha = -1;
}

void Conexiones::detener() {
    {
        std::lock_guard bloqueo(m->mutex);
        m->parando = true;
    }
    m->hayTrabajo.notify_all();
    despertar(m->despertador);
}

bool Conexiones::enMarcha() const {
    return m->enMarcha;
}

void Conexiones::anotarCaja() {
    t_caja = true;
}

void Conexiones::recordar(const std::vector<std::string>& equipos) {
    if (m->limites.porEquipo <= 0) {
        return;
    }
    std::lock_guard bloqueo(m->mutex);
    m->porConocer.insert(m->porConocer.end(), equipos.begin(), equipos.end());
}

} // namespace pos::servidor
