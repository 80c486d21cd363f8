#include "sync/marcas.h"

#include "db/base_datos.h"
#include "db/tablas_bandeja.h"
#include "servicios/bandeja.h"
#include "sync/json.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace pos {

namespace {

const QString kTiendas = QStringLiteral("tiendas");
const QString kMarcaUltima = QStringLiteral("marca_ultima");
const QString kDireccionServidor = QStringLiteral("servidor_url");
// The settings of the version that kept the stores apart from the rows, read once into `tiendas` and dropped.
const QString kServidorTienda = QStringLiteral("servidor_tienda");
const QString kMarcaServidor = QStringLiteral("marca_servidor");
const QString kMarcaDesde = QStringLiteral("marca_desde");
const QString kTiendasEnviadas = QStringLiteral("tiendas_enviadas");

// How many identities one store answers by, its own besides.
constexpr int kAliasPorTienda = 4;

// A mark as this till writes it: always six digits of fraction, so that marks compare and sort as texts.
QString textoMarca(Instante t) {
    QString texto = fechaHoraIso(t);
    if (const qsizetype punto = texto.lastIndexOf(QLatin1Char('.')); punto >= 0 && texto.size() - punto == 5) {
        texto.insert(texto.size() - 1, QStringLiteral("000"));
    }
    return texto;
}

std::optional<Instante> leerMarca(const std::optional<QString>& texto) {
    return texto ? leerFechaHoraIso(*texto) : std::nullopt;
}

std::optional<QString> enTexto(const std::optional<Instante>& t) {
    return t ? std::optional(textoMarca(*t)) : std::nullopt;
}

std::optional<Instante> mayor(std::optional<Instante> a, std::optional<Instante> b) {
    if (!a) {
        return b;
    }
    return b && *b > *a ? b : a;
}

// ---- The stores ----

struct Tienda {
    std::optional<QString> id; // none: a linked store that never said its identity
    QStringList alias;
    bool marcas = false;          // it tells marks
    std::optional<QString> marca; // the mark it last told
    std::optional<QString> base;  // it holds every row of its own sent up to this mark (before it told marks)

