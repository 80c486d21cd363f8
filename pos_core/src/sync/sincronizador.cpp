#include "sync/sincronizador.h"

#include "db/caches.h"
#include "db/tablas_bandeja.h"
#include "dominio/errores.h"
#include "dominio/ids.h"
#include "servicios/bandeja.h"
#include "servicios/catalogo.h"
#include "servicios/dispositivo.h"
#include "servicios/existencias_distintas.h"
#include "servicios/folios.h"
#include "sync/direcciones.h"
#include "sync/json.h"
#include "sync/marcas.h"
#include "sync/reconstruccion.h"
#include "sync/tablas_sync.h"

#include <algorithm>

namespace pos {

// An upload batch: outbox rows in queue order, and the rows of the tables they name as the database read them.
struct Sincronizador::Lote {
    struct Salida {
        QString id;
        QString tabla;
        QString registroId;
        std::optional<QString> marca; // a row going up again: its mark
    };
    struct FilaLeida {
        QString id;
        json::Json datos;
    };
    std::vector<Salida> salidas;
    QHash<QString, std::vector<FilaLeida>> filas;
};

namespace {

// Syncs and copies the log when a job that committed without waiting for the disk ends, however it ends: a failure
// there is left to the next commit, which syncs the log (the automatic copy is back for the next connection at the
// latest).
template <typename F> struct VolcadoAlTerminar {
    explicit VolcadoAlTerminar(F f) : volcar(std::move(f)) {}
    VolcadoAlTerminar(const VolcadoAlTerminar&) = delete;
    VolcadoAlTerminar& operator=(const VolcadoAlTerminar&) = delete;
    ~VolcadoAlTerminar() {
        try {
            volcar();
        } catch (...) {
        }
    }

private:
    F volcar;
};

// The opening movements whose quantity the store did not take (another till gave it first), as an upload's answer
// lists them; none from a server that does not tell.
QStringList existenciasNoTomadas(const json::Json& respuesta) {
    QStringList r;
    const auto it = respuesta.find("existencias_no_tomadas");
    if (it == respuesta.end() || !it->is_array()) {
        return r;
    }
    for (const auto& id : *it) {
        if (id.is_string()) {
            r << json::aQString(id);
        }
    }
    return r;
}

// A proxy's 413 lowered the byte budget: the rest of the batch is read again, in smaller batches.
struct ReleerLote {};

const QString kServidorUrl = QStringLiteral("servidor_url");
// The SHA-256 of the linked server's certificate when the system does not trust it (pinned at the link).
const QString kServidorHuella = QStringLiteral("servidor_huella");
const QString kCursorBajada = QStringLiteral("cursor_bajada");
const QString kSucursal = QStringLiteral("sucursal");
const QString kAplicandoBajada = QStringLiteral("aplicando_bajada");

bool esTablaCatalogo(const QString& tabla) {
    const auto salida = desdeCodigo<db::TablaSalida>(tabla);
    return salida && db::esTablaCatalogo(*salida);
}

QString comillas(const QString& nombre) {
    return QLatin1Char('"') + nombre + QLatin1Char('"');
}

QString conBarra(QString direccion) {
    if (!direccion.endsWith(QLatin1Char('/'))) {
        direccion += QLatin1Char('/');
    }
    return direccion;
}

// The rows the server set aside go back to the queue: a new link or a new server may well take them.
int reponerApartadas(db::BaseDatos& d) {
    return d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET apartado = NULL WHERE apartado IS NOT NULL AND ") +
                               sinEnviar(),
                           {}, {QStringLiteral("bandeja_salida")});
}

[[noreturn]] void noVinculado() {
    throw ErrorEstado(QStringLiteral("El dispositivo trabaja solo: no está vinculado a un servidor"));
}

json::Json aJson(const db::ValorSql& v) {
    const auto& x = v.variante();
    if (const auto* e = std::get_if<qint64>(&x)) {
        return *e;
    }
    if (const auto* r = std::get_if<double>(&x)) {
        return *r;
    }
    if (const auto* t = std::get_if<QString>(&x)) {
        return t->toStdString();
    }
    if (const auto* b = std::get_if<QByteArray>(&x)) {
        return b->toBase64().toStdString(); // no uploaded table holds bytes; kept readable all the same
    }
    return nullptr;
}

db::ValorSql aValor(const json::Json& v, const std::string& clave) {
    if (v.is_null()) {
        return {};
    }
    if (v.is_boolean()) {
        return db::ValorSql(v.get<bool>());
    }
    if (v.is_string()) {
        return db::ValorSql(json::aQString(v));
    }
    if (json::esEntero(v)) {
        return db::ValorSql(v.is_number_unsigned() ? static_cast<qint64>(v.get<std::uint64_t>()) : v.get<qint64>());
    }
    if (v.is_number_float()) {
        return db::ValorSql(v.get<double>());
    }
    json::fallaFormato(
        QStringLiteral("\"%1\" debe ser un texto, un número, un booleano o null.").arg(QString::fromStdString(clave)));
}

// Whether the till may follow a store to `nueva` from its current base address `desde`. Over https every answer
// came from the server the till knows (verified by the system or by the pinned fingerprint): it may name any https
// address. Over plain http anyone on the shop's network may have answered: a move the server announces on its own
// (409) is never followed, and the answer to the owner's own request to pass the store to the cloud (`nubePedida`,
// the cloud's address) is believed for the cloud's own address only, never for a host that would then receive the
// till's token.
bool mudanzaPermitida(const Direccion& nueva, const QString& desde, const std::optional<QString>& nubePedida) {
    const bool https = nueva.esquema == QLatin1String("https");
    if ((!https && nueva.esquema != QLatin1String("http")) || nueva.host.isEmpty()) {
        return false;
    }
    const auto actual = parsearDireccion(desde);
    if (actual && actual->esquema == QLatin1String("https")) {
        return https; // never down from https to plain http
    }
    return nubePedida && esNube(nueva.texto, *nubePedida) && (https || esHostLocal(nueva.host));
}

} // namespace

