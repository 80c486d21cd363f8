// The store server as a hostile device on the shop's network meets it: bodies sent in every way, JSON nested
// without end, sockets that dawdle or never speak.
#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/bandeja.h"
#include "servidor/certificado.h"
#include "sync/json.h"

#include <gmock/gmock.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

std::string mensaje(const httplib::Result& r) {
    const Json c = Json::parse(r->body, nullptr, false);
    return c.is_object() && c.contains("mensaje") ? c["mensaje"].get<std::string>() : "(sin mensaje) " + r->body;
}

// A link body whose code is `codigo` (any JSON text).
std::string vinculoCon(const std::string& codigo) {
    return R"({"codigo":)" + codigo + R"(,"dispositivo_id":"caja-1","nombre":"Caja"})";
}

// Connects the socket to the server on 127.0.0.1 from the local address `desde` (each loopback address stands for a
// device of its own). A non-blocking socket counts as connected while its connection is under way.
bool conectarDesde(int fd, int puerto, const std::string& desde) {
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
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string anidado(int niveles) {
    return std::string(static_cast<size_t>(niveles), '[') + std::string(static_cast<size_t>(niveles), ']');
}

} // namespace

class Ataques : public ConMotor {};
INSTANCIAR_MOTORES(Ataques);

TEST_P(Ataques, UnJsonQueAnidaDeMasSeRechazaMientrasSeLee) {
    ServidorEnPrueba s;
    const std::string demasiado = "anida más de 16 niveles";
    // Sixteen levels (the object and fifteen lists) are read; the seventeenth is refused, however long the text.
    struct Caso {
        std::string cuerpo;
        std::string mensaje;
    };
    const Caso casos[] = {
        {vinculoCon(anidado(15)), "Falta el código de vinculación."},
        {vinculoCon(anidado(16)), demasiado},
        {vinculoCon(anidado(1'000'000)), demasiado},
        {std::string(2'000'000, '['), demasiado},
        {std::string(2'000'000, '{'), "El cuerpo de la solicitud debe ser un objeto JSON."},
    };
    for (const auto& c : casos) {
        const auto r = s.post(kVincular, c.cuerpo);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << c.cuerpo.substr(0, 40);
        EXPECT_THAT(mensaje(r), HasSubstr(c.mensaje)) << c.cuerpo.substr(0, 40);
    }
    const std::string token = s.tokenNuevo();
    const auto r = s.post(kSubida, R"({"registros":{"productos":[{"id":)" + anidado(100) + "}]}}", token);
    EXPECT_EQ(r->status, 400);
    EXPECT_THAT(mensaje(r), HasSubstr(demasiado));
}

TEST_P(Ataques, UnCuerpoEnTrozosNoPasaDelTope) {
    ServidorEnPrueba s;
    const std::string cabecera = "POST " + kVincular +
                                 " HTTP/1.1\r\nHost: tienda\r\nContent-Type: application/json\r\nTransfer-Encoding: "
                                 "chunked\r\n\r\n";
    // 40 MiB of "[" in pieces of 1 MiB, with no token: refused once past the cap, not kept whole.
    Enchufe grande(s.puerto(), "127.0.0.1");
    ASSERT_TRUE(grande.enviar(cabecera));
    const std::string trozo = "100000\r\n" + std::string(1024 * 1024, '[') + "\r\n";
    for (int i = 0; i < 40 && grande.enviar(trozo); ++i) {
    }
    grande.enviar("0\r\n\r\n");
    const std::string respuesta = grande.recibir(20s, "\"}");
    EXPECT_THAT(respuesta, ::testing::StartsWith("HTTP/1.1 413")) << respuesta.substr(0, 200);
    EXPECT_THAT(respuesta, HasSubstr("hasta 32 MiB"));

    // A body in pieces under the cap is read as any other.
    Enchufe pequeno(s.puerto(), "127.0.0.1");
    const std::string cuerpo = vinculoCon(R"("ZZZZZZZZZZ")");
    std::string enTrozos = "POST " + kVincular + " HTTP/1.1\r\nHost: tienda\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t i = 0; i < cuerpo.size(); i += 10) {
        const std::string parte = cuerpo.substr(i, 10);
        char largo[16];
        std::snprintf(largo, sizeof(largo), "%zx\r\n", parte.size());
        enTrozos += largo + parte + "\r\n";
    }
    ASSERT_TRUE(pequeno.enviar(enTrozos + "0\r\n\r\n"));
    const std::string otra = pequeno.recibir(10s, "\"}");
    EXPECT_THAT(otra, ::testing::StartsWith("HTTP/1.1 404")) << otra;
    EXPECT_THAT(otra, HasSubstr("Código no válido"));
}

