#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen_postgres.h"
#include "servidor/mudanza.h"

#include <optional>
#include <string>

// The cloud service's own part: the accounts of shop owners (sign-up, sign-in, sessions per till, verification and
// password-reset mails with their pages), each account's one store in the cloud, the one-time codes that link a
// till to it or move a shop's store into it, and the arrival of those moves. On PostgreSQL only.
namespace pos::servidor {

inline constexpr int kIteracionesClave = 600'000;
inline constexpr int kIntentosMaximos = 10;                 // failed sign-ins per e-mail…
inline constexpr std::chrono::minutes kVentanaIntentos{15}; // …within this window

struct OpcionesNube {
    std::string urlPublica{};            // the service's address for the links in the mails, ending in "/"
    int iteraciones = kIteracionesClave; // PBKDF2-SHA256 of new passwords (stored with each hash)
    std::string comandoCorreo{};         // a sendmail-style program and its arguments; empty: mails wait
    std::string remitente = "Quorvel POS <no-responder@quorvel.invalid>";
    Reloj reloj = relojDelSistema;
};

struct NubeDeLaCuenta {
    std::string negocio;
    qint64 cajas = 0;
};

struct PerfilCuenta {
    std::string nombre;
    std::string email;
    bool verificada = false;
    std::optional<NubeDeLaCuenta> nube;

    Json aJson() const;
};

struct SesionCuenta {
    PerfilCuenta cuenta;
    std::string token;
};

// The till that signs in, as it names itself (both may be missing).
struct EquipoCuenta {
    std::optional<std::string> id;
    std::optional<std::string> nombre;
};

class ServicioNube {
public:
    ServicioNube(AlmacenPostgres& almacen, OpcionesNube opciones);

    // Failures are ErrorSolicitud with the status and the Spanish sentence of the answer.
    SesionCuenta registrar(const std::string& nombre, const std::string& email, const std::string& password,
                           const EquipoCuenta& equipo);
    SesionCuenta entrar(const std::string& email, const std::string& password, const EquipoCuenta& equipo);
    // Mails a reset link when the e-mail has an account; says nothing either way.
    void olvide(const std::string& email);
    // The account of a session token; 401 when it has none.
    qint64 cuentaDeToken(const std::string& token);
    PerfilCuenta perfil(qint64 cuenta);
    void reenviarVerificacion(qint64 cuenta);
    void salir(const std::string& token);
    // Deletes the account with its sessions, links and codes; its store stays (and keeps serving its tills).
    void borrar(qint64 cuenta, const std::string& password);
    // A new one-time code for the account's store.
    std::string codigoNube(qint64 cuenta);

    // The pages of the mailed links: whether the link was good.
    bool verificarCorreo(const std::string& enlace);
    bool restablecimientoVigente(const std::string& enlace);
    // Sets the new password and signs every till out; 400 for a short password, 404 for a link not good.
    void restablecer(const std::string& enlace, const std::string& password);

    // A link with an account's code: its store, made on first use; none when the text is no account's code.
    std::optional<qint64> tiendaParaVincular(const std::string& codigo);
    // A move with an account's code: a new copy, out of service, replacing any store of the account that no till
    // has used; gives the secret that the parts of the copy carry.
    std::string iniciarCopia(const std::string& codigo);
    // The copy a secret names; 404 when it is unknown or already finished.
    qint64 tiendaDeCopia(const std::string& secreto);
    // Puts the copy in service when it holds what the shop sent.
    void terminarCopia(qint64 tienda, qint64 ultimo, const ConteoCopia& esperado,
                       const std::optional<std::string>& identidad = std::nullopt);

    // Drops the mails whose link has run out, then hands every mail that is due to the configured command, each with
    // a link made for it; gives how many went out.
    int enviarCorreos();

    const OpcionesNube& opciones() const { return m_op; }

private:
    qint64 ahora() const;
    SesionCuenta abrirSesion(pg::Conexion& c, qint64 cuenta, const EquipoCuenta& equipo);
    PerfilCuenta perfilEn(pg::Conexion& c, qint64 cuenta);
    void encolarEnlace(pg::Conexion& c, qint64 cuenta, const std::string& tipo);
    bool claveCorrecta(pg::Conexion& c, const std::string& emailClave, const std::string& password,
                       std::optional<qint64>* cuenta);

    AlmacenPostgres& m_almacen;
    OpcionesNube m_op;
};

// The message of a mail as the command reads it on its standard input (headers, a blank line, the text).
std::string mensajeCorreo(const std::string& remitente, const std::string& para, const std::string& asunto,
                          const std::string& cuerpo);

} // namespace pos::servidor