    bool es(const QString& identidad) const { return id == identidad || alias.contains(identidad); }
};

struct Tiendas {
    std::optional<Tienda> vinculada;
    std::vector<Tienda> otras; // newest first
};

json::Json opcional(const std::optional<QString>& t) {
    return t ? json::Json(t->toStdString()) : json::Json();
}

std::optional<QString> textoDe(const json::Json& o, const char* clave) {
    const auto it = o.find(clave);
    return it != o.end() && it->is_string() ? std::optional(json::aQString(*it)) : std::nullopt;
}

json::Json aJson(const Tienda& t) {
    json::Json alias = json::Json::array();
    for (const auto& a : t.alias) {
        alias.push_back(a.toStdString());
    }
    return json::Json{{"id", opcional(t.id)},
                      {"alias", std::move(alias)},
                      {"marcas", t.marcas},
                      {"marca", opcional(t.marca)},
                      {"base", opcional(t.base)}};
}

std::optional<Tienda> tiendaDe(const json::Json& o) {
    if (!o.is_object()) {
        return std::nullopt;
    }
    Tienda t;
    t.id = textoDe(o, "id");
    if (t.id && !esIdentidadDeTienda(*t.id)) {
        return std::nullopt;
    }
    if (const auto a = o.find("alias"); a != o.end() && a->is_array()) {
        for (const auto& x : *a) {
            if (x.is_string() && esIdentidadDeTienda(json::aQString(x)) && t.alias.size() < kAliasPorTienda) {
                t.alias << json::aQString(x);
            }
        }
    }
    const auto m = o.find("marcas");
    t.marcas = m != o.end() && m->is_boolean() && m->get<bool>();
    t.marca = enTexto(leerMarca(textoDe(o, "marca")));
    t.base = enTexto(leerMarca(textoDe(o, "base")));
    return t;
}

QString textoTiendas(const Tiendas& t) {
    json::Json otras = json::Json::array();
    for (const auto& o : t.otras) {
        otras.push_back(aJson(o));
    }
    return QString::fromUtf8(json::aBytes(
        json::Json{{"vinculada", t.vinculada ? aJson(*t.vinculada) : json::Json()}, {"otras", std::move(otras)}}));
}

// Writes the ids' outbox rows' store; in statements of at most 500 ids.
void ponerTienda(db::BaseDatos& d, const std::optional<QString>& tienda, const QStringList& ids) {
    for (qsizetype desde = 0; desde < ids.size(); desde += 500) {
        db::Parametros valores{tienda ? db::ValorSql(*tienda) : db::ValorSql()};
        QStringList marcas;
        for (const auto& id : ids.mid(desde, 500)) {
            valores.emplace_back(id);
            marcas << QStringLiteral("?");
        }
        d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = ? WHERE id IN (") +
                            marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
                        valores, {QStringLiteral("bandeja_salida")});
    }
}

// The linked store's rows that its store holds (their mark in `enviado_en`) from the second of `desde` on (all of
// them without it), with their marks: a sending time's first 19 characters compare as its second does, whatever the
// digits of its fraction. A sending time that does not read is no mark of this till's and is left out.
std::vector<std::pair<QString, Instante>> tenidas(db::BaseDatos& d, const std::optional<Instante>& desde) {
    std::vector<std::pair<QString, Instante>> r;
    const QString sql = QStringLiteral("SELECT id, enviado_en FROM bandeja_salida WHERE tienda IS NULL AND ") +
                        (desde ? QStringLiteral("enviado_en >= ?") : QStringLiteral("enviado_en IS NOT NULL"));
    for (const auto& f : d.seleccionar(sql, desde ? db::Parametros{fechaHoraIso(*desde).left(19)} : db::Parametros{})) {
        if (const auto t = leerFechaHoraIso(f.texto(QStringLiteral("enviado_en")))) {
            r.emplace_back(f.texto(QStringLiteral("id")), *t);
        }
    }
    return r;
}

// The newest mark of the linked store's rows that it holds.
std::optional<Instante> ultimaTenida(db::BaseDatos& d) {
    const auto maxima = d.seleccionarUnaONinguna(
        QStringLiteral("SELECT MAX(enviado_en) AS m FROM bandeja_salida WHERE tienda IS NULL AND enviado_en <> ''"));
    const auto texto = maxima ? maxima->textoONulo(QStringLiteral("m")) : std::nullopt;
    const auto aproximada = texto ? leerFechaHoraIso(*texto) : std::nullopt;
    if (!aproximada) {
        return std::nullopt;
    }
    std::optional<Instante> r;
    for (const auto& [id, t] : tenidas(d, aproximada)) {
        r = mayor(r, t);
    }
    return r;
}

// The stores as the version before this model left them: the linked one, what its server told, and the mark up to
// which the till's rows had gone elsewhere when it first sent to it (those belong to an earlier store and never go up
// again); the rest of its rows are the linked store's, and it holds those up to `marca_desde` (sent before it told
// marks, or before the till was linked to it again). The other stores it sent to are remembered, with no rows.
Tiendas desdeLaVersionAnterior(db::BaseDatos& d) {
    Tiendas t;
    std::map<QString, std::optional<Instante>> enviadas;
    if (const auto texto = d.leerConfig(kTiendasEnviadas)) {
        const json::Json j = json::leer(texto->toStdString());
        if (j.is_object()) {
            for (const auto& [id, desde] : j.items()) {
                const QString identidad = QString::fromStdString(id);
                if (esIdentidadDeTienda(identidad) && desde.is_string()) {
                    enviadas[identidad] = leerFechaHoraIso(json::aQString(desde));
                }
            }
        }
    }
    const auto desde = leerMarca(d.leerConfig(kMarcaDesde));
    if (d.leerConfig(kDireccionServidor)) {
        Tienda v;
        if (const auto id = d.leerConfig(kServidorTienda); id && esIdentidadDeTienda(*id)) {
            v.id = id;
        }
        if (const auto contada = d.leerConfig(kMarcaServidor)) {
            v.marcas = true;
            v.marca = enTexto(leerFechaHoraIso(*contada));
        }
        v.base = enTexto(desde);
        std::optional<Instante> origen = desde;
        if (const auto it = v.id ? enviadas.find(*v.id) : enviadas.end(); it != enviadas.end()) {
            origen = it->second;
            // The identities the old list kept beside it with the same origin were its aliases.
            for (auto a = enviadas.begin(); a != enviadas.end();) {
                if (a->first != *v.id && a->second == origen && v.alias.size() < kAliasPorTienda) {
                    v.alias << a->first;
                    a = enviadas.erase(a);
                } else {
                    ++a;
                }
            }
            enviadas.erase(*v.id);
        }
        if (origen) {
            QStringList anteriores;
            const Instante siguiente = *origen + std::chrono::seconds(1);
            for (const auto& f : d.seleccionar(QStringLiteral("SELECT id, enviado_en FROM bandeja_salida WHERE "
                                                              "enviado_en <> '' AND enviado_en < ?"),
                                               {fechaHoraIso(siguiente).left(19)})) {
                const auto m = leerFechaHoraIso(f.texto(QStringLiteral("enviado_en")));
                if (m && *m <= *origen) {
                    anteriores << f.texto(QStringLiteral("id"));
                }
            }
            ponerTienda(d, QString::fromLatin1(kTiendaAnterior), anteriores);
        }
        t.vinculada = v;
    }
    for (const auto& [id, origen] : enviadas) {
        if (static_cast<int>(t.otras.size()) < kTiendasRecordadas) {
            Tienda o;
            o.id = id;
            o.marcas = true;
            t.otras.push_back(o);
        }
    }
    for (const QString& clave : {kServidorTienda, kMarcaServidor, kMarcaDesde, kTiendasEnviadas}) {
        d.guardarConfig(clave, std::nullopt);
    }
    return t;
}

Tiendas leerTiendas(db::BaseDatos& d) {
    const auto texto = d.leerConfig(kTiendas);
    if (!texto) {
        Tiendas t = desdeLaVersionAnterior(d);
        d.guardarConfig(kTiendas, textoTiendas(t));
        return t;
    }
    Tiendas t;
    const json::Json j = json::leer(texto->toStdString());
    if (!j.is_object()) {
        return t;
    }
    if (const auto v = j.find("vinculada"); v != j.end()) {
        t.vinculada = tiendaDe(*v);
    }
    if (const auto o = j.find("otras"); o != j.end() && o->is_array()) {
        for (const auto& x : *o) {
            if (auto tienda = tiendaDe(x); tienda && tienda->id) {
                t.otras.push_back(std::move(*tienda));
            }
        }
    }
    return t;
}

// Written only when it changes: each write is a change that the settings' watchers hear.
void guardarTiendas(db::BaseDatos& d, const Tiendas& t) {
    const QString texto = textoTiendas(t);
    if (d.leerConfig(kTiendas) != texto) {
        d.guardarConfig(kTiendas, texto);
    }
}

// The catalogue rows here are the store's that the till leaves, those already another store's aside.
void catalogoDe(db::BaseDatos& d, const QString& tienda) {
    for (const db::TablaSalida t : db::kTablasCatalogo) {
        d.actualizarRaw(
            QStringLiteral("INSERT OR IGNORE INTO registros_ajenos (registro_id, tienda) SELECT id, ? FROM ") +
                db::codigo(t),
            {tienda}, {QStringLiteral("registros_ajenos")});
    }
}

// The rows and catalogue of a store the till leaves or forgets go to `hacia`; those of `tienda`, none: the linked
// store's.
void pasarFilas(db::BaseDatos& d, const QString& tienda, const std::optional<QString>& hacia) {
    const db::ValorSql nueva = hacia ? db::ValorSql(*hacia) : db::ValorSql();
    d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = ? WHERE tienda = ?"), {nueva, tienda},
                    {QStringLiteral("bandeja_salida")});
    if (hacia) {
        d.actualizarRaw(QStringLiteral("UPDATE registros_ajenos SET tienda = ? WHERE tienda = ?"), {*hacia, tienda},
                        {QStringLiteral("registros_ajenos")});
    } else {
        d.actualizarRaw(QStringLiteral("DELETE FROM registros_ajenos WHERE tienda = ?"), {tienda},
                        {QStringLiteral("registros_ajenos")});
    }
}

