#pragma once

#include "db/hilo_base_datos.h"
#include "dominio/errores.h"
#include "sync/almacen_secretos.h"
#include "sync/cliente_http.h"
#include "sync/direcciones.h"
#include "sync/json_fwd.h"

#include <chrono>
#include <optional>
#include <vector>

namespace pos {

// The settings of the cloud account; its login token lives in the secret store under kClaveCuentaToken.
inline const QString kClaveCuentaEmail = QStringLiteral("cuenta_email");
inline const QString kClaveCuentaNombre = QStringLiteral("cuenta_nombre");

// A failed account call, with the sentence to show and whether the user must sign in again.
class ErrorCuenta : public Error {
public:
    ErrorCuenta(QString mensaje, bool requiereSesion) : Error(std::move(mensaje)), m_requiereSesion(requiereSesion) {}
    bool requiereSesion() const noexcept { return m_requiereSesion; }

private:
    bool m_requiereSesion;
};

// The account's store in the cloud.
struct NubeDeCuenta {
    QString negocio;
};

// The account's profile as the service sends it.
struct CuentaCliente {
    QString nombre;
    QString email;
    bool verificada = false; // only a JSON true counts
    std::optional<NubeDeCuenta> nube;

    // Reads an answer's "cuenta" object; a missing or mistyped field fails with a format error.
    static CuentaCliente desdeJson(const json::Json& objeto);
};

// What an account client is built with; the defaults are the program's.
struct OpcionesCuenta {
    QString urlNube = urlNubePredeterminada();
    std::chrono::milliseconds limite{25'000}; // for each whole request
    std::vector<QByteArray> resoluciones{};   // name resolution overrides of the HTTP client (tests)
};

// The account page of the cloud service: its base address resolved with "cuenta".
QString urlCuentaWeb(const QString& urlNube = urlNubePredeterminada());

// The client of the cloud account service. The signed-in state is the login token in the secret store plus the
// settings cuenta_email and cuenta_nombre; nothing is kept in memory between calls. Every call blocks: run it on a
// worker, never on the user interface or the database thread. Failures of the service are ErrorCuenta; a malformed
// successful answer is a format error and stores nothing. Neither the password nor any request body ever reaches an
// error's text.
class ServicioCuenta {
public:
    ServicioCuenta(db::HiloBaseDatos& hilo, AlmacenSecretos& secretos, OpcionesCuenta opciones = {});

    CuentaCliente registrar(const QString& email, const QString& nombre, const QString& password);
    CuentaCliente entrar(const QString& email, const QString& password);
    void olvide(const QString& email);
    void reenviarVerificacion();
    CuentaCliente perfil();
    // Signs the till out even when the service cannot be reached or answers with an error.
    void salir();
    // Deletes the account; only a successful answer signs the till out.
    void borrar(const QString& password);
    // The code that moves the account's store to the cloud.
    QString codigoNube();

    bool tieneCuenta() const;
    std::optional<QString> correo();
    QString urlCuentaWeb() const { return pos::urlCuentaWeb(m_opciones.urlNube); }

private:
    json::Json pedir(const QByteArray& metodo, const QString& ruta, const std::optional<json::Json>& cuerpo,
                     bool conToken = false);
    CuentaCliente sesion(const QString& ruta, json::Json cuerpo);
    void olvidar();

    template <class F> auto enBd(F f) -> std::invoke_result_t<F, db::BaseDatos&> {
        auto futuro = m_hilo.ejecutar(std::move(f));
        if constexpr (std::is_void_v<std::invoke_result_t<F, db::BaseDatos&>>) {
            futuro.waitForFinished();
        } else {
            return futuro.result();
        }
    }

    db::HiloBaseDatos& m_hilo;
    AlmacenSecretos& m_secretos;
    OpcionesCuenta m_opciones;
    ClienteHttp m_http;
};

} // namespace pos
