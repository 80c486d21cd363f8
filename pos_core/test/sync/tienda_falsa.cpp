/*
 * Plays the store server in memory: it links tills by code, merges what they upload, offers
 * changes by cursor and can move its data to another instance. Requests that have no scripted
 * answer arrive at atender, which holds m_mutex while vincular, subida, bajada, quitar or
 * mudarANube runs; these must not lock it again or call the public methods that do. Changes to be
 * offered to tills pass through anotar, which numbers them, and bajada reads them back in that
 * order. Tests prepare and inspect the data from their own thread through the public methods.
 */
#include "sync/tienda_falsa.h"

#include "dominio/fechas.h"
#include "dominio/ids.h"

#include <algorithm>

namespace {

// Rows of these tables are merged by their date of edit and offered to tills again. Rows of other
// tables that are uploaded are only stored, apart from the stock that movements add up to.
const std::set<std::string> kCatalogo{
    "grupos_variantes", "productos", "kit_componentes", "promociones", "promocion_productos",
    "proveedores",      "clientes",  "lotes",           "usuarios"};

// A key that is missing, null or not a string gives "", so callers need no type checks but cannot
// tell absent from empty.
std::string texto(const TiendaFalsa::Json& fila, const char* clave) {
    const auto it = fila.find(clave);
    return it != fila.end() && it->is_string() ? it->get<std::string>() : std::string();
}

RespuestaPrueba mensaje(int estado, const std::string& texto) {
    return RespuestaPrueba::json({{"mensaje", texto}}, estado);
}

} // namespace

TiendaFalsa::TiendaFalsa(const IdentidadPrueba* tls) : m_servidor(tls) {
    // The server is already running here; until the handler is set, a request without a script
    // gets the server's own 404.
    m_servidor.alRecibir([this](const PeticionRecibida& p) { return atender(p); });
}

std::string TiendaFalsa::nuevoCodigo(const std::string& serie, const Json& sucursal) {
    std::lock_guard bloqueo(m_mutex);
    // The counter is shared with the tokens, so no number is used twice.
    const std::string codigo = "COD" + std::to_string(m_siguiente++);
    m_datos.codigos[codigo] = {serie, sucursal};
    return codigo;
}

std::set<std::string> TiendaFalsa::tokens() const {
    std::lock_guard bloqueo(m_mutex);
    return m_datos.tokens;
}

// Gives a null Json when the table or the row does not exist, and creates neither.
TiendaFalsa::Json TiendaFalsa::fila(const std::string& tabla, const std::string& id) const {
    std::lock_guard bloqueo(m_mutex);
    const auto t = m_datos.tablas.find(tabla);
    if (t == m_datos.tablas.end()) {
        return nullptr;
    }
    const auto f = t->second.find(id);
    return f == t->second.end() ? Json() : f->second;
}

size_t TiendaFalsa::filas(const std::string& tabla) const {
    std::lock_guard bloqueo(m_mutex);
    const auto t = m_datos.tablas.find(tabla);
    return t == m_datos.tablas.end() ? 0 : t->second.size();
}

long long TiendaFalsa::existencia(const std::string& productoId, const std::string& loteId) const {
    const auto id = pos::idExistencia(QString::fromStdString(productoId),
                                      loteId.empty() ? std::nullopt : std::optional(QString::fromStdString(loteId)));
    // fila takes the mutex itself, so locking it here as well would deadlock.
    const Json f = fila("existencias", id.toStdString());
    return f.is_null() ? 0 : f["cantidad"].get<long long>();
}

// Stores the row as it comes, without comparing dates as an upload does, and offers it to tills in
// the next download.
void TiendaFalsa::cambiar(const std::string& tabla, const Json& f) {
    std::lock_guard bloqueo(m_mutex);
    m_datos.tablas[tabla][texto(f, "id")] = f;
    anotar(tabla, texto(f, "id"));
}

long long TiendaFalsa::secuencia() const {
    std::lock_guard bloqueo(m_mutex);
    return m_datos.secuencia;
}

void TiendaFalsa::mudarA(TiendaFalsa& destino) {
    // Takes both locks without risk of deadlock if two stores move towards each other. The
    // destination must be a different store, or the same mutex would be locked twice.
    std::scoped_lock bloqueo(m_mutex, destino.m_mutex);
    // Tokens and change numbers go along, so a linked till can carry on at the destination with
    // its token and cursor.
    destino.m_datos = m_datos;
    m_mudanza = destino.base(QString()).toStdString();
}

void TiendaFalsa::aceptarMudanzaANube(const std::string& codigo, TiendaFalsa& nube) {
    std::lock_guard bloqueo(m_mutex);
    // Keeps a pointer and owns nothing: the other store must still exist when the code is used.
    m_mudanzasANube[codigo] = &nube;
}

