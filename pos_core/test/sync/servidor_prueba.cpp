/*
 * Runs an HTTP or HTTPS server inside the test process. The server's threads enter through
 * atender, which logs the request, takes the next answer queued for its path or else asks the
 * handler, and then plays out the silence, delay, cut or pause that the answer asks for. The log,
 * the queues, the handler and the stop flag are shared with the test's thread under m_mutex. The
 * destructor uses m_cv to wake answers that are still waiting, so that the server can stop.
 */
#include "sync/servidor_prueba.h"

#include "sync/identidad_prueba.h"

#include <stdexcept>

std::string PeticionRecibida::cabecera(const std::string& nombre) const {
    // httplib compares header names without regard to case, so "content-type" finds
    // "Content-Type".
    const auto it = cabeceras.find(nombre);
    return it == cabeceras.end() ? std::string() : it->second;
}

bool PeticionRecibida::tiene(const std::string& nombre) const {
    return cabeceras.find(nombre) != cabeceras.end();
}

nlohmann::ordered_json PeticionRecibida::json() const {
    // Throws when the body is not valid JSON; the keys keep the order in which they were sent.
    return nlohmann::ordered_json::parse(cuerpo);
}

ServidorPrueba::ServidorPrueba(const IdentidadPrueba* tls)
    : m_servidor(tls ? std::make_unique<httplib::SSLServer>(tls->certificado(), tls->clave())
                     : std::make_unique<httplib::Server>()),
      m_tls(tls != nullptr) {
    const auto atender = [this](const httplib::Request& req, httplib::Response& res) { this->atender(req, res); };
    m_servidor->Get(".*", atender);
    m_servidor->Post(".*", atender);
    // Binding is separate from listening because the port must be known when the constructor
    // returns: base() builds addresses from it.
    m_puerto = m_servidor->bind_to_any_port("127.0.0.1");
    if (m_puerto <= 0) {
        throw std::runtime_error("no se pudo abrir el servidor de prueba");
    }
    // The socket already listens: requests made before the thread starts wait in the queue.
    m_hilo = std::thread([this] { m_servidor->listen_after_bind(); });
    // stop() does nothing before the loop runs, so the destructor waits for it.
    while (!m_servidor->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ServidorPrueba::~ServidorPrueba() {
    {
        // Set under the mutex, so that a waiter which has just tested the flag but is not yet
        // asleep cannot miss the notification.
        std::lock_guard bloqueo(m_mutex);
        m_deteniendo = true;
    }
    m_cv.notify_all();
    // Waiting answers are woken first: a silent one would otherwise keep its thread, and so the
    // join below, for up to an hour.
    m_servidor->stop();
    m_hilo.join();
}

QString ServidorPrueba::base(const QString& ruta) const {
    return QStringLiteral("%1://127.0.0.1:%2")
               .arg(m_tls ? QLatin1String("https") : QLatin1String("http"))
               .arg(m_puerto) +
           ruta;
}

void ServidorPrueba::alRecibir(Manejador manejador) {
    std::lock_guard bloqueo(m_mutex);
    m_manejador = std::move(manejador);
}

void ServidorPrueba::encolar(const std::string& ruta, RespuestaPrueba respuesta) {
    std::lock_guard bloqueo(m_mutex);
    m_guion[ruta].push_back(std::move(respuesta));
}

std::vector<PeticionRecibida> ServidorPrueba::peticiones() const {
    std::lock_guard bloqueo(m_mutex);
    // A copy, since the server's threads may add requests while the test reads it.
    return m_peticiones;
}

std::vector<PeticionRecibida> ServidorPrueba::peticionesA(const std::string& ruta) const {
    std::lock_guard bloqueo(m_mutex);
    std::vector<PeticionRecibida> r;
    for (const auto& p : m_peticiones) {
        if (p.ruta == ruta) {
            r.push_back(p);
        }
    }
    return r;
}

void ServidorPrueba::olvidarPeticiones() {
    std::lock_guard bloqueo(m_mutex);
    m_peticiones.clear();
}

bool ServidorPrueba::esperar(std::chrono::milliseconds lapso) {
    std::unique_lock bloqueo(m_mutex);
    // Waiting releases m_mutex, so other requests are served meanwhile. If the server is already
    // stopping, it returns false at once.
    return !m_cv.wait_for(bloqueo, lapso, [this] { return m_deteniendo; });
}

void ServidorPrueba::atender(const httplib::Request& req, httplib::Response& res) {
    PeticionRecibida p{req.method, req.path, {}, req.headers, req.body};
    for (const auto& [clave, valor] : req.params) {
        // A parameter that is repeated keeps its last value.
        p.parametros[clave] = valor;
    }
    RespuestaPrueba r;
    Manejador manejador;
    bool guionada = false;
    {
        // One lock for logging and taking the answer: two requests at once cannot get the same
        // script, and a request is in the log even while its answer is held back.
        std::lock_guard bloqueo(m_mutex);
        m_peticiones.push_back(p);
        if (auto it = m_guion.find(p.ruta); it != m_guion.end() && !it->second.empty()) {
            r = std::move(it->second.front());
            it->second.pop_front();
            guionada = true;
        } else {
            manejador = m_manejador;
        }
    }
    if (!guionada) {
        if (manejador) {
            // Called without the mutex, which is not recursive, so a handler may itself queue
            // answers or read the log.
            r = manejador(p);
        } else {
            r.estado = 404;
            r.cuerpo = R"({"mensaje":"no hay nada aquí"})";
        }
    }
    if (r.silencio) {
        esperar(std::chrono::hours(1));
        res.status = 503;
        return;
    }
    if (r.retraso.count() > 0 && !esperar(r.retraso)) {
        res.status = 503;
        return;
    }
    res.status = r.estado;
    for (const auto& [nombre, valor] : r.cabeceras) {
        res.set_header(nombre.c_str(), valor);
    }
    if (r.cortar) {
        const std::string parte = r.cuerpo.substr(0, r.cuerpo.size() / 2);
        // Declares the full length but sends half: a body of "{}" announces 2 bytes and delivers
        // "{". The provider runs after this method returns, so it holds its own copy of the half.
        res.set_content_provider(r.cuerpo.size(), r.tipo.empty() ? "text/plain" : r.tipo,
                                 [parte, enviado = false](size_t, size_t, httplib::DataSink& sink) mutable {
                                     if (!enviado && !parte.empty()) {
                                         sink.write(parte.data(), parte.size());
                                         enviado = true;
                                         return true;
                                     }
                                     return false; // drops the connection with the body unfinished
                                 });
        return;
    }
    if (r.pausa.count() > 0) {
        const std::string tipo = r.tipo.empty() ? "text/plain" : r.tipo;
        res.set_content_provider(
            r.cuerpo.size(), tipo,
            [this, cuerpo = r.cuerpo, pausa = r.pausa](size_t desde, size_t, httplib::DataSink& sink) {
                // For a body of 10 bytes, the first call has desde 0 and sends 5; the next has
                // desde 5, waits, and sends the other 5. A body of one byte has a half of 0, so it
                // waits before sending anything.
                const size_t mitad = cuerpo.size() / 2;
                if (desde < mitad) {
                    sink.write(cuerpo.data(), mitad);
                    return true;
                }
                if (!esperar(pausa)) {
                    return false;
                }
                sink.write(cuerpo.data() + desde, cuerpo.size() - desde);
                return true;
            });
        return;
    }
    if (r.tipo.empty()) {
        // httplib writes "text/plain" for a body without a type; an empty value keeps the header out of reach.
        res.set_header("Content-Type", "");
        res.body = r.cuerpo;
    } else {
        res.set_content(r.cuerpo, r.tipo);
    }
}
