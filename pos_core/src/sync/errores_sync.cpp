#include "sync/errores_sync.h"

#include "sync/json.h"

namespace pos {

ErrorSincronizacion::ErrorSincronizacion(int estado, QString cuerpo)
    : Error(QStringLiteral("El servidor respondió con un error (%1)").arg(estado)), m_estado(estado),
      m_cuerpo(std::move(cuerpo)) {}

std::optional<QString> ErrorSincronizacion::mensajeDelServidor() const {
    return json::mensaje(json::leer(m_cuerpo.toStdString()));
}

bool ErrorSincronizacion::rechazaLoEnviado() const {
    if (m_estado != 400 && m_estado != 413) {
        return false;
    }
    const json::Json cuerpo = json::leer(m_cuerpo.toStdString());
    if (!cuerpo.is_object()) {
        return false;
    }
    const auto it = cuerpo.find(kClaveRechazo);
    return it != cuerpo.end() && it->is_string() && it->get_ref<const std::string&>() == kRechazoDeContenido;
}

QString ErrorSincronizacion::aTexto() const {
    return QStringLiteral("ErrorSincronizacion(%1): ").arg(m_estado) + m_cuerpo;
}

namespace {
// The words that tell the sentence apart, whatever host and fingerprints it names.
const QString kCertificadoDistinto = QStringLiteral(" presentó un certificado que esta caja no conoce: su huella es ");
} // namespace

QString textoCertificadoDistinto(const QString& host, const QString& vista, const QString& fijada) {
    return QStringLiteral("El servidor de ") + host + kCertificadoDistinto +
           QStringLiteral(
               "%1 y la del servidor con que se vinculó es %2. Puede ser otro equipo haciéndose pasar por el "
               "servidor, así que no se le envió nada. Si el servidor se reinstaló, vuelve a conectar la caja "
               "con un código nuevo.")
               .arg(vista, fijada);
}

bool esCertificadoDistinto(const QString& texto) {
    return texto.startsWith(QStringLiteral("El servidor de ")) && texto.contains(kCertificadoDistinto);
}

} // namespace pos
