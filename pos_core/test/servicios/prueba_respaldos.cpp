/*
 * Exercises the backup service on real SQLite files in a test folder: making and rotating backups,
 * checking a candidate file, restoring it over the live database and detecting damage in the live
 * one. The fixture starts with two sales, so the number of sales tells which copy a file holds: a
 * backup taken at the start has 2, and the live file has more once another sale is made. A restore
 * replaces the file under the till, so the till's connection has to be closed first, in the
 * callback or before the call, and a test that goes on selling opens a new one. Child processes
 * stand in for a till that dies halfway and for a user without permissions.
 */
#include "servicios/fixture_cuentas.h"

#include "db/base_antigua.h"
#include "db/caches.h"
#include "db/firma_esquema.h"
#include "hijo_sin_root.h"
#include "servicios/archivos.h"
#include "servicios/respaldos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <csignal>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pos;
using namespace pos::db;

namespace {

// A file that cannot be opened gives the same empty result as an empty file. Comparing two reads
// of a missing file therefore succeeds, and the rejection check relies on that.
QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content. The function returns void because a fatal assertion needs it, and
// such a failure ends only this helper, not the test that called it.
void escribir(const QString& ruta, const QByteArray& bytes) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden entries and folders are included so that a stray file cannot go unnoticed, and sorting by
// name makes two listings comparable.
QStringList nombres(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A database file made by SQLite alone, with statements of the caller.
void baseAjena(const QString& ruta, const char* sql) {
    // Opening creates the file when it is missing and otherwise edits it in place, so the same
    // helper also alters copies of real backups.
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(ruta.toUtf8().constData(), &c), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(c, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
}

// Crosses the roots of a full index and an empty one: the file opens and reads, and only the integrity check
// finds that the indexes no longer match their tables.
void cruzarIndices(const QString& ruta) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(ruta.toUtf8().constData(), &c), SQLITE_OK);
    // Gives 0 when the index does not exist. No index has that root page, so the assertions below
    // catch a renamed index.
    auto raiz = [&](const char* indice) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, indice, -1, SQLITE_STATIC);
        const int r = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        return r;
    };
    const int lleno = raiz("idx_ventas_fecha");
    const int vacio = raiz("idx_catalogo_base_nombre");
    ASSERT_GT(lleno, 0);
    ASSERT_GT(vacio, 0);
    // SQLite refuses updates of its schema table unless writable_schema is on. Only the two page
    // numbers change places; the pages themselves stay as they were.
    const QByteArray sql =
        QStringLiteral("PRAGMA writable_schema = ON; "
                       "UPDATE sqlite_master SET rootpage = %1 WHERE name = 'idx_ventas_fecha'; "
                       "UPDATE sqlite_master SET rootpage = %2 WHERE name = 'idx_catalogo_base_nombre';")
            .arg(vacio)
            .arg(lleno)
            .toUtf8();
    ASSERT_EQ(sqlite3_exec(c, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
}

// A till with sales, its backup folder under the test folder and the backup service over the live file.
class Respaldos : public CuentasPrueba {
protected:
    void SetUp() override {
        CuentasPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
        m_turno = abrirTurno(m_dueno);
        // These two sales are the count that the tests expect in a backup taken before anything
        // else is sold.
        vender();
        vender();
    }

    // One cash payment covers the whole sale, so payments and sales grow by one together.
    void vender() { venta(m_turno, 1000, {{FormaPago::efectivo, 1000}}); }
    ServicioRespaldos servicio() { return ServicioRespaldos(db(), reloj()); }
    // Only a path: the folder does not exist until a backup or a test creates it.
    QString carpeta() const { return m_dir.filePath(QStringLiteral("Documentos/Respaldos POS")); }
    QString archivo(const QString& nombre) const { return m_dir.filePath(nombre); }

    // The sales of a database file, read by a fresh connection.
    static qint64 ventasEn(const QString& ruta) {
        // The connection closes on return, so it does not keep the file in use for the steps that
        // follow.
        BaseDatos otra(ruta);
        return otra.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM ventas")).valor(0).aEntero();
    }

    // The check must leave the file as it was and create nothing beside it.
    void verificarRechazo(const QString& ruta, const std::function<bool(const QString&)>& mensajeEsperado) {
        const QByteArray antes = leer(ruta);
        // Listing the folder before and after reveals any log, shared-memory file or private copy
        // that the check might leave.
        const QStringList vecinos = nombres(QFileInfo(ruta).absolutePath());
        const QString mensaje = errorDe<ErrorFormato>([&] { ServicioRespaldos::verificar(ruta); });
        EXPECT_TRUE(mensajeEsperado(mensaje)) << mensaje.toStdString();
        EXPECT_EQ(leer(ruta), antes);
        EXPECT_EQ(nombres(QFileInfo(ruta).absolutePath()), vecinos);
    }

    Sesion m_dueno;
    QString m_turno;
};

} // namespace

