#include "servidor/servidor_http.h"

#include "dominio/sesion.h"
#include "servidor/credenciales.h"
#include "servidor/errores.h"
#include "servidor/escapes.h"
#include "servidor/fusion.h"
#include "servidor/marcas.h"
#include "servidor/marco_http.h"
#include "servidor/mudanza.h"
#include "servidor/nube.h"
#include "servidor/paginas_cuenta.h"
#include "servidor/postgres.h"
#include "servidor/series.h"
#include "sync/direcciones.h"
#include "sync/errores_sync.h"
#include "sync/json.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pos::servidor {

namespace {

using RelojMonotono = std::chrono::steady_clock;

// When the request being served on this thread began (set before its body is read).
thread_local std::optional<RelojMonotono::time_point> t_inicio;
// The request being served on this thread leaves its connection unusable (its body was not read).
thread_local bool t_cerrar = false;
// The library took the request being served on this thread to its routes: it read its request line and fields.
thread_local bool t_enrutada = false;

// The HTTP library's reading, routing and answering of one request, over the connections' own stream.
class ServidorHttp : public httplib::Server {
public:
    bool procesar(httplib::Stream& flujo, bool ultima, bool& cerrada) {
        return process_request(flujo, ultima, cerrada, nullptr);
    }
    // The library writes a streamed answer only while its own listening socket is valid. It neither listens nor
    // stops here (the connections do), so the value only says whether the server is serving; it is never used as
    // a socket.
    void sirviendo(bool si) { svr_sock_ = si ? 0 : INVALID_SOCKET; }
};

// How often the time a till's device was last answered is written again to the store.
constexpr std::chrono::hours kRenovarEquipo{24};
// After a failure to write what a till's request leaves in the store (its device, its visit: a damaged table, a store
// that cannot be written), how long no request tries again.
constexpr std::chrono::minutes kPausaTrasFalla{10};
// How often the time a till was last seen is written again while its address stays the same.
constexpr std::chrono::minutes kRenovarVisita{1};
// Devices kept at most, whatever the connections' options say.
constexpr std::size_t kEquiposConocidosMaximos = std::size_t{1} << 20;

const QString kNoVinculado = QStringLiteral("Este equipo no está vinculado a esta tienda: vuelve a conectarlo");
const QString kMudando = QStringLiteral("La tienda se está mudando a la nube; se reintenta sola");
const QString kMudada = QStringLiteral("La tienda se mudó a la nube; esta caja se cambia sola");
const QString kMudadaVincular =
    QStringLiteral("Esta tienda ya está en la nube: conecta la caja a la nube con un código de tu cuenta");
const QString kYaEnLaNube = QStringLiteral("Este negocio ya está en la nube");

// A write that every till's request may attempt and that fails nothing else when it fails. After a failure no request
// tries again for kPausaTrasFalla (a clock set back ends the pause too), and the failure is logged once, not again
// until a write goes through. The caller holds its own lock around every call.
class EscrituraConPausa {
public:
    // Whether a request may try now.
    bool puedeIntentar(Instante ahora) {
        if (m_pausaHasta && ahora < *m_pausaHasta && *m_pausaHasta - ahora <= kPausaTrasFalla) {
            return false;
        }
        m_pausaHasta.reset();
        return true;
    }
    // After a failed attempt: whether the failure is to be logged.
    bool fallo(Instante ahora) {
        m_pausaHasta = ahora + kPausaTrasFalla;
        return !std::exchange(m_anotada, true);
    }
    // After a write that went through.
    void escrita() { m_anotada = false; }

private:
    std::optional<Instante> m_pausaHasta;
    bool m_anotada = false;
};

void responder(httplib::Response& res, int estado, const Json& cuerpo) {
    res.status = estado;
    res.set_content(cuerpo.dump(), "application/json");
}

// An error's body: its "mensaje" and, when the store refuses what the request carries (a row its rules do not take,
// a body over its cap), the mark that tells a till its own refusal from a proxy's page.
Json cuerpoDeError(int estado, const QString& mensaje, bool contenido = false) {
    Json cuerpo{{"mensaje", mensaje.toStdString()}};
    if (contenido || estado == 413) {
        cuerpo[kClaveRechazo] = kRechazoDeContenido;
    }
    return cuerpo;
}

void responderError(httplib::Response& res, int estado, const QString& mensaje, bool contenido = false) {
    responder(res, estado, cuerpoDeError(estado, mensaje, contenido));
}

Json cuerpoJson(const httplib::Request& req) {
    bool profunda = false;
    Json cuerpo = json::leer(req.body, &profunda);
    if (profunda) {
        throw ErrorSolicitud(400, QStringLiteral("El cuerpo de la solicitud anida más de %1 niveles de objetos y "
                                                 "listas.")
                                      .arg(json::kProfundidadMaxima));
    }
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

// The token of "Authorization: Bearer <token>", or empty.
std::string tokenDe(const httplib::Request& req) {
    const std::string cabecera = req.get_header_value("Authorization");
    constexpr std::string_view prefijo = "Bearer ";
    if (cabecera.size() <= prefijo.size() || cabecera.size() > 512 || cabecera.rfind(prefijo, 0) != 0) {
        return {};
    }
    return cabecera.substr(prefijo.size());
}

// A text of the body, or a 400 with the sentence for it.
std::string textoRequerido(const Json& cuerpo, const char* clave, const QString& siFalta) {
    const auto it = cuerpo.find(clave);
    if (it == cuerpo.end() || !it->is_string()) {
        throw ErrorSolicitud(400, siFalta);
    }
    return it->get<std::string>();
}

std::optional<std::string> textoOpcional(const Json& cuerpo, const char* clave) {
    const auto it = cuerpo.find(clave);
    if (it == cuerpo.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

void responderPagina(httplib::Response& res, int estado, const std::string& html) {
    res.status = estado;
    // No script, no frames, no referrer (the address carries the link's token), nothing kept in a cache.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'; "
                   "frame-ancestors 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, "text/html; charset=utf-8");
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
    case 414:
        return QStringLiteral("La dirección de la solicitud es demasiado larga: cada línea de la cabecera tiene hasta "
                              "8 KiB.");
    case 431:
        return QStringLiteral("La cabecera de la solicitud es demasiado grande: hasta 16 KiB, y cada línea hasta "
                              "8 KiB.");
    case 501:
        return QStringLiteral("El servidor no lee cuerpos comprimidos al enviarse: manda el cuerpo tal cual.");
    default:
        return QStringLiteral("El servidor de la tienda respondió con un error (%1).").arg(estado);
    }
}

// A text of a request (its method, its path as it came on the wire) as the log writes it: every byte outside
// printable ASCII as %XX, so that a request is one line of the log and none of its bytes reaches a terminal as a
// control or as a letter that looks like another. "-" when there is none.
std::string paraLaBitacora(std::string_view texto) {
    return texto.empty() ? "-" : conEscapes(texto, [](unsigned char u) { return u <= 0x20 || u >= 0x7f; });
}

} // namespace

struct ServidorTienda::Impl {
    Impl(Almacen& a, OpcionesServidor o, ServicioNube* n)
        : almacen(a), op(sinTopesEnLaNube(std::move(o), n)), nube(n),
          conexiones(
              op.conexiones, op.tls,
              [this](httplib::Stream& flujo, bool ultima) {
                  t_cerrar = false;
                  t_enrutada = false;
                  bool cerrada = false;
                  const bool ok = http.procesar(flujo, ultima, cerrada);
                  // A request the library answered without routing it (a request line or a field it refuses) closes
                  // its connection, as every request that cannot be read does.
                  return ok && !cerrada && !t_cerrar && t_enrutada;
              },
              [this](httplib::Stream& flujo, const SolicitudRechazada& rechazo) {
                  const std::string respuesta = respuestaDeRechazo(
                      rechazo.estado, cuerpoDeError(rechazo.estado, mensajePorEstado(rechazo.estado)).dump());
                  flujo.write(respuesta.data(), respuesta.size());
                  anotar(fechaHoraIso(relojDelSistema()).toStdString() + " " + paraLaBitacora(rechazo.metodo) + " " +
                         paraLaBitacora(rechazo.ruta) + " " + std::to_string(rechazo.estado) + " -");
              }) {
        if (op.nubeUrl.empty()) {
            op.nubeUrl = urlNubePredeterminada().toStdString();
        }
        op.nubeUrl = conBarra(op.nubeUrl);
    }

    // The cloud is served behind a proxy, the one peer of every connection: the caps per address would cap the
    // whole service, and are the proxy's to keep.
    static OpcionesServidor sinTopesEnLaNube(OpcionesServidor o, ServicioNube* nube) {
        if (nube) {
            o.conexiones.porEquipo = 0;
            o.conexiones.trabajosPorEquipo = 0;
        }
        return o;
    }

    Almacen& almacen;
    OpcionesServidor op;
    ServicioNube* nube; // the cloud service; none on a shop's server
    ServidorHttp http;
    Conexiones conexiones;
    std::mutex mutexMudanzas;
    std::set<qint64> mudando; // stores being copied to the cloud right now
    // The devices tills were answered from, as the store keeps them, with when each was written there.
    std::mutex mutexEquipos;
    std::unordered_map<std::string, Instante> equiposGuardados;
    EscrituraConPausa escrituraDeEquipos;
    // Each till's address and time as last written to the store (a shop's server: a few tills).
    std::mutex mutexVisitas;
    std::unordered_map<std::string, std::pair<std::string, Instante>> visitas;
    EscrituraConPausa escrituraDeVisitas;

    // A shop's server keeps the devices its tills were answered from, so that a restarted one gives them their larger
    // share of sockets at once (in the cloud the proxy in front is the one peer, and keeps the caps itself).
    bool guardaEquipos() const { return !nube && op.conexiones.porEquipo > 0; }
    std::size_t equiposAGuardar() const {
        return std::clamp<std::size_t>(op.conexiones.equiposConocidos, 1, kEquiposConocidosMaximos);
    }

    // The devices the store kept, known to the connections before the first socket. A table of them that cannot be
    // read stops nothing: the server starts knowing none (each till earns its share again with its next request),
    // and the log says why.
    void recordarEquipos() {
        std::vector<std::pair<std::string, Instante>> guardados;
        try {
            guardados = almacen.equiposDeCajas(equiposAGuardar());
        } catch (const Error& e) {
            anotar("no se pudieron leer las direcciones guardadas de las cajas (" + e.mensaje().toStdString() +
                   "); el servidor arranca sin conocer ninguna");
            return;
        } catch (const std::exception&) {
            anotar("no se pudieron leer las direcciones guardadas de las cajas (error inesperado); el servidor arranca "
                   "sin conocer ninguna");
            return;
        }
        std::vector<std::string> equipos;
        equipos.reserve(guardados.size());
        {
            std::lock_guard bloqueo(mutexEquipos);
            for (const auto& [equipo, cuando] : guardados) {
                equiposGuardados[equipo] = cuando;
                equipos.push_back(equipo);
            }
        }
        conexiones.recordar(equipos);
    }

    // A till's request with a valid token came from this address: its device is written to the store when it is new
    // there, or once a day (the store forgets first the one written longest ago), never on every request. It never
    // waits for a store's writer or for another session's lock (the till's next request tries again), and a failure
    // to write it fails nothing else: it is logged once, and no request tries again for a while.
    void guardarEquipo(const std::string& ip) {
        if (!guardaEquipos()) {
            return;
        }
        const std::string equipo = equipoDeIp(ip);
        if (equipo.empty()) {
            return;
        }
        const Instante ahora = op.reloj();
        {
            std::lock_guard bloqueo(mutexEquipos);
            if (!escrituraDeEquipos.puedeIntentar(ahora)) {
                return;
            }
            const auto it = equiposGuardados.find(equipo);
            if (it != equiposGuardados.end() && ahora >= it->second && ahora - it->second < kRenovarEquipo) {
                return;
            }
            if (it == equiposGuardados.end() && equiposGuardados.size() >= equiposAGuardar()) {
                equiposGuardados.erase(
                    std::min_element(equiposGuardados.begin(), equiposGuardados.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; }));
            }
            equiposGuardados[equipo] = ahora;
        }
        bool escrito = false;
        std::optional<std::string> falla;
        try {
            escrito = almacen.anotarEquipoDeCaja(equipo, ahora, equiposAGuardar());
        } catch (const Error& e) {
            falla = e.mensaje().toStdString();
        } catch (const std::exception&) {
            falla = "error inesperado";
        }
        bool anotarFalla = false;
        {
            std::lock_guard bloqueo(mutexEquipos);
            if (!escrito) {
                equiposGuardados.erase(equipo);
            }
            if (falla) {
                anotarFalla = escrituraDeEquipos.fallo(ahora);
            } else if (escrito) {
                escrituraDeEquipos.escrita();
            }
        }
        if (anotarFalla) {
            anotar("no se pudo guardar la dirección de una caja (" + *falla +
                   "); se vuelve a intentar cada 10 minutos y no se anota de nuevo hasta que se guarde una");
        }
    }

    // Where and when a shop's till was last seen, for `cajas`: written when its address changes and at most once a
    // minute otherwise, never waiting for a writer of the store. A failure fails nothing else; as for the devices, it
    // is logged once and no request tries again for a while.
    void anotarVisita(const Dispositivo& d, const std::string& direccion) {
        if (nube) {
            return;
        }
        const Instante ahora = op.reloj();
        {
            std::lock_guard bloqueo(mutexVisitas);
            if (!escrituraDeVisitas.puedeIntentar(ahora)) {
                return;
            }
            const auto it = visitas.find(d.id);
            if (it != visitas.end() && it->second.first == direccion && ahora >= it->second.second &&
                ahora - it->second.second < kRenovarVisita) {
                return;
            }
        }
        bool escrita = false;
        std::optional<std::string> falla;
        try {
            escrita = almacen.anotarVisita(d.tienda, d.id, direccion, ahora);
        } catch (const Error& e) {
            falla = e.mensaje().toStdString();
        } catch (const std::exception&) {
            falla = "error inesperado";
        }
        bool anotarFalla = false;
        {
            std::lock_guard bloqueo(mutexVisitas);
            if (falla) {
                anotarFalla = escrituraDeVisitas.fallo(ahora);
            } else if (escrita) {
                escrituraDeVisitas.escrita();
                visitas[d.id] = {direccion, ahora};
            }
        }
        if (anotarFalla) {
            anotar("no se pudo guardar cuándo se vio una caja (" + *falla +
                   "); se vuelve a intentar cada 10 minutos y no se anota de nuevo hasta que se guarde una");
        }
    }

    // One line of the log: a control character in it (a line break, an escape) is written as %XX, whatever text
    // it quotes.
    void anotar(const std::string& texto) const {
        const std::string linea = sinControles(texto);
        if (op.bitacora) {
            op.bitacora(linea);
            return;
        }
        static std::mutex mutex; // one whole line at a time from every request thread
        std::lock_guard bloqueo(mutex);
        std::cerr << linea << std::endl;
    }

    // The till of the token; a store that moved answers with the move (but to the move's own request).
    Dispositivo autenticar(const httplib::Request& req, bool admitirMudada = false) {
        const std::string token = tokenDe(req);
        if (token.empty()) {
            throw ErrorSolicitud(401, kNoVinculado);
        }
        const auto d = almacen.dispositivoDeToken(huella(token));
        if (!d) {
            throw ErrorSolicitud(401, kNoVinculado);
        }
        Conexiones::anotarCaja();
        guardarEquipo(req.remote_addr);
        anotarVisita(*d, req.remote_addr);
        if (d->mudanza && !admitirMudada) {
            throw ErrorMudanza(*d->mudanza, kMudada);
        }
        if (!d->tiendaUsada) {
            almacen.marcarTiendaUsada(d->tienda);
        }
        return *d;
    }

    // Writes are refused at once while the store is copied to the cloud: the tills retry on their own.
    void exigirNoMudando(qint64 tienda) {
        std::lock_guard bloqueo(mutexMudanzas);
        if (mudando.contains(tienda)) {
            throw ErrorSolicitud(503, kMudando);
        }
    }

    // Under the store's lock: a writer that waited for a move that went through follows it.
    static void exigirSinMudanza(TransaccionTienda& t, const QString& mensaje = kMudada) {
        if (auto m = t.mudanza()) {
            throw ErrorMudanza(*m, mensaje);
        }
    }

    // Runs a handler; a refused request gets its status and message, anything else a 500 (the cause goes to the
    // log, not to the till).
    template <class F> void atenderCon(const httplib::Request&, httplib::Response& res, F&& f) {
        try {
            f();
        } catch (const ErrorMudanza& e) {
            responder(res, 409, Json{{"mudanza", e.direccion()}, {"mensaje", e.mensaje().toStdString()}});
        } catch (const ErrorContenido& e) {
            Json cuerpo = cuerpoDeError(e.estado(), e.mensaje(), true);
            if (e.tablaDesconocida()) {
                cuerpo[kClaveTablaDesconocida] = *e.tablaDesconocida();
            }
            responder(res, e.estado(), cuerpo);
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

    // ---- Sync protocol ----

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
            dispositivo->get_ref<const std::string&>().size() > 64 ||
            dispositivo->get_ref<const std::string&>().find('\0') != std::string::npos) {
            throw ErrorSolicitud(400, QStringLiteral("Falta el identificador del equipo."));
        }
        QString nombreCaja = QStringLiteral("Caja");
        if (nombre != cuerpo.end() && !nombre->is_null()) {
            if (!nombre->is_string()) {
                throw ErrorSolicitud(400, QStringLiteral("El nombre del equipo debe ser un texto."));
            }
            const QString n =
                QString::fromStdString(nombre->get<std::string>()).remove(QChar(u'\0')).trimmed().left(100);
            if (!n.isEmpty()) {
                nombreCaja = n;
            }
        }
        const SeriesDeCaja seriesDeCaja{leerSeriesDeCaja(cuerpo), leerSerieDeCaja(cuerpo)};
        Vinculo v;
        if (nube) {
            // The cloud links with the codes of the accounts, into the account's store.
            const auto tienda = nube->tiendaParaVincular(codigo->get<std::string>());
            if (!tienda) {
                throw ErrorSolicitud(404, QStringLiteral("Código no válido: revisa que esté bien escrito"));
            }
            auto t = almacen.escribir(*tienda);
            v = vincularEn(*t, *tienda, dispositivo->get<std::string>(), nombreCaja.toStdString(), seriesDeCaja,
                           op.reloj());
            t->confirmar();
        } else {
            v = servidor::vincular(almacen, codigo->get<std::string>(), dispositivo->get<std::string>(),
                                   nombreCaja.toStdString(), seriesDeCaja, op.reloj(),
                                   [this](qint64 tienda, TransaccionTienda* t) {
                                       if (t) {
                                           exigirSinMudanza(*t, kMudadaVincular);
                                       } else {
                                           exigirNoMudando(tienda);
                                       }
                                   });
        }
        Json respuesta{{"token", v.token}, {"serie", v.serie}};
        anadirMarca(respuesta, v.marca, v.tienda, v.derivada, v.creada);
        responder(res, 200, respuesta);
    }

    void subida(const httplib::Request& req, httplib::Response& res) {
        const Dispositivo d = autenticar(req);
        exigirNoMudando(d.tienda);
        const Json cuerpo = cuerpoJson(req);
        const auto registros = cuerpo.find("registros");
        if (registros == cuerpo.end()) {
            throw ErrorSolicitud(400, QStringLiteral("Falta \"registros\"."));
        }
        validarSubida(*registros);
        const MarcaSubida marca = leerMarcaSubida(cuerpo);
        auto t = almacen.escribir(d.tienda);
        exigirSinMudanza(*t);
        // A store put back from a backup lacks rows the till marked sent: it takes nothing until the till, told the
        // mark it holds, sends them again in its own order.
        const auto caja = t->dispositivo(d.id);
        const std::optional<std::string> tenida = caja ? caja->marca : std::nullopt;
        ResultadoSubida r;
        std::optional<std::string> nueva = tenida;
        if (alDia(tenida, marca)) {
            r = Fusion(*t, op.reloj).aplicarSubida(*registros);
            nueva = marcaTrasSubida(tenida, marca);
            if (nueva != tenida) {
                t->fijarMarca(d.id, *nueva);
            }
        } else {
            notarRestauracion(*t); // it lost what it had taken: a till it forgot may hold a series it gave
        }
        const std::string tienda = t->identidad();
        const std::string derivada = t->identidadDerivada();
        const std::string creada = iso(t->creadaEn());
        t->confirmar(); // on disk before the answer
        if (op.soltarRespuestaSubida && op.soltarRespuestaSubida()) {
            res.set_content_provider(size_t{2}, "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        Json respuesta{{"recibidos", r.filas}, {"apartados", r.apartadas}};
        anadirMarca(respuesta, nueva, tienda, derivada, creada);
        responder(res, 200, respuesta);
    }

    void bajada(const httplib::Request& req, httplib::Response& res) {
        const Dispositivo d = autenticar(req);
        const qint64 desde = parametroEntero(req, "desde", 0).value_or(0);
        const qint64 limite =
            std::min<qint64>(parametroEntero(req, "limite", 1).value_or(op.paginaMaxima), op.paginaMaxima);
        auto t = almacen.leer(d.tienda);
        Json pagina = leerPagina(*t, desde, static_cast<int>(limite));
        const auto caja = t->dispositivo(d.id);
        anadirMarca(pagina, caja ? caja->marca : std::nullopt, t->identidad(), t->identidadDerivada(),
                    iso(t->creadaEn()));
        t->confirmar();
        responder(res, 200, pagina);
    }

    void quitar(const httplib::Request& req, httplib::Response& res) {
        const Dispositivo d = autenticar(req);
        exigirNoMudando(d.tienda);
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
        exigirSinMudanza(*t);
        const auto quitados = Fusion(*t, op.reloj).quitarProductos(lista);
        t->confirmar();
        responder(res, 200, Json{{"quitados", quitados}});
    }

    // The owner moves the shop's store to the cloud: with the store's lock held (uploads meanwhile get 503, and a
    // writer that slipped in waits), every row, number and till goes to the cloud, which serves the copy only once
    // it is whole; then the store answers every till with the move. A failed copy changes nothing here, and a new
    // attempt replaces the copy that the cloud did not put in service.
    void mudar(const httplib::Request& req, httplib::Response& res) {
        if (nube) {
            autenticar(req);
            throw ErrorSolicitud(409, kYaEnLaNube);
        }
        const Dispositivo d = autenticar(req, true);
        const Json cuerpo = cuerpoJson(req);
        const auto codigo = cuerpo.find("codigo");
        if (codigo == cuerpo.end() || !codigo->is_string() || codigo->get_ref<const std::string&>().empty() ||
            codigo->get_ref<const std::string&>().size() > 64) {
            throw ErrorSolicitud(400, QStringLiteral("Falta el código para pasar la tienda a la nube."));
        }
        if (d.mudanza) {
            responder(res, 200, Json{{"mudanza", *d.mudanza}});
            return;
        }
        exigirDuenoEnLaCaja(d);
        {
            std::lock_guard bloqueo(mutexMudanzas);
            if (!mudando.insert(d.tienda).second) {
                throw ErrorSolicitud(503, kMudando);
            }
        }
        struct Fin {
            Impl& i;
            qint64 tienda;
            ~Fin() {
                std::lock_guard bloqueo(i.mutexMudanzas);
                i.mudando.erase(tienda);
            }
        } fin{*this, d.tienda};

        auto t = almacen.escribir(d.tienda);
        if (auto m = t->mudanza()) {
            responder(res, 200, Json{{"mudanza", *m}});
            return;
        }
        anotar("copiando la tienda a la nube");
        copiarTienda(*t, codigo->get<std::string>(),
                     OpcionesCopia{.nubeUrl = op.nubeUrl,
                                   .filasPorParte = op.filasPorParte,
                                   .resoluciones = op.resolucionesNube,
                                   .autoridades = op.autoridadesNube,
                                   .antesDeParte = op.antesDeParte});
        t->fijarMudanza(op.nubeUrl);
        t->confirmar();
        anotar("la tienda pasó a la nube");
        responder(res, 200, Json{{"mudanza", op.nubeUrl}});
    }

    // The move is the owner's: the last login on the asking till that the store received (its uploaded audit log,
    // in the order it arrived: the till's clock may have been wrong) must be of an active user whose role may
    // configure the store. The server knows only what the till uploads: a till whose software invents a login is
    // not stopped here (its token is what it holds).
    void exigirDuenoEnLaCaja(const Dispositivo& d) {
        std::optional<std::string> usuario;
        auto t = almacen.leer(d.tienda);
        if (const auto caja = t->dispositivo(d.id); caja && caja->ultimoInicio) {
            if (const auto evento = t->fila("bitacora", *caja->ultimoInicio)) {
                usuario = textoOpcional(evento->datos, "usuario_id");
            }
        }
        bool puede = false;
        if (usuario) {
            if (const auto u = t->fila("usuarios", *usuario); u && !u->borrado) {
                const auto rol = desdeCodigo<Rol>(QString::fromStdString(textoOpcional(u->datos, "rol").value_or("")));
                const auto activo = u->datos.find("activo");
                const bool inactivo =
                    activo != u->datos.end() && ((activo->is_number() && activo->get<double>() == 0) ||
                                                 (activo->is_boolean() && !activo->get<bool>()));
                puede = rol && tienePermiso(*rol, Permiso::configurar) && !inactivo;
            }
        }
        t->confirmar();
        if (!puede) {
            throw ErrorSolicitud(403, QStringLiteral("Solo el dueño puede pasar la tienda a la nube: entra con su PIN "
                                                     "en esta caja y vuelve a intentarlo."));
        }
    }

    // ---- Cloud: the arrival of a moved store ----

    void copiaIniciar(const httplib::Request& req, httplib::Response& res) {
        const Json cuerpo = cuerpoJson(req);
        const std::string codigo =
            textoRequerido(cuerpo, "codigo", QStringLiteral("Falta el código para pasar la tienda a la nube."));
        responder(res, 200, Json{{"copia", nube->iniciarCopia(codigo)}});
    }

    void copiaParte(const httplib::Request& req, httplib::Response& res) {
        const qint64 tienda = nube->tiendaDeCopia(tokenDe(req));
        const Json cuerpo = cuerpoJson(req);
        try {
            auto t = almacen.escribir(tienda);
            const ConteoCopia c = recibirParte(*t, tienda, cuerpo);
            t->confirmar();
            responder(res, 200, Json{{"filas", c.filas}, {"apartados", c.apartados}, {"dispositivos", c.dispositivos}});
        } catch (const pg::ErrorPostgres& e) {
            if (e.claveRepetida()) {
                throw ErrorSolicitud(409, QStringLiteral("La copia choca con lo que ya guarda la nube (una fila o un "
                                                         "equipo repetido)."));
            }
            throw;
        }
    }

    void copiaTerminar(const httplib::Request& req, httplib::Response& res) {
        const qint64 tienda = nube->tiendaDeCopia(tokenDe(req));
        const FinCopia fin = leerTerminar(cuerpoJson(req));
        nube->terminarCopia(tienda, fin.ultimo, fin.conteo, fin.tienda);
        anotar("llegó una tienda a la nube");
        responder(res, 200, Json::object());
    }

    // ---- Cloud: accounts ----

    static EquipoCuenta equipoDe(const Json& cuerpo) {
        return EquipoCuenta{textoOpcional(cuerpo, "equipo_id"), textoOpcional(cuerpo, "equipo_nombre")};
    }

    static Json sesionJson(const SesionCuenta& s) { return Json{{"cuenta", s.cuenta.aJson()}, {"token", s.token}}; }

    qint64 cuentaDe(const httplib::Request& req) const { return nube->cuentaDeToken(tokenDe(req)); }

    void cuentaRegistro(const httplib::Request& req, httplib::Response& res) {
        const Json c = cuerpoJson(req);
        const std::string nombre = textoRequerido(c, "nombre", QStringLiteral("Escribe tu nombre o el de tu negocio"));
        const std::string email = textoRequerido(c, "email", QStringLiteral("Escribe un correo válido"));
        const std::string password =
            textoRequerido(c, "password", QStringLiteral("La contraseña debe tener al menos 8 caracteres"));
        responder(res, 200, sesionJson(nube->registrar(nombre, email, password, equipoDe(c))));
    }

    void cuentaEntrar(const httplib::Request& req, httplib::Response& res) {
        const Json c = cuerpoJson(req);
        const std::string email = textoRequerido(c, "email", QStringLiteral("Correo o contraseña incorrectos"));
        const std::string password = textoRequerido(c, "password", QStringLiteral("Correo o contraseña incorrectos"));
        responder(res, 200, sesionJson(nube->entrar(email, password, equipoDe(c))));
    }

    void cuentaOlvide(const httplib::Request& req, httplib::Response& res) {
        // Always the same answer: it tells nobody whether the e-mail has an account.
        const Json c = json::leer(req.body);
        if (c.is_object()) {
            if (const auto email = textoOpcional(c, "email")) {
                nube->olvide(*email);
            }
        }
        responder(res, 200, Json::object());
    }

    void cuentaVerificacion(const httplib::Request& req, httplib::Response& res) {
        nube->reenviarVerificacion(cuentaDe(req));
        responder(res, 200, Json::object());
    }

    void cuentaPerfil(const httplib::Request& req, httplib::Response& res) {
        responder(res, 200, Json{{"cuenta", nube->perfil(cuentaDe(req)).aJson()}});
    }

    void cuentaSalir(const httplib::Request& req, httplib::Response& res) {
        cuentaDe(req);
        nube->salir(tokenDe(req));
        responder(res, 200, Json::object());
    }

    void cuentaBorrar(const httplib::Request& req, httplib::Response& res) {
        const qint64 cuenta = cuentaDe(req);
        const Json c = cuerpoJson(req);
        nube->borrar(cuenta, textoRequerido(c, "password", QStringLiteral("La contraseña no es correcta")));
        responder(res, 200, Json::object());
    }

    void cuentaCodigoNube(const httplib::Request& req, httplib::Response& res) {
        responder(res, 200, Json{{"codigo", nube->codigoNube(cuentaDe(req))}});
    }

    // ---- Cloud: the pages of the mailed links ----

    void paginaCuenta(const httplib::Request&, httplib::Response& res) {
        responderPagina(res, 200, servidor::paginaCuenta());
    }

    void paginaVerificar(const httplib::Request& req, httplib::Response& res) {
        const bool ok = nube->verificarCorreo(req.get_param_value("t"));
        responderPagina(res, ok ? 200 : 404, paginaVerificacion(ok));
    }

    void paginaRestablecerGet(const httplib::Request& req, httplib::Response& res) {
        const std::string enlace = req.get_param_value("t");
        if (!nube->restablecimientoVigente(enlace)) {
            responderPagina(res, 404, paginaEnlaceInvalido());
            return;
        }
        responderPagina(res, 200, paginaRestablecer(enlace));
    }

    void paginaRestablecerPost(const httplib::Request& req, httplib::Response& res) {
        const std::string enlace = req.get_param_value("t");
        const std::string password = req.get_param_value("password");
        if (!nube->restablecimientoVigente(enlace)) {
            responderPagina(res, 404, paginaEnlaceInvalido());
            return;
        }
        if (req.has_param("confirmacion") && req.get_param_value("confirmacion") != password) {
            responderPagina(res, 400, paginaRestablecer(enlace, QStringLiteral("Las dos contraseñas no son iguales")));
            return;
        }
        try {
            nube->restablecer(enlace, password);
        } catch (const ErrorSolicitud& e) {
            if (e.estado() == 404) {
                responderPagina(res, 404, paginaEnlaceInvalido());
            } else {
                responderPagina(res, e.estado(), paginaRestablecer(enlace, e.mensaje()));
            }
            return;
        }
        responderPagina(res, 200, paginaClaveCambiada());
    }

    void configurar() {
        http.set_payload_max_length(kCuerpoMaximo);
        http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            t_inicio = RelojMonotono::now();
            t_enrutada = true;
            // A body over the cap is refused before the library reads it; the connection closes. Every body comes
            // with its length here, one sent in chunks too (the connections write it so).
            const std::string largo = req.get_header_value("Content-Length");
            std::uint64_t bytes = 0;
            const auto leido = std::from_chars(largo.data(), largo.data() + largo.size(), bytes);
            if (leido.ec == std::errc::result_out_of_range || (leido.ec == std::errc() && bytes > kCuerpoMaximo)) {
                t_cerrar = true;
                res.set_header("Connection", "close");
                responderError(res, 413, mensajePorEstado(413));
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!t_enrutada) {
                res.set_header("Connection", "close"); // refused before its routes: its connection closes
            }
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
            // The path as it came on the wire (the library's decoded path may hold any byte), without the query:
            // the query of a mailed link carries its token.
            const std::string_view destino(req.target);
            anotar(fechaHoraIso(relojDelSistema()).toStdString() + " " + paraLaBitacora(req.method) + " " +
                   paraLaBitacora(destino.substr(0, destino.find('?'))) + " " + std::to_string(res.status) + " " +
                   tiempo);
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
        if (!nube) {
            return;
        }
        http.Post("/api/v1/nube/copia", ruta(&Impl::copiaIniciar));
        http.Post("/api/v1/nube/copia/parte", ruta(&Impl::copiaParte));
        http.Post("/api/v1/nube/copia/terminar", ruta(&Impl::copiaTerminar));
        http.Post("/api/v1/cuenta/registro", ruta(&Impl::cuentaRegistro));
        http.Post("/api/v1/cuenta/entrar", ruta(&Impl::cuentaEntrar));
        http.Post("/api/v1/cuenta/olvide", ruta(&Impl::cuentaOlvide));
        http.Post("/api/v1/cuenta/verificacion", ruta(&Impl::cuentaVerificacion));
        http.Get("/api/v1/cuenta", ruta(&Impl::cuentaPerfil));
        http.Post("/api/v1/cuenta/salir", ruta(&Impl::cuentaSalir));
        http.Post("/api/v1/cuenta/borrar", ruta(&Impl::cuentaBorrar));
        http.Post("/api/v1/cuenta/nube/codigo", ruta(&Impl::cuentaCodigoNube));
        http.Get("/cuenta", ruta(&Impl::paginaCuenta));
        http.Get("/cuenta/verificar", ruta(&Impl::paginaVerificar));
        http.Get("/cuenta/restablecer", ruta(&Impl::paginaRestablecerGet));
        http.Post("/cuenta/restablecer", ruta(&Impl::paginaRestablecerPost));
    }
};

std::string conBarra(std::string direccion) {
    if (direccion.empty() || direccion.back() != '/') {
        direccion += '/';
    }
    return direccion;
}

ServidorTienda::ServidorTienda(Almacen& almacen, OpcionesServidor opciones, ServicioNube* nube)
    : m(std::make_unique<Impl>(almacen, std::move(opciones), nube)) {
    m->configurar();
}

ServidorTienda::~ServidorTienda() {
    detener();
}

int ServidorTienda::abrir() {
    const int puerto = m->conexiones.abrir(m->op.direccion, m->op.puerto);
    if (m->guardaEquipos()) {
        m->recordarEquipos();
    }
    return puerto;
}

void ServidorTienda::atender() {
    m->http.sirviendo(true);
    m->conexiones.atender();
    m->http.sirviendo(false);
}

void ServidorTienda::detener() {
    m->http.sirviendo(false);
    m->conexiones.detener();
}

bool ServidorTienda::enMarcha() const {
    return m->conexiones.enMarcha();
}

} // namespace pos::servidor
