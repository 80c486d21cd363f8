#pragma once

#include "sync/servidor_prueba.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A proxy on 127.0.0.1 in front of a store server on 127.0.0.1, as a shop or a host may put one: it passes every
// request on and the server's answer back, and keeps what each upload held and who answered it. By the test's rule
// it answers an upload itself (its own error page) or changes it before the server sees it.
class ProxyPrueba {
public:
    using Json = nlohmann::ordered_json;

    // An upload as it went by.
    struct Subida {
        std::vector<std::string> ids; // its rows' ids, in the body's order
        int estado = 0;               // the status the till got
        bool delServidor = false;     // the server answered it (not the proxy)
        bool tomada() const { return delServidor && estado >= 200 && estado <= 299; }
    };
    // Given the number of the upload (from 1) and its body, which it may change: the proxy's own answer, or none to
    // pass it on.
    using Regla = std::function<std::optional<RespuestaPrueba>(int numero, Json& cuerpo)>;
    // Given the server's answer to an upload, which it may change before the till sees it.
    using ReglaRespuesta = std::function<void(RespuestaPrueba& respuesta)>;

    explicit ProxyPrueba(int puertoServidor);

    QString base() const { return m_escucha.base(); }
    void alSubir(Regla regla);
    void alResponderSubida(ReglaRespuesta regla);
    std::vector<Subida> subidas() const;
    void olvidar();

private:
    RespuestaPrueba pasar(const PeticionRecibida& p);

    int m_puertoServidor;
    mutable std::mutex m_mutex;
    Regla m_regla;
    ReglaRespuesta m_reglaRespuesta;
    std::vector<Subida> m_subidas;
    ServidorPrueba m_escucha; // last: stopped before what its handler uses goes away
};

// A rule that makes every row naming one of these ids (its own, or its sale's) one the store's rules do not take,
// as a till of another version might send: a column holding a list. The store server refuses such a row on its own.
ProxyPrueba::Regla filasQueElServidorRechaza(std::vector<std::string> ids);