QString ResumenSincronizacion::aTexto() const {
    return QStringLiteral("enviados: %1, recibidos: %2, cursor: %3").arg(enviados).arg(recibidos).arg(cursor);
}

Sincronizador::Sincronizador(db::HiloBaseDatos& hilo, AlmacenSecretos& secretos, OpcionesSincronizador opciones)
    : m_hilo(hilo), m_secretos(secretos), m_opciones(std::move(opciones)),
      m_http(m_opciones.resoluciones, m_opciones.autoridades), m_bytesPorLote(m_opciones.bytesPorLote) {}

bool Sincronizador::esNube(const std::optional<QString>& direccion) const {
    return pos::esNube(direccion, m_opciones.urlNube);
}

// ---- Connection, headers, answers ----

Sincronizador::Conexion Sincronizador::conexion() {
    const auto [url, huella] =
        enBd([](db::BaseDatos& d) { return std::pair(d.leerConfig(kServidorUrl), d.leerConfig(kServidorHuella)); });
    if (!url) {
        noVinculado();
    }
    const auto token = m_secretos.leer(kClaveToken);
    if (!token) {
        noVinculado();
    }
    const QString base = conBarra(*url);
    const auto direccion = parsearDireccion(base);
    if (!direccion) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    exigirDireccionPermitida(*direccion);
    return {base, *token, direccion->esquema == QLatin1String("https") ? huella : std::nullopt};
}

std::vector<std::pair<QByteArray, QByteArray>> Sincronizador::cabeceras(const std::optional<QString>& token) const {
    std::vector<std::pair<QByteArray, QByteArray>> c{{"Content-Type", "application/json"},
                                                     {"Accept", "application/json"}};
    if (token) {
        c.emplace_back("Authorization", "Bearer " + token->toUtf8());
    }
    return c;
}

RespuestaHttp Sincronizador::pedir(const QByteArray& metodo, const Conexion& c, const QString& ruta,
                                   const QByteArray& cuerpo, const LimitesHttp& limites, bool conToken) {
    PeticionHttp p;
    p.huellaFijada = c.huella;
    p.confiarPrimeraVez = c.vinculando;
    p.metodo = metodo;
    p.url = resolverDireccion(c.base, ruta);
    p.cabeceras = cabeceras(conToken ? std::optional<QString>(c.token) : std::nullopt);
    p.cuerpo = cuerpo;
    p.limites = limites;
    p.limites.maxBytes = std::min(p.limites.maxBytes, kRespuestaMaxima);
    return m_http.enviar(p);
}

json::Json Sincronizador::validar(const RespuestaHttp& r) {
    if (!r.exitosa()) {
        throw ErrorSincronizacion(r.estado, r.texto(false));
    }
    return json::objetoDe(r.texto(true));
}

// ---- Link ----

void Sincronizador::vincular(const QString& codigo, const QString& nombre, const QString& base,
                             const std::optional<QString>& huella) {
    const auto direccion = parsearDireccion(conBarra(base));
    if (!direccion) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    vincular(codigo, nombre, *direccion, huella);
}

void Sincronizador::vincular(const QString& codigo, const QString& nombre, const Direccion& base,
                             const std::optional<QString>& huella) {
    aplicarVinculo(pedirVinculo(codigo, nombre, base, huella));
}

VinculoPedido Sincronizador::pedirVinculo(const QString& codigo, const QString& nombre, const Direccion& base,
                                          const std::optional<QString>& huellaDada) {
    const QString dispositivo = enBd([](db::BaseDatos& d) { return exigirDispositivo(d); });
    terminarReconstruccion();
    if (!base.texto.endsWith(QLatin1Char('/'))) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    exigirDireccionPermitida(base);
    // Plain http has no certificate to hold to.
    const std::optional<QString> huella =
        base.esquema == QLatin1String("https") ? huellaDada : std::optional<QString>();

    json::Json cuerpo = json::Json::object();
    cuerpo["codigo"] = codigo.toStdString();
    cuerpo["dispositivo_id"] = dispositivo.toStdString();
    cuerpo["nombre"] = nombre.toStdString();
    // The series of the sales and payments it holds (and sends to this store, or sent to another): the store gives it
    // none of them.
    cuerpo[kClaveSeriesDeCaja] = json::Json::array();
    for (const auto& serie : enBd([](db::BaseDatos& d) { return seriesConFolios(d, kSeriesDeCajaMaximas); })) {
        cuerpo[kClaveSeriesDeCaja].push_back(serie.toStdString());
    }
    // And the one it sells with now, which a store where nobody else can hold it lets it keep.
    if (const auto propia = enBd([](db::BaseDatos& d) { return d.leerConfig(kClaveSerie); })) {
        cuerpo[kClaveSerieDeCaja] = propia->toStdString();
    }
    // A certificate that the system does not trust is pinned here: from now on the till talks to this one only. With a
    // fingerprint given, that one only.
    RespuestaHttp respuesta;
    try {
        respuesta =
            pedir("POST", Conexion{base.texto, {}, huella, !huella}, QStringLiteral("api/v1/dispositivos/vincular"),
                  json::aBytes(cuerpo), m_opciones.limites, false);
    } catch (const ErrorRed& e) {
        const auto& vista = e.huellaVista();
        if (!huella || !vista) {
            throw;
        }
        // The sentence of a pass: this certificate beside the one the till is pinned to, not the one expected.
        const auto fijada = enBd([](db::BaseDatos& d) { return d.leerConfig(kServidorHuella); });
        throw ErrorRed::otroCertificado(base.host, *vista, fijada.value_or(*huella));
    }
    if (huella) {
        respuesta.huellaNueva = huella;
    }
    auto r = std::make_shared<const json::Json>(validar(respuesta));
    VinculoPedido v;
    v.direccion = base;
    v.token = json::texto(*r, "token");
    v.serie = json::texto(*r, "serie");
    if (const auto it = r->find("sucursal"); it != r->end() && it->is_string()) {
        const QString limpia = json::aQString(*it).trimmed();
        if (!limpia.isEmpty()) {
            v.sucursal = limpia;
        }
    }
    v.huella = respuesta.huellaNueva;
    // What the store that answered is to this till, before anything is stored: a store at the address the till is
    // linked to is compared with the one it knew there.
    enBd([&](db::BaseDatos& d) {
        d.transaccion([&] {
            const auto vinculada = d.leerConfig(kServidorUrl);
            const auto antes = vinculada ? parsearDireccion(conBarra(*vinculada)) : std::nullopt;
            v.hecho = hechoDeVinculo(d, *r, antes == base);
            v.cambiaDeTienda = leerTiendas(d).vinculada.has_value() && v.hecho != regla::HechoDeVinculo::mismaTienda;
            if (v.cambiaDeTienda) {
                v.sinSubir = sinSubirALaVinculada(d);
            }
        });
    });
    v.respuesta = std::move(r);
    return v;
}

