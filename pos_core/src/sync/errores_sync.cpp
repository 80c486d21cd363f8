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

} // namespace pos
