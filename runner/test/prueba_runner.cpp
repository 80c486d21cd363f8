#include "plataforma_qt.h"
#include "windows/utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace quorvel::runner;

namespace {

// The program installed in a folder of its own with a stand-in application in its "data" folder, and a working
// directory elsewhere that holds a planted "data" folder of its own.
class Runner : public ::testing::Test {
protected:
    // The folders come first because QFile::copy does not create them. Both libraries are named
    // libapp.so, so the only thing that decides which one is loaded is the folder searched. A
    // failed ASSERT here makes the framework skip the test body.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(instalado() + QStringLiteral("/data")));
        ASSERT_TRUE(QDir().mkpath(trabajo() + QStringLiteral("/data")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(POS_RUNNER), programa()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(POS_APP_JUNTO), instalado() + QStringLiteral("/data/libapp.so")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(POS_APP_PLANTADA), trabajo() + QStringLiteral("/data/libapp.so")));
    }

    QString instalado() const { return m_dir.filePath(QStringLiteral("instalado")); }
    QString trabajo() const { return m_dir.filePath(QStringLiteral("trabajo")); }
    // The copy, not the built program: its neighbouring "data" folder can then be removed or
    // spoiled by a test.
    QString programa() const { return instalado() + QStringLiteral("/quorvel_pos"); }

    // The code stays -1 when the program crashes or runs out of time, so such a run cannot pass
    // for an exit with 0 or 1.
    struct Salida {
        int codigo = -1;
        QStringList lineas;
        QString error;
    };

    // Qt's "offscreen" platform gives the program windows without a display, so these tests also
    // run on a machine with no graphical session.
    static QProcessEnvironment entorno() {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return e;
    }

    Salida correr(const QStringList& argumentos, QProcessEnvironment e = entorno()) {
        QProcess p;
        p.setWorkingDirectory(trabajo());
        p.setProcessEnvironment(e);
        p.start(programa(), argumentos);
        Salida s;
        // After a time-out the child is killed and waited for, so that no running process is left
        // to the QProcess destructor. ADD_FAILURE is used because a fatal ASSERT cannot stand in a
        // function that returns a value.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "el programa no terminó";
            return s;
        }
        // exitCode() means something only after a normal exit.
        s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Dropping empty parts removes the piece after the last newline: "app:junto\nabi:2\n"
        // gives two lines, not three.
        s.lineas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        s.error = QString::fromUtf8(p.readAllStandardError());
        return s;
    }

    // Each test gets a fixture object of its own and so a new folder, deleted with its contents
    // afterwards; what one test breaks does not reach the next.
    QTemporaryDir m_dir;
};

// The values of one key in the order printed: from "visible:0", "foco:1", "visible:1" the prefix
// "visible:" gives "0", "1". Comparing the whole list therefore also catches a line that is
// missing or printed twice.
QStringList conPrefijo(const QStringList& lineas, const QString& prefijo) {
    QStringList r;
    for (const auto& l : lineas) {
        if (l.startsWith(prefijo)) {
            r << l.mid(prefijo.size());
        }
    }
    return r;
}

} // namespace

TEST_F(Runner, CargaLaAplicacionDeJuntoAlProgramaConSusArgumentos) {
    const Salida s = correr({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(s.codigo, 0) << s.error.toStdString();
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("app:")), QStringList{QStringLiteral("junto")});
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("arg:")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("abi:")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("titulo:")), QStringList{QStringLiteral("Quorvel POS")});
    // Size and position are printed before the content is set, so they are the ones the window's
    // constructor chose.
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("tamano:")), QStringList{QStringLiteral("1280x720")});
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("posicion:")), QStringList{QStringLiteral("10,10")});
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("foco:")), QStringList{QStringLiteral("1")}); // for the scanner
    // Hidden until the application gave it its content, shown right after.
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("visible:")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(conPrefijo(s.lineas, QStringLiteral("plataforma:")), QStringList{QStringLiteral("1")});

    const Salida sinArgumentos = correr({});
    EXPECT_EQ(sinArgumentos.codigo, 0);
    EXPECT_TRUE(conPrefijo(sinArgumentos.lineas, QStringLiteral("arg:")).isEmpty());
}

// With a second window open, Qt's own rule of quitting after the last window would keep the loop
// running, and the run would end in the 60 s time-out.
TEST_F(Runner, CerrarLaVentanaTerminaConCeroAunqueHayaOtraAbierta) {
    const Salida s = correr({QStringLiteral("otra-ventana")});
    EXPECT_EQ(s.codigo, 0) << s.error.toStdString();
}

