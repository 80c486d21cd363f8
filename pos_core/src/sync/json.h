#pragma once

#include "sync/json_fwd.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// JSON as the store servers exchange it: key order kept, integers apart from reals. The typed readers fail with a
// format error that names the key, so a malformed answer reaches the user as one Spanish sentence.
namespace pos::json {

// Objects and lists inside one another, at most: the protocol's deepest message nests four, so anything deeper is
// refused while it is read, before it can cost memory or time.
inline constexpr int kProfundidadMaxima = 16;

// The text as JSON; a discarded value (is_discarded()) for text that is not JSON or that nests deeper than
// kProfundidadMaxima, which `demasiadoProfunda` then tells apart.
Json leer(std::string_view texto, bool* demasiadoProfunda = nullptr);

// The text as a JSON object; a format error for text that is not JSON, not an object or nested too deep.
Json objetoDe(const QString& texto);
// The JSON text of a value, UTF-8.
QByteArray aBytes(const Json& valor);

Json desdeTexto(const QString& texto);
QString aQString(const Json& textoJson); // of a JSON string

// Required values: a missing key or a value of another kind fails.
QString texto(const Json& objeto, const char* clave);
qint64 entero(const Json& objeto, const char* clave);
QStringList textos(const Json& objeto, const char* clave); // a list of texts
// Optional values: absent or null gives none; another kind fails.
std::optional<QString> textoOpcional(const Json& objeto, const char* clave);
const Json* objetoOpcional(const Json& objeto, const char* clave);
const Json* listaOpcional(const Json& objeto, const char* clave);

// The text under "mensaje" of an answer, trimmed, when it is a text with something besides blanks; never fails.
std::optional<QString> mensaje(const Json& respuesta);

// A value is an integer when JSON wrote it without fraction or exponent and it fits in 64 signed bits.
bool esEntero(const Json& valor);

[[noreturn]] void fallaFormato(const QString& detalle);

} // namespace pos::json