TEST_P(Ataques, DoscientosEnchufesLentosNoDejanSinServicioALasCajas) {
    // Over TLS, as the program serves by default: the handshakes are the front's work too.
    OpcionesServidor opciones;
    opciones.conexiones.plazoCabecera = 3s;
    opciones.conexiones.plazoCuerpo = 1s;
    opciones.tls = crearIdentidad({});
    ServidorEnPrueba s(opciones);
    QTemporaryDir dir;
    // The till answers for itself within a second or fails.
    const LimitesHttp unSegundo{.conexion = 1s, .sinDatos = 1s, .total = 1s};
    CajaPrueba caja(dir.filePath(QStringLiteral("caja")), OpcionesSincronizador{.limites = unSegundo});
    caja.sync().vincular(QString::fromStdString(s.nuevoCodigo()), QStringLiteral("Caja"), s.base());
    const auto ana = caja.dueno();
    const QString producto = caja.crearProducto(ana, QStringLiteral("Pan"), 500, 10'000);
    const qint64 pendientes = caja.pendientes();

    // 100 sockets of one device, each starting a request and then dripping a header line now and then; 60
    // devices with a socket that never speaks, not even to shake hands; 40 sockets of a device that sends whole
    // heads and then a body one byte at a time.
    std::vector<std::unique_ptr<Enchufe>> goteo;
    std::vector<std::unique_ptr<Enchufe>> mudos;
    std::vector<std::unique_ptr<Enchufe>> cuerpos;
    for (int i = 0; i < 100; ++i) {
        goteo.push_back(std::make_unique<Enchufe>(s.puerto(), "127.0.0.2", true));
        goteo.back()->enviar("POST " + kSubida + " HTTP/1.1\r\n");
    }
    for (int i = 1; i <= 60; ++i) {
        mudos.push_back(std::make_unique<Enchufe>(s.puerto(), "127.0.1." + std::to_string(i)));
    }
    for (int i = 0; i < 40; ++i) {
        cuerpos.push_back(std::make_unique<Enchufe>(s.puerto(), "127.0.0.3", true));
        cuerpos.back()->enviar("POST " + kSubida + " HTTP/1.1\r\nHost: tienda\r\nContent-Length: 1000\r\n\r\n{");
    }
    std::jthread gotero([&](std::stop_token alto) {
        while (!alto.stop_requested()) {
            for (auto& e : goteo) {
                e->enviar("X-Lento: 1\r\n");
            }
            for (auto& e : cuerpos) {
                e->enviar(" ");
            }
            std::this_thread::sleep_for(200ms);
        }
    });

    // One device holds at most 32 sockets: the others of 127.0.0.2 are closed at once.
    EXPECT_TRUE(hastaQue(
        [&] { return std::count_if(goteo.begin(), goteo.end(), [](auto& e) { return e->cerrado(); }) >= 68; }, 2s));

    // Meanwhile the till's upload and download are answered, each within its second.
    EXPECT_EQ(caja.sync().subir(), pendientes);
    EXPECT_TRUE(s.fila("productos", producto));
    EXPECT_GE(caja.sync().bajar().recibidos, 1);

    // The deadlines close every dawdling socket, the dripping ones included.
    const auto todos = [](std::vector<std::unique_ptr<Enchufe>>& v) {
        return std::all_of(v.begin(), v.end(), [](auto& e) { return e->cerrado(); });
    };
    EXPECT_TRUE(hastaQue([&] { return todos(goteo) && todos(mudos); }, 10s));
    EXPECT_TRUE(hastaQue([&] { return todos(cuerpos); }, 20s));
    gotero.request_stop();
    // And the server still serves.
    caja.crearProducto(ana, QStringLiteral("Leche"), 2200, 5'000);
    EXPECT_EQ(caja.sync().sincronizar().enviados, 2); // the product and its opening stock
}

namespace {

// A socket a hostile device opens from `desde` and holds without ever finishing a request head: silent (not a byte,
// not even a TLS handshake) or dripping a header line now and then. Non-blocking; dropped once the server closes it.
class EnchufeColgado {
public:
    EnchufeColgado(int puerto, const std::string& desde, bool goteo) : m_goteo(goteo) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0 || !conectarDesde(m_fd, puerto, desde)) {
            m_vivo = false;
        }
    }
    ~EnchufeColgado() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    EnchufeColgado(const EnchufeColgado&) = delete;
    EnchufeColgado& operator=(const EnchufeColgado&) = delete;

    // False once the server has closed or refused it.
    bool vivo() {
        char c;
        if (m_vivo) {
            const ssize_t n = ::recv(m_fd, &c, 1, MSG_DONTWAIT);
            m_vivo = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN);
        }
        return m_vivo;
    }
    // The next piece of a head that never ends.
    void gotear() {
        if (!m_goteo || !m_vivo) {
            return;
        }
        const char* pieza = m_lineas++ == 0 ? "POST /api/v1/sync/subida HTTP/1.1\r\n" : "X-Lento: 1\r\n";
        [[maybe_unused]] const auto n = ::send(m_fd, pieza, std::strlen(pieza), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

private:
    int m_fd = -1;
    bool m_goteo;
    bool m_vivo = true;
    int m_lineas = 0;
};

// Enough open files for a flood of sockets and the server's side of them.
bool archivosParaInundar(rlim_t cuantos) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) {
        return false;
    }
    if (r.rlim_cur < cuantos && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = std::min(r.rlim_max, cuantos);
        ::setrlimit(RLIMIT_NOFILE, &r);
        ::getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur >= cuantos;
}

} // namespace

