/*
 * Builds the user's sentences for synchronization errors and reads what a server's error body
 * says. The status and body are kept as given, and each query parses the body again; text that is
 * not JSON yields "no" or none. rechazaLoEnviado is the gate that tablaDesconocida passes before
 * it reads the table's name.
 */
#include "sync/errores_sync.h"

#include "sync/json.h"

namespace pos {

ErrorSincronizacion::ErrorSincronizacion(int estado, QString cuerpo)
    : Error(QStringLiteral("El servidor respondió con un error (%1)").arg(estado)), m_estado(estado),
      m_cuerpo(std::move(cuerpo)) {}

// Lets a derived error bring its own sentence while its status and body stay readable through this
// class.
ErrorSincronizacion::ErrorSincronizacion(int estado, QString cuerpo, QString mensaje)
    : Error(std::move(mensaje)), m_estado(estado), m_cuerpo(std::move(cuerpo)) {}

namespace {

// 1048600 as "1,048,600", as bytes are written in Mexico.
QString conMiles(qint64 n) {
    QString cifras = QString::number(n);
    // Works from the right so that positions still to come do not shift: "1048600" gets a comma at
    // 4, then at 1. Stopping at 0 keeps "600" without a leading comma.
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3) {
        cifras.insert(i, QLatin1Char(','));
    }
    return cifras;
}

} // namespace

// The status is fixed at 413. The sentence shows the grouped figure, while bytes() returns the
// plain number.
ErrorLimiteDeProxy::ErrorLimiteDeProxy(qint64 bytes, QString cuerpo)
    : ErrorSincronizacion(
          413, std::move(cuerpo),
          QStringLiteral("Un equipo entre esta caja y el servidor (un proxy) rechaza las solicitudes de %1 bytes o "
                         "más, y esta caja tiene un registro que solo cabe en una así: hay que subir el límite de "
                         "tamaño de ese equipo (en nginx, client_max_body_size). Mientras tanto ese registro y los "
                         "que siguen esperan; se reintenta solo")
              .arg(conMiles(bytes))),
      m_bytes(bytes) {}

ErrorSubidaSinTomar::ErrorSubidaSinTomar(int veces)
    : Error(QStringLiteral("El servidor no tomó lo que esta caja le mandó %1 veces seguidas: lo que falta por subir "
                           "espera a la siguiente sincronización. Si sigue igual, revisa que el servidor y la caja "
                           "tengan la fecha y la hora correctas")
                .arg(veces)) {}

std::optional<QString> ErrorSincronizacion::mensajeDelServidor() const {
    return json::mensaje(json::leer(m_cuerpo.toStdString()));
}

bool ErrorSincronizacion::rechazaLoEnviado() const {
    // The status is tested first, so the same body under a 500 is not a refusal of the content.
    if (m_estado != 400 && m_estado != 413) {
        return false;
    }
    const json::Json cuerpo = json::leer(m_cuerpo.toStdString());
    if (!cuerpo.is_object()) {
        return false;
    }
    const auto it = cuerpo.find(kClaveRechazo);
    // The type is tested before get_ref, which throws when the value is not a string.
    return it != cuerpo.end() && it->is_string() && it->get_ref<const std::string&>() == kRechazoDeContenido;
}

std::optional<QString> ErrorSincronizacion::tablaDesconocida() const {
    // The key counts only inside a proven refusal, which also guarantees that the body parsed
    // below is an object.
    if (!rechazaLoEnviado()) {
        return std::nullopt;
    }
    const json::Json cuerpo = json::leer(m_cuerpo.toStdString());
    const auto it = cuerpo.find(kClaveTablaDesconocida);
    if (it == cuerpo.end() || !it->is_string()) {
        return std::nullopt;
    }
    return json::aQString(*it);
}

QString ErrorSincronizacion::aTexto() const {
    return QStringLiteral("ErrorSincronizacion(%1): ").arg(m_estado) + m_cuerpo;
}

QString textoCertificadoDistinto(const QString& host, const QString& vista, const QString& fijada) {
    // arg() applies to the literal alone and the host is joined afterwards, so a "%1" inside the
    // host is not taken for a placeholder. Both fingerprints go in one call, so text from the
    // first is not substituted by the second.
    return QStringLiteral("El servidor de ") + host +
           QStringLiteral(
               " presentó un certificado que esta caja no conoce: su huella es %1 y la del servidor con que se vinculó "
               "es %2. Puede ser otro equipo haciéndose pasar por el "
               "servidor, así que no se le envió nada. El servidor conserva su certificado al reiniciarse, "
               "actualizarse o volver a su copia de respaldo: solo si su tienda se instaló de nuevo, sin copia, y "
               "«quorvel_servidor codigo» imprime esta huella, vuelve a conectar la caja con un código nuevo.")
               .arg(vista, fijada);
}

ErrorRed ErrorRed::otroCertificado(const QString& host, const QString& vista, const QString& fijada) {
    ErrorRed e(Motivo::certificadoDistinto, textoCertificadoDistinto(host, vista, fijada));
    // Set here because the constructor takes no fingerprint; errors built directly leave
    // huellaVista() empty.
    e.m_huellaVista = vista;
    return e;
}

} // namespace pos
