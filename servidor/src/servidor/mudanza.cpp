/*
 * Copies a whole store to the cloud and, at the other end, stores what arrives. The sending half
 * trades the move code for a secret, then sends rows, rows kept aside and tills in that order, in
 * parts, and closes with the totals it counted on the way. The receiving half checks each part as
 * it writes it, and reads the closing message for the caller to compare. Both halves share the
 * JSON keys, so a change to one needs the same change in the other. A failure leaves as an
 * exception, and undoing what was already written is up to whoever holds the transaction.
 */
#include "servidor/mudanza.h"

#include "servidor/errores.h"
#include "servidor/fusion.h"
#include "servidor/tablas.h"
#include "sync/cliente_http.h"
#include "sync/direcciones.h"
#include "sync/json.h"

namespace pos::servidor {

namespace {

using namespace std::chrono_literals;

// One sentence for each way the cloud fails to answer well: no connection, a success without a
// JSON object, a 413, or a status outside 2xx and 4xx.
const QString kSinNube = QStringLiteral(
    "No se pudo copiar la tienda a la nube: la nube no respondió bien. Revisa la conexión a internet de esta "
    "computadora y vuelve a intentarlo.");

QString q(const std::string& t) {
    return QString::fromStdString(t);
}

// Being noreturn, it lets the readers below use the value right after their check, with no other
// branch.
[[noreturn]] void parteInvalida(const QString& detalle) {
    throw ErrorSolicitud(400, QStringLiteral("La parte de la copia no es válida: ") + detalle);
}

// Gives a reference into `o`, so that JSON must outlive the result. `maximo` counts UTF-8 bytes,
// not characters: "ñ" takes two. A NUL byte is refused because PostgreSQL text cannot hold one.
const std::string& textoDe(const Json& o, const char* clave, size_t maximo) {
    const auto it = o.find(clave);
    if (it == o.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
        it->get_ref<const std::string&>().size() > maximo ||
        it->get_ref<const std::string&>().find('\0') != std::string::npos) {
        parteInvalida(QStringLiteral("\"%1\" debe ser un texto.").arg(QLatin1String(clave)));
    }
    return it->get_ref<const std::string&>();
}

// A missing key and a null mean the same, no value; opcional() writes the null when sending.
std::optional<qint64> enteroOpcional(const Json& o, const char* clave) {
    const auto it = o.find(clave);
    if (it == o.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!json::esEntero(*it)) {
        parteInvalida(QStringLiteral("\"%1\" debe ser un número entero.").arg(QLatin1String(clave)));
    }
    return it->get<qint64>();
}

// There is no default: a flag left out, or sent as 0 or 1, is refused instead of being read as
// false.
bool booleano(const Json& o, const char* clave) {
    const auto it = o.find(clave);
    if (it == o.end() || !it->is_boolean()) {
        parteInvalida(QStringLiteral("\"%1\" debe ser true o false.").arg(QLatin1String(clave)));
    }
    return it->get<bool>();
}

// A row's content: an object of scalar values whose "id" is the row's.
const Json& datosDe(const Json& o, const std::string& id) {
    const auto it = o.find("datos");
    if (it == o.end() || !it->is_object()) {
        parteInvalida(QStringLiteral("\"datos\" debe ser un objeto."));
    }
    for (const auto& [clave, valor] : it->items()) {
        if (valor.is_structured()) {
            parteInvalida(QStringLiteral("\"datos\" solo lleva textos, números, booleanos o null."));
        }
    }
    // The id travels twice, beside the row and inside its data; were they to differ, the row would
    // be stored under one id and call itself by another.
    const auto propio = it->find("id");
    if (propio == it->end() || !propio->is_string() || propio->get_ref<const std::string&>() != id) {
        parteInvalida(QStringLiteral("el \"id\" de \"datos\" no es el de la fila."));
    }
    return *it;
}

Instante instante(const Json& o, const char* clave) {
    const auto t = leerFechaHoraIso(q(textoDe(o, clave, 40)));
    if (!t) {
        parteInvalida(QStringLiteral("\"%1\" debe ser una fecha ISO-8601.").arg(QLatin1String(clave)));
    }
    return *t;
}

// A missing key gives an empty list, so recibirParte can run its three loops whatever the part
// holds; a null is refused, not being a list. The empty list is static because the result is a
// reference.
const Json& lista(const Json& o, const char* clave) {
    static const Json vacia = Json::array();
    const auto it = o.find(clave);
    if (it == o.end()) {
        return vacia;
    }
    if (!it->is_array()) {
        parteInvalida(QStringLiteral("\"%1\" debe ser una lista.").arg(QLatin1String(clave)));
    }
    for (const auto& e : *it) {
        if (!e.is_object()) {
            parteInvalida(QStringLiteral("cada elemento de \"%1\" debe ser un objeto.").arg(QLatin1String(clave)));
        }
    }
    return *it;
}

// A default Json is null, so the key is sent even when there is no value.
Json opcional(const std::optional<qint64>& v) {
    return v ? Json(*v) : Json();
}

// One request to the cloud; its refusals and failures as the shop's server answers them to the till.
class ClienteNube {
public:
    explicit ClienteNube(const OpcionesCopia& op) : m_op(op), m_http(op.resoluciones, op.autoridades) {}

