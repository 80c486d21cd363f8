/*
 * Starts the whole program over a temporary data folder and checks what start-up and shutdown
 * leave on screen and on disk. Each test builds an Arranque, which fills in the start options with
 * test replacements and calls iniciarAplicacion; the Corrida it gets back leads to the running
 * state, and an empty one means the start was refused. The tests then look at the window's
 * content, the registered notices and the files beside pos.sqlite. Some start several times over
 * one folder, so when an Arranque is destroyed matters as much as when it is built.
 */
#include "entorno_prueba.h"
#include "estado/servicios.h"

#include "main.h"
#include "raiz.h"
#include "servicios/dispositivo.h"
#include "widgets/confirmacion.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace pos;
using namespace pos::app;

namespace {

// The program's start over a data folder, with a window of its own and the test platform.
struct Arranque {
    // The callbacks given to the program capture this object, so it has to stay where it was built
    // for as long as the run lasts. A refused start leaves both corrida and contenido empty.
    explicit Arranque(const QString& carpeta) {
        ventana.setLayout(new QVBoxLayout);
        ArranqueApp a;
        a.ventana = &ventana;
        a.ponerContenido = [this](QWidget* w) {
            contenido = w;
            ventana.layout()->addWidget(w);
        };
        a.plataforma = std::make_unique<PlataformaPrueba>();
        a.carpetaDatos = carpeta;
        a.carpetaDocumentos = carpeta + QStringLiteral("/Documentos");
        a.lectorCatalogo = [] { return std::optional<QString>(); };
        // Notes the exit code instead of ending the test process.
        a.finalizar = [this](int codigo) { terminaciones << codigo; };
        // A loopback address, so a check for updates does not go out to the network.
        a.actualizacion.urlDescargas = QStringLiteral("http://127.0.0.1:1/");
        corrida = iniciarAplicacion(std::move(a));
    }
    ~Arranque() {
        // The screens go before the run, because they work on the state it holds and would
        // otherwise outlive it. Deleting a null pointer does nothing, which covers a refused
        // start. The events still queued are delivered last, so they do not spill over into the
        // next start.
        delete contenido.data();
        corrida.reset();
        QCoreApplication::sendPostedEvents();
    }

    QWidget ventana;
    // Turns null by itself if something else deletes the widget first, so the destructor cannot
    // delete it twice.
    QPointer<QWidget> contenido;
    QList<int> terminaciones;
    std::unique_ptr<Corrida> corrida;
};

// Returns void because ASSERT_TRUE needs that. The file is closed, with its bytes written out,
// when the function ends, so a start that follows finds it complete.
void escribir(const QString& ruta, const QByteArray& bytes) {
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(bytes);
}

QString ultimoAviso() {
    const auto avisos = Confirmacion::registradas();
    return avisos.isEmpty() ? QString() : avisos.last().texto;
}

} // namespace

TEST(Main, UnaCarpetaNuevaAbreLaCajaYMuestraElPrimerUso) {
    QTemporaryDir dir;
    // Neither of these two nested folders exists yet, so the start has to create the whole path
    // before it can create the database.
    const QString carpeta = dir.filePath(QStringLiteral("Dalvenquia Quorvel/Quorvel POS"));
    Arranque a(carpeta);
    ASSERT_TRUE(a.corrida);
    ASSERT_TRUE(a.contenido);
    auto* raiz = dynamic_cast<PosApp*>(a.contenido.data());
    ASSERT_TRUE(raiz);
    // The state is still loading: the spinner.
    EXPECT_EQ(raiz->inicio().regla(), Regla::cargando);
    // The database file is already there while the state is still loading: opening it is part of
    // the start, and reading the till's data comes afterwards.
    EXPECT_TRUE(QFile::exists(carpeta + QStringLiteral("/pos.sqlite")));
    EXPECT_TRUE(esperarQue([&] { return raiz->inicio().regla() == Regla::primerUso; }));
    auto identidad = conDatos(a.corrida->estado(), [](Servicios&, db::BaseDatos& datos) {
        return std::make_pair(datos.leerConfig(kClaveDispositivo), datos.leerConfig(kClaveSerie));
    });
    ASSERT_TRUE(aguardar(identidad));
    // A missing identifier counts as an empty text, so it fails here on its length.
    EXPECT_EQ(identidad.result().first.value_or(QString()).size(), 36);
    EXPECT_EQ(identidad.result().second, QStringLiteral("A"));
    EXPECT_EQ(a.corrida->estado().archivoBaseDatos(), carpeta + QStringLiteral("/pos.sqlite"));
    EXPECT_EQ(&a.corrida->estado().plataforma(), &a.corrida->plataforma()); // the runner's, for every screen
}

