// The store server as a hostile device on the shop's network meets it: bodies sent in every way, JSON nested
// without end, sockets that dawdle or never speak.
#include "enchufe_prueba.h"
#include "hijo_sin_root.h"
#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/bandeja.h"
#include "servidor/certificado.h"
#include "servidor/sqlite.h"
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
#include <functional>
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

// A till of the tests linked to the server, then started again with `limites` for every request: its first link
// over https reads the system's certificate authorities too, which a loaded machine may take a second for.
std::unique_ptr<CajaPrueba> cajaVinculada(const QString& carpeta, ServidorEnPrueba& s, LimitesHttp limites) {
    {
        CajaPrueba enlace(carpeta, OpcionesSincronizador{.limites = {.conexion = 10s, .sinDatos = 10s, .total = 10s}});
        enlace.sync().vincular(QString::fromStdString(s.nuevoCodigo()), QStringLiteral("Caja"), s.base());
    }
    return std::make_unique<CajaPrueba>(carpeta, OpcionesSincronizador{.limites = limites});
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
    const auto vinculada =
        cajaVinculada(dir.filePath(QStringLiteral("caja")), s, {.conexion = 1s, .sinDatos = 1s, .total = 1s});
    CajaPrueba& caja = *vinculada;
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

// The tests of the connections alone ("Conexiones") run once: what they check does not depend on the backend.

// Slow bodies from 16 devices, 8 sockets each (all a device never answered as a till may hold): each sends the whole
// head of a link with a body of a million bytes, then a byte now and then; 128 requests, twice the workers. No
// worker waits for a body: the tills are answered at once while every slow body still holds its socket. Over plain
// http and over TLS.
TEST(Conexiones, CuerposLentosDeDieciseisEquiposNoDejanSinServicioALasCajas) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        OpcionesServidor opciones;
        if (tls) {
            opciones.tls = crearIdentidad({});
        }
        ServidorEnPrueba s(opciones);
        QTemporaryDir dir;
        // Each request of the till is answered within its second or fails.
        const auto caja =
            cajaVinculada(dir.filePath(QStringLiteral("caja")), s, {.conexion = 1s, .sinDatos = 1s, .total = 1s});
        const auto ana = caja->dueno();
        caja->crearProducto(ana, QStringLiteral("Pan"), 500, 10'000);
        const qint64 pendientes = caja->pendientes();

        std::vector<std::unique_ptr<Enchufe>> lentos;
        for (int equipo = 1; equipo <= 16; ++equipo) {
            for (int i = 0; i < 8; ++i) {
                lentos.push_back(std::make_unique<Enchufe>(s.puerto(), "127.0.2." + std::to_string(equipo), tls));
                lentos.back()->enviar("POST " + kVincular +
                                      " HTTP/1.1\r\nHost: tienda\r\nContent-Type: application/json\r\nContent-Length: "
                                      "1000000\r\n\r\n{");
            }
        }
        std::jthread gotero([&](std::stop_token alto) {
            while (!alto.stop_requested()) {
                for (auto& e : lentos) {
                    e->enviar(" ");
                }
                std::this_thread::sleep_for(200ms);
            }
        });

        EXPECT_EQ(caja->sync().subir(), pendientes);
        EXPECT_GE(caja->sync().bajar().recibidos, 1);
        // A new till links meanwhile, within seconds (a first link over https reads the system's certificate
        // authorities too); behind 128 slow bodies it would wait for a minute.
        CajaPrueba nueva(dir.filePath(QStringLiteral("nueva")),
                         OpcionesSincronizador{.limites = {.conexion = 5s, .sinDatos = 5s, .total = 5s}});
        EXPECT_NO_THROW(
            nueva.sync().vincular(QString::fromStdString(s.nuevoCodigo()), QStringLiteral("Caja 2"), s.base()));
        gotero.request_stop();
        gotero.join();
        EXPECT_EQ(std::count_if(lentos.begin(), lentos.end(), [](auto& e) { return !e->cerrado(); }), 128);
    }
}

