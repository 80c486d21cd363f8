/*
 * Checks that the two sync tokens live in the secrets file and not in the till's database. The
 * first tests use the store and the settings table directly, on temporary folders. Those built on
 * the sync fixture link a till to a fake store, then look for the token in the raw bytes of the
 * database or of a copy, as a query would not show what deleted rows leave behind.
 */
#include "sync/caja_prueba.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace pos;

namespace {

mode_t permisos(const QString& ruta) {
    // Zeroed, so that a failed stat, which does not stop the test, gives permissions 0 and not
    // garbage.
    struct stat s {};
    EXPECT_EQ(stat(QFile::encodeName(ruta).constData(), &s), 0) << ruta.toStdString();
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    return s.st_mode & 0777;
}

// A file that can't be opened gives an empty array, so a -wal file that may not exist can be
// appended without a check.
QByteArray bytesDe(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AlmacenSecretos, GuardaEnUnArchivoPrivadoDeUnaCarpetaPrivada) {
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("datos/secretos"));
    QDir().mkpath(carpeta);
    QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadOther | QFileDevice::ExeOther); // 0705: too open
    AlmacenSecretos almacen(carpeta);
    EXPECT_EQ(almacen.leer(kClaveToken), std::nullopt);
    almacen.guardar(kClaveToken, QStringLiteral("t-1"));
    almacen.guardar(kClaveCuentaToken, QStringLiteral("c-1"));
    // The same key again: the new value replaces t-1, and the other key's value must survive the
    // rewrite.
    almacen.guardar(kClaveToken, QStringLiteral("t-2"));
    EXPECT_EQ(almacen.leer(kClaveToken), QStringLiteral("t-2"));
    // A second object on the same folder shows that the value is read from disk, not from the
    // first one's memory.
    EXPECT_EQ(AlmacenSecretos(carpeta).leer(kClaveCuentaToken), QStringLiteral("c-1"));
    EXPECT_EQ(permisos(carpeta), 0700u);
    EXPECT_EQ(permisos(almacen.rutaArchivo()), 0600u);
    // Only the file itself: every temporary file was renamed over it.
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("secretos.dat")});

    // Saving nullopt removes that key alone.
    almacen.guardar(kClaveCuentaToken, std::nullopt);
    EXPECT_EQ(almacen.leer(kClaveCuentaToken), std::nullopt);
    EXPECT_EQ(almacen.leer(kClaveToken), QStringLiteral("t-2"));
}

TEST(AlmacenSecretos, UnArchivoIlegibleFallaAlLeerYSeReemplazaAlGuardar) {
    QTemporaryDir dir;
    AlmacenSecretos almacen(dir.path());
    QFile f(almacen.rutaArchivo());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("esto no es JSON");
    // Closed first, so that the buffered text is on disk when the store reads it.
    f.close();
    // Damaged content throws, which keeps it distinct from a missing key, read as nullopt.
    EXPECT_THROW(almacen.leer(kClaveToken), ErrorFormato);
    almacen.guardar(kClaveToken, QStringLiteral("t-1"));
    EXPECT_EQ(almacen.leer(kClaveToken), QStringLiteral("t-1"));
}

TEST(AlmacenSecretos, LaConfiguracionRechazaUnValorParaLosTokens) {
    QTemporaryDir dir;
    db::BaseDatos d(dir.filePath(QStringLiteral("pos.sqlite")));
    EXPECT_THROW(d.guardarConfig(kClaveToken, QStringLiteral("t-1")), ErrorArgumento);
    EXPECT_THROW(d.guardarConfig(kClaveCuentaToken, QStringLiteral("c-1")), ErrorArgumento);
    // Only a value is refused: clearing the key is still accepted.
    d.guardarConfig(kClaveToken, std::nullopt);
    EXPECT_EQ(d.leerConfig(kClaveToken), std::nullopt);
}

class Endurecimiento : public SyncPrueba {};

TEST_F(Endurecimiento, LosTokensDeUnArchivoViejoSeMudanAlAlmacenYSeBorranDeLaBase) {
    // An older till kept both tokens in its settings and was linked to this store.
    const std::string tokenViejo = [&] {
        vincular(m_tienda);
        return *m_tienda.tokens().begin();
    }();
    // Linking left the token in the store; without it there, the token read after the migration
    // can only come from the table.
    caja().secretos().guardar(kClaveToken, std::nullopt);
    caja().bd([&](db::BaseDatos& d) {
        // Plain SQL, because guardarConfig throws when given a value for these keys.
        d.ejecutar(QStringLiteral("INSERT INTO configuracion (clave, valor) VALUES ('token', ?), ('cuenta_token', "
                                  "'cuenta-secreta-123')"),
                   {QString::fromStdString(tokenViejo)});
    });

    caja().bd([&](db::BaseDatos& d) { migrarSecretos(d, caja().secretos()); });
    EXPECT_EQ(caja().secretos().leer(kClaveToken), QString::fromStdString(tokenViejo));
    EXPECT_EQ(caja().secretos().leer(kClaveCuentaToken), QStringLiteral("cuenta-secreta-123"));
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM configuracion WHERE clave IN ('token', "
                                           "'cuenta_token')")),
              0);
    // The deleted rows' bytes are gone from the file too.
    const QByteArray archivo = bytesDe(caja().ruta()) + bytesDe(caja().ruta() + QStringLiteral("-wal"));
    EXPECT_FALSE(archivo.contains(QByteArray::fromStdString(tokenViejo)));
    EXPECT_FALSE(archivo.contains("cuenta-secreta-123"));

    // A second run changes nothing.
    const QByteArray almacenado = bytesDe(caja().secretos().rutaArchivo());
    caja().bd([&](db::BaseDatos& d) { migrarSecretos(d, caja().secretos()); });
    EXPECT_EQ(bytesDe(caja().secretos().rutaArchivo()), almacenado);

    // The next upload carries the old token.
    producto(QStringLiteral("Pan"));
    EXPECT_EQ(sync().subir(), 1);
    EXPECT_EQ(m_tienda.servidor().peticionesA("/api/v1/sync/subida").back().cabecera("Authorization"),
              "Bearer " + tokenViejo);
}

TEST_F(Endurecimiento, NingunaCopiaDeLaBaseLlevaLosTokens) {
    caja().secretos().guardar(kClaveCuentaToken, QStringLiteral("cuenta-secreta-123"));
    vincular(m_tienda);
    const std::string token = *m_tienda.tokens().begin();
    // Searches by value, so the token would be found under any key.
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM configuracion WHERE valor = ?"),
                            {QString::fromStdString(token)}),
              0);
    const QString copia = m_dir.filePath(QStringLiteral("copia.sqlite"));
    caja().bd([&](db::BaseDatos& d) { d.ejecutar(QStringLiteral("VACUUM INTO ?"), {copia}); });
    const QByteArray bytes = bytesDe(copia);
    // An empty array contains nothing, so the absence checks below would pass on a copy that could
    // not be read.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(token)));
    EXPECT_FALSE(bytes.contains("cuenta-secreta-123"));
    EXPECT_TRUE(bytes.contains(m_tienda.base().toUtf8())); // the copy is a real one
}
