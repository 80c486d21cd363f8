/*
 * Talks to the account service over HTTP and keeps the till's login. Each request goes through
 * `pedir`, which builds the address, adds the stored token when asked, and turns failures into
 * `ErrorCuenta`. Registering and signing in share `sesion`, which stores the returned token among
 * the secrets and the email and name in the database configuration. Later calls depend on that
 * token, and it is dropped on sign-out, on account deletion or when the service answers 401.
 */
#include "cuentas/cuenta.h"

#include "servicios/dispositivo.h"
#include "servicios/negocio.h"
#include "sync/errores_sync.h"
#include "sync/json.h"

namespace pos {

namespace {

const QString kSinConexion =
    QStringLiteral("No hay conexión. Para tu cuenta se necesita internet; revisa la conexión e inténtalo de nuevo.");

// Never returns, so callers may dereference a pointer right after the check that calls this.
[[noreturn]] void respuestaInvalida() {
    throw ErrorFormato(QStringLiteral("La respuesta del servicio de cuentas no es válida"));
}

// Reads a successful answer's fields; any format failure becomes the account service's own sentence.
template <class F> auto leerRespuesta(F f) -> decltype(f()) {
    // `f` may itself call `respuestaInvalida`; that error is caught here too and thrown again with
    // the same sentence.
    try {
        return f();
    } catch (const ErrorFormato&) {
        respuestaInvalida();
    }
}

// The answer's body as a JSON object: anything else (not JSON, not an object, text that is not valid in its
// charset) counts as an empty object. The body of an error answer is read leniently so that its message survives.
json::Json objetoDeRespuesta(const RespuestaHttp& r) {
    try {
        return json::objetoDe(r.texto(r.exitosa()));
    } catch (const ErrorFormato&) {
        return json::Json::object();
    }
}

// A setting that was never saved travels as an explicit JSON null, so the key is present in the
// body either way.
json::Json textoONulo(const std::optional<QString>& valor) {
    return valor ? json::desdeTexto(*valor) : json::Json(nullptr);
}

} // namespace

CuentaCliente CuentaCliente::desdeJson(const json::Json& objeto) {
    CuentaCliente c;
    c.nombre = json::texto(objeto, "nombre");
    c.email = json::texto(objeto, "email");
    const auto verificada = objeto.find("verificada");
    // Only a JSON `true` counts: a missing key, a null, the number 1 or the text "true" all leave
    // the account unverified without an error.
    c.verificada = verificada != objeto.end() && verificada->is_boolean() && verificada->get<bool>();
    if (const json::Json* nube = json::objetoOpcional(objeto, "nube")) {
        const QString negocio = json::texto(*nube, "negocio");
        // An absent or null "cajas" is accepted; any other value has to pass the integer read.
        if (const auto cajas = nube->find("cajas"); cajas != nube->end() && !cajas->is_null()) {
            json::entero(*nube, "cajas"); // checked, not kept
        }
        c.nube = NubeDeCuenta{negocio};
    }
    return c;
}

QString urlCuentaWeb(const QString& urlNube) {
    return resolverDireccion(urlNube, QStringLiteral("cuenta"));
}

ServicioCuenta::ServicioCuenta(db::HiloBaseDatos& hilo, AlmacenSecretos& secretos, OpcionesCuenta opciones)
    : m_hilo(hilo), m_secretos(secretos), m_opciones(std::move(opciones)), m_http(m_opciones.resoluciones) {}

// Sends one request and returns the answer's object, which is empty when a successful answer held
// no JSON object. Callers that need fields must therefore check them, while those that only need
// success can ignore the result. The `true` given to `ErrorCuenta` marks the two cases that call
// for a new login: no stored token, and a 401.
json::Json ServicioCuenta::pedir(const QByteArray& metodo, const QString& ruta, const std::optional<json::Json>& cuerpo,
                                 bool conToken) {
    std::optional<QString> token;
    if (conToken) {
        token = m_secretos.leer(kClaveCuentaToken);
        if (!token || token->isEmpty()) {
            throw ErrorCuenta(QStringLiteral("Inicia sesión con tu cuenta"), true);
        }
    }
    // "entrar" gives "api/v1/cuenta/entrar"; an empty route, used by `perfil`, gives
    // "api/v1/cuenta" with no trailing slash.
    QString relativa = QStringLiteral("api/v1/cuenta");
    if (!ruta.isEmpty()) {
        relativa += QLatin1Char('/') + ruta;
    }

    PeticionHttp p;
    p.url = resolverDireccion(m_opciones.urlNube, relativa);
    p.cabeceras = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    if (token) {
        p.cabeceras.emplace_back("Authorization", "Bearer " + token->toUtf8());
    }
    // Any method other than GET is sent as POST, with `{}` when no body was given; a GET ignores
    // `cuerpo`.
    if (metodo == "GET") {
        p.metodo = "GET";
    } else {
        p.metodo = "POST";
        p.cuerpo = json::aBytes(cuerpo.value_or(json::Json::object()));
    }
    p.limites = LimitesHttp{.conexion = m_opciones.limite, .sinDatos = {}, .total = m_opciones.limite};

    RespuestaHttp r;
    try {
        r = m_http.enviar(p);
    } catch (const ErrorRed&) {
        // The client's own text (which never holds the request) is replaced by the account's sentence.
        throw ErrorCuenta(kSinConexion, false);
    } catch (const ErrorArgumento&) {
        throw ErrorCuenta(kSinConexion, false);
    }

    json::Json objeto = objetoDeRespuesta(r);
    if (r.exitosa()) {
        return objeto;
    }
    const auto mensaje = json::mensaje(objeto);
    if (r.estado == 401) {
        // Forgotten before throwing, so `tieneCuenta` is already false when the caller handles the
        // error.
        olvidar();
        throw ErrorCuenta(mensaje.value_or(QStringLiteral("Tu sesión terminó: vuelve a iniciar sesión")), true);
    }
    // Other failures keep the token. A 500 without a message reads "El servidor respondió con un
    // error (500)".
    throw ErrorCuenta(mensaje.value_or(QStringLiteral("El servidor respondió con un error (%1)").arg(r.estado)), false);
}

// Completes the body with the device's identity, posts it and stores the login. Nothing is stored
// until the whole answer has been checked, so a malformed one leaves the previous login as it was.
CuentaCliente ServicioCuenta::sesion(const QString& ruta, json::Json cuerpo) {
    const auto [equipoId, equipoNombre] = enBd([](db::BaseDatos& d) {
        return std::pair{d.leerConfig(kClaveDispositivo), d.leerConfig(kClaveNombreDispositivo)};
    });
    cuerpo["equipo_id"] = textoONulo(equipoId);
    cuerpo["equipo_nombre"] = textoONulo(equipoNombre);
    const json::Json r = pedir("POST", ruta, cuerpo);

    const auto [cuenta, token] = leerRespuesta([&] {
        const json::Json* objeto = json::objetoOpcional(r, "cuenta");
        if (!objeto) {
            respuestaInvalida();
        }
        CuentaCliente c = CuentaCliente::desdeJson(*objeto);
        const QString t = json::texto(r, "token");
        if (t.isEmpty()) {
            respuestaInvalida(); // an empty token would sign nobody in
        }
        return std::pair{c, t};
    });

    // The token first, then the two settings; when they cannot be written the previous login comes back.
    const auto anterior = m_secretos.leer(kClaveCuentaToken);
    m_secretos.guardar(kClaveCuentaToken, token);
    try {
        enBd([&cuenta](db::BaseDatos& d) {
            d.transaccion([&] {
                d.guardarConfig(kClaveCuentaEmail, cuenta.email);
                d.guardarConfig(kClaveCuentaNombre, cuenta.nombre);
            });
        });
    } catch (...) {
        // `anterior` may be none, which leaves no token, just as `olvidar` does.
        m_secretos.guardar(kClaveCuentaToken, anterior);
        throw;
    }
    return cuenta;
}

// Removes only the token: the email and name settings stay, so `correo` can still return the last
// account's email after signing out.
void ServicioCuenta::olvidar() {
    m_secretos.guardar(kClaveCuentaToken, std::nullopt);
}

CuentaCliente ServicioCuenta::registrar(const QString& email, const QString& nombre, const QString& password) {
    json::Json cuerpo = json::Json::object();
    cuerpo["nombre"] = json::desdeTexto(nombre.trimmed());
    cuerpo["email"] = json::desdeTexto(email.trimmed());
    // The password goes exactly as typed, unlike the name and email, since its spaces may be part
    // of it.
    cuerpo["password"] = json::desdeTexto(password);
    return sesion(QStringLiteral("registro"), std::move(cuerpo));
}

CuentaCliente ServicioCuenta::entrar(const QString& email, const QString& password) {
    json::Json cuerpo = json::Json::object();
    cuerpo["email"] = json::desdeTexto(email.trimmed());
    cuerpo["password"] = json::desdeTexto(password);
    return sesion(QStringLiteral("entrar"), std::move(cuerpo));
}

void ServicioCuenta::olvide(const QString& email) {
    json::Json cuerpo = json::Json::object();
    cuerpo["email"] = json::desdeTexto(email.trimmed());
    pedir("POST", QStringLiteral("olvide"), cuerpo);
}

void ServicioCuenta::reenviarVerificacion() {
    pedir("POST", QStringLiteral("verificacion"), json::Json::object(), true);
}

CuentaCliente ServicioCuenta::perfil() {
    const json::Json r = pedir("GET", QString(), std::nullopt, true);
    const CuentaCliente cuenta = leerRespuesta([&] {
        const json::Json* objeto = json::objetoOpcional(r, "cuenta");
        if (!objeto) {
            respuestaInvalida();
        }
        return CuentaCliente::desdeJson(*objeto);
    });
    // Only the name setting is refreshed; the stored email remains the one from the last `sesion`.
    enBd([&cuenta](db::BaseDatos& d) { d.guardarConfig(kClaveCuentaNombre, cuenta.nombre); });
    return cuenta;
}

void ServicioCuenta::salir() {
    try {
        pedir("POST", QStringLiteral("salir"), json::Json::object(), true);
    } catch (const ErrorCuenta&) {
        // Without network, or with the service failing, the till signs out all the same.
    }
    // Comes after the request because `pedir` reads the token from the same store.
    olvidar();
}

void ServicioCuenta::borrar(const QString& password) {
    json::Json cuerpo = json::Json::object();
    cuerpo["password"] = json::desdeTexto(password);
    pedir("POST", QStringLiteral("borrar"), cuerpo, true);
    // Reached only when the service accepted the deletion; without a connection the exception
    // leaves the token in place.
    olvidar();
}

QString ServicioCuenta::codigoNube() {
    const json::Json r = pedir("POST", QStringLiteral("nube/codigo"), json::Json::object(), true);
    return leerRespuesta([&] { return json::texto(r, "codigo"); });
}

// Looks only at the stored token, without asking the service: one that has expired still counts
// until a request gets a 401.
bool ServicioCuenta::tieneCuenta() const {
    const auto token = m_secretos.leer(kClaveCuentaToken);
    return token && !token->isEmpty();
}

std::optional<QString> ServicioCuenta::correo() {
    return enBd([](db::BaseDatos& d) { return d.leerConfig(kClaveCuentaEmail); });
}

} // namespace pos
