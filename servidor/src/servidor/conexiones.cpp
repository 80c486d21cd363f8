#include "servidor/conexiones.h"

#include "dominio/errores.h"

#include <httplib.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pos::servidor {

namespace {

using RelojMonotono = std::chrono::steady_clock;
using namespace std::chrono;

constexpr std::size_t kLectura = std::size_t{16} * 1024;
constexpr std::chrono::seconds kPlazoDrenar{5};

thread_local bool t_excedido = false;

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

// Waits for the socket (or for the stop signal); false when the deadline passed or the server is stopping.
bool esperar(int fd, short eventos, int parada, RelojMonotono::time_point plazo) {
    for (;;) {
        const auto resta = duration_cast<milliseconds>(plazo - RelojMonotono::now()).count();
        if (resta <= 0) {
            return false;
        }
        pollfd p[2] = {{fd, eventos, 0}, {parada, POLLIN, 0}};
        const int n = ::poll(p, 2, static_cast<int>(std::min<long long>(resta, 1000)));
        if (n < 0 && errno != EINTR) {
            return false;
        }
        if (n > 0) {
            return (p[1].revents & POLLIN) == 0;
        }
    }
}

void despertar(int fd) {
    const std::uint64_t uno = 1;
    [[maybe_unused]] const auto n = ::write(fd, &uno, sizeof(uno));
}

} // namespace

namespace {

struct Conexion;
using PConexion = std::unique_ptr<Conexion>;
using ListaConexiones = std::list<PConexion>;

struct Conexion {
    enum class Estado { saludo, cabecera, espera, trabajando, drenando };

    int fd = -1;
    SSL* ssl = nullptr;
    std::string ip;
    int puerto = 0;
    // Bytes read and not yet handed to a request, from `inicio` on.
    std::string entrada;
    std::size_t inicio = 0;
    Estado estado = Estado::cabecera;
    bool quiereEscribir = false; // the handshake waits to write
    RelojMonotono::time_point plazo{};
    int atendidas = 0;
    bool cerrar = false;
    std::size_t drenados = 0;
    bool sinTls = false; // plain http, and the peer opened with a TLS handshake
    // The accepting thread's bookkeeping: the list that holds it while it waits on its socket, and its place there.
    ListaConexiones* lista = nullptr;
    ListaConexiones::iterator lugar{};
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
    // Makes room before a read: what was handed on goes.
    void compactar() {
        entrada.erase(0, inicio);
        inicio = 0;
    }
    bool cabeceraCompleta() const { return entrada.find("\r\n\r\n", inicio) != std::string::npos; }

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
};

// A request's view of its connection, for the HTTP library: the bytes the head was read into first, then the
// socket, each wait bounded by the request's deadlines and cut short when the server stops.
class Flujo final : public httplib::Stream {
public:
    Flujo(Conexion& c, const LimitesConexiones& l, int parada)
        : m_c(c), m_l(l), m_parada(parada), m_plazoLectura(RelojMonotono::now() + l.plazoCuerpo),
          m_maximo(l.cabeceraMaxima + l.cuerpoMaximo) {}

    bool roto() const { return m_roto; }

    bool is_readable() const override {
        return m_c.disponibles() > 0 || (m_c.ssl && SSL_pending(m_c.ssl) > 0) ||
               esperar(m_c.fd, POLLIN, m_parada, m_plazoLectura);
    }
    bool is_writable() const override { return esperar(m_c.fd, POLLOUT, m_parada, plazoEscritura()); }

    ssize_t read(char* destino, std::size_t n) override {
        if (m_roto || t_excedido) {
            return -1;
        }
        if (m_c.disponibles() == 0) {
            const ssize_t r = llenar();
            if (r <= 0) {
                return r;
            }
        }
        const std::size_t k = std::min(n, m_c.disponibles());
        if (m_entregados + k > m_maximo) {
            t_excedido = true; // the answer still goes out: 413
            return -1;
        }
        std::memcpy(destino, m_c.entrada.data() + m_c.inicio, k);
        m_c.inicio += k;
        m_entregados += k;
        return static_cast<ssize_t>(k);
    }