void Sincronizador::aplicarVinculo(const VinculoPedido& v) {
    // The new token first, then the settings; a failed transaction puts the old token back.
    const auto anterior = m_secretos.leer(kClaveToken);
    m_secretos.guardar(kClaveToken, v.token);
    try {
        enBd([&](db::BaseDatos& d) {
            d.transaccion([&] {
                // Before the address changes: the store it leaves keeps the address it had.
                alinearConServidor(d, *v.respuesta, v.hecho, m_opciones.reloj());
                d.guardarConfig(kServidorUrl, v.direccion.texto);
                d.guardarConfig(kServidorHuella, v.huella);
                d.guardarConfig(kClaveSerie, v.serie);
                d.guardarConfig(kCursorBajada, QStringLiteral("0"));
                if (v.sucursal) {
                    d.guardarConfig(kSucursal, v.sucursal);
                }
                reponerApartadas(d);
            });
        });
    } catch (...) {
        m_secretos.guardar(kClaveToken, anterior);
        throw;
    }
}

bool Sincronizador::respondeHttpPlano(const Direccion& base) {
    if (base.esquema != QLatin1String("http")) {
        return false;
    }
    PeticionHttp p;
    p.url = base.texto;
    p.cabeceras = cabeceras(std::nullopt);
    p.limites = LimitesHttp{std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(10), 64 * 1024};
    try {
        return m_http.enviar(p).estado > 0;
    } catch (const Error&) {
        return false; // no answer, or an address plain http may not reach
    }
}

// ---- Upload ----

json::Json leerFilas(db::BaseDatos& d, const QString& tabla, const QStringList& ids) {
    json::Json filas = json::Json::array();
    for (qsizetype desde = 0; desde < ids.size(); desde += Sincronizador::tamanoLote) {
        const QStringList trozo = ids.mid(desde, Sincronizador::tamanoLote);
        db::Parametros valores;
        QStringList marcas;
        for (const auto& id : trozo) {
            valores.emplace_back(id);
            marcas << QStringLiteral("?");
        }
        const auto resultado =
            d.seleccionar(QStringLiteral("SELECT * FROM ") + comillas(tabla) + QStringLiteral(" WHERE id IN (") +
                              marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
                          valores);
        for (const auto& f : resultado) {
            json::Json fila = json::Json::object();
            for (int i = 0; i < f.columnas(); ++i) {
                fila[f.nombres()[static_cast<size_t>(i)].toStdString()] = aJson(f.valor(i));
            }
            filas.push_back(std::move(fila));
        }
    }
    return filas;
}

Sincronizador::Lote Sincronizador::leerLote(db::BaseDatos& d) {
    Lote l;
    // In the order the till stored them: the store takes it as the order the rows happened (a till's last login is
    // the one it received last).
    QHash<QString, QStringList> grupos;
    QSet<QString> entregadas;
    for (const auto& [id, marca] : m_entregadas) {
        entregadas.insert(id);
    }
    for (auto& s : leerSinEnviar(d, tamanoLote, entregadas)) {
        l.salidas.push_back({std::move(s.id), std::move(s.tabla), std::move(s.registroId), std::move(s.marca)});
        grupos[l.salidas.back().tabla] << l.salidas.back().registroId;
    }
    // What each row weighs, from its stored bytes, without reading it: a batch of long texts reads only what it
    // sends.
    QHash<QString, QHash<QString, qint64>> bytes;
    for (const db::TablaSalida salida : todos<db::TablaSalida>()) {
        const QString tabla = codigo(salida);
        if (const auto it = grupos.constFind(tabla); it != grupos.constEnd()) {
            bytes[tabla] = bytesDeFilas(d, tabla, *it);
        }
    }
    // As many of the oldest rows as fit the byte budget, and always the first (alone, when it is that big).
    QSet<QString> contadas;
    qint64 total = 0;
    std::size_t caben = 0;
    for (const auto& s : l.salidas) {
        const QString clave = s.tabla + QLatin1Char('/') + s.registroId;
        const qint64 costo = contadas.contains(clave) ? 0 : bytes.value(s.tabla).value(s.registroId);
        if (caben > 0 && total + costo > m_bytesPorLote) {
            break;
        }
        contadas.insert(clave);
        total += costo;
        ++caben;
    }
    l.salidas.resize(caben);
    // Tables outside the upload order are neither read nor sent; their rows are marked all the same.
    grupos.clear();
    for (const auto& s : l.salidas) {
        grupos[s.tabla] << s.registroId;
    }
    for (const db::TablaSalida salida : todos<db::TablaSalida>()) {
        const QString tabla = codigo(salida);
        const auto it = grupos.constFind(tabla);
        if (it == grupos.constEnd()) {
            continue;
        }
        // The database gives them in the order of their ids; they go in the batch's order, each at its first place.
        QHash<QString, json::Json> porId;
        for (auto& fila : leerFilas(d, tabla, *it)) {
            QString id = json::aQString(fila["id"]);
            porId.insert(std::move(id), std::move(fila));
        }
        auto& leidas = l.filas[tabla];
        for (const QString& id : *it) {
            if (const auto f = porId.find(id); f != porId.end()) {
                leidas.push_back({id, std::move(*f)});
                porId.erase(f);
            }
        }
    }
    return l;
}

