#pragma once

#include "dominio/errores.h"

#include <optional>

namespace pos {

// The store server's own refusal of what an upload carries (a row its rules do not take, a body over its cap): a 400
// or 413 whose JSON object holds its "mensaje" and this key with this value. A proxy's page never holds it, so only
// the store's own refusal sets rows aside.
inline constexpr char kClaveRechazo[] = "rechazo";
inline constexpr char kRechazoDeContenido[] = "contenido";
// In such a refusal: the name of a table of the upload that the store does not know (a till newer than its server).
// Every row of that table is refused, whatever it holds.
inline constexpr char kClaveTablaDesconocida[] = "tabla_desconocida";

// The answer of a store server whose HTTP status is not 2xx: its status and its body as text. The state turns it
// into the user's sentence; its text form keeps the status and the body for diagnosis.
class ErrorSincronizacion : public Error {
public:
    ErrorSincronizacion(int estado, QString cuerpo);

    int estado() const noexcept { return m_estado; }
    const QString& cuerpo() const noexcept { return m_cuerpo; }
    // The trimmed, non-blank "mensaje" text of a JSON answer; never fails.
    std::optional<QString> mensajeDelServidor() const;
    // Whether this is the store server's own refusal of what was sent (see kClaveRechazo); never fails.
    bool rechazaLoEnviado() const;
    // The table that the store refused whole because it does not know it (see kClaveTablaDesconocida), in the store's
    // own refusal only; never fails.
    std::optional<QString> tablaDesconocida() const;
    // "ErrorSincronizacion(<estado>): <cuerpo>".
    QString aTexto() const override;

protected:
    ErrorSincronizacion(int estado, QString cuerpo, QString mensaje);

private:
    int m_estado;
    QString m_cuerpo;
};

// A device between the till and its server (a proxy) answered an upload of one row alone with its own 413: it takes
// no request of `bytes` bytes or more, so that row, and the rows queued after it, wait until its limit is raised
// there. Its message is the user's sentence.
class ErrorLimiteDeProxy : public ErrorSincronizacion {
public:
    ErrorLimiteDeProxy(qint64 bytes, QString cuerpo);
    qint64 bytes() const noexcept { return m_bytes; }

private:
    qint64 m_bytes;
};

// A downloaded page that this till could not store (a row its tables refuse, a list that is no list): the data came
// from the server, not from the network. Its message keeps the detail for diagnosis; the screens say it their way.
class ErrorDatosServidor : public ErrorFormato {
public:
    using ErrorFormato::ErrorFormato;
};

// A download that went on past the pass's budget of pages or time: the pages applied stay, and the next pass goes
// on from there. Its message is the user's sentence.
class ErrorBajadaSinFin : public Error {
public:
    using Error::Error;
};

// An upload pass that stopped after `veces` batches in a row that the store answered without taking them (it told
// another mark each time): the rows wait for the next pass. Its message is the user's sentence.
class ErrorSubidaSinTomar : public Error {
public:
    explicit ErrorSubidaSinTomar(int veces);
};

// A request that got no usable answer: no connection, a time limit passed, an answer over the size limit, a
// plain-http peer outside the local network, or a server whose certificate is not the one the till pinned. Never
// carries a secret.
class ErrorRed : public Error {
public:
    // `sinTls`: an https request whose peer did not complete the TLS handshake (it may speak plain http).
    enum class Motivo { conexion, tiempoAgotado, demasiadoGrande, fueraDeRedLocal, certificadoDistinto, sinTls };

    ErrorRed(Motivo motivo, QString mensaje) : Error(std::move(mensaje)), m_motivo(motivo) {}
    // Another certificate than the one pinned at the link answered at `host`: its sentence
    // (textoCertificadoDistinto), with the fingerprint seen kept as it is.
    static ErrorRed otroCertificado(const QString& host, const QString& vista, const QString& fijada);

    Motivo motivo() const noexcept { return m_motivo; }
    // The fingerprint of the certificate that answered, when another one than the pinned one did.
    const std::optional<QString>& huellaVista() const noexcept { return m_huellaVista; }

private:
    Motivo m_motivo;
    std::optional<QString> m_huellaVista;
};

// The sentence of another certificate at the linked server's address than the one pinned at the link (`vista`: its
// fingerprint, `fijada`: the pinned one).
QString textoCertificadoDistinto(const QString& host, const QString& vista, const QString& fijada);

} // namespace pos