// The caller must hold m_mutex. If a row changes at 5 and again at 9, entry 5 is erased and only 9
// stays, so a till at cursor 7 still gets it and one at 0 gets it once.
void TiendaFalsa::anotar(const std::string& tabla, const std::string& id, bool borrado) {
    const auto clave = std::make_pair(tabla, id);
    if (const auto it = m_datos.ultimo.find(clave); it != m_datos.ultimo.end()) {
        m_datos.cambios.erase(it->second); // a row is offered once, at its latest change
    }
    // The first change takes the number after the starting one, and numbers are not reused, so a
    // cursor stays valid as rows change.
    const long long n = ++m_datos.secuencia;
    m_datos.ultimo[clave] = n;
    m_datos.cambios[n] = Cambio{tabla, id, borrado};
}

// Stock is the running sum of signed movements: 1000 and then -300 leave 700. The row's id derives
// from product and batch, so each pair has a single row.
void TiendaFalsa::sumarExistencia(const Json& movimiento) {
    const std::string producto = texto(movimiento, "producto_id");
    const std::string lote = texto(movimiento, "lote_id");
    const std::string id = pos::idExistencia(QString::fromStdString(producto),
                                             lote.empty() ? std::nullopt : std::optional(QString::fromStdString(lote)))
                               .toStdString();
    auto& fila = m_datos.tablas["existencias"][id];
    // Looking up an unknown id has just created a null entry, which starts here as a row with 0.
    if (fila.is_null()) {
        fila = Json{
            {"id", id}, {"producto_id", producto}, {"lote_id", lote.empty() ? Json() : Json(lote)}, {"cantidad", 0}};
    }
    fila["cantidad"] = fila["cantidad"].get<long long>() + movimiento["cantidad"].get<long long>();
    fila["actualizado_en"] = pos::fechaHoraIso(pos::relojDelSistema()).toStdString();
    anotar("existencias", id);
}

// A product counts as used when a row in one of these tables refers to it; a table that does not
// exist yet counts as no use.
bool TiendaFalsa::usado(const std::string& productoId) const {
    for (const char* tabla : {"movimientos", "venta_lineas", "compra_lineas", "lotes"}) {
        const auto t = m_datos.tablas.find(tabla);
        if (t == m_datos.tablas.end()) {
            continue;
        }
        for (const auto& [id, fila] : t->second) {
            if (texto(fila, "producto_id") == productoId) {
                return true;
            }
        }
    }
    return false;
}

RespuestaPrueba TiendaFalsa::atender(const PeticionRecibida& p) {
    std::lock_guard bloqueo(m_mutex);
    Json cuerpo;
    if (p.metodo == "POST") {
        if (p.cabecera("Content-Type") != "application/json") {
            return mensaje(415, "Se esperaba JSON");
        }
        // With exceptions off, invalid JSON gives a discarded value, which is not an object
        // either, so one check covers both.
        cuerpo = Json::parse(p.cuerpo, nullptr, false);
        if (!cuerpo.is_object()) {
            return mensaje(400, "El cuerpo no es un objeto JSON");
        }
    }
    // Comes before the token check, because a till that is linking has no token yet.
    if (p.ruta == "/api/v1/dispositivos/vincular") {
        return vincular(cuerpo);
    }
    if (p.ruta.rfind("/api/v1/sync/", 0) != 0 && p.ruta != "/api/v1/nube/mudar") {
        return mensaje(404, "No existe");
    }
    // Comes before the token check too, so a till learns the new address whatever token it sends.
    if (!m_mudanza.empty()) {
        return RespuestaPrueba::json({{"mudanza", m_mudanza}, {"mensaje", "La tienda se mudó"}}, 409);
    }
    const std::string autorizacion = p.cabecera("Authorization");
    // "Bearer " has 7 characters; what follows is the token.
    if (autorizacion.rfind("Bearer ", 0) != 0 || !m_datos.tokens.contains(autorizacion.substr(7))) {
        return mensaje(401, "Equipo desconocido");
    }
    if (p.ruta == "/api/v1/sync/subida") {
        return subida(cuerpo);
    }
    if (p.ruta == "/api/v1/sync/bajada") {
        return bajada(p);
    }
    if (p.ruta == "/api/v1/sync/quitar-productos") {
        return quitar(cuerpo);
    }
    if (p.ruta == "/api/v1/nube/mudar") {
        return mudarANube(cuerpo);
    }
    return mensaje(404, "No existe");
}

