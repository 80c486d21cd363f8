#include "sync/tiendas_de_caja.h"

#include "db/base_datos.h"
#include "servicios/bandeja.h"
#include "sync/json.h"

#include <QRegularExpression>

#include <map>

namespace pos {

namespace {

const QString kTiendas = QStringLiteral("tiendas");
const QString kDireccionServidor = QStringLiteral("servidor_url");
// The settings of the version that kept the stores apart from the rows, read once into `tiendas` and dropped.
const QString kServidorTienda = QStringLiteral("servidor_tienda");
const QString kMarcaServidor = QStringLiteral("marca_servidor");
const QString kMarcaDesde = QStringLiteral("marca_desde");
const QString kTiendasEnviadas = QStringLiteral("tiendas_enviadas");

std::optional<QString> marcaEnTexto(const std::optional<Instante>& t) {
    return t ? std::optional(textoMarca(*t)) : std::nullopt;
}

json::Json nuloSiNo(const std::optional<QString>& t) {
    return t ? json::Json(t->toStdString()) : json::Json();
}

std::optional<QString> textoEn(const json::Json& o, const char* clave) {
    const auto it = o.find(clave);
    return it != o.end() && it->is_string() ? std::optional(json::aQString(*it)) : std::nullopt;
}

bool siDe(const json::Json& o, const char* clave) {
    const auto it = o.find(clave);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

json::Json tiendaAJson(const TiendaRecordada& t) {
    json::Json alias = json::Json::array();
    for (const auto& a : t.alias) {
        alias.push_back(a.toStdString());
    }
    json::Json o{{"id", nuloSiNo(t.id)},
                 {"alias", std::move(alias)},
                 {"marcas", t.marcas},
                 {"marca", nuloSiNo(t.marca)},
                 {"base", nuloSiNo(t.base)}};
    if (t.direccion) {
        o["direccion"] = t.direccion->toStdString();
    }
    if (t.reemplazada) {
        o["reemplazada"] = true;
    }
    if (t.oida) {
        o["oida"] = t.oida->toStdString();
    }
    return o;
}

std::optional<TiendaRecordada> tiendaDe(const json::Json& o) {
    if (!o.is_object()) {
        return std::nullopt;
    }
    TiendaRecordada t;
    t.id = textoEn(o, "id");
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
    t.marcas = siDe(o, "marcas");
    t.marca = marcaEnTexto(leerMarca(textoEn(o, "marca")));
    t.base = marcaEnTexto(leerMarca(textoEn(o, "base")));
    t.direccion = textoEn(o, "direccion");
    t.reemplazada = siDe(o, "reemplazada");
    t.oida = marcaEnTexto(leerMarca(textoEn(o, "oida")));
    return t;
}

// The stores as the version before this model left them: the linked one, what its server told, and the mark up to
// which the till's rows had gone elsewhere when it first sent to it (those belong to an earlier store and never go up
// again); the rest of its rows are the linked store's, and it holds those up to `marca_desde` (sent before it told
// marks, or before the till was linked to it again). The other stores it sent to are remembered, with no rows, each
// as a store of its own: two of them that first got rows at one mark may well be two stores (a till linked to two
// new stores within a second), and a copy's other identity is told by the store itself when it is one.
TiendasDeCaja desdeLaVersionAnterior(db::BaseDatos& d) {
    TiendasDeCaja t;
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
        TiendaRecordada v;
        if (const auto id = d.leerConfig(kServidorTienda); id && esIdentidadDeTienda(*id)) {
            v.id = id;
        }
        if (const auto contada = d.leerConfig(kMarcaServidor)) {
            v.marcas = true;
            v.marca = marcaEnTexto(leerFechaHoraIso(*contada));
        }
        v.base = marcaEnTexto(desde);
        std::optional<Instante> origen = desde;
        if (const auto it = v.id ? enviadas.find(*v.id) : enviadas.end(); it != enviadas.end()) {
            origen = it->second;
            enviadas.erase(it);
        }
        if (origen) {
            ponerTienda(d, QString::fromLatin1(kTiendaAnterior), enviadasHasta(d, *origen));
        }
        t.vinculada = v;
    }
    for (const auto& [id, origen] : enviadas) {
        if (static_cast<int>(t.otras.size()) < kTiendasRecordadas) {
            TiendaRecordada o;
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

} // namespace

bool esIdentidadDeTienda(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^[0-9a-f]{32}$"));
    return forma.match(texto).hasMatch();
}

QString textoTiendas(const TiendasDeCaja& t) {
    json::Json otras = json::Json::array();
    for (const auto& o : t.otras) {
        otras.push_back(tiendaAJson(o));
    }
    return QString::fromUtf8(json::aBytes(json::Json{
        {"vinculada", t.vinculada ? tiendaAJson(*t.vinculada) : json::Json()}, {"otras", std::move(otras)}}));
}

TiendasDeCaja tiendasDeTexto(const QString& texto) {
    TiendasDeCaja t;
    const json::Json j = json::leer(texto.toStdString());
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

TiendasDeCaja leerTiendas(db::BaseDatos& d) {
    const auto texto = d.leerConfig(kTiendas);
    return texto ? tiendasDeTexto(*texto) : TiendasDeCaja{};
}

void migrarTiendasDeLaVersionAnterior(db::BaseDatos& d) {
    if (d.leerConfig(kTiendas)) {
        return;
    }
    // One transaction: a power cut never leaves the old settings dropped and the new one unwritten.
    d.transaccion([&] {
        const TiendasDeCaja t = desdeLaVersionAnterior(d);
        d.guardarConfig(kTiendas, textoTiendas(t));
    });
}

void guardarTiendas(db::BaseDatos& d, const TiendasDeCaja& t) {
    const QString texto = textoTiendas(t);
    if (d.leerConfig(kTiendas) != texto) {
        d.guardarConfig(kTiendas, texto);
    }
}

} // namespace pos