QHash<QString, qint64> Sincronizador::bytesDeFilas(db::BaseDatos& d, const QString& tabla, const QStringList& ids) {
    // Each column's stored bytes and its name: close to what its JSON takes (escapes aside, which the budget's room
    // under the server's cap absorbs).
    QStringList partes;
    for (const QString& columna : columnas(d, tabla)) {
        partes << QStringLiteral("COALESCE(LENGTH(CAST(%1 AS BLOB)), 4) + %2")
                      .arg(comillas(columna))
                      .arg(columna.size() + 6);
    }
    QHash<QString, qint64> r;
    for (qsizetype desde = 0; desde < ids.size(); desde += tamanoLote) {
        db::Parametros valores;
        QStringList marcas;
        for (const auto& id : ids.mid(desde, tamanoLote)) {
            valores.emplace_back(id);
            marcas << QStringLiteral("?");
        }
        const auto filas =
            d.seleccionar(QStringLiteral("SELECT id, ") + partes.join(QStringLiteral(" + ")) +
                              QStringLiteral(" AS bytes FROM ") + comillas(tabla) + QStringLiteral(" WHERE id IN (") +
                              marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
                          valores);
        for (const auto& f : filas) {
            r.insert(f.texto(QStringLiteral("id")), f.entero(QStringLiteral("bytes")));
        }
    }
    return r;
}

json::Json Sincronizador::cuerpoDe(const Lote& lote, std::size_t desde, std::size_t hasta) {
    QHash<QString, QSet<QString>> nombradas;
    for (std::size_t i = desde; i < hasta; ++i) {
        nombradas[lote.salidas[i].tabla].insert(lote.salidas[i].registroId);
    }
    json::Json registros = json::Json::object();
    for (const db::TablaSalida salida : todos<db::TablaSalida>()) {
        const QString tabla = codigo(salida);
        const auto it = nombradas.constFind(tabla);
        if (it == nombradas.constEnd()) {
            continue;
        }
        json::Json lista = json::Json::array();
        for (const auto& f : lote.filas.value(tabla)) {
            if (it->contains(f.id)) {
                lista.push_back(f.datos);
            }
        }
        registros[tabla.toStdString()] = std::move(lista);
    }
    json::Json cuerpo = json::Json::object();
    cuerpo["registros"] = std::move(registros);
    return cuerpo;
}

std::optional<int> Sincronizador::enviarParte(const Conexion& c, const Lote& lote, std::size_t desde, std::size_t hasta,
                                              std::optional<ErrorSincronizacion>& rechazo) {
    // An empty upload only asks whether the server takes anything at all: it carries no mark and marks nothing.
    const bool vacia = hasta == desde;
    QStringList nuevas;
    QStringList deVuelta;
    Entregadas entregadas = m_entregadas;
    for (std::size_t i = desde; i < hasta; ++i) {
        const auto& s = lote.salidas[i];
        if (s.marca) {
            deVuelta << s.id;
            entregadas.emplace(s.id, *s.marca);
        } else {
            nuevas << s.id;
        }
    }
    std::optional<MarcaEnvio> marca;
    if (!vacia) {
        marca =
            enBd([&](db::BaseDatos& d) { return marcaDeSubida(d, m_opciones.reloj(), entregadas, !nuevas.isEmpty()); });
        if (!marca) {
            throw ReleerLote{}; // a row the store lacks waits before these: the queue is read again
        }
    }
    json::Json cuerpo = cuerpoDe(lote, desde, hasta);
    if (marca) {
        anadirMarca(cuerpo, *marca);
    }
    const QByteArray bytes = json::aBytes(cuerpo);
    json::Json respuesta;
    try {
        respuesta = validar(pedir("POST", c, QStringLiteral("api/v1/sync/subida"), bytes, m_opciones.limites));
    } catch (const ErrorSincronizacion& e) {
        // Only the store server's own refusal of what was sent speaks about the rows. A proxy's page (its own 400 or
        // 413), or any other answer, says nothing about them: the pass ends with it.
        if (!e.rechazaLoEnviado()) {
            if (e.estado() == 413 && hasta - desde > 1) {
                // A proxy in front of the server with a smaller cap than this request (nginx takes 1 MiB unless told
                // otherwise): the batches of this run weigh at most half of it, down to one row a request, so the
                // rows get through it without anything set aside. The rest of this batch is read again at once.
                m_bytesPorLote = std::min(m_bytesPorLote, qint64{bytes.size()} / 2);
                throw ReleerLote{};
            }
            if (e.estado() == 413 && hasta - desde == 1) {
                throw ErrorLimiteDeProxy(bytes.size(), e.cuerpo());
            }
            throw;
        }
        rechazo = e;
        return std::nullopt;
    }
    if (vacia) {
        return 0;
    }
    // What the store took is held, and compared with the store's mark in the same transaction. A store that took
    // nothing (put back from a backup, or holding a mark newer than this till's clock gave) leaves these rows
    // waiting; the rows it lacks wait before them, and the queue is read again.
    const bool tomada = subidaTomada(respuesta, *marca);
    enBd([&](db::BaseDatos& d) {
        d.transaccion([&] {
            if (tomada) {
                marcarTomada(d, *marca, nuevas, deVuelta);
                anotarExistenciasNoTomadas(d, existenciasNoTomadas(respuesta));
            }
            if (alinearConServidor(d, respuesta, std::nullopt, m_opciones.reloj()).restaurada) {
                d.guardarConfig(kCursorBajada, QStringLiteral("0")); // its figures again, from the beginning
            }
        });
    });
    if (!tomada) {
        ++m_subidasSinTomar;
        throw ReleerLote{};
    }
    // The rows going up again whose mark this upload did not claim wait until one does, without going again in
    // this pass.
    m_entregadas = std::move(entregadas);
    std::erase_if(m_entregadas,
                  [&](const auto& e) { return !marca->enviar || (marca->marca && e.second <= *marca->marca); });
    return static_cast<int>(hasta - desde);
}