    ssize_t write(const char* origen, std::size_t n) override {
        std::size_t hecho = 0;
        while (hecho < n && !m_roto) {
            short espera = POLLOUT;
            ssize_t r = 0;
            if (m_c.ssl) {
                ERR_clear_error();
                const int e = SSL_write(m_c.ssl, origen + hecho, static_cast<int>(n - hecho));
                if (e > 0) {
                    r = e;
                } else {
                    const int error = SSL_get_error(m_c.ssl, e);
                    if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) {
                        m_roto = true;
                        break;
                    }
                    espera = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                    r = -1;
                }
            } else {
                r = ::send(m_c.fd, origen + hecho, n - hecho, MSG_NOSIGNAL);
                if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    m_roto = true;
                    break;
                }
            }
            if (r > 0) {
                hecho += static_cast<std::size_t>(r);
            } else if (!esperar(m_c.fd, espera, m_parada, plazoEscritura())) {
                m_roto = true;
            }
        }
        return m_roto ? -1 : static_cast<ssize_t>(n);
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
    RelojMonotono::time_point plazoEscritura() const {
        if (!m_plazoEscritura) {
            m_plazoEscritura = RelojMonotono::now() + m_l.plazoRespuesta;
        }
        return *m_plazoEscritura;
    }

    // Reads more into the connection's bytes, waiting up to the body's deadline: >0, 0 at the end, -1 failure.
    ssize_t llenar() {
        m_c.compactar();
        char bloque[kLectura];
        for (;;) {
            const ssize_t r = m_c.leerSinEsperar(bloque, sizeof(bloque));
            if (r > 0) {
                m_c.entrada.append(bloque, static_cast<std::size_t>(r));
                return r;
            }
            if (r == 0) {
                return 0;
            }
            if (r == -2 ||
                !esperar(m_c.fd, m_c.ssl && m_c.quiereEscribir ? POLLOUT : POLLIN, m_parada, m_plazoLectura)) {
                m_roto = true;
                return -1;
            }
        }
    }

    Conexion& m_c;
    const LimitesConexiones& m_l;
    int m_parada;
    RelojMonotono::time_point m_plazoLectura;
    mutable std::optional<RelojMonotono::time_point> m_plazoEscritura;
    std::size_t m_maximo;
    std::size_t m_entregados = 0;
    bool m_roto = false;
};

} // namespace