TEST_F(Runner, SinCarpetaDataTerminaConUnoYNoUsaLaDelDirectorioDeTrabajo) {
    // The only libapp.so left is now the planted one in the working directory.
    ASSERT_TRUE(QDir(instalado() + QStringLiteral("/data")).removeRecursively());
    const Salida s = correr({});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(conPrefijo(s.lineas, QStringLiteral("app:")).isEmpty()); // the planted one never ran
}

TEST_F(Runner, UnaAplicacionQueNoArrancaOQueNoCargaTerminaConUno) {
    const Salida falla = correr({QStringLiteral("fallar")});
    EXPECT_EQ(falla.codigo, 1);
    EXPECT_EQ(conPrefijo(falla.lineas, QStringLiteral("visible:")), QStringList{QStringLiteral("0")});

    QFile basura(instalado() + QStringLiteral("/data/libapp.so"));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly | QIODevice::Truncate));
    basura.write("no soy una biblioteca");
    // Closing writes the buffered text out before the program tries to load the file.
    basura.close();
    const Salida s = correr({});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.lineas.isEmpty());
}

TEST_F(Runner, SinPantallaLoDiceEnUnaFraseYTermina) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Without these variables Qt is told neither a display nor a platform to use.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        e.remove(QString::fromLatin1(v));
    }
    const Salida s = correr({}, e);
    EXPECT_NE(s.codigo, 0);
    EXPECT_TRUE(s.lineas.isEmpty());
    const QStringList lineas = s.error.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line: further messages, such as Qt's own about a missing platform, would fail
    // here.
    ASSERT_EQ(lineas.size(), 1) << s.error.toStdString();
    EXPECT_TRUE(lineas.first().startsWith(QStringLiteral("Quorvel POS necesita una sesión gráfica")));
}

TEST_F(Runner, LaAplicacionVerdaderaCreaLaBaseDeLaCajaEnLaCarpetaDelUsuario) {
    ASSERT_TRUE(QFile::remove(instalado() + QStringLiteral("/data/libapp.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(POS_APP_REAL), instalado() + QStringLiteral("/data/libapp.so")));
    // The base catalogue ships in the data folder, where the application reads it.
    ASSERT_TRUE(QDir().mkpath(instalado() + QStringLiteral("/data/assets/catalogo")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(POS_ASSET_REAL),
                            instalado() + QStringLiteral("/data/assets/catalogo/catalogo_mx.csv.gz")));
    QProcessEnvironment e = entorno();
    // Both variables point into the temporary folder, which keeps the test away from the data of
    // the user who runs it.
    e.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("casa")));
    e.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("casa/datos")));
    const QString base = m_dir.filePath(QStringLiteral("casa/datos/Dalvenquia Quorvel/Quorvel POS/pos.sqlite"));

    QProcess p;
    p.setWorkingDirectory(trabajo());
    p.setProcessEnvironment(e);
    p.start(programa(), {});
    ASSERT_TRUE(p.waitForStarted());
    // The till starts: the file gets its schema, the device id and the series "A", and the base catalogue is loaded.
    QString serie;
    int largoDispositivo = 0;
    bool catalogo = false;
    QElapsedTimer reloj;
    reloj.start();
    // Ends when both the series and the catalogue have been seen, after 30 s, or as soon as the
    // program stops; the checks below tell these cases apart.
    while (reloj.elapsed() < 30000 && (serie.isEmpty() || !catalogo) && p.state() == QProcess::Running) {
        QThread::msleep(100);
        sqlite3* db = nullptr;
        // Read-only, so polling can neither create the file nor change what the application is
        // writing.
        if (QFile::exists(base) &&
            sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt* st = nullptr;
            // Until the table exists the preparation fails and the next round tries again. Three
            // scalar subqueries give one row even when a setting is missing; a missing series is
            // then NULL and the round is not counted.
            if (sqlite3_prepare_v2(db,
                                   "SELECT (SELECT valor FROM configuracion WHERE clave = 'serie'), "
                                   "(SELECT length(valor) FROM configuracion WHERE clave = 'dispositivo_id'), "
                                   "(SELECT count(*) FROM configuracion WHERE clave = 'version_catalogo_base')",
                                   -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
                serie = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                largoDispositivo = sqlite3_column_int(st, 1);
                catalogo = sqlite3_column_int(st, 2) == 1;
            }
            // The text of a column lives only until the statement is finalised, so it was copied
            // into a QString before this.
            sqlite3_finalize(st);
        }
        // Closed after a failed open too, since SQLite may hand back a handle even then; a null
        // one is ignored.
        sqlite3_close(db);
    }
    EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    // Checked before the kill, while the program that holds the lock is still running.
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".lock")));
    p.kill();
    p.waitForFinished();
    EXPECT_EQ(serie, QStringLiteral("A"));
    EXPECT_EQ(largoDispositivo, 36);
    EXPECT_TRUE(catalogo);
}

