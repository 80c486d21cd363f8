#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The keys of the secrets that never go into the database.
inline const QString kClaveToken = QStringLiteral("token");              // the till's token at its store server
inline const QString kClaveCuentaToken = QStringLiteral("cuenta_token"); // the cloud account's login token

// The till's secrets, out of the database (so no backup or copy of the database carries them): one file in a folder
// of the current user. On Windows the file is encrypted for that user (DPAPI); elsewhere, where a till seldom has a
// keyring, the folder is 0700 and the file 0600. Every write replaces the file whole (temporary file, flushed,
// renamed), so a crash leaves the old or the new content. Safe to use from several threads.
class AlmacenSecretos {
public:
    explicit AlmacenSecretos(QString carpeta);

    // The folder of the program's user data plus "secretos".
    static QString carpetaPredeterminada();

    std::optional<QString> leer(const QString& clave) const;
    // Stores a value; none removes the key.
    void guardar(const QString& clave, const std::optional<QString>& valor);

    QString rutaArchivo() const;
    const QString& carpeta() const { return m_carpeta; }

private:
    QByteArray leerArchivo() const;
    void escribirArchivo(const QByteArray& contenido);

    QString m_carpeta;
    mutable std::mutex m_mutex;
};

// Moves the tokens that older versions kept in `configuracion` into the store, then deletes those rows with secure
// delete on (their bytes are overwritten, not just unlinked). Run once at start-up; a second run changes nothing.
void migrarSecretos(db::BaseDatos& datos, AlmacenSecretos& secretos);

} // namespace pos
