#pragma once

#include "sync/errores_sync.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A request as the test server received it.
struct PeticionRecibida {
    std::string metodo;
    std::string ruta; // the path, without the query
    std::map<std::string, std::string> parametros;
    httplib::Headers cabeceras;
    std::string cuerpo;

    std::string cabecera(const std::string& nombre) const; // "" when absent
    bool tiene(const std::string& nombre) const;
    nlohmann::ordered_json json() const;
};

// What the test server answers to one request.
struct RespuestaPrueba {
    int estado = 200;
    std::string tipo = "application/json"; // empty: no Content-Type header at all
    std::string cuerpo = "{}";
    std::chrono::milliseconds retraso{0}; // waits this long before answering
    bool silencio = false;                // never answers (until the server stops)
    bool cortar = false;                  // sends the headers and half the body, then drops the connection
    std::chrono::milliseconds pausa{0};   // sends the headers and half the body, waits this long, sends the rest
    std::vector<std::pair<std::string, std::string>> cabeceras{};

    static RespuestaPrueba json(const nlohmann::ordered_json& cuerpo, int estado = 200) {
        RespuestaPrueba r;
        r.estado = estado;
        r.cuerpo = cuerpo.dump();
        return r;
    }
};

// An answer with that status and JSON body.
inline RespuestaPrueba respuesta(int estado, const std::string& cuerpo) {
    RespuestaPrueba r;
    r.estado = estado;
    r.cuerpo = cuerpo;
    return r;
}

// The store server's own refusal of what an upload carries, as it answers it: its "mensaje" and the mark that tells
// it from a proxy's page.
inline RespuestaPrueba rechazoDelServidor(const std::string& mensaje, int estado = 400) {
    return RespuestaPrueba::json({{"mensaje", mensaje}, {pos::kClaveRechazo, pos::kRechazoDeContenido}}, estado);
}

// A proxy's own error page, in HTML: no answer about the rows it was sent.
inline RespuestaPrueba paginaDeProxy(int estado) {
    return RespuestaPrueba{estado, "text/html",
                           "<html><body><h1>" + std::to_string(estado) + "</h1><p>nginx</p></body></html>"};
}

class IdentidadPrueba;

// A real HTTP server on 127.0.0.1 on a free port, in its own threads: it logs every request and answers from
// scripts queued per path, else from its handler (404 without one). With an identity, it serves https with it.
class ServidorPrueba {
public:
    using Manejador = std::function<RespuestaPrueba(const PeticionRecibida&)>;

    explicit ServidorPrueba(const IdentidadPrueba* tls = nullptr);
    ~ServidorPrueba();
    ServidorPrueba(const ServidorPrueba&) = delete;
    ServidorPrueba& operator=(const ServidorPrueba&) = delete;

    int puerto() const { return m_puerto; }
    // "http://127.0.0.1:<port>" + ruta, https when it serves TLS.
    QString base(const QString& ruta = QStringLiteral("/")) const;

    void alRecibir(Manejador manejador);
    // Answers the next request to this path (any method), once; queued answers go in order.
    void encolar(const std::string& ruta, RespuestaPrueba respuesta);

    std::vector<PeticionRecibida> peticiones() const;
    std::vector<PeticionRecibida> peticionesA(const std::string& ruta) const;
    void olvidarPeticiones();

private:
    void atender(const httplib::Request& req, httplib::Response& res);
    // Waits until the time passes or the server stops; false when it stopped.
    bool esperar(std::chrono::milliseconds lapso);

    std::unique_ptr<httplib::Server> m_servidor;
    bool m_tls = false;
    int m_puerto = 0;
    std::thread m_hilo;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_deteniendo = false;
    Manejador m_manejador;
    std::map<std::string, std::deque<RespuestaPrueba>> m_guion;
    std::vector<PeticionRecibida> m_peticiones;
};