bool Sincronizador::apartarTablaDesconocida(const Lote& lote, std::size_t desde, const ErrorSincronizacion& rechazo) {
    const auto tabla = rechazo.tablaDesconocida();
    if (!tabla || std::none_of(lote.salidas.begin() + static_cast<std::ptrdiff_t>(desde), lote.salidas.end(),
                               [&](const Lote::Salida& s) { return s.tabla == *tabla; })) {
        return false; // a table this batch does not send: its rows say nothing of it
    }
    return enBd([&](db::BaseDatos& d) {
               return d.actualizarRaw(
                   QStringLiteral("UPDATE bandeja_salida SET apartado = ? WHERE tabla = ? AND apartado IS NULL AND ") +
                       sinEnviar(),
                   {rechazo.mensajeDelServidor().value_or(QString()).left(300), *tabla},
                   {QStringLiteral("bandeja_salida")});
           }) > 0;
}

int Sincronizador::subirLote(const Conexion& c, const Lote& lote) {
    int total = 0;
    try {
        subirPartes(c, lote, total);
    } catch (const ReleerLote&) {
        // What it took stays marked; the rest goes in the next, smaller batches.
    }
    return total;
}

void Sincronizador::subirPartes(const Conexion& c, const Lote& lote, int& total) {
    const std::size_t n = lote.salidas.size();
    std::size_t i = 0;      // the rows before it went up or were set aside, in the batch's order
    bool tomaFilas = false; // the server took rows of this batch, or an empty batch
    // Sends the rows [i, hasta): true when the server took them (i moves on to hasta), false with its refusal.
    const auto enviar = [&](std::size_t hasta, std::optional<ErrorSincronizacion>& rechazo) {
        rechazo.reset();
        if (const auto enviados = enviarParte(c, lote, i, hasta, rechazo)) {
            total += *enviados;
            i = hasta;
            tomaFilas = true;
            return true;
        }
        // A table the server does not know: all its rows aside at once, and the rest of the batch read again.
        if (apartarTablaDesconocida(lote, i, *rechazo)) {
            throw ReleerLote{};
        }
        if (!tomaFilas) {
            // Refused before the server took anything of the batch: an empty batch tells whether it takes anything at
            // all. One that refuses every upload (or a device in its place) is no judge of rows: the pass ends with
            // its refusal and nothing is set aside. A page of something else in front of it tells nothing either
            // way: the server's own refusal of the rows stands.
            std::optional<ErrorSincronizacion> vacio;
            bool tomaAlgo = true;
            try {
                tomaAlgo = enviarParte(c, lote, 0, 0, vacio).has_value();
            } catch (const ErrorSincronizacion&) {
                // Not the server's refusal (that one comes back in `vacio`): a proxy's page, a 5xx.
            }
            if (!tomaAlgo) {
                throw *rechazo;
            }
            tomaFilas = true;
        }
        return false;
    };
    // The row at i, refused alone, is kept with the server's reason and not sent again (see subir).
    const auto apartar = [&](const ErrorSincronizacion& rechazo) {
        enBd([&](db::BaseDatos& d) {
            d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET apartado = ? WHERE id = ?"),
                            {rechazo.mensajeDelServidor().value_or(QString()).left(300), lote.salidas[i].id},
                            {QStringLiteral("bandeja_salida")});
        });
        ++i;
    };
    // resto: everything left goes whole. mitades: [i, fin) holds a row the server refuses; its first half goes first,
    // so that the rows it takes arrive in the till's order. siguiente: a row was just set aside, and the rows of a
    // sale follow one another: the next one goes alone, and once one is taken the rest goes whole again.
    enum class Paso { resto, mitades, siguiente };
    Paso paso = Paso::resto;
    std::size_t fin = n;
    std::optional<ErrorSincronizacion> rechazo; // mitades: the refusal of [i, fin) when that part itself was sent
    while (i < n) {
        switch (paso) {
        case Paso::resto:
            if (!enviar(n, rechazo)) {
                fin = n;
                paso = Paso::mitades;
            }
            break;
        case Paso::mitades:
            if (const std::size_t medio = i + (fin - i) / 2; medio > i) {
                std::optional<ErrorSincronizacion> primera;
                if (enviar(medio, primera)) {
                    rechazo.reset(); // taken: the refused row is in the second half, not sent as it is yet
                } else {
                    fin = medio;
                    rechazo = std::move(primera);
                }
            } else if (rechazo || !enviar(fin, rechazo)) {
                apartar(*rechazo);
                paso = Paso::siguiente;
            } else {
                paso = Paso::resto; // taken alone after all
            }
            break;
        case Paso::siguiente:
            if (enviar(i + 1, rechazo)) {
                paso = Paso::resto;
            } else {
                apartar(*rechazo);
            }
            break;
        }
    }
}