TEST_P(Ataques, DosMilEnchufesColgadosDeSesentaEquiposNoDejanSinServicioALaCaja) {
    constexpr int kEnchufes = 2000;
    constexpr int kEquipos = 60;
    ASSERT_TRUE(archivosParaInundar(2 * kEnchufes + 1024));
    // As the program serves, and with a total the flood fills: either way the server never stops accepting.
    for (const int total : {LimitesConexiones{}.total, 100}) {
        SCOPED_TRACE(total);
        OpcionesServidor opciones;
        opciones.conexiones.plazoCabecera = 2s; // so that the flood is renewed while the till works
        opciones.conexiones.total = total;
        ServidorEnPrueba s(opciones);
        QTemporaryDir dir;
        const LimitesHttp unSegundo{.conexion = 1s, .sinDatos = 1s, .total = 1s};
        CajaPrueba caja(dir.filePath(QStringLiteral("caja")), OpcionesSincronizador{.limites = unSegundo});
        caja.sync().vincular(QString::fromStdString(s.nuevoCodigo()), QStringLiteral("Caja"), s.base());
        const auto ana = caja.dueno();

        // Half of them silent, half dripping, from 127.0.1.1 to 127.0.1.60; each one the server drops comes back.
        std::vector<std::unique_ptr<EnchufeColgado>> colgados(kEnchufes);
        std::atomic<long> renovados{0};
        const auto abrir = [&](int i) {
            colgados[static_cast<size_t>(i)] =
                std::make_unique<EnchufeColgado>(s.puerto(), "127.0.1." + std::to_string(1 + i % kEquipos), i % 2 == 1);
        };
        for (int i = 0; i < kEnchufes; ++i) {
            abrir(i);
        }
        std::jthread inundacion([&](std::stop_token alto) {
            while (!alto.stop_requested()) {
                for (int i = 0; i < kEnchufes; ++i) {
                    if (!colgados[static_cast<size_t>(i)]->vivo()) {
                        abrir(i);
                        ++renovados;
                    }
                    colgados[static_cast<size_t>(i)]->gotear();
                }
                std::this_thread::sleep_for(100ms);
            }
        });

        // For a few seconds, past the deadline that drops the dawdlers: each upload and each download of the till
        // is answered within its second (the till gives up past it).
        std::chrono::milliseconds peor{0};
        for (int vuelta = 0; vuelta < 6; ++vuelta) {
            caja.crearProducto(ana, QStringLiteral("Producto %1").arg(vuelta), 500, 1000);
            for (const bool subir : {true, false}) {
                const auto inicio = std::chrono::steady_clock::now();
                try {
                    if (subir) {
                        EXPECT_EQ(caja.sync().subir(), vuelta == 0 ? 3 : 2);
                    } else {
                        EXPECT_GE(caja.sync().bajar().recibidos, 1);
                    }
                } catch (const Error& e) {
                    ADD_FAILURE() << (subir ? "subida: " : "bajada: ") << e.mensaje().toStdString();
                }
                peor = std::max(peor, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - inicio));
            }
            std::this_thread::sleep_for(400ms);
        }
        inundacion.request_stop();
        inundacion.join();
        std::cout << "[ ataques ] tope " << total << ": " << kEnchufes << " enchufes colgados, " << renovados
                  << " renovados; la respuesta más lenta a la caja tardó " << peor.count() << " ms" << std::endl;
        EXPECT_GT(renovados.load(), kEnchufes / 2); // the flood went on while the till worked
    }
}

