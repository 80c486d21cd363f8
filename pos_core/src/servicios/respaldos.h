#pragma once

#include "dominio/fechas.h"
#include "dominio/sesion.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The setting that holds the time of the last successful backup (UTC ISO-8601); this service is its only writer.
inline const QString kClaveUltimoRespaldo = QStringLiteral("ultimo_respaldo");

// The subfolder of the backup folder where copies of a damaged database go: never listed among the backups.
inline const QString kCarpetaDanados = QStringLiteral("Dañados");

// Complete copies of the till's database in a folder ("respaldo_2024-05-17_093005.sqlite", the newest 14 kept),
// the check that a file is a sound backup of this system, and putting a backup in place of the live file.
class ServicioRespaldos {
public:
    explicit ServicioRespaldos(db::BaseDatos& datos, Reloj reloj = relojDelSistema, int conservar = 14)
        : m_datos(datos), m_reloj(std::move(reloj)), m_conservar(conservar) {}

    // Writes a new backup into the folder (created with its parents when missing), records its time and deletes
    // the backups past the newest ones kept; gives the new file's path. When the live file fails the quick check,
    // its copy goes to the subfolder kCarpetaDanados instead (where the newest ones are kept the same way), no time
    // is recorded, and the call fails with a sentence that points to the restore: a damaged copy never pushes a
    // sound backup out.
    QString respaldar(const QString& carpeta);
    // What SQLite's quick check finds wrong in the live file (its first lines, SQLite's own text for a log of the
    // damage); empty when the file is sound. Reads every page: it runs on the database thread, off the screens.
    QStringList danos();
    // The same check of the file at `archivo` through a connection of its own that only reads: with the
    // write-ahead log it reads a snapshot while the till's connection goes on selling, and its pages go through its
    // own cache, not the till's. None when the file does not use the log, where a reader holds back every commit
    // until it ends, and when its own connection cannot open or read the file: then the check belongs on the
    // database thread (`danos`).
    static std::optional<QStringList> danosAparte(const QString& archivo);
    // The backups in the folder, newest first; empty when the folder does not exist. Other files are never listed.
    static QStringList respaldos(const QString& carpeta);
    // The time of the last backup, or none before the first. A stored text that is no date-time is a format error.
    std::optional<Instante> ultimo();
    // True when no backup was made yet, its time cannot be read, or it is 24 hours old or more.
    bool pendiente();

    // Checks that a file is a sound backup of this system and gives the number of sales in it: sound, of a version
    // this program opens, with exactly the tables, columns, indexes and triggers of that version, and opening as
    // the till opens its file (upgrade included). The file itself is only read: the check runs on a private copy.
    static qint64 verificar(const QString& archivo);
    // Puts a checked copy of the backup in place of the live database file in one rename, keeping the replaced
    // content beside it (+ ".antes_de_restaurar"). Needs `administrarUsuarios`. `cerrarBase` runs once the
    // permission and the backup have been checked and before the live file is touched; it must close the live
    // database. A failure before it leaves everything as it was.
    static void restaurar(const Sesion& sesion, const QString& respaldo, const QString& baseViva,
                          const std::function<void()>& cerrarBase = {});
    // Removes what a restore that died midway left beside the live file: its private copies
    // ("pos.sqlite.tmp-Ab12Cd", the side copy's "pos.sqlite.antes_de_restaurar.tmp-…") and their SQLite files. The
    // program calls it when it opens its file, under its lock; a restore calls it before it starts.
    static void quitarTemporales(const QString& baseViva);

private:
    void limpiar(const QString& carpeta);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    int m_conservar;
};

} // namespace pos