void Sincronizador::terminarReconstruccion() {
    if (!enBd([](db::BaseDatos& d) { return reconstruccionPendiente(d); })) {
        return;
    }
    // However it ends, the log is synced and copied as before it.
    const VolcadoAlTerminar alTerminar{[this] { terminarVolcado(); }};
    // Each step is a job of its own: a sale waits at most for one. Like a download's pages, the steps commit without
    // waiting for the disk and never copy the log inside their commit (a step lost to a power cut is done again).
    while (enBd([this](db::BaseDatos& d) {
        m_copias.empezar(d);
        d.ejecutar(QStringLiteral("PRAGMA synchronous = NORMAL"));
        bool mas = false;
        try {
            mas = pasoDeReconstruccion(d);
        } catch (...) {
            d.ejecutar(QStringLiteral("PRAGMA synchronous = FULL"));
            throw;
        }
        d.ejecutar(QStringLiteral("PRAGMA synchronous = FULL"));
        m_copias.pedir();
        return mas;
    })) {
    }
}

int Sincronizador::subir() {
    const Conexion c = conexion();
    terminarReconstruccion();
    enBd([](db::BaseDatos& d) { d.transaccion([&] { adoptarLoDeTiendasReemplazadas(d); }); });
    int total = 0;
    int seguidas = 0; // batches in a row of which the store took nothing
    m_entregadas.clear();
    struct AlTerminar {
        Entregadas& e;
        ~AlTerminar() { e.clear(); } // what a later pass sends goes again whole
    } alTerminar{m_entregadas};
    for (;;) {
        const Lote lote = enBd([this](db::BaseDatos& d) { return leerLote(d); });
        if (lote.salidas.empty()) {
            return total;
        }
        m_subidasSinTomar = 0;
        total += subirLote(c, lote);
        // A store that took nothing told its mark, and the next batch goes after it: one that still takes nothing
        // is left for the next pass, its rows waiting, and the pass says so.
        seguidas = m_subidasSinTomar > 0 ? seguidas + 1 : 0;
        if (seguidas >= 3) {
            throw ErrorSubidaSinTomar(seguidas);
        }
    }
}

int Sincronizador::reenviarApartadas() {
    return enBd([](db::BaseDatos& d) { return reponerApartadas(d); });
}

// ---- Download ----

PendientesDeSubir pendientesDeSubir(db::BaseDatos& d) {
    PendientesDeSubir r;
    d.conexion().consultar(
        QStringLiteral("SELECT m.producto_id, m.lote_id, SUM(m.cantidad) FROM bandeja_salida b JOIN movimientos m ON "
                       "m.id = b.registro_id WHERE b.tabla = ? AND ") +
            sinEnviar(QStringLiteral("b")) + QStringLiteral(" GROUP BY m.producto_id, m.lote_id"),
        {QStringLiteral("movimientos")}, [&](const db::FilaResultado& f) {
            const auto lote = f.valor(1).esNulo() ? std::nullopt : std::optional<QString>(f.valor(1).aTexto());
            r[{f.valor(0).aTexto(), lote}] = f.valor(2).aEntero();
        });
    return r;
}

const QSet<QString>& Sincronizador::columnas(db::BaseDatos& d, const QString& tabla) {
    auto it = m_columnas.find(tabla);
    if (it == m_columnas.end()) {
        QSet<QString> nombres;
        for (const auto& f : d.seleccionar(QStringLiteral("PRAGMA table_info(") + comillas(tabla) + QLatin1Char(')'))) {
            nombres << f.texto(QStringLiteral("name"));
        }
        it = m_columnas.insert(tabla, nombres);
    }
    return *it;
}

