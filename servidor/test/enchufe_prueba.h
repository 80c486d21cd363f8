#pragma once

// Raw sockets to the store server on 127.0.0.1, as the devices of a shop's network hold them (each from a loopback
// address of its own), and the waits of the tests that use them.
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A link body whose code is `codigo` (any JSON text).
inline std::string vinculoCon(const std::string& codigo) {
    return R"({"codigo":)" + codigo + R"(,"dispositivo_id":"caja-1","nombre":"Caja"})";
}

// Connects the socket to the server on 127.0.0.1 from the local address `desde` (each loopback address stands for a
// device of its own). A non-blocking socket counts as connected while its connection is under way.
inline bool conectarDesde(int fd, int puerto, const std::string& desde) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, desde.c_str(), &local.sin_addr);
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<uint16_t>(puerto));
    inet_pton(AF_INET, "127.0.0.1", &destino.sin_addr);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
           (::connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof(destino)) == 0 || errno == EINPROGRESS);
}

// A raw socket to the server on 127.0.0.1 from a loopback address of its own (127.0.0.2, 127.0.1.7…), as a
// device of the shop's network would hold it; with `tls`, the handshake done (trusting any certificate).
class Enchufe {
public:
    Enchufe(int puerto, const std::string& desde, bool tls = false) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!conectarDesde(m_fd, puerto, desde)) {
            throw std::runtime_error("no se pudo conectar desde " + desde);
        }
        if (tls) {
            m_ctx = SSL_CTX_new(TLS_client_method());
            m_ssl = SSL_new(m_ctx);
            SSL_set_fd(m_ssl, m_fd);
            // A device the server refused (too many sockets of its address) may fail here: it counts as closed.
            m_cerrado = SSL_connect(m_ssl) != 1;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Enchufe() {
        if (m_ssl) {
            SSL_free(m_ssl);
            SSL_CTX_free(m_ctx);
        }
        ::close(m_fd);
    }
    Enchufe(const Enchufe&) = delete;
    Enchufe& operator=(const Enchufe&) = delete;

    // False once the server has closed its side.
    bool enviar(const std::string& datos) {
        size_t hecho = 0;
        while (hecho < datos.size() && !m_cerrado) {
            const ssize_t n = m_ssl ? SSL_write(m_ssl, datos.data() + hecho, static_cast<int>(datos.size() - hecho))
                                    : ::send(m_fd, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
            if (n > 0) {
                hecho += static_cast<size_t>(n);
                continue;
            }
            if (m_ssl ? SSL_get_error(m_ssl, static_cast<int>(n)) != SSL_ERROR_WANT_WRITE
                      : (errno != EAGAIN && errno != EWOULDBLOCK)) {
                return false;
            }
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
        return !m_cerrado;
    }
    // What the server sends until it closes, `hasta` arrives, or `espera` passes.
    std::string recibir(std::chrono::milliseconds espera, const std::string& hasta = {}) {
        std::string todo;
        const auto fin = std::chrono::steady_clock::now() + espera;
        while (!m_cerrado && std::chrono::steady_clock::now() < fin &&
               (hasta.empty() || todo.find(hasta) == std::string::npos)) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                leer(todo);
            }
        }
        return todo;
    }
    // Whether nothing at all (a byte, an end, a reset) comes from the server in that time; reads nothing.
    bool callado(std::chrono::milliseconds espera) const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(espera.count())) == 0;
    }
    // Whether the server has closed the connection (an end or a reset), without waiting; what it sent before
    // is dropped.
    bool cerrado() {
        std::string descartado;
        leer(descartado);
        return m_cerrado;
    }

private:
    // What is there to read, without waiting; notes the end.
    void leer(std::string& destino) {
        char bloque[4096];
        while (!m_cerrado) {
            const ssize_t n = m_ssl ? SSL_read(m_ssl, bloque, sizeof(bloque)) : ::recv(m_fd, bloque, sizeof(bloque), 0);
            if (n > 0) {
                destino.append(bloque, static_cast<size_t>(n));
                continue;
            }
            const bool espera = m_ssl ? SSL_get_error(m_ssl, static_cast<int>(n)) == SSL_ERROR_WANT_READ
                                      : n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            m_cerrado = !espera;
            return;
        }
    }

    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    bool m_cerrado = false;
};

// Waits, up to `limite`, until the condition holds.
template <class F> bool hastaQue(F&& condicion, std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condicion()) {
        if (std::chrono::steady_clock::now() >= fin) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// How many of `n` sockets opened at once from `desde` the server serves (a page that does not exist, no token).
inline int servidosDesde(int puerto, const std::string& desde, int n) {
    std::vector<std::unique_ptr<Enchufe>> enchufes;
    for (int i = 0; i < n; ++i) {
        enchufes.push_back(std::make_unique<Enchufe>(puerto, desde));
    }
    int servidos = 0;
    for (auto& e : enchufes) {
        if (e->enviar("GET /api/v1/nada HTTP/1.1\r\nHost: tienda\r\n\r\n") &&
            e->recibir(std::chrono::seconds(5), "\"}").starts_with("HTTP/1.1 404")) {
            ++servidos;
        }
    }
    return servidos;
}
