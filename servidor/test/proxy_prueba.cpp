/*
 * Relays each request from the listening server to the real one through pasar, which treats only
 * posts to kSubida specially: it parses them, lets the rule act, and records them. Other requests
 * go through unrecorded. The rules and the record are shared between the test and the request
 * handler, so m_mutex guards them.
 */
#include "proxy_prueba.h"

#include "sync/rutas_prueba.h"

#include <httplib.h>

#include <algorithm>

ProxyPrueba::ProxyPrueba(int puertoServidor) : m_puertoServidor(puertoServidor) {
    m_escucha.alRecibir([this](const PeticionRecibida& p) { return pasar(p); });
}

void ProxyPrueba::alSubir(Regla regla) {
    std::lock_guard bloqueo(m_mutex);
    m_regla = std::move(regla);
}

void ProxyPrueba::alResponderSubida(ReglaRespuesta regla) {
    std::lock_guard bloqueo(m_mutex);
    m_reglaRespuesta = std::move(regla);
}

std::vector<ProxyPrueba::Subida> ProxyPrueba::subidas() const {
    std::lock_guard bloqueo(m_mutex);
    return m_subidas;
}

// Upload numbers come from the size of this list, so the next upload is number 1 again.
void ProxyPrueba::olvidar() {
    std::lock_guard bloqueo(m_mutex);
    m_subidas.clear();
}

RespuestaPrueba ProxyPrueba::pasar(const PeticionRecibida& p) {
    std::string cuerpo = p.cuerpo;
    const bool subida = p.ruta == kSubida;
    Subida registro;
    if (subida) {
        Json json = Json::parse(cuerpo);
        // Ids are gathered before the rule runs, so the record holds what the till sent even if
        // the rule changes the body.
        for (const auto& [tabla, filas] : json["registros"].items()) {
            for (const auto& fila : filas) {
                registro.ids.push_back(fila["id"].get<std::string>());
            }
        }
        int numero = 0;
        Regla regla;
        {
            // The rule is copied under the lock and called outside it, so it may itself call
            // subidas() or alSubir().
            std::lock_guard bloqueo(m_mutex);
            numero = static_cast<int>(m_subidas.size()) + 1;
            regla = m_regla;
        }
        std::optional<RespuestaPrueba> propia;
        if (regla) {
            propia = regla(numero, json);
            cuerpo = json.dump();
        }
        // delServidor stays false here, so tomada() is false even when the rule answers 200.
        if (propia) {
            registro.estado = propia->estado;
            std::lock_guard bloqueo(m_mutex);
            m_subidas.push_back(std::move(registro));
            return *propia;
        }
    }
    httplib::Client servidor("127.0.0.1", m_puertoServidor);
    httplib::Headers cabeceras;
    for (const char* nombre : {"Authorization", "Accept"}) {
        if (p.tiene(nombre)) {
            cabeceras.emplace(nombre, p.cabecera(nombre));
        }
    }
    std::string ruta = p.ruta;
    // Parameters a=1 and b=2 on /x give /x?a=1&b=2.
    char separador = '?';
    for (const auto& [clave, valor] : p.parametros) {
        ruta += separador + clave + '=' + valor;
        separador = '&';
    }
    const httplib::Result r =
        p.metodo == "GET" ? servidor.Get(ruta, cabeceras) : servidor.Post(ruta, cabeceras, cuerpo, "application/json");
    // With no answer from the server the till gets a 502 page, and delServidor stays false.
    RespuestaPrueba respuesta =
        r ? RespuestaPrueba{r->status, r->get_header_value("Content-Type"), r->body} : paginaDeProxy(502);
    if (subida) {
        // Taken before the answer rule runs: if that rule turns a 200 into a 500, the record keeps
        // 200.
        registro.estado = respuesta.estado;
        registro.delServidor = static_cast<bool>(r);
        std::lock_guard bloqueo(m_mutex);
        // This rule runs with m_mutex held, so it must not call the proxy's locking methods, or it
        // would deadlock.
        if (r && m_reglaRespuesta) {
            m_reglaRespuesta(respuesta);
        }
        m_subidas.push_back(std::move(registro));
    }
    return respuesta;
}

ProxyPrueba::Regla filasQueElServidorRechaza(std::vector<std::string> ids) {
    return [ids = std::move(ids)](int, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
        for (auto& [tabla, filas] : cuerpo["registros"].items()) {
            for (auto& fila : filas) {
                // Compares every string column whole, not just "id", which is how a row that
                // refers to a named sale is caught too.
                const bool nombrada = std::any_of(fila.begin(), fila.end(), [&](const ProxyPrueba::Json& valor) {
                    return valor.is_string() &&
                           std::find(ids.begin(), ids.end(), valor.get<std::string>()) != ids.end();
                });
                if (nombrada) {
                    fila["de_otra_version"] = ProxyPrueba::Json::array({1});
                }
            }
        }
        // No answer of its own, so the changed body still reaches the server.
        return std::nullopt;
    };
}
