#include "servidor/servidor_http.h"

#include "servidor/credenciales.h"
#include "servidor/errores.h"
#include "servidor/fusion.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>
#include <optional>

namespace pos::servidor {

namespace {

using RelojMonotono = std::chrono::steady_clock;

// When the request being served on this thread began (set before its body is read).
thread_local std::optional<RelojMonotono::time_point> t_inicio;

const QString kNoVinculado = QStringLiteral("Este equipo no está vinculado a esta tienda: vuelve a conectarlo");

void responder(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    res.set_content(cuerpo.dump(), "application/json");
}

void responderError(httplib::Response& res, int estado, const QString& mensaje) {
    responder(res, estado, Json{{"mensaje", mensaje.toStdString()}});
}

Json cuerpoJson(const httplib::Request& req) {
    Json cuerpo = Json::parse(req.body, nullptr, false);
    if (cuerpo.is_discarded() || !cuerpo.is_object()) {
        throw ErrorSolicitud(400, QStringLiteral("El cuerpo de la solicitud debe ser un objeto JSON."));
    }
    return cuerpo;
}

// A parameter that must be a whole number from `minimo` when present.
std::optional<qint64> parametroEntero(const httplib::Request& req, const char* nombre, qint64 minimo) {
    if (!req.has_param(nombre)) {
        return std::nullopt;
    }
    const std::string v = req.get_param_value(nombre);
    qint64 n = 0;
    const auto [fin, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (error != std::errc() || fin != v.data() + v.size() || n < minimo) {
        throw ErrorSolicitud(400, QStringLiteral("\"%1\" debe ser un número entero de %2 en adelante.")
                                      .arg(QString::fromLatin1(nombre))
                                      .arg(minimo));
    }
    return n;
}

QString mensajePorEstado(int estado) {
    switch (estado) {
    case 400:
        return QStringLiteral("La solicitud no es válida.");
    case 404:
        return QStringLiteral("Esa dirección no existe en el servidor de la tienda.");
    case 405:
        return QStringLiteral("Esa dirección no admite este método.");
    case 413:
        return QStringLiteral("La solicitud es demasiado grande: el servidor acepta hasta 32 MiB.");
    default:
        return QStringLiteral("El servidor de la tienda respondió con un error (%1).").arg(estado);
    }
}

} // namespace

struct ServidorTienda::Impl {
    Impl(Almacen& a, OpcionesServidor o) : almacen(a), op(std::move(o)) {}

    Almacen& almacen;
    OpcionesServidor op;
    httplib::Server http;

    void anotar(const std::string& linea) const {
        if (op.bitacora) {
            op.bitacora(linea);
            return;
        }
        static std::mutex mutex; // one whole line at a time from every request thread
        std::lock_guard bloqueo(mutex);
        std::cerr << linea << std::endl;
    }

    Dispositivo autenticar(const httplib::Request& req) const {
        const std::string cabecera = req.get_header_value("Authorization");
        constexpr std::string_view prefijo = "Bearer ";
        if (cabecera.size() <= prefijo.size() || cabecera.size() > 512 || cabecera.rfind(prefijo, 0) != 0) {
            throw ErrorSolicitud(401, kNoVinculado);
        }
        const auto d = almacen.dispositivoDeToken(huella(std::string_view(cabecera).substr(prefijo.size())));
        if (!d) {
            throw ErrorSolicitud(401, kNoVinculado);
        }
        return *d;
    }

    // Runs a handler; a refused request gets its status and message, anything else a 500 (the cause goes to the
    // log, not to the till).
    template <class F> void atenderCon(const httplib::Request&, httplib::Response& res, F&& f) {
        try {
            f();
        } catch (const ErrorSolicitud& e) {
            responderError(res, e.estado(), e.mensaje());
        } catch (const Error& e) {
            anotar("error interno: " + e.mensaje().toStdString());
            responderError(res, 500, mensajePorEstado(500));
        } catch (const std::exception&) {
            // Its text may quote what it was reading, and the log never carries a request's content.
            anotar("error interno inesperado");
            responderError(res, 500, mensajePorEstado(500));
        }
    }

    void vincular(const httplib::Request& req, httplib::Response& res) {
        const Json cuerpo = cuerpoJson(req);
        const auto codigo = cuerpo.find("codigo");
        const auto dispositivo = cuerpo.find("dispositivo_id");
        const auto nombre = cuerpo.find("nombre");
        if (codigo == cuerpo.end() || !codigo->is_string()) {
            throw ErrorSolicitud(400, QStringLiteral("Falta el código de vinculación."));
        }
        if (dispositivo == cuerpo.end() || !dispositivo->is_string() ||
            dispositivo->get_ref<const std::string&>().empty() ||
            dispositivo->get_ref<const std::string&>().size() > 64) {
            throw ErrorSolicitud(400, QStringLiteral("Falta el identificador del equipo."));
        }
        QString nombreCaja = QStringLiteral("Caja");
        if (nombre != cuerpo.end() && !nombre->is_null()) {
            if (!nombre->is_string()) {
                throw ErrorSolicitud(400, QStringLiteral("El nombre del equipo debe ser un texto."));
            }
            const QString n = QString::fromStdString(nombre->get<std::string>()).trimmed().left(100);
            if (!n.isEmpty()) {
                nombreCaja = n;
            }
        }
        const Vinculo v = servidor::vincular(almacen, codigo->get<std::string>(), dispositivo->get<std::string>(),
                                             nombreCaja.toStdString(), op.reloj());
        responder(res, 200, Json{{"token", v.token}, {"serie", v.serie}});
    }