// Covers the file name, the stored time and the rotation, which keeps fourteen backups and touches
// nothing that is not one of them.
TEST_F(Respaldos, RespaldarNombraGuardaLaHoraYConservaLosCatorceMasNuevos) {
    // 17 May 2024 at 09:30:05 local time.
    m_reloj.fijar(instanteDe(QDateTime(QDate(2024, 5, 17), QTime(9, 30, 5), Qt::LocalTime)));
    // A folder whose name looks like a backup must be neither counted nor removed.
    ASSERT_TRUE(QDir().mkpath(carpeta() + QStringLiteral("/respaldo_subcarpeta.sqlite")));
    // Dated from 1 to 14 May, these already fill the quota, so the new backup makes fifteen and
    // the one of 1 May has to go.
    for (int i = 0; i < 14; ++i) {
        escribir(carpeta() + QStringLiteral("/respaldo_2024-05-%1_080000.sqlite").arg(i + 1, 2, 10, QLatin1Char('0')),
                 "viejo");
    }
    escribir(carpeta() + QStringLiteral("/notas.txt"), "no tocar");
    escribir(carpeta() + QStringLiteral("/respaldo_2024.bak"), "no tocar");

    const QString nuevo = servicio().respaldar(carpeta());
    EXPECT_EQ(nuevo, QDir(carpeta()).absoluteFilePath(QStringLiteral("respaldo_2024-05-17_093005.sqlite")));
    EXPECT_EQ(ServicioRespaldos::verificar(nuevo), 2);
    // The file name carries local time while the setting stores UTC: 09:30:05 here is 15:30:05Z,
    // so the expected value holds for a local zone six hours behind UTC.
    EXPECT_EQ(db().leerConfig(kClaveUltimoRespaldo), QStringLiteral("2024-05-17T15:30:05.000Z"));

    const QStringList quedan = ServicioRespaldos::respaldos(carpeta());
    // The list runs from newest to oldest.
    ASSERT_EQ(quedan.size(), 14);
    EXPECT_EQ(quedan.front(), nuevo);
    EXPECT_EQ(QFileInfo(quedan.back()).fileName(), QStringLiteral("respaldo_2024-05-02_080000.sqlite"));
    EXPECT_FALSE(QFileInfo::exists(carpeta() + QStringLiteral("/respaldo_2024-05-01_080000.sqlite")));
    EXPECT_EQ(leer(carpeta() + QStringLiteral("/notas.txt")), "no tocar");
    EXPECT_EQ(leer(carpeta() + QStringLiteral("/respaldo_2024.bak")), "no tocar");
    EXPECT_TRUE(QFileInfo(carpeta() + QStringLiteral("/respaldo_subcarpeta.sqlite")).isDir());

    // A second backup within the same second replaces the first with the later copy.
    vender();
    // The clock has not moved, so the path is the same. The count of 3 below proves that the
    // content was replaced.
    EXPECT_EQ(servicio().respaldar(carpeta()), nuevo);
    EXPECT_EQ(ServicioRespaldos::verificar(nuevo), 3);
    EXPECT_EQ(ServicioRespaldos::respaldos(carpeta()).size(), 14);
}