struct Conexiones::Impl {
    Impl(LimitesConexiones l, const std::optional<IdentidadTls>& tls, ProcesarSolicitud p)
        : limites(l), procesar(std::move(p)) {
        if (tls) {
            contexto = contextoTls(*tls);
        }
        // Every socket is a file: the total stays within what the process may open, with room for the rest.
        rlimit archivos{};
        if (::getrlimit(RLIMIT_NOFILE, &archivos) == 0 && archivos.rlim_cur != RLIM_INFINITY) {
            const auto cabe = static_cast<long long>(archivos.rlim_cur) - kArchivosReservados;
            limites.total = static_cast<int>(std::max<long long>(16, std::min<long long>(limites.total, cabe)));
        }
        despertador = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        parada = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        sondeo = ::epoll_create1(EPOLL_CLOEXEC);
        if (despertador < 0 || parada < 0 || sondeo < 0) {
            throw ErrorEstado(QStringLiteral("No se pudo preparar el servidor: el sistema no dio más archivos."));
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &kMarcaDespertador;
        ::epoll_ctl(sondeo, EPOLL_CTL_ADD, despertador, &e);
    }
    ~Impl() {
        for (int fd : {escucha, despertador, parada, sondeo}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Files kept for the rest of the server: its database, its workers' needs, the log.
    static constexpr long long kArchivosReservados = 256;
    // Addresses remembered as having sent a whole request head; past this, those not seen for an hour go.
    static constexpr std::size_t kConocidasMaximas = 8192;
    static constexpr int kAceptarPorVuelta = 64; // new sockets taken per turn of the loop
    static inline char kMarcaEscucha = 0;
    static inline char kMarcaDespertador = 0;

    struct PorEquipo {
        int abiertas = 0;
        int trabajando = 0;
    };

    LimitesConexiones limites;
    ProcesarSolicitud procesar;
    ContextoTls contexto;
    int escucha = -1;
    int despertador = -1; // wakes the accepting thread: a connection came back from a worker
    int parada = -1;      // readable for good once the server stops
    int sondeo = -1;      // the event loop's epoll
    std::atomic<bool> parando{false};
    std::atomic<bool> enMarcha{false};

    // Owned by the accepting thread. Each list is in the order its sockets' deadlines fall.
    ListaConexiones extranas;       // shaking hands or reading their first head, from an address never served
    ListaConexiones nuevas;         // the same from an address that has sent a whole head before
    ListaConexiones enReposo;       // served before, waiting for their next head
    ListaConexiones drenando;       // answered and closing
    std::deque<PConexion> enEspera; // head complete, waiting for a slot of their address
    std::map<std::string, PorEquipo> equipos;
    std::unordered_map<std::string, RelojMonotono::time_point> conocidas; // address -> its last whole head
    int abiertas = 0;
    bool escuchando = false;                  // the listening socket is in the loop
    RelojMonotono::time_point pausaAceptar{}; // out of files: accepting waits until then
    std::vector<PConexion> cerradas;          // closed during this turn, freed at its end (events may still name them)

    // Shared with the workers.
    std::mutex mutex;
    std::condition_variable hayTrabajo;
    std::deque<PConexion> cola;
    std::vector<PConexion> devueltas;

    // ---- Accepting thread ----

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
    std::uint32_t eventosDe(const Conexion& c) const { return c.quiereEscribir ? EPOLLOUT : EPOLLIN; }

    // Puts a connection that waits on its socket at the end of a list, watched.
    void esperarEn(ListaConexiones& lista, PConexion c) {
        Conexion& r = *c;
        lista.push_back(std::move(c));
        r.lista = &lista;
        r.lugar = std::prev(lista.end());
        vigilar(r, eventosDe(r));
    }
    // Takes a connection out of its list, no longer watched.
    PConexion sacar(Conexion& c) {
        dejarDeVigilar(c);
        PConexion propia = std::move(*c.lugar);
        c.lista->erase(c.lugar);
        c.lista = nullptr;
        return propia;
    }

    void cerrar(PConexion c, bool reiniciar = false) {
        dejarDeVigilar(*c);
        c->soltar(reiniciar);
        const auto it = equipos.find(c->ip);
        if (it != equipos.end() && --it->second.abiertas <= 0 && it->second.trabajando <= 0) {
            equipos.erase(it);
        }
        --abiertas;
        cerradas.push_back(std::move(c));
    }

    // A connection closed after an answer may still be sending (a body refused before it was read): its answer is
    // sent, then what arrives is read and dropped for a while, so that closing does not reset the connection and
    // lose the answer before the peer reads it.
    void drenar(PConexion c) {
        if (c->ssl) {
            SSL_shutdown(c->ssl);
            SSL_free(c->ssl);
            c->ssl = nullptr;
        }
        ::shutdown(c->fd, SHUT_WR);
        c->estado = Conexion::Estado::drenando;
        c->quiereEscribir = false;
        c->entrada.clear();
        c->inicio = 0;
        c->plazo = RelojMonotono::now() + kPlazoDrenar;
        esperarEn(drenando, std::move(c));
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

    // How many sockets the address may hold: an address that never sent a whole head gets a far smaller share.
    int cupoDe(const std::string& ip) const {
        return conocidas.contains(ip) ? limites.porEquipo : std::min(limites.porEquipo, limites.porEquipoNuevo);
    }

    // At the total: the oldest socket that has not sent its head yet goes; first one of an address never served,
    // then one that never sent a head, then one waiting for its next head, then one closing.
    bool hacerLugar() {
        for (ListaConexiones* lista : {&extranas, &nuevas, &enReposo, &drenando}) {
            if (!lista->empty()) {
                Conexion& victima = *lista->front();
                cerrar(sacar(victima), victima.estado != Conexion::Estado::drenando);
                return true;
            }
        }
        return false;
    }

    void aceptar() {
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
                    if (hacerLugar()) {
                        continue;
                    }
                    pausaAceptar = RelojMonotono::now() + milliseconds(100);
                    escucharSiToca();
                }
                return;
            }
            auto c = std::make_unique<Conexion>();
            c->fd = fd;
            int puerto = 0;
            c->ip = textoIp(a, &puerto);
            c->puerto = puerto;
            c->plazo = RelojMonotono::now() + limites.plazoCabecera;
            const auto it = equipos.find(c->ip);
            const int delEquipo = it == equipos.end() ? 0 : it->second.abiertas;
            if (limites.porEquipo > 0 && delEquipo >= cupoDe(c->ip)) {
                c->soltar(true); // before a byte is read
                continue;
            }
            if (abiertas >= limites.total && !hacerLugar()) {
                c->soltar(true);
                continue;
            }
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
            ++equipos[c->ip].abiertas;
            ++abiertas;
            ListaConexiones& lista = conocidas.contains(c->ip) ? nuevas : extranas;
            esperarEn(lista, std::move(c));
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

    // Moves a connection of the front on with what its socket holds; false when it is to be closed.
    bool avanzar(Conexion& c) {
        if (c.estado == Conexion::Estado::drenando) {
            return drenarMas(c);
        }
        if (c.estado == Conexion::Estado::saludo) {
            ERR_clear_error();
            const int r = SSL_accept(c.ssl);
            if (r != 1) {
                const int error = SSL_get_error(c.ssl, r);
                c.quiereEscribir = error == SSL_ERROR_WANT_WRITE;
                return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
            }
            c.estado = Conexion::Estado::cabecera;
            c.quiereEscribir = false;
        }
        char bloque[kLectura];
        for (;;) {
            if (c.cabeceraCompleta()) {
                return true;
            }
            if (c.disponibles() > limites.cabeceraMaxima) {
                return false; // no head is that long
            }
            c.compactar();
            const ssize_t r = c.leerSinEsperar(bloque, sizeof(bloque));
            if (r == -1) {
                return true;
            }
            if (r <= 0) {
                return false;
            }
            // A TLS handshake at a server without TLS: the till tries https first, and learns at once that this
            // server speaks plain http.
            if (!c.ssl && c.atendidas == 0 && c.entrada.empty() && bloque[0] == '\x16') {
                c.sinTls = true;
                return true;
            }
            c.entrada.append(bloque, static_cast<std::size_t>(r));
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

    // A connection whose head is complete: to a worker when its address may have one more request served.
    void despachar(PConexion c) {
        conocer(c->ip);
        PorEquipo& equipo = equipos[c->ip];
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

    void conocer(const std::string& ip) {
        const auto ahora = RelojMonotono::now();
        if (conocidas.size() >= kConocidasMaximas && !conocidas.contains(ip)) {
            std::erase_if(conocidas, [&](const auto& e) { return ahora - e.second > hours(1); });
            if (conocidas.size() >= kConocidasMaximas) {
                conocidas.clear(); // a flood of addresses: the tills earn their share again with their next head
            }
        }
        conocidas[ip] = ahora;
    }

    // The connections the workers are done with: closed, or back to wait for their next request.
    void recoger() {
        std::vector<PConexion> listas;
        {
            std::lock_guard bloqueo(mutex);
            listas.swap(devueltas);
        }
        for (auto& c : listas) {
            const std::string ip = c->ip;
            --equipos[ip].trabajando;
            if (parando) {
                cerrar(std::move(c));
            } else if (c->cerrar) {
                drenar(std::move(c));
            } else {
                c->estado = Conexion::Estado::cabecera;
                c->plazo = RelojMonotono::now() + limites.plazoCabecera;
                // The next request may be read already (TLS keeps what it decrypted): no wait for the socket.
                if (!avanzar(*c)) {
                    cerrar(std::move(c));
                } else if (c->cabeceraCompleta()) {
                    despachar(std::move(c));
                } else {
                    esperarEn(enReposo, std::move(c));
                }
            }
            // A request of that address that waited for a slot gets it.
            const auto equipo = equipos.find(ip);
            if (equipo == equipos.end() ||
                (limites.trabajosPorEquipo > 0 && equipo->second.trabajando >= limites.trabajosPorEquipo)) {
                continue;
            }
            const auto espera =
                std::find_if(enEspera.begin(), enEspera.end(), [&](const PConexion& e) { return e->ip == ip; });
            if (espera != enEspera.end()) {
                PConexion siguiente = std::move(*espera);
                enEspera.erase(espera);
                despachar(std::move(siguiente));
            }
        }
    }

    // The socket of a waiting connection has news.
    void atenderEvento(Conexion& c) {
        if (c.fd < 0) {
            return; // closed earlier in this turn
        }
        if (!avanzar(c)) {
            cerrar(sacar(c), c.estado != Conexion::Estado::drenando && c.atendidas == 0);
            return;
        }
        if (c.sinTls) {
            responderSinTls(c);
            drenar(sacar(c));
            return;
        }
        if (c.estado == Conexion::Estado::cabecera && c.cabeceraCompleta()) {
            despachar(sacar(c));
            return;
        }
        vigilar(c, eventosDe(c));
    }

    // Closes the connections whose deadline has passed; gives the next deadline.
    RelojMonotono::time_point vencer(RelojMonotono::time_point ahora) {
        RelojMonotono::time_point proximo = ahora + seconds(1);
        for (ListaConexiones* lista : {&extranas, &nuevas, &enReposo, &drenando}) {
            while (!lista->empty() && lista->front()->plazo <= ahora) {
                Conexion& c = *lista->front();
                cerrar(sacar(c), c.atendidas == 0);
            }
            if (!lista->empty()) {
                proximo = std::min(proximo, lista->front()->plazo);
            }
        }
        return proximo;
    }

    void bucle() {
        std::vector<epoll_event> eventos(256);
        while (!parando) {
            recoger();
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
                    atenderEvento(*static_cast<Conexion*>(cual));
                }
            }
            cerradas.clear();
        }
    }

    // ---- Workers ----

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
            const bool ultima = ++c->atendidas >= limites.solicitudesPorConexion;
            t_excedido = false;
            bool sigue = false;
            {
                Flujo flujo(*c, limites, parada);
                try {
                    sigue = procesar(flujo, ultima);
                } catch (...) {
                    sigue = false;
                }
                sigue = sigue && !ultima && !flujo.roto() && !t_excedido;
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

Conexiones::Conexiones(LimitesConexiones limites, const std::optional<IdentidadTls>& tls, ProcesarSolicitud procesar)
    : m(std::make_unique<Impl>(limites, tls, std::move(procesar))) {}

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
    despertar(m->parada); // a worker waiting on its socket stops waiting
    for (auto& t : trabajadores) {
        t.join();
    }
    m->extranas.clear();
    m->nuevas.clear();
    m->enReposo.clear();
    m->drenando.clear();
    m->enEspera.clear();
    m->cola.clear();
    m->devueltas.clear();
    m->cerradas.clear();
    m->equipos.clear();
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
    despertar(m->parada);
    despertar(m->despertador);
}

bool Conexiones::enMarcha() const {
    return m->enMarcha;
}

bool Conexiones::cuerpoExcedido() {
    return t_excedido;
}

} // namespace pos::servidor