    void subida(const httplib::Request& req, httplib::Response& res) {
        const Dispositivo d = autenticar(req);
        const Json cuerpo = cuerpoJson(req);
        const auto registros = cuerpo.find("registros");
        if (registros == cuerpo.end()) {
            throw ErrorSolicitud(400, QStringLiteral("Falta \"registros\"."));
        }
        validarSubida(*registros);
        auto t = almacen.escribir(d.tienda);
        const ResultadoSubida r = Fusion(*t, op.reloj).aplicarSubida(*registros);
        t->confirmar(); // on disk before the answer
        if (op.soltarRespuestaSubida && op.soltarRespuestaSubida()) {
            res.set_content_provider(size_t{2}, "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        responder(res, 200, Json{{"recibidos", r.filas}, {"apartados", r.apartadas}});
    }

    void bajada(const httplib::Request& req, httplib::Response& res) {
        const Dispositivo d = autenticar(req);
        const qint64 desde = parametroEntero(req, "desde", 0).value_or(0);
        const qint64 limite =
            std::min<qint64>(parametroEntero(req, "limite", 1).value_or(op.paginaMaxima), op.paginaMaxima);
        auto t = almacen.leer(d.tienda);
        const Json pagina = leerPagina(*t, desde, static_cast<int>(limite));
        t->confirmar();
        responder(res, 200, pagina);
    }

    void quitar(const httplib::Request& req, httplib::Response& res) {
        const Dispositivo d = autenticar(req);
        const Json cuerpo = cuerpoJson(req);
        const auto ids = cuerpo.find("ids");
        if (ids == cuerpo.end() || !ids->is_array()) {
            throw ErrorSolicitud(400, QStringLiteral("\"ids\" debe ser una lista de identificadores."));
        }
        if (ids->size() > 1000) {
            throw ErrorSolicitud(400, QStringLiteral("Se pueden quitar hasta 1000 productos por solicitud."));
        }
        std::vector<std::string> lista;
        for (const auto& id : *ids) {
            if (!id.is_string()) {
                throw ErrorSolicitud(400, QStringLiteral("\"ids\" debe ser una lista de identificadores."));
            }
            lista.push_back(id.get<std::string>());
        }
        auto t = almacen.escribir(d.tienda);
        const auto quitados = Fusion(*t, op.reloj).quitarProductos(lista);
        t->confirmar();
        responder(res, 200, Json{{"quitados", quitados}});
    }

    void mudar(const httplib::Request& req, httplib::Response& res) {
        (void)res;
        autenticar(req);
        throw ErrorSolicitud(501, QStringLiteral("Este servidor de la tienda todavía no puede pasarla a la nube."));
    }

    void configurar() {
        http.new_task_queue = [] { return new httplib::ThreadPool(16); };
        http.set_payload_max_length(kCuerpoMaximo);
        // Only this process may hold the port: the library's default also shares it with any other listener.
        http.set_socket_options([](socket_t sock) {
            int si = 1;
#ifdef _WIN32
            setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&si), sizeof(si));
#else
            // Rebinding right after a restart is fine (TIME_WAIT); another live listener is not.
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &si, sizeof(si));
#endif
        });
        http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
            t_inicio = RelojMonotono::now();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                responderError(res, res.status, mensajePorEstado(res.status));
            }
        });
        http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            std::string tiempo = "-";
            if (t_inicio) {
                const auto ms = std::chrono::duration<double, std::milli>(RelojMonotono::now() - *t_inicio).count();
                tiempo = QString::number(ms, 'f', 1).toStdString() + " ms";
                t_inicio.reset();
            }
            anotar(fechaHoraIso(relojDelSistema()).toStdString() + " " + req.method + " " + req.path + " " +
                   std::to_string(res.status) + " " + tiempo);
        });
        const auto ruta = [this](auto metodo) {
            return [this, metodo](const httplib::Request& req, httplib::Response& res) {
                atenderCon(req, res, [&] { (this->*metodo)(req, res); });
            };
        };
        http.Post("/api/v1/dispositivos/vincular", ruta(&Impl::vincular));
        http.Post("/api/v1/sync/subida", ruta(&Impl::subida));
        http.Get("/api/v1/sync/bajada", ruta(&Impl::bajada));
        http.Post("/api/v1/sync/quitar-productos", ruta(&Impl::quitar));
        http.Post("/api/v1/nube/mudar", ruta(&Impl::mudar));
    }
};

ServidorTienda::ServidorTienda(Almacen& almacen, OpcionesServidor opciones)
    : m(std::make_unique<Impl>(almacen, std::move(opciones))) {
    m->configurar();
}

ServidorTienda::~ServidorTienda() {
    detener();
}

int ServidorTienda::abrir() {
    int puerto = m->op.puerto;
    bool ok = false;
    if (puerto == 0) {
        puerto = m->http.bind_to_any_port(m->op.direccion);
        ok = puerto > 0;
    } else {
        ok = m->http.bind_to_port(m->op.direccion, puerto);
    }
    if (!ok) {
        throw ErrorEstado(QStringLiteral("No se pudo escuchar en %1:%2: el puerto está ocupado o la dirección no es "
                                         "de esta computadora.")
                              .arg(QString::fromStdString(m->op.direccion))
                              .arg(m->op.puerto));
    }
    return puerto;
}

void ServidorTienda::atender() {
    m->http.listen_after_bind();
}

void ServidorTienda::detener() {
    m->http.stop();
}

bool ServidorTienda::enMarcha() const {
    return m->http.is_running();
}

} // namespace pos::servidor