TEST_F(Respaldos, CarpetaInexistenteYFallaDeLaCopia) {
    // A folder that does not exist counts as having no backups, and the first backup creates it.
    EXPECT_TRUE(ServicioRespaldos::respaldos(carpeta()).isEmpty());
    const QString ruta = servicio().respaldar(carpeta());
    EXPECT_TRUE(QFileInfo::exists(ruta));

    // A copy that cannot run leaves neither a file nor a new time.
    m_reloj.avanzar(std::chrono::hours(1));
    const auto antes = db().leerConfig(kClaveUltimoRespaldo);
    // An open transaction on the same connection makes the copy fail.
    db().ejecutar(QStringLiteral("BEGIN"));
    EXPECT_THROW(servicio().respaldar(carpeta()), ErrorBaseDatos);
    db().ejecutar(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(db().leerConfig(kClaveUltimoRespaldo), antes);
    EXPECT_EQ(ServicioRespaldos::respaldos(carpeta()), QStringList{ruta});
}

// A backup is due when none is recorded, when 24 hours have passed or when the stored time is
// unreadable.
TEST_F(Respaldos, PendienteYUltimo) {
    auto s = servicio();
    EXPECT_TRUE(s.pendiente());
    EXPECT_EQ(s.ultimo(), std::nullopt);

    s.respaldar(carpeta());
    const Instante hecho = m_reloj.ahora();
    EXPECT_EQ(s.ultimo(), hecho);
    EXPECT_FALSE(s.pendiente());
    // One second short of a day is not due yet; exactly 24 hours is.
    m_reloj.avanzar(std::chrono::hours(23) + std::chrono::minutes(59) + std::chrono::seconds(59));
    EXPECT_FALSE(s.pendiente());
    m_reloj.fijar(hecho + std::chrono::hours(24));
    EXPECT_TRUE(s.pendiente());
    // A clock behind the stored time is not due.
    m_reloj.fijar(hecho - std::chrono::hours(48));
    EXPECT_FALSE(s.pendiente());

    // A time that cannot be read makes a backup due; only the display of the time fails.
    db().guardarConfig(kClaveUltimoRespaldo, QStringLiteral("ayer"));
    EXPECT_TRUE(s.pendiente());
    esperarError<ErrorFormato>([&] { s.ultimo(); },
                               QStringLiteral("La fecha del último respaldo no se puede leer: ayer"));
}

// Each file passes the checks that stopped the earlier ones and fails a later one, from an empty
// file up to a real backup with damaged pages. The messages are part of what is checked.
TEST_F(Respaldos, VerificarRechazaLoQueNoEsUnRespaldoSinTocarlo) {
    auto exacto = [](const char* texto) { return [t = QString::fromUtf8(texto)](const QString& m) { return m == t; }; };

    escribir(archivo(QStringLiteral("vacio.sqlite")), QByteArray());
    verificarRechazo(archivo(QStringLiteral("vacio.sqlite")),
                     exacto("No es un respaldo de esta app (el archivo está vacío)"));

    // 42 bytes repeated 200 times make 8400, far more than the 100-byte header of a database, so
    // the refusal is about the content and not the length.
    escribir(archivo(QStringLiteral("notas.txt")),
             QByteArray("Esto no es una base de datos, solo texto.\n").repeated(200));
    verificarRechazo(
        archivo(QStringLiteral("notas.txt")),
        exacto("No es un respaldo de esta app (El archivo no es una base de datos de Quorvel POS, o está dañado.)"));

    // Its schema version is 0 as well, yet the message names the missing sales table: that check
    // comes first.
    baseAjena(archivo(QStringLiteral("ajena.sqlite")), "CREATE TABLE cosas (id TEXT); INSERT INTO cosas VALUES ('x');");
    verificarRechazo(archivo(QStringLiteral("ajena.sqlite")),
                     exacto("No es un respaldo de esta app (no tiene la tabla de ventas)"));

    baseAjena(archivo(QStringLiteral("sin_version.sqlite")), "CREATE TABLE ventas (id TEXT);");
    verificarRechazo(archivo(QStringLiteral("sin_version.sqlite")),
                     exacto("No es un respaldo de esta app (versión de esquema 0, se esperaba de 1 a 10)"));

    // One above the highest version accepted, so it is refused as belonging to a newer program.
    baseAjena(archivo(QStringLiteral("futura.sqlite")), "CREATE TABLE ventas (id TEXT); PRAGMA user_version = 11;");
    verificarRechazo(archivo(QStringLiteral("futura.sqlite")), [](const QString& m) {
        return m.startsWith(QStringLiteral("No es un respaldo de esta app (La base de datos es de la versión 11"));
    });

    // The comparison of the folder matters most here: opening a missing path with SQLite's
    // defaults would create the file.
    verificarRechazo(archivo(QStringLiteral("no_existe.sqlite")), [](const QString& m) {
        return m.startsWith(QStringLiteral("No es un respaldo de esta app (no se pudo leer el archivo: "));
    });

    // Damaged copies of a real backup: indexes that no longer match, and pages in the middle overwritten.
    QFile::copy(servicio().respaldar(carpeta()), archivo(QStringLiteral("indices.sqlite")));
    cruzarIndices(archivo(QStringLiteral("indices.sqlite")));
    verificarRechazo(archivo(QStringLiteral("indices.sqlite")), exacto("El respaldo está dañado"));

    // The extra sales make the file grow past the 40 pages asserted below, and a single
    // transaction spares 600 separate commits.
    db().transaccion([&] {
        for (int i = 0; i < 600; ++i) {
            vender();
        }
    });
    // Without this second the new backup would take the name of the first one and replace it.
    m_reloj.avanzar(std::chrono::seconds(1));
    const QString bueno = servicio().respaldar(carpeta());
    QByteArray bytes = leer(bueno);
    ASSERT_GT(bytes.size(), 40 * 4096);
    // Overwrites two pages' worth of bytes in the middle and leaves the header alone, so the file
    // still starts like a database.
    for (int i = 20 * 4096; i < 22 * 4096; ++i) {
        bytes[i] = static_cast<char>(0x5A);
    }
    escribir(archivo(QStringLiteral("danado.sqlite")), bytes);
    // What those pages hold is not fixed, so the damage may surface either while reading the file
    // or in the integrity check. Both refusals are accepted.
    verificarRechazo(archivo(QStringLiteral("danado.sqlite")), [](const QString& m) {
        return m == QStringLiteral("El respaldo está dañado") ||
               m.startsWith(QStringLiteral("No es un respaldo de esta app ("));
    });
}

// SQLite normally creates a log and a shared-memory file beside a database in this mode. The check
// has to read the copy without doing so and without changing its header.
TEST_F(Respaldos, VerificarUnaCopiaSueltaEnModoWalNoCreaNadaJuntoAElla) {
    const QString respaldo = servicio().respaldar(carpeta());
    // A plain copy of a database left in write-ahead-log mode (header bytes 18 and 19 set to 2).
    QByteArray bytes = leer(respaldo);
    bytes[18] = 2;
    bytes[19] = 2;
    const QString suelta = archivo(QStringLiteral("copia/pos.sqlite"));
    QDir().mkpath(QFileInfo(suelta).absolutePath());
    escribir(suelta, bytes);

    EXPECT_EQ(ServicioRespaldos::verificar(suelta), 2);
    EXPECT_EQ(nombres(QFileInfo(suelta).absolutePath()), QStringList{QStringLiteral("pos.sqlite")});
    EXPECT_EQ(leer(suelta), bytes);

    // An empty backup of this system has no sales.
    const QString nueva = archivo(QStringLiteral("nueva.sqlite"));
    {
        // The inner block closes this connection before the file is checked.
        BaseDatos vacia(nueva);
        vacia.leerConfig(QStringLiteral("x"));
    }
    EXPECT_EQ(ServicioRespaldos::verificar(nueva), 0);
}

// Follows a whole restore: the backup becomes the live file and the previous one is kept beside it
// under another name.
TEST_F(Respaldos, RestaurarPoneElRespaldoYGuardaLoQueHabia) {
    const QString respaldo = servicio().respaldar(carpeta());
    // This third sale exists only in the live file, which is how the two files are told apart
    // afterwards.
    vender();
    bool cerrada = false;
    // The restore calls back just before it touches the live file, and the caller must close its
    // own connection there.
    ServicioRespaldos::restaurar(m_dueno, respaldo, ruta(), [&] {
        db().cerrar();
        // What a crash could have left beside the live file.
        for (const auto& s : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            // Written after closing, because SQLite may remove its own log and shared-memory file
            // when the last connection closes.
            escribir(ruta() + s, "restos de la base anterior");
        }
        cerrada = true;
    });
    EXPECT_TRUE(cerrada);
    // The live file's leftovers are gone; the side copy keeps the log and journal that SQLite reads with it. No
    // temporary file stays behind.
    EXPECT_EQ(nombres(m_dir.path()), QStringList({QStringLiteral("Documentos"), QStringLiteral("pos.sqlite"),
                                                  QStringLiteral("pos.sqlite.antes_de_restaurar"),
                                                  QStringLiteral("pos.sqlite.antes_de_restaurar-journal"),
                                                  QStringLiteral("pos.sqlite.antes_de_restaurar-wal")}));
    EXPECT_EQ(ventasEn(ruta()), 2);
    EXPECT_EQ(ventasEn(ruta() + QStringLiteral(".antes_de_restaurar")), 3);
    // What is installed is the backup's content, opened once as the till opens its file.
    EXPECT_EQ(BaseDatos(ruta()).seleccionarUna(QStringLiteral("PRAGMA integrity_check")).valor(0).aTexto(),
              QStringLiteral("ok"));
}

TEST_F(Respaldos, RestaurarSinBaseVivaNoDejaCopiaAnterior) {
    // A plain copy left in write-ahead-log mode is restored as well, and its check leaves nothing in the folder.
    QByteArray bytes = leer(servicio().respaldar(carpeta()));
    bytes[18] = 2;
    bytes[19] = 2;
    const QString respaldo = archivo(QStringLiteral("copia.sqlite"));
    escribir(respaldo, bytes);
    // Neither the folder nor a live file exists at this destination, so the restore creates the
    // folder and has nothing to set aside. The closing callback can be left out.
    const QString otra = archivo(QStringLiteral("nueva/pos.sqlite"));
    ServicioRespaldos::restaurar(m_dueno, respaldo, otra);
    EXPECT_EQ(nombres(QFileInfo(otra).absolutePath()), QStringList{QStringLiteral("pos.sqlite")});
    EXPECT_EQ(ventasEn(otra), 2);
}

// Each refusal has to come before the closing callback, so that a bad choice never interrupts a
// till that is working.
TEST_F(Respaldos, RestaurarRechazaSinTocarLaBaseViva) {
    const QString respaldo = servicio().respaldar(carpeta());
    const Sesion encargado = sesion(Rol::encargado, QStringLiteral("Beto"));
    escribir(archivo(QStringLiteral("vacio.sqlite")), QByteArray());
    escribir(archivo(QStringLiteral("notas.txt")), "texto");
    baseAjena(archivo(QStringLiteral("ajena.sqlite")), "CREATE TABLE cosas (id TEXT);");
    QByteArray danado = leer(respaldo);
    // Half of a real backup: the header is intact but pages are missing.
    danado.truncate(danado.size() / 2);
    escribir(archivo(QStringLiteral("danado.sqlite")), danado);
    // Taken after the bad files are written, so any difference later comes from the restore
    // attempts.
    const QStringList antes = nombres(m_dir.path());
    const QByteArray vivaAntes = leer(ruta());

    bool cerrada = false;
    const auto cerrar = [&] { cerrada = true; };
    // The backup is a good one, so the manager's role is the only reason to refuse.
    EXPECT_THROW(ServicioRespaldos::restaurar(encargado, respaldo, ruta(), cerrar), SinPermiso);
    // Restoring the live file onto itself is reported as a wrong choice, not as a bad format.
    esperarError<ErrorArgumento>([&] { ServicioRespaldos::restaurar(m_dueno, ruta(), ruta(), cerrar); },
                                 QStringLiteral("Ese archivo es la base de datos en uso: elige un respaldo"));
    for (const char* malo : {"vacio.sqlite", "notas.txt", "ajena.sqlite", "danado.sqlite"}) {
        SCOPED_TRACE(malo);
        EXPECT_THROW(ServicioRespaldos::restaurar(m_dueno, archivo(QString::fromUtf8(malo)), ruta(), cerrar),
                     ErrorFormato);
    }
    EXPECT_FALSE(cerrada);
    EXPECT_EQ(nombres(m_dir.path()), antes);
    EXPECT_EQ(leer(ruta()), vivaAntes);
    // The till's connection was not closed and still answers.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ventas")), 2);
}

namespace {

// The names in a folder that a restore's private copies have.
QStringList temporalesEn(const QString& carpeta) {
    // Matches temporary copies made for the live file and for names that extend it. It depends on
    // the live file being called pos.sqlite.
    return QDir(carpeta).entryList({QStringLiteral("pos.sqlite*.tmp-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// A file must have the tables, indexes, triggers and views of its schema version, with nothing
// missing, added or changed. A foreign trigger, for example, would go on running inside the till
// after a restore.
TEST_F(Respaldos, SoloSePoneUnArchivoConElEsquemaDeSuVersion) {
    const QString bueno = servicio().respaldar(carpeta());
    struct Caso {
        const char* sql;
        const char* causa;
    };
    // Our own backup touched by hand or by another program, and another program's file with a sales table.
    const std::vector<Caso> casos{
        {"DROP TABLE venta_lineas;", "le falta la tabla venta_lineas"},
        {"CREATE TRIGGER espia AFTER INSERT ON ventas BEGIN DELETE FROM pagos; END;",
         "tiene un disparador que no es de esta app: espia"},
        {"DROP TRIGGER sync_productos_alta;", "le falta el disparador sync_productos_alta"},
        {"ALTER TABLE ventas ADD COLUMN extra TEXT;", "la tabla ventas no es como la de esta app"},
        {"CREATE INDEX otro ON ventas (total);", "tiene un índice que no es de esta app: otro"},
        {"DROP INDEX idx_ventas_fecha; CREATE INDEX idx_ventas_fecha ON ventas (total);",
         "el índice idx_ventas_fecha no es como el de esta app"},
        {"CREATE VIEW resumen AS SELECT COUNT(*) FROM ventas;", "tiene una vista que no es de esta app: resumen"},
        {"CREATE TABLE cosas (id TEXT);", "tiene una tabla que no es de esta app: cosas"},
    };
    const QByteArray vivaAntes = leer(ruta());
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sql);
        // A fresh copy for each case, so that one change does not hide the next.
        const QString copia = archivo(QStringLiteral("cambiado%1.sqlite").arg(n++));
        ASSERT_TRUE(QFile::copy(bueno, copia));
        baseAjena(copia, caso.sql);
        const QString esperado =
            QStringLiteral("No es un respaldo de esta app (") + QString::fromUtf8(caso.causa) + QLatin1Char(')');
        verificarRechazo(copia, [&](const QString& m) { return m == esperado; });
        // The restore has to give the same message as the check, before its closing callback does
        // anything.
        esperarError<ErrorFormato>([&] { ServicioRespaldos::restaurar(m_dueno, copia, ruta(), [] {}); }, esperado);
    }
    const QString ajena = archivo(QStringLiteral("ajena7.sqlite"));
    // It has a sales table and a version within range, so only the comparison of the schema can
    // stop it.
    baseAjena(ajena, "CREATE TABLE ventas (id TEXT); PRAGMA user_version = 7;");
    verificarRechazo(ajena, [](const QString& m) {
        return m.startsWith(QStringLiteral("No es un respaldo de esta app (le falta la tabla "));
    });
    // Nothing reached the live file, and no private copy stayed beside it.
    EXPECT_EQ(leer(ruta()), vivaAntes);
    EXPECT_TRUE(temporalesEn(m_dir.path()).isEmpty());
}

// An older file is compared with the schema of its own version, not the current one, and the
// restore upgrades it before the till sees it.
TEST_F(Respaldos, UnRespaldoDeUnaVersionAnteriorSeRestauraYaActualizado) {
    const QString antiguo = archivo(QStringLiteral("version4.sqlite"));
    prueba::escribirBaseAntigua(antiguo, 4);
    EXPECT_EQ(ServicioRespaldos::verificar(antiguo), 2);
    // A column of a later version already in an older file would fail its upgrade: it is refused before.
    const QString adelantado = archivo(QStringLiteral("adelantado.sqlite"));
    prueba::escribirBaseAntigua(adelantado, 5);
    baseAjena(adelantado, "ALTER TABLE productos ADD COLUMN \"lleva_adicional\" INTEGER NOT NULL DEFAULT 0 CHECK "
                          "(\"lleva_adicional\" IN (0, 1));");
    esperarError<ErrorFormato>(
        [&] { ServicioRespaldos::verificar(adelantado); },
        QStringLiteral("No es un respaldo de esta app (la tabla productos no es como la de esta app)"));

    ServicioRespaldos::restaurar(m_dueno, antiguo, ruta(), [&] { db().cerrar(); });
    // Opened read-only so that this connection does not upgrade the file itself: the version found
    // is the one the restore left.
    BaseDatos restaurada(ruta(), ModoApertura::soloLectura);
    EXPECT_EQ(restaurada.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), db::kVersionEsquema);
    // Cache objects are taken out before comparing, since they are not part of the schema that the
    // signature describes. An empty result means no difference.
    EXPECT_EQ(db::diferenciaDeEsquema(db::firmaDeVersion(db::kVersionEsquema),
                                      db::sinObjetos(db::firmaEsquema(restaurada.conexion()), db::esObjetoDeCache)),
              std::nullopt);
}

// Kills a restore in another process, first at a known point and then at varying ones, and checks
// that the live file stays whole and the private copies are removed.
TEST_F(Respaldos, UnaRestauracionMuertaNoDejaSuCopiaParaSiempre) {
    db().transaccion([&] {
        for (int i = 0; i < 300; ++i) {
            vender();
        }
    });
    const QString respaldo = servicio().respaldar(carpeta());
    // The two sales of the fixture plus 300. The live file gets one more, so the count tells which
    // file is in place.
    const qint64 enRespaldo = 302;
    vender();
    const qint64 enViva = 303;
    // An SQLite connection must not be carried across a fork, so the live one is closed before the
    // first child exists.
    db().cerrar();

    // Killed at a fixed point: its copy made and checked, the live file about to be closed.
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        close(tubo[0]);
        try {
            // When the callback runs, the private copy is ready and the live file is untouched.
            // The child reports this through the pipe and then sleeps until it is killed.
            ServicioRespaldos::restaurar(m_dueno, respaldo, ruta(), [&] {
                const char listo = 1;
                if (write(tubo[1], &listo, 1) == 1) {
                    for (;;) {
                        pause();
                    }
                }
            });
        } catch (...) {
        }
        // Leaves at once, without running destructors or exit handlers, which in the child would
        // act on the folder and the test state of the parent.
        _exit(3);
    }
    // With the parent's writing end closed, a child that dies early makes the read below return 0
    // instead of blocking for ever.
    close(tubo[1]);
    char listo = 0;
    ASSERT_EQ(read(tubo[0], &listo, 1), 1);
    close(tubo[0]);
    // SIGKILL cannot be caught, so the child has no chance to clean up.
    kill(hijo, SIGKILL);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    // Ended by the signal and not by its own exit, so the child really was stopped inside the
    // callback.
    ASSERT_TRUE(WIFSIGNALED(estado));
    const QStringList dejados = temporalesEn(m_dir.path());
    ASSERT_EQ(dejados.size(), 1);
    // Shows that what stayed behind is a copy with data and not an empty placeholder.
    EXPECT_GT(QFileInfo(m_dir.filePath(dejados.front())).size(), 100 * 1024);

    // The next open removes it, and the live file is the one it was.
    ServicioRespaldos::quitarTemporales(ruta());
    EXPECT_TRUE(temporalesEn(m_dir.path()).isEmpty());
    EXPECT_EQ(ventasEn(ruta()), enViva);

    // Killed at any moment: the next restore starts by removing what the dead one left, and the live file is
    // always one of the two, whole.
    for (int i = 0; i < 8; ++i) {
        hijo = fork();
        ASSERT_GE(hijo, 0);
        if (hijo == 0) {
            try {
                ServicioRespaldos::restaurar(m_dueno, respaldo, ruta());
            } catch (...) {
            }
            _exit(0);
        }
        // The pause grows from 0 to 21 milliseconds in steps of 3, so the signal lands at
        // different stages. A child that has already finished waits to be collected, and the
        // signal does it no harm.
        usleep(static_cast<useconds_t>(3000 * i));
        kill(hijo, SIGKILL);
        waitpid(hijo, &estado, 0);
        ServicioRespaldos::quitarTemporales(ruta());
        EXPECT_TRUE(temporalesEn(m_dir.path()).isEmpty()) << i;
        const qint64 ventas = ventasEn(ruta());
        // Once one of the children completes the swap the count stays at 302, so either value is
        // right in the rounds after it.
        EXPECT_TRUE(ventas == enViva || ventas == enRespaldo) << ventas;
    }
    ServicioRespaldos::restaurar(m_dueno, respaldo, ruta());
    EXPECT_EQ(ventasEn(ruta()), enRespaldo);
    EXPECT_TRUE(temporalesEn(m_dir.path()).isEmpty());
}

// Operating system failures have to reach the user as Spanish sentences that name the path and the
// reason.
TEST_F(Respaldos, LosErroresDeArchivoSonFrasesEnEspanol) {
    const QString respaldo = servicio().respaldar(carpeta());
    const auto nativa = [](const QString& r) { return QDir::toNativeSeparators(r); };
    const QString carpetaSuelta = archivo(QStringLiteral("una carpeta"));
    ASSERT_TRUE(QDir().mkpath(carpetaSuelta));
    const QString noExiste = archivo(QStringLiteral("no_existe.sqlite"));
    const QString leyendo = QStringLiteral("No es un respaldo de esta app (no se pudo leer el archivo: ");
    esperarError<ErrorFormato>([&] { ServicioRespaldos::verificar(carpetaSuelta); },
                               leyendo + nativa(carpetaSuelta) + QStringLiteral(" es una carpeta, no un archivo)"));
    esperarError<ErrorFormato>([&] { ServicioRespaldos::restaurar(m_dueno, noExiste, ruta(), [] {}); },
                               leyendo + nativa(noExiste) + QStringLiteral(" no existe)"));

    const QString ocupado = archivo(QStringLiteral("ocupado"));
    escribir(ocupado, "un archivo");
    // A plain file stands where a parent folder is needed. The message names both the folder that
    // was wanted and the file in the way.
    esperarError<ErrorEstado>([&] { servicio().respaldar(ocupado + QStringLiteral("/Respaldos")); },
                              QStringLiteral("No se pudo crear la carpeta de respaldos ") +
                                  nativa(ocupado + QStringLiteral("/Respaldos")) + QStringLiteral(": ") +
                                  nativa(ocupado) + QStringLiteral(" es un archivo, no una carpeta."));

    // A full disk, as the system reports it when a write finds no room.
    QFile lleno(QStringLiteral("/dev/full"));
    if (lleno.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        EXPECT_EQ(lleno.write(QByteArray(4096, 'x')), -1);
        EXPECT_EQ(motivoArchivo(lleno), QStringLiteral("el disco está lleno: libera espacio y vuelve a intentarlo"));
    }

    // Without permission: run as a user that is not root, on files it may not use.
    QTemporaryDir abierta;
    // Other users may list and read this folder but not write in it.
    ASSERT_TRUE(QFile::setPermissions(abierta.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                          QFile::ExeGroup));
    const QString cerrado = abierta.filePath(QStringLiteral("cerrado.sqlite"));
    ASSERT_TRUE(QFile::copy(respaldo, cerrado));
    // No permission at all: even reading the file fails for a user who is not root.
    ASSERT_TRUE(QFile::setPermissions(cerrado, QFileDevice::Permissions()));
    const QString legible = abierta.filePath(QStringLiteral("legible.sqlite"));
    ASSERT_TRUE(QFile::copy(respaldo, legible));
    // This one can be read and passes the check, so the restore fails later, when it tries to
    // create its private copy in the folder.
    ASSERT_TRUE(QFile::setPermissions(legible, QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup));
    // Root ignores these permission bits, so both attempts run in a child that gives up root. The
    // two messages come back joined by a line break, and no value means that the change of user
    // was not possible.
    const auto texto = enHijoSinRoot([&] {
        return errorDe<ErrorFormato>([&] { ServicioRespaldos::verificar(cerrado); }).toUtf8() + '\n' +
               errorDe<ErrorEstado>([&] {
                   ServicioRespaldos::restaurar(m_dueno, legible, abierta.filePath(QStringLiteral("pos.sqlite")));
               }).toUtf8();
    });
    if (!texto) {
        GTEST_SKIP() << "no se pudo dejar de ser root";
    }
    EXPECT_EQ(QString::fromUtf8(*texto),
              leyendo + QStringLiteral("no hay permiso para usar ") + nativa(cerrado) + QStringLiteral(")\n") +
                  QStringLiteral("No se pudo crear un archivo junto a ") +
                  nativa(abierta.filePath(QStringLiteral("pos.sqlite"))) +
                  QStringLiteral(": no hay permiso para escribir en ") + nativa(abierta.path()) + QLatin1Char('.'));
}

// A damaged database can go on selling, so nothing but a check reveals it. Its backups must not
// push out the good ones.
TEST_F(Respaldos, UnArchivoDanadoVendeIgualPeroSuCopiaQuedaAparte) {
    // Fills the quota of fourteen, so that one more file in the folder would cost the oldest good
    // backup.
    for (int i = 0; i < 14; ++i) {
        m_reloj.avanzar(std::chrono::hours(1));
        servicio().respaldar(carpeta());
    }
    const QStringList buenos = ServicioRespaldos::respaldos(carpeta());
    ASSERT_EQ(buenos.size(), 14);
    const auto ultimo = db().leerConfig(kClaveUltimoRespaldo);
    EXPECT_TRUE(servicio().danos().isEmpty());
    // An empty list means that the check ran and found nothing, unlike no value, which means that
    // it did not run there.
    EXPECT_EQ(ServicioRespaldos::danosAparte(ruta()), QStringList());

    // A page that selling never reads, overwritten: the root of the purchases' date index.
    const qint64 pagina = contar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'idx_compras_fecha'"));
    const qint64 tamano = contar(QStringLiteral("PRAGMA page_size"));
    // Closing first ensures that the damage is written to a file nobody holds open, and that the
    // new connection reads it from disk.
    db().cerrar();
    {
        QFile f(ruta());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page 5 starts after four whole pages.
        ASSERT_TRUE(f.seek((pagina - 1) * tamano));
        f.write(QByteArray(static_cast<qsizetype>(tamano), '\x5A'));
    }
    m_db = std::make_unique<BaseDatos>(ruta());
    vender();
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ventas")), 3);

    // Only the check tells, and the nightly backup keeps its copy apart from the good ones.
    const QStringList danos = servicio().danos();
    ASSERT_FALSE(danos.isEmpty());
    EXPECT_TRUE(danos.front().contains(QStringLiteral("Page %1").arg(pagina))) << danos.front().toStdString();
    // The check on a connection of its own says the same, and reads while the till's connection is writing a sale.
    db().transaccion([&] {
        vender();
        EXPECT_EQ(ServicioRespaldos::danosAparte(ruta()), danos);
    });
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ventas")), 4);
    // Gives the next copy a name of its own, different from the fourteenth backup's.
    m_reloj.avanzar(std::chrono::hours(1));
    const QString aparte = QDir(carpeta()).filePath(kCarpetaDanados);
    esperarError<ErrorEstado>(
        [&] { servicio().respaldar(carpeta()); },
        QStringLiteral("La base de datos de esta caja está dañada: su copia quedó aparte, en ") +
            QDir::toNativeSeparators(aparte) +
            QStringLiteral(", y no cuenta entre los respaldos buenos. Restaura el último respaldo bueno en Más › "
                           "Configuración › Ticket y hardware › Respaldos."));
    // The same fourteen files: the damaged copy was not added and no good one was removed.
    EXPECT_EQ(ServicioRespaldos::respaldos(carpeta()), buenos);
    EXPECT_EQ(ServicioRespaldos::respaldos(aparte).size(), 1);
    // The stored time remains that of the last good backup, so the failed one does not count as
    // done.
    EXPECT_EQ(db().leerConfig(kClaveUltimoRespaldo), ultimo);
}

// Here the separate check declines and returns no value, which leaves the work to the till's own
// connection.
TEST_F(Respaldos, SinElRegistroPrevioOSinAbrirLaLaRevisionNoVaAparte) {
    // With the rollback journal a reader would hold back every commit of the till until it ends.
    const QString otra = archivo(QStringLiteral("diario.sqlite"));
    // The temporary connection closes at the end of the statement. The file it leaves uses
    // SQLite's default rollback journal.
    db::Conexion(otra, db::ModoApertura::lecturaEscritura).ejecutarVarias(QStringLiteral("CREATE TABLE t (x)"));
    EXPECT_EQ(ServicioRespaldos::danosAparte(otra), std::nullopt);
    // A file its own connection cannot open: the till's connection checks it instead.
    EXPECT_EQ(ServicioRespaldos::danosAparte(archivo(QStringLiteral("no_esta.sqlite"))), std::nullopt);
}

// Cache triggers are the exception to the strict comparison of definitions: their names are
// enough, because a restore builds them again.
TEST_F(Respaldos, LasCachesDeUnRespaldoSeAceptanPorNombreYSeRehacenAlPonerlo) {
    const QString respaldo = servicio().respaldar(carpeta());
    // A trigger with a cache's name but another body, planted in a copy: accepted by name, never installed.
    const QString plantado = archivo(QStringLiteral("plantado.sqlite"));
    ASSERT_TRUE(QFile::copy(respaldo, plantado));
    baseAjena(plantado, "DROP TRIGGER resumen_venta_alta; CREATE TRIGGER resumen_venta_alta AFTER INSERT ON ventas "
                        "BEGIN DELETE FROM pagos; END;");
    EXPECT_EQ(ServicioRespaldos::verificar(plantado), 2);
    ServicioRespaldos::restaurar(m_dueno, plantado, ruta(), [&] { db().cerrar(); });
    // The callback closed the till's connection, so a new one is opened on the restored file.
    m_db = std::make_unique<BaseDatos>(ruta());
    EXPECT_TRUE(cacheLista(db().conexion(), kCacheResumenVentas));
    EXPECT_TRUE(cacheLista(db().conexion(), kCacheBusquedaProductos));
    EXPECT_TRUE(cacheLista(db().conexion(), kCacheLineasPorProducto));
    // Inserting a sale is what would fire the planted trigger.
    vender();
    // Two restored payments and the new one. With the planted body in place the earlier ones would
    // be gone.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM pagos")), 3);
    // The rebuilt daily summary counts the two restored sales and also follows the new one.
    EXPECT_EQ(contar(QStringLiteral("SELECT SUM(tickets) FROM resumen_ventas_dia")), 3);
}