namespace {

// The first flight of a TLS handshake (the client's hello), as any client sends it.
const std::string& saludoTls() {
    static const std::string saludo = [] {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL* ssl = SSL_new(ctx);
        SSL_set_bio(ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
        SSL_set_connect_state(ssl);
        SSL_do_handshake(ssl); // waits for the server's answer, with the hello written
        char* datos = nullptr;
        const long n = BIO_get_mem_data(SSL_get_wbio(ssl), &datos);
        std::string r(datos, static_cast<size_t>(n));
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        return r;
    }();
    return saludo;
}

// A socket a hostile device opens from `desde` and holds without ever finishing a request head: silent (not a byte,
// not even a TLS handshake) or dripping a header line now and then; at a TLS server, one that sends the hello of a
// handshake and never goes on. Non-blocking; dropped once the server closes it.
class EnchufeColgado {
public:
    EnchufeColgado(int puerto, const std::string& desde, bool goteo, bool tls) : m_goteo(goteo), m_tls(tls) {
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

    // False once the server has closed or refused it; what the server sent (its half of a handshake) is dropped.
    bool vivo() {
        char bloque[4096];
        while (m_vivo) {
            const ssize_t n = ::recv(m_fd, bloque, sizeof(bloque), MSG_DONTWAIT);
            if (n <= 0) {
                m_vivo = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN);
                break;
            }
        }
        return m_vivo;
    }
    // The next piece of a head that never ends, or the hello of a handshake that never ends.
    void gotear() {
        if (!m_goteo || !m_vivo || (m_tls && m_lineas > 0)) {
            return;
        }
        const std::string pieza = m_tls           ? saludoTls()
                                  : m_lineas == 0 ? "POST /api/v1/sync/subida HTTP/1.1\r\n"
                                                  : "X-Lento: 1\r\n";
        // Sent whole or not at all (the connection may still be under way): tried again next time.
        if (::send(m_fd, pieza.data(), pieza.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
            static_cast<ssize_t>(pieza.size())) {
            ++m_lineas;
        }
    }

private:
    int m_fd = -1;
    bool m_goteo;
    bool m_tls;
    bool m_vivo = true;
    int m_lineas = 0;
};

// Why a test that opens `cuantos` files at once cannot run in a process whose limits of open files (what it may
// open, and the hard limit it may raise that to) are `blando` and `duro`.
std::string faltanArchivos(rlim_t cuantos, rlim_t blando, rlim_t duro) {
    const auto numero = [](rlim_t n) { return n == RLIM_INFINITY ? std::string("unlimited") : std::to_string(n); };
    const std::string inicio = "Esta prueba abre " + numero(cuantos) +
                               " archivos a la vez y este proceso puede abrir " + numero(blando) + " (ulimit -n)";
    if (duro != RLIM_INFINITY && duro < cuantos) {
        return inicio + "; no pudo subir ese límite porque el límite duro (ulimit -Hn) da " + numero(duro) +
               " y solo root puede pasarlo. Córrela como root, que lo sube por sí misma, o sube antes el límite duro "
               "a " +
               numero(cuantos) + " o más (ulimit -Hn " + numero(cuantos) +
               " como root, o nofile en /etc/security/limits.conf).";
    }
    return inicio + "; no pudo subirlo aunque el límite duro (ulimit -Hn) da " + numero(duro) +
           ": el sistema no deja abrir tantos (sysctl fs.nr_open).";
}

// Enough open files for a flood of sockets and the server's side of them. Past the hard limit only root (as CI
// runs) may raise it; where it cannot, the failure says what the test needs and how to give it.
testing::AssertionResult archivosParaInundar(rlim_t cuantos) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) {
        return testing::AssertionFailure()
               << "No se pudo leer el límite de archivos abiertos: " << std::strerror(errno);
    }
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < cuantos) {
        const rlimit mas{cuantos, cuantos};
        ::setrlimit(RLIMIT_NOFILE, &mas);
        ::getrlimit(RLIMIT_NOFILE, &r);
    }
    if (r.rlim_cur < cuantos && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = std::min(r.rlim_max, cuantos);
        ::setrlimit(RLIMIT_NOFILE, &r);
        ::getrlimit(RLIMIT_NOFILE, &r);
    }
    if (r.rlim_cur < cuantos) {
        return testing::AssertionFailure() << faltanArchivos(cuantos, r.rlim_cur, r.rlim_max);
    }
    return testing::AssertionSuccess();
}