TEST(Main, AlTerminarLaBaseQuedaEnUnSoloArchivoYSeSueltaElCandado) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("pos.sqlite"));
    Arranque a(dir.path());
    ASSERT_TRUE(a.corrida);
    auto dispositivo = conDatos(a.corrida->estado(),
                                [](Servicios&, db::BaseDatos& datos) { return datos.leerConfig(kClaveDispositivo); });
    ASSERT_TRUE(aguardar(dispositivo));
    ASSERT_TRUE(QFile::exists(base + QStringLiteral("-wal"))); // open: the write-ahead log beside it

    // Ends the run while its Arranque is still alive, so what follows depends on terminar and not
    // on the destructor.
    a.corrida->terminar();
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(base + QStringLiteral(".lock")));
    // The file alone holds everything: the next start finds the same till.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("copia")));
    // Copies the main file alone. Anything left only in the write-ahead log would be lost here.
    ASSERT_TRUE(QFile::copy(base, dir.filePath(QStringLiteral("copia/pos.sqlite"))));
    Arranque copia(dir.filePath(QStringLiteral("copia")));
    ASSERT_TRUE(copia.corrida);
    auto enLaCopia = conDatos(copia.corrida->estado(),
                              [](Servicios&, db::BaseDatos& datos) { return datos.leerConfig(kClaveDispositivo); });
    ASSERT_TRUE(aguardar(enLaCopia));
    // A new folder gets an identifier of its own, so finding the same one shows that the content
    // travelled in the single file.
    EXPECT_EQ(enLaCopia.result(), dispositivo.result());
    Arranque otra(dir.path());
    EXPECT_TRUE(otra.corrida); // the lock was released
}

TEST(Main, UnaSegundaCopiaNoAbreNadaYLoDice) {
    QTemporaryDir dir;
    {
        // The inner block destroys both starts at its end, the second one first, before the folder
        // is opened again below.
        Arranque primera(dir.path());
        ASSERT_TRUE(primera.corrida);
        Confirmacion::olvidarRegistradas();
        // The answer to the notice is set before the second start, so nobody has to press a
        // button. Forgetting the earlier notices makes the last one belong to this start.
        Confirmacion::siguienteRespuesta(true);
        Arranque segunda(dir.path());
        EXPECT_FALSE(segunda.corrida);
        EXPECT_FALSE(segunda.contenido);
        EXPECT_EQ(ultimoAviso(), mensajeYaAbierto());
    }
    // Once the first is gone, the folder opens again.
    Arranque otra(dir.path());
    EXPECT_TRUE(otra.corrida);
}

TEST(Main, UnaCopiaQueMurioNoImpideAbrir) {
    QTemporaryDir dir;
    // A lock left behind by a process that no longer exists.
    escribir(dir.filePath(QStringLiteral("pos.sqlite.lock")),
             "999999\nquorvel_pos\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // The lock names this same machine, so its process number can be looked up here. No process
    // 999999 is running, so the lock counts as abandoned and does not stop the start.
    Arranque a(dir.path());
    EXPECT_TRUE(a.corrida);
}

TEST(Main, AlAbrirQuitaLasCopiasDeUnaRestauracionQueMurio) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("pos.sqlite"));
    // A temporary copy of the database, the two companion files SQLite may leave beside it, and a
    // copy of the backup made before restoring.
    for (const char* nombre : {"pos.sqlite.tmp-Ab12Cd", "pos.sqlite.tmp-Ab12Cd-wal", "pos.sqlite.tmp-Ab12Cd-shm",
                               "pos.sqlite.antes_de_restaurar.tmp-x9Y8z7"}) {
        escribir(dir.filePath(QString::fromUtf8(nombre)), QByteArray(8192, 'r'));
    }
    // Files of the user that only look alike stay.
    escribir(dir.filePath(QStringLiteral("pos.sqlite.tmp-mio.txt")), "mio");
    // This one has the right ending but belongs to another database; the one above belongs to this
    // database but has a different ending. Both parts of the name have to match before a file is
    // deleted.
    escribir(dir.filePath(QStringLiteral("otra.sqlite.tmp-Ab12Cd")), "otra");
    Arranque a(dir.path());
    ASSERT_TRUE(a.corrida);
    // entryList sorts by name, so the expected list is in alphabetical order.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files),
              QStringList({QStringLiteral("otra.sqlite.tmp-Ab12Cd"), QStringLiteral("pos.sqlite.tmp-mio.txt")}));
    EXPECT_TRUE(QFile::exists(base));
}