// Another store answers (`identidad`, none when it says none): the linked one's rows stay its own and wait for it,
// the new store's rows of an earlier stay are the linked store's again.
void cambiarDeTienda(db::BaseDatos& d, Tiendas& t, const std::optional<QString>& identidad) {
    if (t.vinculada) {
        if (const auto& id = t.vinculada->id) {
            d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = ? WHERE tienda IS NULL"), {*id},
                            {QStringLiteral("bandeja_salida")});
            catalogoDe(d, *id);
            t.otras.insert(t.otras.begin(), *t.vinculada);
        } else {
            // A store that never said who it is can never be told from another: what it got stays with it; what it
            // never got goes to the new store, as it always did.
            d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = ? WHERE tienda IS NULL AND "
                                           "(enviado_en IS NOT NULL OR marca IS NOT NULL)"),
                            {QString::fromLatin1(kTiendaAnterior)}, {QStringLiteral("bandeja_salida")});
        }
    }
    const auto antes =
        identidad ? std::find_if(t.otras.begin(), t.otras.end(), [&](const Tienda& o) { return o.es(*identidad); })
                  : t.otras.end();
    if (antes != t.otras.end()) {
        pasarFilas(d, *antes->id, std::nullopt);
        t.vinculada = *antes;
        t.otras.erase(antes);
    } else {
        t.vinculada = Tienda{};
        t.vinculada->id = identidad;
    }
    while (static_cast<int>(t.otras.size()) > kTiendasRecordadas) {
        pasarFilas(d, *t.otras.back().id, QString::fromLatin1(kTiendaAnterior));
        t.otras.pop_back();
    }
}