// A flood of sockets that never finish a request: `nuevo(i)` opens the i-th one, and a thread opens again every one
// the server drops or refuses (and lets the dripping ones drip) until the flood is destroyed.
class Inundacion {
public:
    Inundacion(int enchufes, std::function<std::unique_ptr<EnchufeColgado>(int)> nuevo)
        : m_colgados(static_cast<size_t>(enchufes)), m_nuevo(std::move(nuevo)) {
        for (size_t i = 0; i < m_colgados.size(); ++i) {
            m_colgados[i] = m_nuevo(static_cast<int>(i));
        }
        m_hilo = std::jthread([this](std::stop_token alto) {
            while (!alto.stop_requested()) {
                for (size_t i = 0; i < m_colgados.size(); ++i) {
                    if (!m_colgados[i]->vivo()) {
                        m_colgados[i] = m_nuevo(static_cast<int>(i));
                        ++m_renovados;
                    }
                    m_colgados[i]->gotear();
                }
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    ~Inundacion() { parar(); }

    // How many sockets came back after the server dropped or refused them.
    long renovados() const { return m_renovados; }
    void parar() {
        m_hilo.request_stop();
        if (m_hilo.joinable()) {
            m_hilo.join();
        }
    }

private:
    std::vector<std::unique_ptr<EnchufeColgado>> m_colgados;
    std::function<std::unique_ptr<EnchufeColgado>(int)> m_nuevo;
    std::atomic<long> m_renovados{0};
    std::jthread m_hilo;
};

} // namespace

// Where a flood test cannot have its open files, its failure says how many it needs, what the limits give and who may
// raise them.
TEST(Conexiones, SinArchivosParaInundarLaPruebaDiceCuantosNecesitaYQuienLosDa) {
    struct Caso {
        rlim_t cuantos;
        rlim_t blando;
        rlim_t duro;
        std::string mensaje;
    };
    const Caso casos[] = {
        {14720, 4096, 4096,
         "Esta prueba abre 14720 archivos a la vez y este proceso puede abrir 4096 (ulimit -n); no pudo subir ese "
         "límite porque el límite duro (ulimit -Hn) da 4096 y solo root puede pasarlo. Córrela como root, que lo sube "
         "por sí misma, o sube antes el límite duro a 14720 o más (ulimit -Hn 14720 como root, o nofile en "
         "/etc/security/limits.conf)."},
        {5024, 1024, 5023,
         "Esta prueba abre 5024 archivos a la vez y este proceso puede abrir 1024 (ulimit -n); no pudo subir ese "
         "límite porque el límite duro (ulimit -Hn) da 5023 y solo root puede pasarlo. Córrela como root, que lo sube "
         "por sí misma, o sube antes el límite duro a 5024 o más (ulimit -Hn 5024 como root, o nofile en "
         "/etc/security/limits.conf)."},
        {14720, 8192, RLIM_INFINITY,
         "Esta prueba abre 14720 archivos a la vez y este proceso puede abrir 8192 (ulimit -n); no pudo subirlo "
         "aunque el límite duro (ulimit -Hn) da unlimited: el sistema no deja abrir tantos (sysctl fs.nr_open)."},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(faltanArchivos(c.cuantos, c.blando, c.duro), c.mensaje);
    }

    // A process that is not root, with a hard limit below the need: what it may open goes up to the hard limit, no
    // further, and the failure says so.
    const auto texto = enHijoSinRoot([] {
        const rlimit bajo{256, 512};
        if (::setrlimit(RLIMIT_NOFILE, &bajo) != 0) {
            return QByteArray("(no se pudo bajar el límite)");
        }
        const testing::AssertionResult hay = archivosParaInundar(14720);
        rlimit r{};
        ::getrlimit(RLIMIT_NOFILE, &r);
        return hay ? QByteArray("(alcanzó)")
                   : QByteArray(hay.message()) + " [" + QByteArray::number(static_cast<qulonglong>(r.rlim_cur)) + "]";
    });
    if (!texto) {
        GTEST_SKIP() << "no se pudo dejar de ser root";
    }
    EXPECT_EQ(texto->toStdString(), faltanArchivos(14720, 512, 512) + " [512]");
}

TEST(Conexiones, DosMilEnchufesColgadosDeSesentaEquiposNoDejanSinServicioALaCaja) {
    constexpr int kEnchufes = 2000;
    constexpr int kEquipos = 60;
    ASSERT_TRUE(archivosParaInundar(2 * kEnchufes + 1024));
    // Over TLS, as the program serves, and over plain http; with the program's total and with one the flood fills:
    // either way the server never stops accepting, and over TLS the sockets it drops may be halfway through their
    // handshake.
    for (const bool tls : {false, true}) {
        for (const int total : {LimitesConexiones{}.total, 100}) {
            SCOPED_TRACE(std::string(tls ? "https" : "http") + ", tope " + std::to_string(total));
            OpcionesServidor opciones;
            // Over plain http a short deadline, so that the dawdlers are dropped and come back while the till
            // works. Over TLS the program's own: each socket that comes back costs the server a handshake, and the
            // flood is renewed anyway by the sockets refused and, at the smaller total, by those that make room.
            opciones.conexiones.plazoCabecera = tls ? LimitesConexiones{}.plazoCabecera : 2s;
            opciones.conexiones.total = total;
            if (tls) {
                opciones.tls = crearIdentidad({});
            }
            ServidorEnPrueba s(opciones);
            QTemporaryDir dir;
            // A till at work: answered as a till before the flood begins. It gives up on a request past a second
            // (two over TLS, whose handshakes the flood keeps the server busy with: each takes it milliseconds in
            // the sanitized build of the tests).
            const std::chrono::seconds limite = tls ? 2s : 1s;
            const auto caja = cajaVinculada(dir.filePath(QStringLiteral("caja")), s,
                                            {.conexion = limite, .sinDatos = limite, .total = limite});
            const auto ana = caja->dueno();
            EXPECT_EQ(caja->sync().sincronizar().enviados, 1);

            // Half of them silent, half dripping, from 127.0.1.1 to 127.0.1.60; each one the server drops comes back.
            Inundacion inundacion(kEnchufes, [&](int i) {
                return std::make_unique<EnchufeColgado>(s.puerto(), "127.0.1." + std::to_string(1 + i % kEquipos),
                                                        i % 2 == 1, tls);
            });

            // One more device completes a whole head (no token: answered 401), then opens 15 more sockets and asks
            // on each. A whole head without a device token earns no larger share: it is served on 8 sockets, as
            // every device never answered as a till. (At the smaller total the flood takes such a device's sockets
            // before they speak.)
            if (total == LimitesConexiones{}.total) {
                const std::string peticion = "GET " + kBajada + " HTTP/1.1\r\nHost: tienda\r\n\r\n";
                std::vector<std::unique_ptr<Enchufe>> completas;
                completas.push_back(std::make_unique<Enchufe>(s.puerto(), "127.0.1.61", tls));
                completas.back()->enviar(peticion);
                EXPECT_THAT(completas.back()->recibir(2s, "}"), ::testing::StartsWith("HTTP/1.1 401"));
                for (int i = 0; i < 15; ++i) {
                    completas.push_back(std::make_unique<Enchufe>(s.puerto(), "127.0.1.61", tls));
                }
                int servidas = 1;
                for (size_t i = 1; i < completas.size(); ++i) {
                    completas[i]->enviar(peticion);
                    servidas += completas[i]->recibir(2s, "}").starts_with("HTTP/1.1 401") ? 1 : 0;
                }
                EXPECT_EQ(servidas, 8);
            }

            // For a few seconds, past the deadline that drops the dawdlers: each upload and each download of the
            // till is answered in time.
            std::chrono::milliseconds peor{0};
            for (int vuelta = 0; vuelta < 5; ++vuelta) {
                caja->crearProducto(ana, QStringLiteral("Producto %1").arg(vuelta), 500, 1000);
                for (const bool subir : {true, false}) {
                    const auto inicio = std::chrono::steady_clock::now();
                    try {
                        if (subir) {
                            EXPECT_EQ(caja->sync().subir(), 2);
                        } else {
                            EXPECT_GE(caja->sync().bajar().recibidos, 1);
                        }
                    } catch (const Error& e) {
                        ADD_FAILURE() << (subir ? "subida: " : "bajada: ") << e.mensaje().toStdString();
                    }
                    peor = std::max(peor, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - inicio));
                }
                std::this_thread::sleep_for(400ms);
            }
            inundacion.parar();
            std::cout << "[ ataques ] " << (tls ? "https" : "http") << ", tope " << total << ": " << kEnchufes
                      << " enchufes colgados, " << inundacion.renovados()
                      << " renovados; la respuesta más lenta a la caja tardó " << peor.count() << " ms" << std::endl;
            EXPECT_GT(inundacion.renovados(), kEnchufes / 2); // the flood went on while the till worked
        }
    }
}

// A flood of never-served addresses, 8 silent sockets each and far more sockets than the server's total, and the
// server restarted in the middle of it: the linked till's passes go on, each within a few seconds. The restarted
// server knows the till's address at once (it keeps the addresses its tills were answered from). One whose address
// it does not know (an address that changed, a server that had not kept them) gets in as well: it holds no socket,
// while every address of the flood holds several.
TEST(Conexiones, UnaCajaVinculadaSigueSincronizandoAlReiniciarElServidorBajoCarga) {
    constexpr int kEquipos = 1200;
    constexpr int kPorEquipo = 8;
    constexpr int kEnchufes = kEquipos * kPorEquipo;
    ASSERT_TRUE(archivosParaInundar(kEnchufes + LimitesConexiones{}.total + 1024));
    OpcionesServidor opciones;
    opciones.tls = crearIdentidad({});
    ServidorEnPrueba s(opciones);
    QTemporaryDir dir;
    // Each request of the till is answered within a few seconds or fails: under the flood the kernel may drop its
    // first attempt to connect, which it makes again a second later.
    const auto caja =
        cajaVinculada(dir.filePath(QStringLiteral("caja")), s, {.conexion = 5s, .sinDatos = 5s, .total = 5s});
    const auto ana = caja->dueno();
    EXPECT_EQ(caja->sync().sincronizar().enviados, 1);

    // From 127.1.0.1 on, each address with its 8 sockets, none of which ever sends a byte; each one the server
    // drops or refuses comes back.
    const int puerto = s.puerto();
    Inundacion inundacion(kEnchufes, [&](int i) {
        const int equipo = i / kPorEquipo;
        return std::make_unique<EnchufeColgado>(
            puerto, "127.1." + std::to_string(equipo / 250) + "." + std::to_string(1 + equipo % 250), false, true);
    });
    // The server is at its total once it refuses sockets of the flood.
    const auto alTope = [&] {
        const long antes = inundacion.renovados();
        return hastaQue([&] { return inundacion.renovados() > antes + kEnchufes - LimitesConexiones{}.total; }, 10s);
    };

    // Passes of the till for over a second, while the flood's sockets have theirs and give way: each one is
    // answered in time.
    int vueltas = 0;
    const auto pasadas = [&](const char* cuando) {
        std::chrono::milliseconds peor{0};
        for (int i = 0; i < 4; ++i) {
            caja->crearProducto(ana, QStringLiteral("Producto %1").arg(++vueltas), 500, 1000);
            const auto inicio = std::chrono::steady_clock::now();
            try {
                EXPECT_EQ(caja->sync().sincronizar().enviados, 2) << cuando;
            } catch (const Error& e) {
                ADD_FAILURE() << cuando << ": " << e.mensaje().toStdString();
            }
            peor = std::max(
                peor, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio));
            std::this_thread::sleep_for(300ms);
        }
        std::cout << "[ ataques ] " << cuando << ": la pasada más lenta de la caja tardó " << peor.count() << " ms"
                  << std::endl;
    };

    ASSERT_TRUE(alTope());
    pasadas("antes de reiniciar");
    s.reiniciar();
    ASSERT_TRUE(alTope());
    pasadas("tras reiniciar");
    // Restarted again without the devices it kept: the till's address is new to it.
    s.reiniciar([&] { sql::Conexion(s.baseDeDatos().archivo().toStdString()).ejecutar("DELETE FROM equipos_cajas"); });
    ASSERT_TRUE(alTope());
    pasadas("tras reiniciar sin conocer a la caja");
    inundacion.parar();
    std::cout << "[ ataques ] " << kEnchufes << " enchufes callados de " << kEquipos << " equipos, "
              << inundacion.renovados() << " renovados" << std::endl;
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

namespace {

std::string cabeceraVincular(std::size_t largo) {
    return "POST " + kVincular +
           " HTTP/1.1\r\nHost: tienda\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(largo) +
           "\r\n\r\n";
}

// A link body with a code that does not exist, padded with spaces to `largo` bytes.
std::string vinculoDe(std::size_t largo) {
    std::string cuerpo = vinculoCon(R"("ZZZZZZZZZZ")");
    cuerpo.resize(largo, ' ');
    return cuerpo;
}

} // namespace

TEST(Conexiones, UnCuerpoTienePlazoSegunSuTamano) {
    OpcionesServidor opciones;
    opciones.conexiones.plazoCuerpo = 500ms;
    opciones.conexiones.ritmoCuerpo = 1000; // and a second more for every 1,000 bytes
    ServidorEnPrueba s(opciones);
    // One body of 10 bytes and one of 3,000 that stop after their first byte: half a second, three and a half.
    Enchufe corto(s.puerto(), "127.0.0.2");
    corto.enviar(cabeceraVincular(10) + "{");
    Enchufe largo(s.puerto(), "127.0.0.3");
    largo.enviar(cabeceraVincular(3000) + "{");
    // A body of 3,000 bytes sent over some 1.2 s, more than twice the time of a body of nothing, is read and answered.
    Enchufe constante(s.puerto(), "127.0.0.4");
    const std::string cuerpo = vinculoDe(3000);
    constante.enviar(cabeceraVincular(cuerpo.size()));
    for (std::size_t i = 0; i < cuerpo.size(); i += 100) {
        std::this_thread::sleep_for(40ms);
        constante.enviar(cuerpo.substr(i, 100));
    }
    const std::string respuesta = constante.recibir(5s, "\"}");
    EXPECT_THAT(respuesta, ::testing::StartsWith("HTTP/1.1 404")) << respuesta;
    EXPECT_THAT(respuesta, HasSubstr("Código no válido"));
    EXPECT_TRUE(corto.cerrado());
    EXPECT_FALSE(largo.cerrado());
    EXPECT_TRUE(hastaQue([&] { return largo.cerrado(); }, 5s));
}

// A client that waits to be told to send its body is told once, before it sends it, over plain http and TLS.
TEST(Conexiones, UnClienteQueEsperaElContinueLoRecibeUnaVezAntesDeMandarElCuerpo) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        OpcionesServidor opciones;
        if (tls) {
            opciones.tls = crearIdentidad({});
        }
        ServidorEnPrueba s(opciones);
        Enchufe e(s.puerto(), "127.0.0.1", tls);
        const std::string cuerpo = vinculoDe(200);
        std::string cabecera = cabeceraVincular(cuerpo.size());
        cabecera.insert(cabecera.size() - 2, "Expect: 100-continue\r\n");
        ASSERT_TRUE(e.enviar(cabecera));
        EXPECT_EQ(e.recibir(5s, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
        ASSERT_TRUE(e.enviar(cuerpo));
        const std::string respuesta = e.recibir(5s, "\"}");
        EXPECT_THAT(respuesta, ::testing::StartsWith("HTTP/1.1 404")) << respuesta;
        EXPECT_THAT(respuesta, HasSubstr("Código no válido"));
    }
}

TEST(Conexiones, LosCuerposDeEquiposNoConocidosTienenTopeDeMemoriaYLosDeLasCajasNo) {
    OpcionesServidor opciones;
    opciones.conexiones.memoriaExtranos = 128 * 1024; // 64 KiB of each body free, past them 128 KiB in all
    ServidorEnPrueba s(opciones);
    const std::string token = s.tokenNuevo();
    ASSERT_EQ(s.subir(token, Json::object()), 200); // 127.0.0.1 is answered as a till

    // A device never answered as a till holds 200 kB of a body of 300 kB: past the share of all such devices.
    const std::string cuerpo = vinculoDe(300'000);
    Enchufe x(s.puerto(), "127.0.0.20");
    ASSERT_TRUE(x.enviar(cabeceraVincular(cuerpo.size()) + cuerpo.substr(0, 200'000)));
    // Another such device's whole body waits meanwhile.
    Enchufe y(s.puerto(), "127.0.0.21");
    const std::string otro = vinculoDe(100'000);
    std::jthread envio([&] { y.enviar(cabeceraVincular(otro.size()) + otro); });
    EXPECT_TRUE(y.callado(500ms));
    // A till's upload of as much is answered at once.
    Json productos = Json::array();
    for (int i = 0; i < 200; ++i) {
        productos.push_back(Json{{"id", nuevoId().toStdString()},
                                 {"nombre", "Producto " + std::to_string(i) + std::string(500, 'x')},
                                 {"precio", 1000},
                                 {"actualizado_en", "2025-01-01T00:00:00.000Z"}});
    }
    EXPECT_EQ(s.subir(token, Json{{"productos", productos}}), 200);
    EXPECT_EQ(s.filas("productos").size(), 200u);
    // Once the first body is whole, the other goes on.
    ASSERT_TRUE(x.enviar(cuerpo.substr(200'000)));
    EXPECT_THAT(x.recibir(5s, "\"}"), ::testing::StartsWith("HTTP/1.1 404"));
    envio.join();
    EXPECT_THAT(y.recibir(5s, "\"}"), ::testing::StartsWith("HTTP/1.1 404"));
}

// The larger share of sockets (32, not 8) is earned by a request answered with a valid device token, never by a whole
// head alone; past the addresses it remembers, the one answered as a till longest ago goes back to the smaller share.
TEST(Conexiones, LaParteMayorDeEnchufesSeGanaConUnaSolicitudDeCajaYSePierdeLaMasVieja) {
    OpcionesServidor opciones;
    opciones.conexiones.equiposConocidos = 2;
    ServidorEnPrueba s(opciones);
    const std::string token = s.tokenNuevo();
    std::map<std::string, std::unique_ptr<Enchufe>> pidieron; // each address keeps the socket it asked on
    const auto pedir = [&](const std::string& desde, const std::string& peticion) {
        auto& e = pidieron[desde];
        if (!e) {
            e = std::make_unique<Enchufe>(s.puerto(), desde);
        }
        EXPECT_TRUE(e->enviar(peticion));
        return e->recibir(5s, "}").substr(0, 12);
    };
    const std::string bajada = "GET " + kBajada + "?desde=0 HTTP/1.1\r\nHost: tienda\r\n";
    const std::string deCaja = bajada + "Authorization: Bearer " + token + "\r\n\r\n";

    // Whole heads without a token, and one with a token that is not valid: still the smaller share.
    EXPECT_EQ(pedir("127.0.0.30", cabeceraVincular(vinculoDe(100).size()) + vinculoDe(100)), "HTTP/1.1 404");
    EXPECT_EQ(pedir("127.0.0.30", bajada + "\r\n"), "HTTP/1.1 401");
    EXPECT_EQ(pedir("127.0.0.31", bajada + "Authorization: Bearer falso\r\n\r\n"), "HTTP/1.1 401");
    // Three tills, answered in turn: .32, .33, .32 again, then .34; two are remembered, .33 is forgotten.
    for (const char* desde : {"127.0.0.32", "127.0.0.33", "127.0.0.32", "127.0.0.34"}) {
        EXPECT_EQ(pedir(desde, deCaja), "HTTP/1.1 200");
    }
    // Each address holds the socket it asked on; of 12 more, the smaller share serves 7.
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.30", 12), 7);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.31", 12), 7);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.32", 12), 12);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.33", 12), 7);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.34", 12), 12);
}

// At the total, a new socket of a device not known takes the place only of one that has had a second to speak: a
// flood of new sockets then costs the server a handshake per socket and second, not one per socket it sends. But a
// device that holds no socket (a till the server does not know yet) takes the place of one of the device that holds
// the most, when that holds two or more, which keeps one at least. A till gets its place at once.
TEST(Conexiones, AlTopeUnEquipoNoConocidoDesplazaAUnEnchufeQueTuvoSuSegundoOSiNoTieneNingunoAlDelEquipoConMas) {
    OpcionesServidor opciones;
    opciones.conexiones.total = 16;
    ServidorEnPrueba s(opciones);
    // A till answered on a socket it keeps, and 15 sockets of two devices never answered as tills: the total.
    Enchufe caja(s.puerto(), "127.0.0.1");
    const std::string subida = R"({"registros":{}})";
    caja.enviar("POST " + kSubida + " HTTP/1.1\r\nHost: tienda\r\nAuthorization: Bearer " + s.tokenNuevo() +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(subida.size()) + "\r\n\r\n" +
                subida);
    ASSERT_THAT(caja.recibir(5s, "}"), ::testing::StartsWith("HTTP/1.1 200"));
    std::vector<std::unique_ptr<Enchufe>> llenos;
    for (int i = 0; i < 15; ++i) {
        llenos.push_back(std::make_unique<Enchufe>(s.puerto(), i < 8 ? "127.0.0.40" : "127.0.0.41"));
    }
    const auto inicio = std::chrono::steady_clock::now();
    const auto cerrados = [&] {
        return std::count_if(llenos.begin(), llenos.end(), [](auto& e) { return e->cerrado(); });
    };
    const std::string peticion = "GET /api/v1/nada HTTP/1.1\r\nHost: tienda\r\n\r\n";
    const auto pedirDesde = [&](const std::string& desde) {
        Enchufe e(s.puerto(), desde);
        e.enviar(peticion);
        return e.recibir(2s, "}").substr(0, 12);
    };
    // A device with no socket there takes the place of the oldest of .40, which holds 8; it is served and keeps its
    // socket.
    Enchufe primero(s.puerto(), "127.0.0.42");
    primero.enviar(peticion);
    EXPECT_EQ(primero.recibir(2s, "}").substr(0, 12), "HTTP/1.1 404");
    EXPECT_TRUE(llenos[0]->cerrado());
    EXPECT_EQ(cerrados(), 1);
    // Its next socket is refused: every socket there came less than a second ago.
    EXPECT_EQ(pedirDesde("127.0.0.42"), "");
    EXPECT_EQ(cerrados(), 1);
    // The till's takes the place of the oldest, the moment after its first answer.
    const auto deLaCaja = s.get("/api/v1/nada");
    ASSERT_TRUE(deLaCaja);
    EXPECT_EQ(deLaCaja->status, 404);
    EXPECT_TRUE(hastaQue([&] { return cerrados() == 2; }, 500ms));
    std::this_thread::sleep_until(inicio + 1100ms);
    EXPECT_EQ(pedirDesde("127.0.0.42"), "HTTP/1.1 404");

    // At a total held by 16 devices with one socket each, a device with none takes no place in their first second:
    // none of them would keep one.
    ServidorEnPrueba otro(opciones);
    std::vector<std::unique_ptr<Enchufe>> solos;
    for (int i = 0; i < 16; ++i) {
        solos.push_back(std::make_unique<Enchufe>(otro.puerto(), "127.0.0." + std::to_string(50 + i)));
    }
    Enchufe sobra(otro.puerto(), "127.0.0.66");
    sobra.enviar(peticion);
    EXPECT_EQ(sobra.recibir(1s, "}"), "");
    EXPECT_EQ(std::count_if(solos.begin(), solos.end(), [](auto& e) { return e->cerrado(); }), 0);
}

TEST(Conexiones, UnEquipoEsSuDireccionIpv4OSuRedIpv6Slash64) {
    EXPECT_EQ(equipoDeIp("2001:db8:1:2::1"), equipoDeIp("2001:db8:1:2:aaaa:bbbb:cccc:dddd"));
    EXPECT_EQ(equipoDeIp("2001:db8:1:2::1"), "2001:db8:1:2::/64");
    EXPECT_NE(equipoDeIp("2001:db8:1:2::1"), equipoDeIp("2001:db8:1:3::1"));
    EXPECT_EQ(equipoDeIp("::ffff:192.168.1.7"), "192.168.1.7");
    EXPECT_NE(equipoDeIp("192.168.1.7"), equipoDeIp("192.168.1.8"));
}
