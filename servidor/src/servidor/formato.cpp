/*
 * Words what the server says about the format of a store's data: the refusal of a newer store, the
 * record of an upgrade, and the place where a PostgreSQL store lives. Both messages take that
 * place as ready-made text and add the running program's version.
 */
#include "servidor/formato.h"

#include "servidor/postgres.h"
#include "version.h"

namespace pos::servidor {

std::string versionPrograma() {
    return POS_VERSION;
}

// Returns the error without throwing it; that is left to the caller.
ErrorEstado tiendaMasNueva(const QString& donde, qint64 formato, qint64 propio,
                           const std::optional<std::string>& version) {
    // Without a stored version both phrases fall back to general wording; with "0.9.5" they name
    // it as the version that left the store and as the least one to install.
    const QString suya = version ? QStringLiteral("la versión %1 del servidor").arg(QString::fromStdString(*version))
                                 : QStringLiteral("una versión del servidor más nueva que este programa");
    const QString necesaria =
        version ? QStringLiteral("la versión %1 o una más nueva").arg(QString::fromStdString(*version))
                : QStringLiteral("la versión más nueva");
    // One pass over the pieces: a folder's name with "%" in it stays as it is.
    return ErrorEstado(
        QStringLiteral("La tienda de %1 la dejó %2, con el formato %3 de sus datos, y este programa es la "
                       "versión %4, que solo conoce hasta el formato %5: no la abrió ni le cambió nada; "
                       "instala %6, o, para volver a esta versión, pon en su lugar la copia que hiciste "
                       "antes de actualizar.")
            .arg(donde, suya, QString::number(formato), QString::fromStdString(versionPrograma()),
                 QString::number(propio), necesaria));
}

std::string formatoActualizado(const QString& donde, qint64 desde, qint64 hasta) {
    return QStringLiteral("La tienda de %1 pasó del formato %2 al formato %3 de sus datos (lo hizo la versión %4 del "
                          "servidor).")
        .arg(donde, QString::number(desde), QString::number(hasta), QString::fromStdString(versionPrograma()))
        .toStdString();
}

QString lugarEnPostgres(pg::Conexion& c) {
    // current_schema() is null when the search path names no existing schema; coalesce turns that
    // into an empty text.
    const auto r = c.consulta("SELECT current_database(), coalesce(current_schema(), '')");
    const QString base = QString::fromStdString(r.texto(0, 0));
    const QString esquema = QString::fromStdString(r.texto(0, 1));
    QString lugar = QStringLiteral("la base de datos «%1» de PostgreSQL").arg(base);
    // Schema "norte" in database "tienda" adds " (esquema «norte»)". This part is filled in
    // separately and then appended, so a "%1" in the database's name is not taken for a
    // placeholder.
    if (esquema != QLatin1String("public")) {
        lugar += QStringLiteral(" (esquema «%1»)").arg(esquema);
    }
    return lugar;
}

} // namespace pos::servidor
