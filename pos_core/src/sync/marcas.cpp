#include "sync/marcas.h"

#include "db/base_datos.h"
#include "servicios/bandeja.h"
#include "sync/json.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace pos {

namespace {

const QString kServidorTienda = QStringLiteral("servidor_tienda");
const QString kMarcaServidor = QStringLiteral("marca_servidor");
const QString kMarcaDesde = QStringLiteral("marca_desde");
const QString kMarcaUltima = QStringLiteral("marca_ultima");
const QString kTiendasEnviadas = QStringLiteral("tiendas_enviadas");

std::optional<Instante> leerMarca(db::BaseDatos& d, const QString& clave) {
    const auto texto = d.leerConfig(clave);
    return texto ? leerFechaHoraIso(*texto) : std::nullopt;
}

std::optional<Instante> mayor(std::optional<Instante> a, std::optional<Instante> b) {
    if (!a) {
        return b;
    }
    return b && *b > *a ? b : a;
}

// Settings written after every answer are written only when they change: each write is a change that the
// settings' watchers hear.
void guardarSiCambia(db::BaseDatos& d, const QString& clave, const std::optional<QString>& valor) {
    if (d.leerConfig(clave) != valor) {
        d.guardarConfig(clave, valor);
    }
}

// Every store this till sent to, by identity, with the mark up to which its rows had gone elsewhere when it first
// sent to it (empty: none had). A till of the version that kept only the store it was linked to knows that one.
using TiendasEnviadas = std::map<QString, QString>;

TiendasEnviadas leerTiendas(db::BaseDatos& d) {
    TiendasEnviadas r;
    if (const auto texto = d.leerConfig(kTiendasEnviadas)) {
        const json::Json j = json::leer(texto->toStdString());
        if (j.is_object()) {
            for (const auto& [tienda, desde] : j.items()) {
                if (desde.is_string()) {
                    r[QString::fromStdString(tienda)] = json::aQString(desde);
                }
            }
        }
    } else if (const auto tienda = d.leerConfig(kServidorTienda)) {
        r[*tienda] = d.leerConfig(kMarcaDesde).value_or(QString());
    }
    return r;
}

void guardarTiendas(db::BaseDatos& d, const TiendasEnviadas& tiendas) {
    json::Json j = json::Json::object();
    for (const auto& [tienda, desde] : tiendas) {
        j[tienda.toStdString()] = desde.toStdString();
    }
    d.guardarConfig(kTiendasEnviadas, QString::fromUtf8(json::aBytes(j)));
}

// The rows marked sent from the second of `desde` on (a sending time's first 19 characters compare as its second
// does, whatever the digits of its fraction), with their ids: one search of the sending time's index.
std::vector<std::pair<QString, Instante>> enviadasDesdeElSegundo(db::BaseDatos& d, const QString& segundo) {
    std::vector<std::pair<QString, Instante>> r;
    for (const auto& f :
         d.seleccionar(QStringLiteral("SELECT id, enviado_en FROM bandeja_salida WHERE enviado_en >= ?"), {segundo})) {
        if (const auto t = leerFechaHoraIso(f.texto(QStringLiteral("enviado_en")))) {
            r.emplace_back(f.texto(QStringLiteral("id")), *t);
        }
    }
    return r;
}

// The newest mark this till made or was told; before its first, its newest sending time.
std::optional<Instante> marcaMasNueva(db::BaseDatos& d) {
    if (const auto ultima = leerMarca(d, kMarcaUltima)) {
        return ultima;
    }
    const auto maxima = d.seleccionarUnaONinguna(
        QStringLiteral("SELECT MAX(enviado_en) AS m FROM bandeja_salida WHERE enviado_en <> ''"));
    const auto texto = maxima ? maxima->textoONulo(QStringLiteral("m")) : std::nullopt;
    if (!texto || texto->size() < 19) {
        return std::nullopt;
    }
    std::optional<Instante> r;
    for (const auto& [id, t] : enviadasDesdeElSegundo(d, texto->left(19))) {
        r = mayor(r, t);
    }
    return r;
}

// Puts back in the queue every row marked sent after `limite` (every row marked sent, without one; a sending time
// that does not read is no mark of this till's and stays). They wait with an empty sending time, which tells them
// apart from rows never sent while they wait.
int volverAEncolar(db::BaseDatos& d, const std::optional<Instante>& limite) {
    QStringList ids;
    for (const auto& [id, t] :
         enviadasDesdeElSegundo(d, limite ? fechaHoraIso(*limite).left(19) : QStringLiteral("0"))) {
        if (!limite || t > *limite) {
            ids << id;
        }
    }
    marcarEnvio(d, QStringLiteral(""), ids);
    return static_cast<int>(ids.size());
}

} // namespace

