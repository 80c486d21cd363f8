#pragma once

#include "sync/servidor_prueba.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>

// A store server as the till relies on it, on a real HTTP server: links tills with codes, stores what they upload
// (catalogue rows keep the newest by actualizado_en; stock movements are applied to the store's stock once, so
// repeated batches are harmless), serves every change since a cursor page by page, removes unused products, moves
// the store to another address (answering 409 afterwards) and moves it to a cloud instance. Answers queued on
// servidor() take precedence, to script failures.
class TiendaFalsa {
public:
    using Json = nlohmann::ordered_json;

    // With an identity, it serves https with it.
    explicit TiendaFalsa(const IdentidadPrueba* tls = nullptr);

    ServidorPrueba& servidor() { return m_servidor; }
    QString base(const QString& ruta = QStringLiteral("/")) const { return m_servidor.base(ruta); }

    // A new link code; the link answers with this series and branch (null: no "sucursal" key).
    std::string nuevoCodigo(const std::string& serie = "B", const Json& sucursal = nullptr);
    // The tokens the store has given out.
    std::set<std::string> tokens() const;

    // The stored row, or null.
    Json fila(const std::string& tabla, const std::string& id) const;
    size_t filas(const std::string& tabla) const;
    // The store's stock of a product and batch (0 without a row).
    long long existencia(const std::string& productoId, const std::string& loteId = {}) const;
    // A change made on the server side (another till, the office): stored and offered to every download.
    void cambiar(const std::string& tabla, const Json& fila);
    // The last cursor handed out.
    long long secuencia() const;

    // The store now lives at `destino`: its rows, changes and tokens go there, and every sync call here is answered
    // 409 with the new address.
    void mudarA(TiendaFalsa& destino);
    // A cloud move with this code moves the store to `nube` and answers its address.
    void aceptarMudanzaANube(const std::string& codigo, TiendaFalsa& nube);

private:
    struct Cambio {
        std::string tabla;
        std::string id;
        bool borrado = false;
    };
    struct Datos {
        std::map<std::string, std::pair<std::string, Json>> codigos; // code -> series, branch
        std::set<std::string> tokens;
        std::map<std::string, std::map<std::string, Json>> tablas;
        std::map<std::pair<std::string, std::string>, long long> ultimo; // row -> its change's sequence
        std::map<long long, Cambio> cambios;
        long long secuencia = 0;
    };

    RespuestaPrueba atender(const PeticionRecibida& p);
    RespuestaPrueba vincular(const Json& cuerpo);
    RespuestaPrueba subida(const Json& cuerpo);
    RespuestaPrueba bajada(const PeticionRecibida& p);
    RespuestaPrueba quitar(const Json& cuerpo);
    RespuestaPrueba mudarANube(const Json& cuerpo);
    void anotar(const std::string& tabla, const std::string& id, bool borrado = false);
    void sumarExistencia(const Json& movimiento);
    bool usado(const std::string& productoId) const;

    mutable std::mutex m_mutex;
    Datos m_datos;
    std::string m_mudanza;                               // non-empty once moved
    std::map<std::string, TiendaFalsa*> m_mudanzasANube; // code -> cloud
    int m_siguiente = 1;
    ServidorPrueba m_servidor; // last: stopped before the data its handlers use goes away
};
