// The till's database and its backups are readable by their owner only; a file made by an older version is
// tightened when it is opened, and keeps working.
#include "db/base_datos.h"
#include "db/esquema.h"
#include "db/firma_esquema.h"
#include "dominio/fechas.h"
#include "servicios/respaldos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>

using namespace pos;

namespace {

// The permission bits of a file or folder; -1 when it does not exist.
int modo(const QString& ruta) {
    struct stat info {};
    return ::stat(QFile::encodeName(ruta).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

void cambiarModo(const QString& ruta, int bits) {
    ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), static_cast<mode_t>(bits)), 0);
}

} // namespace

TEST(ArchivosPrivados, LaBaseSusRegistrosYSusRespaldosSonSoloDeSuDueno) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
    {
        db::BaseDatos d(ruta);
        d.guardarConfig(QStringLiteral("nombre_negocio"), QStringLiteral("Abarrotes"));
        EXPECT_EQ(modo(ruta), 0600);
        EXPECT_EQ(modo(ruta + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(modo(ruta + QStringLiteral("-shm")), 0600);

        // A backup into a folder that does not exist yet: the folder is made private, the copy too.
        const QString respaldos = dir.filePath(QStringLiteral("Documentos/Respaldos POS"));
        const QString copia = ServicioRespaldos(d, relojDelSistema, 14).respaldar(respaldos);
        EXPECT_EQ(modo(respaldos), 0700);
        EXPECT_EQ(modo(copia), 0600);
        // A folder the user chose keeps its own permissions; the copy in it is private all the same.
        const QString elegida = dir.filePath(QStringLiteral("compartida"));
        ASSERT_TRUE(QDir().mkpath(elegida));
        cambiarModo(elegida, 0755);
        EXPECT_EQ(modo(ServicioRespaldos(d, relojDelSistema, 14).respaldar(elegida)), 0600);
        EXPECT_EQ(modo(elegida), 0755);
    }

    // A file left readable by everyone (an older version made it so) is tightened when opened, and still reads.
    cambiarModo(ruta, 0644);
    db::BaseDatos d(ruta);
    EXPECT_EQ(d.leerConfig(QStringLiteral("nombre_negocio")), QStringLiteral("Abarrotes"));
    EXPECT_EQ(modo(ruta), 0600);
}
#endif

// A database in memory (the backup check builds one to compare schemas) leaves no file behind, in the working
// folder or anywhere.
TEST(ArchivosPrivados, UnaBaseEnMemoriaNoCreaArchivos) {
    QTemporaryDir dir;
    const QString antes = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        pos::db::Conexion memoria(QStringLiteral(":memory:"), pos::db::ModoApertura::lecturaEscritura);
        memoria.ejecutarVarias(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
        EXPECT_FALSE(pos::db::firmaDeVersion(pos::db::kVersionEsquema).tablas.empty());
    }
    QStringList creados;
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); it.hasNext();) {
        creados << it.next();
    }
    QDir::setCurrent(antes);
    EXPECT_EQ(creados, QStringList());
}