// `identidad` names the linked store too: another store this till remembered by it is the same one.
void anadirAlias(db::BaseDatos& d, Tiendas& t, const QString& identidad) {
    Tienda& v = *t.vinculada;
    if (v.es(identidad)) {
        return;
    }
    if (!v.id) {
        v.id = identidad;
    } else if (v.alias.size() < kAliasPorTienda) {
        v.alias << identidad;
    }
    if (const auto o = std::find_if(t.otras.begin(), t.otras.end(), [&](const Tienda& x) { return x.es(identidad); });
        o != t.otras.end()) {
        pasarFilas(d, *o->id, std::nullopt);
        t.otras.erase(o);
    }
}

std::optional<QString> identidadEn(const json::Json& respuesta, const char* clave) {
    const auto t = textoDe(respuesta, clave);
    return t && esIdentidadDeTienda(*t) ? t : std::nullopt;
}

// The newest mark this till made or was told; before its first, its newest sending time.
std::optional<Instante> marcaMasNueva(db::BaseDatos& d) {
    if (const auto ultima = leerMarca(d.leerConfig(kMarcaUltima))) {
        return ultima;
    }
    return ultimaTenida(d);
}

} // namespace

bool esIdentidadDeTienda(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^[0-9a-f]{32}$"));
    return forma.match(texto).hasMatch();
}

std::optional<QString> tiendaVinculada(db::BaseDatos& d) {
    const Tiendas t = leerTiendas(d);
    return t.vinculada ? t.vinculada->id : std::nullopt;
}

