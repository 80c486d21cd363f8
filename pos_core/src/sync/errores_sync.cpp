#include "sync/errores_sync.h"

#include "sync/json.h"

namespace pos {

ErrorSincronizacion::ErrorSincronizacion(int estado, QString cuerpo)
    : Error(QStringLiteral("El servidor respondió con un error (%1)").arg(estado)), m_estado(estado),
      m_cuerpo(std::move(cuerpo)) {}

std::optional<QString> ErrorSincronizacion::mensajeDelServidor() const {
    const auto cuerpo = json::leer(m_cuerpo.toStdString());
    if (!cuerpo.is_object()) {
        return std::nullopt;
    }
    const auto it = cuerpo.find("mensaje");
    if (it == cuerpo.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString mensaje = json::aQString(*it).trimmed();
    if (mensaje.isEmpty()) {
        return std::nullopt;
    }
    return mensaje;
}

QString ErrorSincronizacion::aTexto() const {
    return QStringLiteral("ErrorSincronizacion(%1): ").arg(m_estado) + m_cuerpo;
}

} // namespace pos
