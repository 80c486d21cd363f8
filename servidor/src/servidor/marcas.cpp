/*
 * Turns the marks of an upload's body into instants, weighs them against the stored text and fills
 * in the answer. Nothing here keeps state: the caller passes in the stored mark and must keep what
 * marcaTrasSubida returns. Ask alDia with the mark held before that call, since the newer one
 * could hide a gap.
 */
#include "servidor/marcas.h"

#include "servidor/errores.h"

#include <QCryptographicHash>

namespace pos::servidor {

namespace {

std::optional<Instante> instanteOpcional(const Json& cuerpo, const char* clave) {
    const auto it = cuerpo.find(clave);
    if (it == cuerpo.end() || it->is_null()) {
        return std::nullopt;
    }
    std::optional<Instante> t;
    // Longer text is not parsed and ends in the same 400 as a wrong type.
    if (it->is_string() && it->get_ref<const std::string&>().size() <= 40) {
        t = leerFechaHoraIso(QString::fromStdString(it->get<std::string>()));
    }
    if (!t) {
        throw ErrorSolicitud(400, QStringLiteral("\"%1\" debe ser una fecha ISO-8601.").arg(QLatin1String(clave)));
    }
    return t;
}

// Unreadable stored text counts as no mark.
std::optional<Instante> leida(const std::optional<std::string>& guardada) {
    return guardada ? leerFechaHoraIso(QString::fromStdString(*guardada)) : std::nullopt;
}

} // namespace

MarcaSubida leerMarcaSubida(const Json& cuerpo) {
    return MarcaSubida{instanteOpcional(cuerpo, "marca"), instanteOpcional(cuerpo, "marca_previa")};
}

bool alDia(const std::optional<std::string>& guardada, const MarcaSubida& m) {
    if (!m.previa) {
        return true;
    }
    const auto tenida = leida(guardada);
    // Equal marks pass; with `previa` sent and nothing held, the answer is false.
    return tenida && *tenida >= *m.previa;
}

std::optional<std::string> marcaTrasSubida(const std::optional<std::string>& guardada, const MarcaSubida& m) {
    const auto tenida = leida(guardada);
    // Holding 10:00, an upload marked 09:59 or 10:00 leaves the stored text untouched.
    if (m.marca && (!tenida || *m.marca > *tenida)) {
        return iso(*m.marca);
    }
    return guardada;
}

std::string identidadHeredada(qint64 tienda, const std::string& creadaEn) {
    // Hashes the creation time as text, so another spelling of the same instant gives another
    // identity.
    const QByteArray fuente = "tienda\n" + QByteArray::number(tienda) + '\n' + QByteArray::fromStdString(creadaEn);
    // 128 bits in lower-case hexadecimal, the form of a random identity.
    return QCryptographicHash::hash(fuente, QCryptographicHash::Sha256).left(16).toHex().toStdString();
}

void anadirMarca(Json& respuesta, const std::optional<std::string>& marca, const std::string& tienda,
                 const std::string& derivada, const std::string& creada) {
    respuesta["marca"] = marca ? Json(*marca) : Json();
    respuesta["tienda"] = tienda;
    respuesta["tienda_creada"] = creada;
    if (derivada != tienda) {
        respuesta["tienda_derivada"] = derivada;
    }
}

} // namespace pos::servidor