std::optional<MarcaEnvio> marcaDeSubida(db::BaseDatos& d, Instante ahora, const Entregadas& entregadas,
                                        bool llevaNuevas) {
    return d.transaccion([&]() -> std::optional<MarcaEnvio> {
        const Tiendas t = leerTiendas(d);
        MarcaEnvio m;
        if (t.vinculada) {
            m.enviar = t.vinculada->marcas;
            m.previa = t.vinculada->marca;
        }
        // The rows going up again in order; the first that has not gone up in this pass ends the marks this upload
        // may claim: all but the one it belongs to.
        std::optional<QString> reclamo;
        std::optional<QString> grupo; // the mark of the rows walked last
        bool faltan = false;
        for (const auto& f : d.seleccionar(QStringLiteral("SELECT id, marca FROM bandeja_salida WHERE ") + sinEnviar() +
                                               QStringLiteral(" AND apartado IS NULL AND marca IS NOT NULL ORDER BY "
                                                              "marca, rowid LIMIT ?"),
                                           {static_cast<qint64>(entregadas.size()) + 1})) {
            const QString marca = f.texto(QStringLiteral("marca"));
            if (grupo != marca) {
                reclamo = grupo; // every row of the group before went up
                grupo = marca;
            }
            if (!entregadas.contains(f.texto(QStringLiteral("id")))) {
                faltan = true;
                break;
            }
        }
        if (!faltan) {
            reclamo = grupo;
        }
        if (llevaNuevas) {
            if (faltan) {
                return std::nullopt;
            }
            Instante marca = ahora;
            if (const auto anterior = marcaMasNueva(d); anterior && *anterior >= marca) {
                marca = *anterior + std::chrono::microseconds(1);
            }
            m.marca = textoMarca(marca);
            m.nueva = true;
            d.guardarConfig(kMarcaUltima, *m.marca);
            return m;
        }
        // A mark that claims nothing new is the one the store told.
        m.marca = reclamo && (!m.previa || *reclamo > *m.previa) ? reclamo : m.previa;
        return m;
    });
}

void anadirMarca(json::Json& cuerpo, const MarcaEnvio& m) {
    if (!m.enviar) {
        return;
    }
    if (m.marca) {
        cuerpo["marca"] = m.marca->toStdString();
    }
    if (m.previa) {
        cuerpo["marca_previa"] = m.previa->toStdString();
    }
}

bool subidaTomada(const json::Json& respuesta, const MarcaEnvio& m) {
    const auto dicha = respuesta.find("marca");
    if (dicha == respuesta.end()) {
        return true; // a server that tells no marks takes uploads as ever
    }
    // An upload without marks to a server that tells them (its first answer after its upgrade) counted for no mark
    // of the store: it goes again with one.
    if (!m.enviar) {
        return false;
    }
    if (dicha->is_null()) {
        return !m.marca;
    }
    const auto tenida = dicha->is_string() ? leerFechaHoraIso(json::aQString(*dicha)) : std::nullopt;
    return tenida && m.marca && tenida == leerFechaHoraIso(*m.marca);
}

void marcarTomada(db::BaseDatos& d, const MarcaEnvio& m, const QStringList& nuevas, const QStringList& deVuelta) {
    if (m.nueva) {
        marcarEnvio(d, *m.marca, nuevas);
    }
    const QString conSuMarca = QStringLiteral("UPDATE bandeja_salida SET enviado_en = marca, marca = NULL WHERE ");
    if (!m.enviar) {
        for (const auto& id : deVuelta) {
            d.actualizarRaw(conSuMarca + QStringLiteral("id = ? AND marca IS NOT NULL"), {id},
                            {QStringLiteral("bandeja_salida")});
        }
    } else if (m.marca) {
        d.actualizarRaw(conSuMarca + sinEnviar() +
                            QStringLiteral(" AND apartado IS NULL AND marca IS NOT NULL AND marca <= ?"),
                        {*m.marca}, {QStringLiteral("bandeja_salida")});
    }
}

