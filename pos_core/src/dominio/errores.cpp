/*
 * Builds the user-facing and technical texts of the error kinds. The base class joins a virtual
 * prefix to the stored message, so a kind changes its text by overriding the prefix alone.
 * Database errors go further: their message is chosen from the SQLite result code while the base
 * is being constructed, and their text form keeps SQLite's own wording next to it.
 */
#include "dominio/errores.h"

namespace pos {

Error::Error(QString mensaje) : m_mensaje(std::move(mensaje)) {}

QString Error::aTexto() const {
    return prefijo() + m_mensaje;
}

// The bytes are kept in the object because the caller receives a bare pointer, which stays valid
// only while they live. They are built on first use rather than in the constructor, where a
// virtual call would not yet reach the derived kind's prefix.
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

namespace {

QString mensajeOTexto(int codigo, const QString& textoSqlite) {
    const QString mensaje = ErrorBaseDatos::mensajeDeCodigo(codigo);
    return mensaje.isEmpty() ? textoSqlite : mensaje;
}

} // namespace

// The base is initialized before the members, so the message is worked out from the text while it
// is still whole; only then is the text moved into its member.
ErrorBaseDatos::ErrorBaseDatos(int codigo, QString textoSqlite)
    : Error(mensajeOTexto(codigo, textoSqlite)), m_codigo(codigo), m_textoSqlite(std::move(textoSqlite)) {}

ErrorBaseDatos::ErrorBaseDatos(int codigo, QString textoSqlite, QString mensaje)
    : Error(std::move(mensaje)), m_codigo(codigo), m_textoSqlite(std::move(textoSqlite)) {}

// The mask lets one case serve a whole family: 522 is 2 × 256 + 10, so it gets the sentence of 10.
// The empty result for other codes is what makes the constructor fall back to SQLite's text.
QString ErrorBaseDatos::mensajeDeCodigo(int codigo) {
    // The primary result codes (the low byte of an extended code) of sqlite3.h, kept here so that dominio does not
    // depend on SQLite's header.
    switch (codigo & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("La base de datos está ocupada por otro programa: espera un momento y vuelve a "
                              "intentarlo.");
    case 8: // SQLITE_READONLY
        return QStringLiteral("No se puede escribir en la base de datos: revisa los permisos del archivo y de su "
                              "carpeta, y vuelve a abrir Quorvel POS.");
    case 10: // SQLITE_IOERR
        return QStringLiteral("No se pudo leer o escribir la base de datos en el disco: revisa el disco y vuelve a "
                              "intentarlo.");
    case 11: // SQLITE_CORRUPT
        return QStringLiteral("La base de datos está dañada: restaura un respaldo.");
    case 13: // SQLITE_FULL
        return QStringLiteral("El disco está lleno: libera espacio y vuelve a intentarlo.");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("No se pudo abrir el archivo de la base de datos: revisa que su carpeta exista y que "
                              "se pueda escribir en ella.");
    case 26: // SQLITE_NOTADB
        return QStringLiteral("El archivo no es una base de datos de Quorvel POS, o está dañado.");
    default:
        return {};
    }
}

QString ErrorBaseDatos::aTexto() const {
    const QString tecnico = prefijo() + m_textoSqlite;
    // When the message already is SQLite's text, the technical form stands alone, so the same
    // words are not shown twice.
    return mensaje() == m_textoSqlite ? tecnico : mensaje() + QStringLiteral(" (") + tecnico + QLatin1Char(')');
}

QString ErrorBaseDatos::prefijo() const {
    return QStringLiteral("SqliteException(%1): ").arg(m_codigo);
}

} // namespace pos