TEST(PlataformaRunner, SoloSeAbrenDireccionesWeb) {
    for (const char* u : {"https://quorvel.mx/ayuda", "http://192.168.1.5:8080/"}) {
        EXPECT_TRUE(urlPermitida(QUrl(QString::fromLatin1(u)))) << u;
    }
    for (const char* u :
         {"file:///etc/passwd", "javascript:alert(1)", "smb://servidor/x", "https://", "", "ms-settings:display"}) {
        EXPECT_FALSE(urlPermitida(QUrl(QString::fromLatin1(u)))) << u;
    }
}

TEST(PlataformaRunner, CompartirEsUnCorreoNuevo) {
    const QString asunto = QStringLiteral("Ticket A-12");
    // The line break becomes %0D%0A, and "&" becomes %26 so that it does not start another field
    // of the address. With a null subject the field is left out altogether.
    EXPECT_EQ(urlCorreo(QStringLiteral("Total: $10.00\nGracias & adiós"), &asunto).toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:?subject=Ticket%20A-12&body=Total%3A%20%2410.00%0D%0AGracias%20%26%20adi%C3%B3s"));
    EXPECT_EQ(urlCorreo(QStringLiteral("hola"), nullptr).toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:?body=hola"));
}

#ifndef _WIN32
// The one program the application starts is its Windows installer: here the runner refuses it and nothing runs.
TEST(PlataformaRunner, FueraDeWindowsNoSeIniciaNingunPrograma) {
    const QuorvelPlataforma p = plataformaQt(nullptr);
    ASSERT_TRUE(p.iniciarPrograma);
    const char* argumentos[] = {"/SILENT", "/SP-"};
    EXPECT_EQ(p.iniciarPrograma(p.contexto, "/bin/true", argumentos, 2), -1);
    // The system layer answers -1 here to whatever it is given, so the 0 shows that an empty
    // program path is turned away before reaching it.
    EXPECT_EQ(p.iniciarPrograma(p.contexto, "", nullptr, 0), 0);
}
#endif

TEST(PlataformaRunner, FiltroDeTiposDelSelector) {
    const char* respaldos[] = {"sqlite", "db"};
    const char* csv[] = {"csv"};
    const QuorvelGrupoTipos grupos[] = {{"Respaldos", respaldos, 2}, {"Hojas CSV", csv, 1}};
    // The groups are joined with ";;", the separator Qt's file dialogs expect between filters.
    EXPECT_EQ(filtroDeTipos(grupos, 2), QStringLiteral("Respaldos (*.sqlite *.db);;Hojas CSV (*.csv)"));
    EXPECT_EQ(filtroDeTipos(nullptr, 0), QString());
}

TEST(ArgumentosWindows, DeUtf16AUtf8) {
    using quorvel::runner::win::utf16AUtf8;
    EXPECT_EQ(utf16AUtf8(nullptr), "");
    EXPECT_EQ(utf16AUtf8(u""), "");
    EXPECT_EQ(utf16AUtf8(u"a b"), "a b");
    EXPECT_EQ(utf16AUtf8(u"Año €"), "A\xC3\xB1o \xE2\x82\xAC");
    EXPECT_EQ(utf16AUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80"); // a surrogate pair
    // Written as arrays because a string literal cannot hold an unpaired surrogate.
    const char16_t altaSola[] = {u'a', 0xD83D, u'b', 0};
    const char16_t bajaSola[] = {0xDE00, 0};
    const char16_t altaAlFinal[] = {u'x', 0xD83D, 0};
    EXPECT_EQ(utf16AUtf8(altaSola), "");
    EXPECT_EQ(utf16AUtf8(bajaSola), "");
    EXPECT_EQ(utf16AUtf8(altaAlFinal), "");
    const char16_t conCero[] = {u'a', 0, u'b', 0};
    EXPECT_EQ(utf16AUtf8(conCero), "a");

    // A longer argument is cut at 32767 units; a pair split by the cut leaves an unpaired surrogate.
    std::u16string largo(40000, u'z');
    EXPECT_EQ(utf16AUtf8(largo.c_str()), std::string(32767, 'z'));
    // The high surrogate is unit 32767, the last one kept, and its partner falls past the cut.
    // With one "z" fewer, below, the pair ends exactly at the limit and adds its 4 bytes.
    std::u16string partido(32766, u'z');
    partido += u"\U0001F600";
    EXPECT_EQ(utf16AUtf8(partido.c_str()), "");
    std::u16string entero(32765, u'z');
    entero += u"\U0001F600";
    EXPECT_EQ(utf16AUtf8(entero.c_str()).size(), 32765u + 4u);
}

int main(int argc, char** argv) {
    // A core application is enough: the windows belong to the child processes, so the test process
    // itself needs no display.
    QCoreApplication aplicacion(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