    // Returns only the JSON object of a successful answer; any other outcome of the request leaves
    // as ErrorSolicitud, 422 or 502, so callers need no status check.
    Json enviar(const char* ruta, const Json& cuerpo, const std::string& secreto = {}) const {
        PeticionHttp p;
        p.metodo = "POST";
        p.cabeceras = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        if (!secreto.empty()) {
            p.cabeceras.emplace_back("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(secreto));
        }
        p.cuerpo = QByteArray::fromStdString(cuerpo.dump());
        // The wait without data is as long as the whole limit, so a cloud that works silently on a
        // big part is not cut off early; only connecting has its own, shorter limit.
        p.limites = LimitesHttp{.conexion = 20s, .sinDatos = m_op.limitePorPeticion, .total = m_op.limitePorPeticion};
        RespuestaHttp r;
        try {
            p.url = resolverDireccion(q(m_op.nubeUrl), QString::fromLatin1(ruta));
            r = m_http.enviar(p);
        } catch (const Error&) {
            throw ErrorSolicitud(502, kSinNube);
        }
        // Read before the status is looked at, since a refusal also carries its sentence in the
        // body.
        Json respuesta = json::leer(r.cuerpo.toStdString());
        if (r.exitosa()) {
            if (respuesta.is_discarded() || !respuesta.is_object()) {
                throw ErrorSolicitud(502, kSinNube);
            }
            return respuesta;
        }
        // For example, a 404 with a "mensaje" becomes 422 with that sentence, while a 413 or a 503
        // falls through to the 502 below: neither is about the code.
        if (r.estado >= 400 && r.estado < 500 && r.estado != 413) {
            // The cloud refused the code or the copy: its own sentence reaches the owner.
            const auto m = respuesta.is_object() ? respuesta.find("mensaje") : respuesta.end();
            if (respuesta.is_object() && m != respuesta.end() && m->is_string() &&
                !m->get_ref<const std::string&>().empty()) {
                throw ErrorSolicitud(422, q(m->get<std::string>()).left(300));
            }
            throw ErrorSolicitud(422, QStringLiteral("La nube no aceptó pasar la tienda (%1).").arg(r.estado));
        }
        throw ErrorSolicitud(502, kSinNube);
    }

private:
    // Kept by reference: the options must outlive the client, as they do in copiarTienda.
    const OpcionesCopia& m_op;
    ClienteHttp m_http;
};

} // namespace

// Every page is read through the same transaction, so the totals and the last number sent at the
// end describe the rows that went out. With 2500 rows and parts of 1000, it sends 1000, 1000 and
// 500, and a fourth, empty page ends the loop.
void copiarTienda(TransaccionTienda& t, const std::string& codigo, const OpcionesCopia& op) {
    const ClienteNube nube(op);
    const Json inicio = nube.enviar("api/v1/nube/copia", Json{{"codigo", codigo}});
    const auto copia = inicio.find("copia");
    if (copia == inicio.end() || !copia->is_string() || copia->get_ref<const std::string&>().empty()) {
        throw ErrorSolicitud(502, kSinNube);
    }
    const std::string secreto = copia->get<std::string>();
    // At least 1: with 0 the loop over the tills would never move on.
    const int parte = std::max(1, op.filasPorParte);
    ConteoCopia total;
    int partes = 0;
    // The answer's content is not used; a part that fails throws out of enviar and ends the copy
    // there. `partes` advances only when the test seam is set.
    const auto enviarParte = [&](Json cuerpo) {
        if (op.antesDeParte) {
            op.antesDeParte(++partes);
        }
        nube.enviar("api/v1/nube/copia/parte", cuerpo, secreto);
    };

    // Table and id of the last row sent, which tell filasDesde where the next page starts.
    std::string tabla;
    std::string id;
    for (;;) {
        const auto filas = t.filasDesde(tabla, id, parte);
        if (filas.empty()) {
            break;
        }
        Json envio = Json::array();
        for (const auto& f : filas) {
            envio.push_back(Json{{"tabla", f.tabla},
                                 {"id", f.id},
                                 {"datos", f.fila.datos},
                                 {"numero", opcional(f.fila.numero)},
                                 {"espera", f.fila.espera},
                                 {"borrado", f.fila.borrado},
                                 {"cargo", opcional(f.fila.cargo)}});
        }
        enviarParte(Json{{"filas", std::move(envio)}});
        total.filas += static_cast<qint64>(filas.size());
        tabla = filas.back().tabla;
        id = filas.back().id;
    }
    for (;;) {
        // The count sent so far doubles as the offset of the next page, so it must grow by exactly
        // the size of each page.
        const auto apartadas = t.apartadasDesde(total.apartados, parte);
        if (apartadas.empty()) {
            break;
        }
        Json envio = Json::array();
        for (const auto& a : apartadas) {
            envio.push_back(Json{{"tabla", a.tabla},
                                 {"id", a.id},
                                 {"datos", a.datos},
                                 {"recibido_en", fechaHoraIso(a.recibido).toStdString()}});
        }
        enviarParte(Json{{"apartados", std::move(envio)}});
        total.apartados += static_cast<qint64>(apartadas.size());
    }
    const auto dispositivos = t.dispositivosGuardados();
    // The tills come in one list and are cut here: 2500 of them give parts starting at 0, 1000 and
    // 2000, the last one ending at the list's size. Without tills no part is sent.
    for (size_t desde = 0; desde < dispositivos.size(); desde += static_cast<size_t>(parte)) {
        Json envio = Json::array();
        for (size_t i = desde; i < std::min(dispositivos.size(), desde + static_cast<size_t>(parte)); ++i) {
            const auto& d = dispositivos[i];
            Json caja{{"id", d.dispositivo.id},
                      {"nombre", d.dispositivo.nombre},
                      {"serie", d.dispositivo.serie},
                      {"token_huella", d.huellaToken},
                      {"vinculado_en", fechaHoraIso(d.vinculadoEn).toStdString()}};
            if (d.dispositivo.marca) {
                caja["marca"] = *d.dispositivo.marca; // the cloud holds what this store held of the till
            }
            envio.push_back(std::move(caja));
        }
        // Counted before the next line moves `envio` away.
        total.dispositivos += static_cast<qint64>(envio.size());
        enviarParte(Json{{"dispositivos", std::move(envio)}});
    }
    // The last number goes apart from the counts: the cloud accepts one above its highest row's
    // number, not one below.
    nube.enviar("api/v1/nube/copia/terminar",
                Json{{"ultimo", t.ultimoNumero()},
                     {"filas", total.filas},
                     {"apartados", total.apartados},
                     {"dispositivos", total.dispositivos},
                     {"tienda", t.identidad()}},
                secreto);
}

// Writes element by element, so a bad one throws with the earlier ones already stored: the caller
// must roll back. `tienda` goes only into the tills' records; the rest lands where `t` writes.
ConteoCopia recibirParte(TransaccionTienda& t, qint64 tienda, const Json& parte) {
    if (!parte.is_object()) {
        parteInvalida(QStringLiteral("debe ser un objeto."));
    }
    // An unknown key stops the copy, so content this side cannot store is not dropped in silence.
    for (const auto& [clave, valor] : parte.items()) {
        if (clave != "filas" && clave != "apartados" && clave != "dispositivos") {
            parteInvalida(QStringLiteral("clave desconocida."));
        }
    }
    ConteoCopia c;
    for (const auto& f : lista(parte, "filas")) {
        const DefTabla* def = tabla(textoDe(f, "tabla", 64));
        if (!def) {
            parteInvalida(QStringLiteral("tabla desconocida."));
        }
        const std::string& id = textoDe(f, "id", 64);
        Fila fila;
        fila.datos = datosDe(f, id);
        fila.numero = enteroOpcional(f, "numero");
        fila.espera = booleano(f, "espera");
        fila.borrado = booleano(f, "borrado");
        fila.cargo = enteroOpcional(f, "cargo");
        // The references are worked out here from the data; the sender does not send them.
        const auto referencias = referenciasDe(*def, fila.datos);
        t.guardar(def->nombre, id, fila, &referencias);
        ++c.filas;
    }
    for (const auto& a : lista(parte, "apartados")) {
        // Looked up with tablaSubida, not with tabla as the rows are: what may be kept aside is
        // decided by that function.
        const DefTabla* def = tablaSubida(textoDe(a, "tabla", 64));
        if (!def) {
            parteInvalida(QStringLiteral("tabla desconocida."));
        }
        const std::string& id = textoDe(a, "id", 64);
        t.apartar(def->nombre, id, datosDe(a, id), instante(a, "recibido_en"));
        ++c.apartados;
    }
    for (const auto& d : lista(parte, "dispositivos")) {
        const std::string& huellaToken = textoDe(d, "token_huella", 64);
        // textoDe sets only the upper bound, so the exact length is checked here: 32 bytes are 64
        // hexadecimal digits. Upper-case digits are refused too.
        if (huellaToken.size() != 64 || huellaToken.find_first_not_of("0123456789abcdef") != std::string::npos) {
            parteInvalida(QStringLiteral("\"token_huella\" debe ser un SHA-256 en hexadecimal."));
        }
        const std::string& id = textoDe(d, "id", 64);
        t.guardarDispositivo(Dispositivo{tienda, id, textoDe(d, "nombre", 400), textoDe(d, "serie", 16)}, huellaToken,
                             instante(d, "vinculado_en"));
        // The mark is parsed and written again, so it is stored in this side's date format. The
        // key may be missing, but a null is refused.
        if (d.contains("marca")) {
            t.fijarMarca(id, fechaHoraIso(instante(d, "marca")).toStdString());
        }
        ++c.dispositivos;
    }
    return c;
}

// All four numbers are required. A body that is not an object fails at the first of them, so the
// lines after it can count on an object.
FinCopia leerTerminar(const Json& cuerpo) {
    const auto entero = [&](const char* clave) {
        const auto v = cuerpo.is_object() ? enteroOpcional(cuerpo, clave) : std::nullopt;
        if (!v || *v < 0) {
            parteInvalida(QStringLiteral("\"%1\" debe ser un número entero desde 0.").arg(QLatin1String(clave)));
        }
        return *v;
    };
    FinCopia fin{entero("ultimo"), ConteoCopia{entero("filas"), entero("apartados"), entero("dispositivos")}};
    if (cuerpo.contains("tienda")) {
        fin.tienda = textoDe(cuerpo, "tienda", 64);
    }
    return fin;
}

} // namespace pos::servidor