LoQueDijoLaTienda alinearConServidor(db::BaseDatos& d, const json::Json& respuesta, bool alVincular) {
    const auto dicha = respuesta.find("marca");
    std::optional<Instante> tenida; // what the store holds of this till
    bool hablaMarcas = dicha != respuesta.end();
    if (hablaMarcas && !dicha->is_null()) {
        tenida = dicha->is_string() ? leerFechaHoraIso(json::aQString(*dicha)) : std::nullopt;
        hablaMarcas = tenida.has_value(); // a mark that does not read is no mark
    }
    if (!hablaMarcas && !alVincular) {
        return {};
    }
    const auto identidad = identidadEn(respuesta, "tienda");
    Tiendas t = leerTiendas(d);
    if (alVincular ? !(identidad && t.vinculada && t.vinculada->es(*identidad))
                   : !t.vinculada || (identidad && t.vinculada->id && !t.vinculada->es(*identidad))) {
        cambiarDeTienda(d, t, identidad);
    } else if (identidad) {
        anadirAlias(d, t, *identidad); // the linked store says its identity for the first time
    }
    if (const auto derivada = identidadEn(respuesta, "tienda_derivada"); derivada && t.vinculada->id) {
        anadirAlias(d, t, *derivada);
    }
    Tienda& v = *t.vinculada;
    if (!hablaMarcas) {
        v.marcas = false;
        guardarTiendas(d, t);
        return {};
    }
    LoQueDijoLaTienda r;
    const auto antes = leerMarca(v.marca);
    if (!v.marcas) {
        // Telling marks for the first time (its server was upgraded), it holds everything it was sent until now.
        v.marcas = true;
        v.base = enTexto(ultimaTenida(d));
    } else if (!tenida && antes) {
        // It holds no mark though it told one: put back from a copy older than its first mark of this till, perhaps
        // older than its upgrade. It holds nothing of this till.
        v.base.reset();
        r.restaurada = true;
    } else if (tenida && antes && *tenida < *antes) {
        r.restaurada = true;
    }
    v.marca = enTexto(tenida);
    const std::optional<Instante> limite = mayor(tenida, leerMarca(v.base));

    // Its rows past what it holds wait to go up again, with their marks (none can be past the newest mark made).
    const auto ultima = leerMarca(d.leerConfig(kMarcaUltima));
    for (const auto& [id, marca] :
         limite&& ultima&&* limite >= *ultima ? std::vector<std::pair<QString, Instante>>{} : tenidas(d, limite)) {
        if (!limite || marca > *limite) {
            d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET marca = ?, enviado_en = NULL WHERE id = ?"),
                            {textoMarca(marca), id}, {QStringLiteral("bandeja_salida")});
            ++r.reencoladas;
        }
    }
    // Its rows waiting up to what it holds are held.
    if (limite) {
        r.restaurada = d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET enviado_en = marca, marca = NULL "
                                                      "WHERE ") +
                                           sinEnviar() +
                                           QStringLiteral(" AND apartado IS NULL AND marca IS NOT NULL AND marca <= ?"),
                                       {textoMarca(*limite)}, {QStringLiteral("bandeja_salida")}) > 0 ||
                       r.restaurada;
    }
    r.restaurada = r.restaurada || r.reencoladas > 0;
    if (tenida && (!ultima || *tenida > *ultima)) {
        d.guardarConfig(kMarcaUltima, textoMarca(*tenida)); // the next mark comes after it
    }
    guardarTiendas(d, t);
    return r;
}

void esDeLaVinculada(db::BaseDatos& d, const QString& registroId) {
    d.actualizarRaw(QStringLiteral("DELETE FROM registros_ajenos WHERE registro_id = ?"), {registroId},
                    {QStringLiteral("registros_ajenos")});
}

bool hayRegistrosAjenos(db::BaseDatos& d) {
    return d.seleccionarUnaONinguna(QStringLiteral("SELECT 1 AS x FROM registros_ajenos LIMIT 1")).has_value();
}

} // namespace pos
