/*
 * Parses JSON under a nesting limit and reads typed values from the result. leer reports failure
 * with a discarded value, while objetoDe turns it into a format error. The typed readers find
 * their key through buscar and report a wrong kind through deOtraClase, which names the key.
 * Pointers returned by the optional readers point into the caller's object and are valid only
 * while it lives unchanged.
 */
#include "sync/json.h"

#include "dominio/errores.h"

#include <limits>

namespace pos::json {

void fallaFormato(const QString& detalle) {
    throw ErrorFormato(QStringLiteral("La respuesta del servidor no es válida: ") + detalle);
}

namespace {

// A missing key gives null, which each reader interprets for itself; a value that is not an object
// fails at once.
const Json* buscar(const Json& objeto, const char* clave) {
    if (!objeto.is_object()) {
        fallaFormato(QStringLiteral("se esperaba un objeto JSON."));
    }
    const auto it = objeto.find(clave);
    return it == objeto.end() ? nullptr : &*it;
}

// Never returns, so readers can dereference the value right after the check that calls it.
[[noreturn]] void deOtraClase(const char* clave, const char* clase) {
    fallaFormato(QStringLiteral("\"%1\" debe ser %2.").arg(QString::fromUtf8(clave), QString::fromUtf8(clase)));
}

// The library's own tree builder, stopped as soon as the text goes one level deeper than allowed.
class LectorLimitado : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    // The false turns the base's exceptions off: a syntax error is recorded for is_errored()
    // instead of being thrown.
    explicit LectorLimitado(Json& resultado) : Base(resultado, false) {}

    // The level is counted before the base builds anything, and a false result makes the parser
    // stop there.
    bool start_object(std::size_t n) { return entrar() && Base::start_object(n); }
    bool end_object() {
        --m_profundidad;
        return Base::end_object();
    }
    bool start_array(std::size_t n) { return entrar() && Base::start_array(n); }
    bool end_array() {
        --m_profundidad;
        return Base::end_array();
    }

    bool demasiadoProfunda() const { return m_demasiado; }

private:
    // Counts open levels, not containers: "[[],[]]" reaches 2, because each end gives its level
    // back. The sixteenth level passes and the seventeenth stops the reading.
    bool entrar() {
        if (++m_profundidad > kProfundidadMaxima) {
            m_demasiado = true;
            return false;
        }
        return true;
    }

    int m_profundidad = 0;
    bool m_demasiado = false;
};

} // namespace

Json leer(std::string_view texto, bool* demasiadoProfunda) {
    Json valor;
    LectorLimitado lector(valor);
    const bool ok = Json::sax_parse(texto.begin(), texto.end(), &lector);
    if (demasiadoProfunda) {
        *demasiadoProfunda = lector.demasiadoProfunda();
    }
    // A stopped or failed reading may leave a partial tree in `valor`, so a discarded value is
    // returned in its place.
    if (!ok || lector.is_errored()) {
        return Json(Json::value_t::discarded);
    }
    return valor;
}

Json objetoDe(const QString& texto) {
    bool profunda = false;
    Json valor = leer(texto.toStdString(), &profunda);
    // Tested first because text nested too deep also comes back discarded and would otherwise be
    // reported as not being JSON.
    if (profunda) {
        fallaFormato(QStringLiteral("anida más de %1 niveles de objetos y listas.").arg(kProfundidadMaxima));
    }
    if (valor.is_discarded()) {
        fallaFormato(QStringLiteral("no es JSON."));
    }
    if (!valor.is_object()) {
        fallaFormato(QStringLiteral("se esperaba un objeto JSON."));
    }
    return valor;
}

QByteArray aBytes(const Json& valor) {
    // dump() throws the library's own error when a string in the value is not valid UTF-8.
    return QByteArray::fromStdString(valor.dump());
}

Json desdeTexto(const QString& texto) {
    return Json(texto.toStdString());
}

QString aQString(const Json& textoJson) {
    // get_ref throws the library's type error, not a format error, for another kind, so callers
    // test is_string() first.
    return QString::fromStdString(textoJson.get_ref<const std::string&>());
}

std::optional<QString> mensaje(const Json& respuesta) {
    if (!respuesta.is_object()) {
        return std::nullopt;
    }
    const auto it = respuesta.find("mensaje");
    if (it == respuesta.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString texto = aQString(*it).trimmed();
    if (texto.isEmpty()) {
        return std::nullopt;
    }
    return texto;
}

// The parser stores numbers without a minus sign as unsigned, so those need the upper check:
// 9223372036854775807 passes, 9223372036854775808 does not. 3.0 is a real and fails.
bool esEntero(const Json& valor) {
    if (valor.is_number_integer() && !valor.is_number_unsigned()) {
        return true;
    }
    return valor.is_number_unsigned() &&
           valor.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
}

QString texto(const Json& objeto, const char* clave) {
    const Json* v = buscar(objeto, clave);
    if (!v || !v->is_string()) {
        deOtraClase(clave, "un texto");
    }
    return aQString(*v);
}

qint64 entero(const Json& objeto, const char* clave) {
    const Json* v = buscar(objeto, clave);
    if (!v || !esEntero(*v)) {
        deOtraClase(clave, "un número entero");
    }
    // The cast cannot overflow, since esEntero has already refused unsigned values above the
    // signed maximum.
    return v->is_number_unsigned() ? static_cast<qint64>(v->get<std::uint64_t>()) : v->get<qint64>();
}

QStringList textos(const Json& objeto, const char* clave) {
    const Json* v = buscar(objeto, clave);
    if (!v || !v->is_array()) {
        deOtraClase(clave, "una lista de textos");
    }
    QStringList r;
    r.reserve(static_cast<qsizetype>(v->size()));
    // One element that is not text fails the whole list; an empty list gives an empty result.
    for (const auto& e : *v) {
        if (!e.is_string()) {
            deOtraClase(clave, "una lista de textos");
        }
        r << aQString(e);
    }
    return r;
}

std::optional<QString> textoOpcional(const Json& objeto, const char* clave) {
    const Json* v = buscar(objeto, clave);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        deOtraClase(clave, "un texto");
    }
    return aQString(*v);
}

// {"a":null} and {} both give null for "a", while {"a":[]} fails because a list is not an object.
const Json* objetoOpcional(const Json& objeto, const char* clave) {
    const Json* v = buscar(objeto, clave);
    if (!v || v->is_null()) {
        return nullptr;
    }
    if (!v->is_object()) {
        deOtraClase(clave, "un objeto");
    }
    return v;
}

const Json* listaOpcional(const Json& objeto, const char* clave) {
    const Json* v = buscar(objeto, clave);
    if (!v || v->is_null()) {
        return nullptr;
    }
    if (!v->is_array()) {
        deOtraClase(clave, "una lista");
    }
    return v;
}

} // namespace pos::json