RespuestaPrueba TiendaFalsa::vincular(const Json& cuerpo) {
    const auto it = m_datos.codigos.find(texto(cuerpo, "codigo"));
    // Refused before the code is erased, so a request without a device id does not use it up.
    if (it == m_datos.codigos.end() || texto(cuerpo, "dispositivo_id").empty()) {
        return mensaje(404, "Código no válido");
    }
    // The number makes each token new even for the same device, whose earlier tokens stay valid.
    const std::string token = "tok-" + std::to_string(m_siguiente++) + "-" + texto(cuerpo, "dispositivo_id");
    m_datos.tokens.insert(token);
    Json r{{"token", token}, {"serie", it->second.first}};
    if (!it->second.second.is_null()) {
        r["sucursal"] = it->second.second;
    }
    m_datos.codigos.erase(it); // a code links one till
    return RespuestaPrueba::json(r);
}

RespuestaPrueba TiendaFalsa::subida(const Json& cuerpo) {
    const auto registros = cuerpo.find("registros");
    if (registros == cuerpo.end() || !registros->is_object()) {
        return mensaje(400, "Falta registros");
    }
    size_t n = 0;
    for (const auto& [tabla, lista] : registros->items()) {
        for (const auto& f : lista) {
            const std::string id = texto(f, "id");
            auto& guardadas = m_datos.tablas[tabla];
            if (kCatalogo.contains(tabla)) {
                // The newest edit of a row wins, whatever till sent it and whenever.
                const auto previa = guardadas.find(id);
                // Dates are compared as text, which works while they share one ISO format. A row
                // with an equal date replaces the stored one; an older one is skipped and not
                // counted in "recibidos".
                if (previa != guardadas.end() && texto(previa->second, "actualizado_en") > texto(f, "actualizado_en")) {
                    continue;
                }
                guardadas[id] = f;
                anotar(tabla, id);
            } else if (tabla == "movimientos") {
                // A movement counts towards stock once: if an upload is repeated, a movement of 5
                // still adds 5 and not 10, though it is counted as received again.
                if (!guardadas.contains(id)) {
                    guardadas[id] = f;
                    sumarExistencia(f);
                }
            } else {
                guardadas[id] = f;
            }
            ++n;
        }
    }
    return RespuestaPrueba::json({{"recibidos", n}});
}

RespuestaPrueba TiendaFalsa::bajada(const PeticionRecibida& p) {
    const long long desde = std::stoll(p.parametros.at("desde"));
    const long long limite = std::stoll(p.parametros.at("limite"));
    Json registros = Json::object();
    Json borrados = Json::array();
    long long cursor = std::max(desde, 0LL);
    long long n = 0;
    // Starts after the till's cursor. With changes 3, 5 and 8, desde 3 and limite 1, it sends 5,
    // returns cursor 5 and says that there is more. With nothing new, the cursor stays where it
    // was.
    auto it = m_datos.cambios.upper_bound(desde);
    for (; it != m_datos.cambios.end() && n < limite; ++it, ++n) {
        const Cambio& c = it->second;
        if (c.borrado) {
            borrados.push_back(c.id);
        } else {
            // Reads the row as it is now, not as it was when the change was noted.
            registros[c.tabla].push_back(m_datos.tablas[c.tabla][c.id]);
        }
        cursor = it->first;
    }
    Json r{{"registros", registros}, {"cursor", cursor}, {"hay_mas", it != m_datos.cambios.end()}};
    if (!borrados.empty()) {
        // Deletions are all filed under products because quitar is the only method that notes any.
        r["borrados"] = {{"productos", borrados}};
    }
    return RespuestaPrueba::json(r);
}

RespuestaPrueba TiendaFalsa::quitar(const Json& cuerpo) {
    Json quitados = Json::array();
    auto& productos = m_datos.tablas["productos"];
    for (const auto& id : cuerpo["ids"]) {
        const std::string producto = id.get<std::string>();
        // A product that is unknown or in use is left out of "quitados" without an error, so the
        // till must read the list to see what went.
        if (productos.contains(producto) && !usado(producto)) {
            productos.erase(producto);
            // Noting the deletion also drops the product's earlier change, so bajada will not look
            // for a row that is gone.
            anotar("productos", producto, true);
            quitados.push_back(producto);
        }
    }
    return RespuestaPrueba::json({{"quitados", quitados}});
}

RespuestaPrueba TiendaFalsa::mudarANube(const Json& cuerpo) {
    const auto it = m_mudanzasANube.find(texto(cuerpo, "codigo"));
    if (it == m_mudanzasANube.end()) {
        return mensaje(404, "Código no válido");
    }
    TiendaFalsa& nube = *it->second;
    {
        // atender already holds this store's mutex, so the other store must be a different one.
        std::lock_guard otra(nube.m_mutex);
        nube.m_datos = m_datos;
    }
    // The till gets the new address in this answer; later sync requests to this store get it with
    // a 409.
    m_mudanza = nube.base(QString()).toStdString();
    return RespuestaPrueba::json({{"mudanza", m_mudanza}});
}