MarcaEnvio nuevaMarca(db::BaseDatos& d, Instante ahora) {
    return d.transaccion([&] {
        Instante marca = ahora;
        if (const auto anterior = marcaMasNueva(d); anterior && *anterior >= marca) {
            marca = *anterior + std::chrono::microseconds(1);
        }
        MarcaEnvio m;
        m.marca = fechaHoraIso(marca);
        d.guardarConfig(kMarcaUltima, m.marca);
        if (const auto contada = d.leerConfig(kMarcaServidor)) {
            m.enviar = true;
            if (!contada->isEmpty()) {
                m.previa = *contada;
            }
        }
        return m;
    });
}

void anadirMarca(json::Json& cuerpo, const MarcaEnvio& m) {
    if (!m.enviar) {
        return;
    }
    cuerpo["marca"] = m.marca.toStdString();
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
    if (!m.enviar || !dicha->is_string()) {
        return false;
    }
    const auto tenida = leerFechaHoraIso(json::aQString(*dicha));
    return tenida && tenida == leerFechaHoraIso(m.marca);
}

int alinearConServidor(db::BaseDatos& d, const json::Json& respuesta, bool alVincular) {
    const auto dicha = respuesta.find("marca");
    std::optional<Instante> tenida; // what the store holds of this till
    bool hablaMarcas = dicha != respuesta.end();
    if (hablaMarcas && !dicha->is_null()) {
        tenida = dicha->is_string() ? leerFechaHoraIso(json::aQString(*dicha)) : std::nullopt;
        hablaMarcas = tenida.has_value(); // a mark that does not read is no mark
    }
    if (!hablaMarcas && !alVincular) {
        return 0;
    }
    std::optional<QString> tienda;
    if (const auto t = respuesta.find("tienda"); hablaMarcas && t != respuesta.end() && t->is_string()) {
        tienda = json::aQString(*t);
    }
    const auto recordada = d.leerConfig(kServidorTienda);
    const auto contada = d.leerConfig(kMarcaServidor);
    // Whether what this till marked sent since `marca_desde` went to this store: after a link, only when it is the
    // store the till was linked to (a till linked again after the store was put back from a backup); otherwise,
    // while the server has told marks before and names the same store.
    const bool mismaTienda = alVincular ? tienda && recordada && *tienda == *recordada
                                        : contada.has_value() && (!tienda || !recordada || *tienda == *recordada);
    const std::optional<Instante> ultima = marcaMasNueva(d);
    std::optional<Instante> desde = leerMarca(d, kMarcaDesde);
    TiendasEnviadas tiendas = leerTiendas(d);
    auto conocida = tienda ? tiendas.find(*tienda) : tiendas.end();
    const std::optional<Instante> anterior = desde;
    if (!mismaTienda) {
        if (conocida != tiendas.end()) {
            // A store this till sent to before (linked again after an empty store took its place, say): it gets
            // what it lacks, rows sent meanwhile to another store included, and nothing of what went before it.
            desde = conocida->second.isEmpty() ? std::nullopt : leerFechaHoraIso(conocida->second);
        } else {
            desde = mayor(desde, ultima);
        }
        guardarSiCambia(d, kMarcaDesde, desde ? std::optional(fechaHoraIso(*desde)) : std::nullopt);
    }
    if (tienda && conocida == tiendas.end()) {
        // The store this till is linked to, telling marks for the first time (its server was upgraded), had its
        // rows from the link on; any other store, from now on.
        const auto origen = !alVincular && !contada ? anterior : desde;
        conocida = tiendas.insert_or_assign(*tienda, origen ? fechaHoraIso(*origen) : QString()).first;
        guardarTiendas(d, tiendas);
    }
    if (const auto t = respuesta.find("tienda_derivada"); tienda && t != respuesta.end() && t->is_string()) {
        // The identity a copy of this store made before stores had one takes when it is upgraded: such a copy put
        // back is this store, and gets what went to it.
        if (const auto derivada = json::aQString(*t); !tiendas.contains(derivada)) {
            const QString origen = conocida->second;
            tiendas.emplace(derivada, origen);
            guardarTiendas(d, tiendas);
        }
    }
    if (tienda || alVincular) {
        guardarSiCambia(d, kServidorTienda, tienda);
    }
    if (!hablaMarcas) {
        guardarSiCambia(d, kMarcaServidor, std::nullopt);
        return 0;
    }
    guardarSiCambia(d, kMarcaServidor, tenida ? fechaHoraIso(*tenida) : QString());
    std::optional<Instante> limite = mayor(tenida, desde);
    if (!tenida && contada && !contada->isEmpty() && conocida != tiendas.end()) {
        // The store holds no mark of this till though it told one: it was put back from a copy older than the
        // till's first upload it marked, perhaps older than its server's upgrade. It gets every row that went to it.
        limite = conocida->second.isEmpty() ? std::nullopt : leerFechaHoraIso(conocida->second);
    }
    if (tenida && (!ultima || *tenida > *ultima)) {
        d.guardarConfig(kMarcaUltima, fechaHoraIso(*tenida)); // the next mark comes after it
    }
    if (limite && ultima && *limite >= *ultima) {
        return 0; // this till marked nothing after it: the usual answer
    }
    return volverAEncolar(d, limite);
}

} // namespace pos
