#include "dominio/errores.h"

namespace pos {

Error::Error(QString mensaje) : m_mensaje(std::move(mensaje)) {}

QString Error::aTexto() const {
    return prefijo() + m_mensaje;
}

const char* Error::what() const noexcept {
    if (m_what.isEmpty()) {
        m_what = aTexto().toUtf8();
    }
    return m_what.constData();
}

QString ErrorArgumento::prefijo() const {
    return QStringLiteral("Invalid argument(s): ");
}

QString ErrorEstado::prefijo() const {
    return QStringLiteral("Bad state: ");
}

QString ErrorFormato::prefijo() const {
    return QStringLiteral("FormatException: ");
}

QString ErrorDatosInvalidos::prefijo() const {
    return QStringLiteral("InvalidDataException: ");
}

ErrorBaseDatos::ErrorBaseDatos(int codigo, QString mensaje) : Error(std::move(mensaje)), m_codigo(codigo) {}

QString ErrorBaseDatos::prefijo() const {
    return QStringLiteral("SqliteException(%1): ").arg(m_codigo);
}

} // namespace pos