TEST_P(Ataques, TextosLargosYUnaFilaRechazadaNoDetienenLaSincronizacion) {
    ServidorEnPrueba s;
    QTemporaryDir dir;
    CajaEnTienda caja(dir.filePath(QStringLiteral("caja")), s);
    const auto ana = caja.dueno();
    // 400 drawer openings with a reason of 32,767 "€" each (three bytes apiece), some 39 MB in all: more than one
    // request may carry. Written straight into the audit log: the drawer refuses such reasons now.
    QStringList eventos;
    caja.bd([&](db::BaseDatos& d) {
        d.transaccion([&] {
            const QString motivo(32'767, QChar(0x20AC));
            for (int i = 0; i < 400; ++i) {
                const QString id = nuevoId();
                eventos << id;
                d.ejecutar(QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, accion, detalle, fecha) VALUES "
                                          "(?, ?, 'apertura_cajon', ?, '2025-01-01T00:00:00.000Z')"),
                           {id, nuevoId(), motivo});
                encolarSalida(d, db::TablaSalida::bitacora, id, fechaHoraIso(relojDelSistema()));
            }
        });
    });
    // And a product whose id has 35 characters, which the server refuses.
    const QString corto = QString(35, QLatin1Char('a'));
    caja.bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, 'Raro', 100, "
                                  "'2025-01-01T00:00:00.000Z')"),
                   {corto});
    });

    const auto r = caja.sync().sincronizar();
    EXPECT_EQ(r.enviados, 401); // the owner and the 400 events
    EXPECT_TRUE(s.fila("bitacora", eventos.first()));
    EXPECT_TRUE(s.fila("bitacora", eventos.last()));
    const auto apartada = [&](const char* sql) { return caja.contar(QString::fromLatin1(sql), {corto}); };
    EXPECT_EQ(apartada("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ? AND enviado_en IS NULL AND "
                       "apartado LIKE '%36 caracteres%'"),
              1);

    // What the till does afterwards reaches the server; the refused row stays aside, kept.
    caja.abrirCaja(ana);
    const QString pan = caja.crearProducto(ana, QStringLiteral("Pan"), 500, 10'000);
    caja.vender(ana, pan, 1000, 500);
    caja.sync().sincronizar();
    EXPECT_EQ(s.filas("ventas").size(), 1u);
    EXPECT_EQ(caja.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE enviado_en IS NULL")), 1);
    EXPECT_EQ(apartada("SELECT COUNT(*) FROM productos WHERE id = ?"), 1);
}