TEST(Main, UnaBaseQueNoAbreLoDiceYNoMuestraLaVentana) {
    QTemporaryDir dir;
    // These bytes lack the header of an SQLite database, so the file exists but cannot be opened
    // as one.
    escribir(dir.filePath(QStringLiteral("pos.sqlite")), QByteArray(4096, 'x'));
    Confirmacion::olvidarRegistradas();
    Confirmacion::siguienteRespuesta(true);
    Arranque a(dir.path());
    EXPECT_FALSE(a.corrida);
    EXPECT_FALSE(a.contenido);
    EXPECT_TRUE(ultimoAviso().startsWith(QStringLiteral("No se pudo abrir la base de datos de la caja")))
        << ultimoAviso().toStdString();
    // The file was left as it was.
    QFile basura(dir.filePath(QStringLiteral("pos.sqlite")));
    ASSERT_TRUE(basura.open(QIODevice::ReadOnly));
    EXPECT_EQ(basura.readAll(), QByteArray(4096, 'x'));
}

// The toolkit's own texts speak Spanish from the start: a file chooser's labels and buttons ("Look in", "Open",
// "Cancel" before) and a text field's context menu.
TEST(Main, LosTextosDelToolkitEnEspanol) {
    QTemporaryDir dir;
    // The start is what puts the toolkit's texts in Spanish, so the dialog and the field are
    // created after it.
    Arranque a(dir.path());
    ASSERT_TRUE(a.corrida);

    QFileDialog selector(&a.ventana, QStringLiteral("Restaurar…"), dir.path());
    // The system's own dialog would bring its own texts and have no child widgets to search.
    selector.setOption(QFileDialog::DontUseNativeDialog);
    selector.setFileMode(QFileDialog::ExistingFile);
    selector.setAcceptMode(QFileDialog::AcceptOpen);
    auto* botones = selector.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(botones);
    QStringList textos;
    for (QAbstractButton* b : botones->buttons()) {
        // Removes the mark of the keyboard shortcut: "&Abrir" becomes "Abrir".
        textos << b->text().remove(u'&');
    }
    // The order of the buttons depends on the style and the platform, so only their texts are
    // compared.
    textos.sort();
    EXPECT_EQ(textos, QStringList({QStringLiteral("Abrir"), QStringLiteral("Cancelar")}));
    auto* buscarEn = selector.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_TRUE(buscarEn);
    EXPECT_EQ(buscarEn->text().remove(u'&'), QStringLiteral("Ver en:"));

    QLineEdit campo(QStringLiteral("Abarrotes Lupita"));
    // The caller owns the menu that this call creates.
    std::unique_ptr<QMenu> menu(campo.createStandardContextMenu());
    QStringList acciones;
    for (QAction* accion : menu->actions()) {
        if (!accion->isSeparator()) {
            // Keeps what comes before the tab, without the key combination: "&Copiar\tCtrl+C"
            // becomes "Copiar".
            acciones << accion->text().remove(u'&').section(u'\t', 0, 0);
        }
    }
    EXPECT_EQ(acciones, QStringList({QStringLiteral("Deshacer"), QStringLiteral("Rehacer"), QStringLiteral("Cortar"),
                                     QStringLiteral("Copiar"), QStringLiteral("Pegar"), QStringLiteral("Borrar"),
                                     QStringLiteral("Seleccionar todo")}));
}