void Sincronizador::guardarFila(db::BaseDatos& d, const QString& tabla, const json::Json& fila,
                                std::optional<PendientesDeSubir>& pendientes) {
    // Keys that are no column here (a newer server) are dropped; only the table's own names reach the SQL.
    const QSet<QString>& propias = columnas(d, tabla);
    json::Json copia = json::Json::object();
    for (const auto& [clave, valor] : fila.items()) {
        if (propias.contains(QString::fromStdString(clave))) {
            copia[clave] = valor;
        }
    }
    if (tabla == QLatin1String("existencias")) {
        // The server's stock plus what this till sold or moved and has not uploaded yet, under the shared id.
        const qint64 cantidad = json::entero(copia, "cantidad");
        const QString producto = json::texto(copia, "producto_id");
        const auto lote = json::textoOpcional(copia, "lote_id");
        if (!pendientes) {
            pendientes = pendientesDeSubir(d);
        }
        const auto it = pendientes->find({producto, lote});
        copia["cantidad"] = cantidad + (it == pendientes->end() ? 0 : it->second);
        copia["id"] = idExistencia(producto, lote).toStdString();
    }
    const QString id = json::texto(copia, "id");
    if (esTablaCatalogo(tabla)) {
        const auto entrante = json::textoOpcional(copia, "actualizado_en");
        if (entrante) {
            const auto local = d.seleccionarUnaONinguna(QStringLiteral("SELECT actualizado_en FROM ") +
                                                            comillas(tabla) + QStringLiteral(" WHERE id = ?"),
                                                        {id});
            if (local) {
                const auto actualizado = local->textoONulo(QStringLiteral("actualizado_en"));
                if (actualizado && *actualizado > *entrante) {
                    return; // edited here after the server's copy: the outbox still sends the local one
                }
            }
        }
    }
    // The statement depends on the keys alone, the same for nearly every row of a table: it is written once.
    std::string firma = tabla.toStdString();
    db::Parametros valores;
    valores.reserve(copia.size());
    for (const auto& [clave, valor] : copia.items()) {
        firma += '\n';
        firma += clave;
        valores.push_back(aValor(valor, clave));
    }
    auto sql = m_sentencias.find(firma);
    if (sql == m_sentencias.end()) {
        QStringList nombres;
        QStringList marcas;
        QStringList asignaciones;
        for (const auto& [clave, valor] : copia.items()) {
            const QString nombre = comillas(QString::fromStdString(clave));
            nombres << nombre;
            marcas << QStringLiteral("?");
            if (clave != "id") {
                asignaciones << nombre + QStringLiteral(" = excluded.") + nombre;
            }
        }
        const QString alChocar = asignaciones.isEmpty()
                                     ? QStringLiteral("DO NOTHING")
                                     : QStringLiteral("DO UPDATE SET ") + asignaciones.join(QStringLiteral(", "));
        sql =
            m_sentencias
                .emplace(firma, QStringLiteral("INSERT INTO ") + comillas(tabla) + QStringLiteral(" (") +
                                    nombres.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                    marcas.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT(id) ") + alChocar)
                .first;
    }
    d.insertarRaw(sql->second, valores, {tabla});
}

bool Sincronizador::aplicarPagina(db::BaseDatos& d, const json::Json& pagina, const json::Json& registros, qint64 desde,
                                  qint64 cursor, const QStringList& borrados, int& recibidos) {
    // What this till moved and has not uploaded, read once for the page's stock rows: nothing else in the page
    // writes movements or the outbox.
    std::optional<PendientesDeSubir> pendientes;
    bool desdeCero = false;
    d.transaccion([&] {
        // First what the store lacks of this till goes back to the queue: its stock movements count as not uploaded
        // in the stock of this page. A store put back from a copy may hold changes numbered before this till's
        // cursor that it never served this till: the download starts again from the beginning.
        desdeCero = alinearConServidor(d, pagina, std::nullopt, m_opciones.reloj()).restaurada && desde > 0;
        // A catalogue row the linked store sends is in its books, whichever store this till had it from.
        const bool ajenos = hayRegistrosAjenos(d);
        d.guardarConfig(kAplicandoBajada, QStringLiteral("1"));
        for (const char* nombre : kOrdenBajada) {
            const auto it = registros.find(nombre);
            if (it == registros.end() || it->is_null()) {
                continue;
            }
            if (!it->is_array()) {
                json::fallaFormato(QStringLiteral("\"%1\" debe ser una lista.").arg(QLatin1String(nombre)));
            }
            const QString tabla = QString::fromLatin1(nombre);
            for (const auto& fila : *it) {
                if (!fila.is_object()) {
                    json::fallaFormato(
                        QStringLiteral("cada fila de \"%1\" debe ser un objeto.").arg(QLatin1String(nombre)));
                }
                guardarFila(d, tabla, fila, pendientes);
                if (ajenos && esTablaCatalogo(tabla)) {
                    esDeLaVinculada(d, json::texto(fila, "id"));
                }
                ++recibidos;
            }
        }
        d.guardarConfig(kCursorBajada, QString::number(desdeCero ? 0 : cursor));
        if (!borrados.isEmpty()) {
            borrarProductosSinUsar(d, borrados);
        }
        db::terminarPaginaBajada(d.conexion());
        d.guardarConfig(kAplicandoBajada, QStringLiteral("0"));
    });
    return desdeCero;
}

void Sincronizador::terminarVolcado() {
    if (!m_copias.tomado()) {
        return;
    }
    enBd([this](db::BaseDatos&) { m_copias.terminar(); });
}

ResultadoBajada Sincronizador::bajar() {
    // However the download ends, the log is synced and copied as before it.
    const VolcadoAlTerminar alTerminar{[this] { terminarVolcado(); }};
    const Conexion c = conexion();
    terminarReconstruccion();
    const auto guardado = enBd([](db::BaseDatos& d) { return d.leerConfig(kCursorBajada); });
    qint64 cursor = 0;
    if (guardado) {
        bool ok = false;
        cursor = guardado->toLongLong(&ok);
        if (!ok) {
            throw ErrorFormato(QStringLiteral("El cursor de bajada guardado no es un número entero: ") + *guardado);
        }
    }
    ResultadoBajada resultado{0, cursor};
    const auto limite = std::chrono::steady_clock::now() + m_opciones.tiempoBajada;
    for (int paginas = 1;; ++paginas) {
        const json::Json pagina =
            validar(pedir("GET", c, QStringLiteral("api/v1/sync/bajada?desde=%1&limite=%2").arg(cursor).arg(tamanoLote),
                          {}, m_opciones.limites));
        const qint64 siguiente = json::entero(pagina, "cursor");
        const auto mas = pagina.find("hay_mas");
        const bool hayMas = mas != pagina.end() && mas->is_boolean() && mas->get<bool>();
        // A page that announces more must move on, or the pass would never end. Only the first page may go back
        // (a server restored from an older copy serves its changes from the start again).
        if (hayMas && (siguiente == cursor || (paginas > 1 && siguiente < cursor))) {
            json::fallaFormato(QStringLiteral("anuncia más cambios sin avanzar el cursor."));
        }
        if (hayMas && vacia(pagina)) {
            // Our server never sends one: a page carries its rows, or it is the last.
            json::fallaFormato(QStringLiteral("anuncia más cambios en una página vacía."));
        }
        bool desdeCero = false;
        resultado.recibidos += aplicar(pagina, cursor, siguiente, desdeCero);
        resultado.cursor = cursor = desdeCero ? 0 : siguiente;
        if (!hayMas && !desdeCero) {
            return resultado;
        }
        if (paginas >= m_opciones.paginasPorPasada || std::chrono::steady_clock::now() >= limite) {
            throw ErrorBajadaSinFin(
                QStringLiteral("El servidor siguió mandando cambios sin terminar: esta sincronización se detuvo tras "
                               "%1 páginas y la siguiente sigue donde quedó.")
                    .arg(paginas));
        }
    }
}

bool Sincronizador::vacia(const json::Json& pagina) {
    const auto lleva = [&](const char* objeto, const char* lista) {
        const auto o = pagina.find(objeto);
        if (o == pagina.end() || !o->is_object()) {
            return false;
        }
        const auto l = o->find(lista);
        return l != o->end() && l->is_array() && !l->empty();
    };
    for (const char* tabla : kOrdenBajada) {
        if (lleva("registros", tabla)) {
            return false;
        }
    }
    return !lleva("borrados", "productos");
}

int Sincronizador::aplicar(const json::Json& pagina, qint64 desde, qint64 cursor, bool& desdeCero) {
    // Whatever in the page this till cannot store rolls the whole page back and names the server, not the network.
    try {
        const json::Json* registros = json::objetoOpcional(pagina, "registros");
        QStringList borrados;
        if (const json::Json* b = json::objetoOpcional(pagina, "borrados"); b && json::listaOpcional(*b, "productos")) {
            borrados = json::textos(*b, "productos");
        }
        int enPagina = 0;
        const json::Json vacio = json::Json::object();
        enBd([&](db::BaseDatos& d) {
            m_copias.empezar(d);
            d.ejecutar(QStringLiteral("PRAGMA synchronous = NORMAL"));
            try {
                desdeCero = aplicarPagina(d, pagina, registros ? *registros : vacio, desde, cursor, borrados, enPagina);
            } catch (...) {
                d.ejecutar(QStringLiteral("PRAGMA synchronous = FULL"));
                throw;
            }
            d.ejecutar(QStringLiteral("PRAGMA synchronous = FULL"));
            m_copias.pedir();
        });
        return enPagina;
    } catch (const ErrorDatosServidor&) {
        throw;
    } catch (const Error& e) {
        throw ErrorDatosServidor(e.mensaje());
    }
}

// ---- Pass, moves, removal ----

ResumenSincronizacion Sincronizador::sincronizarUnaVez() {
    const int enviados = subir();
    const ResultadoBajada bajada = bajar();
    return {enviados, bajada.recibidos, bajada.cursor};
}

std::optional<QString> Sincronizador::mudanzaDe(const ErrorSincronizacion& error, const QString& desde) {
    if (error.estado() != 409) {
        return std::nullopt;
    }
    const json::Json cuerpo = json::leer(error.cuerpo().toStdString());
    if (!cuerpo.is_object()) {
        return std::nullopt;
    }
    const auto it = cuerpo.find("mudanza");
    if (it == cuerpo.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString texto = json::aQString(*it);
    const auto direccion = parsearDireccion(texto);
    if (!direccion || !mudanzaPermitida(*direccion, desde, std::nullopt)) {
        return std::nullopt;
    }
    return texto;
}

void Sincronizador::mudarA(const QString& direccion) {
    const QString base = conBarra(direccion);
    // The new address is a new server: the pinned certificate was the old one's.
    enBd([&](db::BaseDatos& d) {
        d.transaccion([&] {
            d.guardarConfig(kServidorUrl, base);
            d.guardarConfig(kServidorHuella, std::nullopt);
            reponerApartadas(d);
        });
    });
}

ResumenSincronizacion Sincronizador::sincronizar() {
    try {
        return sincronizarUnaVez();
    } catch (const ErrorSincronizacion& e) {
        const auto actual = enBd([](db::BaseDatos& d) { return d.leerConfig(kServidorUrl); });
        const auto nueva = mudanzaDe(e, actual.value_or(QString()));
        if (!nueva) {
            throw;
        }
        mudarA(*nueva);
    }
    return sincronizarUnaVez();
}

QString Sincronizador::pasarTiendaALaNube(const QString& codigo, const Sesion& sesion) {
    sesion.exigir(Permiso::configurar);
    const Conexion c = conexion();
    json::Json cuerpo = json::Json::object();
    cuerpo["codigo"] = codigo.toStdString();
    const json::Json r =
        validar(pedir("POST", c, QStringLiteral("api/v1/nube/mudar"), json::aBytes(cuerpo), m_opciones.limitesNube));
    const QString mudanza = json::texto(r, "mudanza");
    const auto direccion = parsearDireccion(mudanza);
    if (!direccion || !mudanzaPermitida(*direccion, c.base, m_opciones.urlNube)) {
        json::fallaFormato(QStringLiteral("\"mudanza\" no es una dirección a la que la caja pueda conectarse."));
    }
    mudarA(mudanza);
    return mudanza;
}

QStringList Sincronizador::quitarProductosEnServidor(const QStringList& ids) {
    const Conexion c = conexion();
    QStringList quitados;
    for (qsizetype desde = 0; desde < ids.size(); desde += tamanoQuitar) {
        json::Json lista = json::Json::array();
        for (const auto& id : ids.mid(desde, tamanoQuitar)) {
            lista.push_back(id.toStdString());
        }
        json::Json cuerpo = json::Json::object();
        cuerpo["ids"] = std::move(lista);
        const json::Json r = validar(pedir("POST", c, QStringLiteral("api/v1/sync/quitar-productos"),
                                           json::aBytes(cuerpo), m_opciones.limitesQuitar));
        quitados += json::textos(r, "quitados");
    }
    return quitados;
}

} // namespace pos
