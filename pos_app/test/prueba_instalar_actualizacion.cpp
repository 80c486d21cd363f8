// Installing a newer version from the state, against a downloads site on loopback: only a signed installer whose
// bytes match is saved and started, with its four arguments, and then the program ends; every failure leaves the
// till running with nothing saved.
#include "sitio_descargas.h"

#include "dominio/errores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace pos;
using namespace pos::app;
using namespace std::chrono_literals;

namespace {

// A till that found 1.0.0 on the site.
struct Instalacion {
    explicit Instalacion(SitioDescargas& sitio, std::optional<qint64> anunciados = {}, bool firmado = true)
        : bytes(SitioDescargas::instalador()) {
        sitio.publicar("1.0.0", bytes, anunciados, firmado);
        e.emplace(sitio.opciones());
        auto revision = e->estado().revisarActualizacion();
        EXPECT_TRUE(aguardar(revision));
        EXPECT_TRUE(revision.result());
    }
    QFuture<void> instalar() {
        return e->estado().instalarActualizacion([this](double parte) { avance.push_back(parte); });
    }
    QStringList archivosGuardados() const {
        QStringList todos;
        const QDir carpeta(e->carpetaInstalador());
        for (const QString& sub : carpeta.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            todos << sub;
        }
        return todos;
    }
    QList<PlataformaPrueba::Llamada> programas() {
        QList<PlataformaPrueba::Llamada> lista;
        for (const auto& l : e->plataforma().llamadas()) {
            if (l.tipo == QStringLiteral("programa")) {
                lista << l;
            }
        }
        return lista;
    }

    QByteArray bytes;
    std::optional<EntornoPrueba> e;
    std::vector<double> avance;
};

const QStringList kArgumentos{QStringLiteral("/SILENT"), QStringLiteral("/SP-"), QStringLiteral("/NOCANCEL"),
                              QStringLiteral("/CLOSEAPPLICATIONS")};

} // namespace

TEST(InstalarActualizacion, UnInstaladorFirmadoYCompletoSeGuardaSeIniciaYElProgramaTermina) {
    SitioDescargas sitio;
    Instalacion i(sitio);
    sitio.servir(i.bytes);
    auto instalacion = i.instalar();
    ASSERT_TRUE(aguardar(instalacion));
    EXPECT_NO_THROW(instalacion.waitForFinished());

    const auto programas = i.programas();
    ASSERT_EQ(programas.size(), 1);
    const QFileInfo instalador(programas[0].datos.value(0));
    EXPECT_EQ(instalador.fileName(), QStringLiteral("Quorvel-POS-1.0.0-instalador.exe"));
    EXPECT_EQ(programas[0].datos.mid(1), kArgumentos);
    // In a folder of its own inside the temporary folder, with exactly the published bytes.
    EXPECT_EQ(QDir(instalador.absolutePath() + QStringLiteral("/..")).canonicalPath(),
              QDir(i.e->carpetaInstalador()).canonicalPath());
    QFile archivo(instalador.filePath());
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    EXPECT_EQ(archivo.readAll(), i.bytes);
    EXPECT_EQ(i.e->terminaciones(), QList<int>{0});

    // The progress reached the UI thread, growing, up to the whole.
    ASSERT_FALSE(i.avance.empty());
    EXPECT_TRUE(std::is_sorted(i.avance.begin(), i.avance.end()));
    EXPECT_EQ(i.avance.back(), 1.0);
}

// Each failure gives its sentence, saves nothing, starts nothing and the program goes on.
TEST(InstalarActualizacion, CadaFalloDaSuFraseYNoGuardaNiIniciaNada) {
    const QString cortada = QStringLiteral("Se cortó la descarga. Revisa el internet e inténtalo de nuevo.");
    struct Caso {
        const char* nombre;
        bool firmado;
        std::function<RespuestaPrueba(const QByteArray&)> respuesta; // none: the site is never asked
        QString frase;
    };
    const auto cambiados = [](QByteArray b) {
        b[4321] = static_cast<char>(b[4321] ^ 0x20);
        return b;
    };
    const std::vector<Caso> casos{
        {"404", true, [](const QByteArray&) { return RespuestaPrueba{.estado = 404, .tipo = "text/plain"}; },
         QStringLiteral("No se pudo descargar la versión nueva (404)")},
        {"sin firma", false, nullptr, QStringLiteral("La versión nueva no tiene una firma válida; no se instalará.")},
        {"otros bytes", true,
         [&](const QByteArray& b) {
             return RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = cambiados(b).toStdString()};
         },
         QStringLiteral("La descarga llegó incompleta. Inténtalo de nuevo.")},
        {"cortada", true,
         [](const QByteArray& b) {
             return RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = b.toStdString(), .cortar = true};
         },
         cortada},
        // Silent for 4 s against the 2 s the download may go without a byte.
        {"detenida", true,
         [](const QByteArray& b) {
             return RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = b.toStdString(), .pausa = 4s};
         },
         cortada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        SitioDescargas sitio;
        Instalacion i(sitio, std::nullopt, c.firmado);
        if (c.respuesta) {
            sitio.servir(c.respuesta(i.bytes));
        }
        EXPECT_EQ(falloDe<ErrorArgumento>(i.instalar()), c.frase);
        EXPECT_EQ(sitio.descargas(), c.respuesta ? 1u : 0u);
        EXPECT_TRUE(i.archivosGuardados().isEmpty()) << i.archivosGuardados().join(u' ').toStdString();
        EXPECT_TRUE(i.programas().isEmpty());
        EXPECT_TRUE(i.e->terminaciones().isEmpty());
        // The version stays offered, and the till works on.
        EXPECT_TRUE(i.e->estado().versionNueva());
        EXPECT_TRUE(aguardar(i.e->estado().ultimoRespaldo()));
    }
}

// Where the platform cannot run the installer (any system but Windows), the till says so and goes on; the checked
// file is not kept.
TEST(InstalarActualizacion, SiElSistemaNoPuedeAbrirElInstaladorLaCajaSigue) {
    SitioDescargas sitio;
    Instalacion i(sitio);
    i.e->plataforma().inicioDeProgramas(InicioPrograma::noDisponible);
    sitio.servir(i.bytes);
    EXPECT_EQ(falloDe<ErrorEstado>(i.instalar()),
              QStringLiteral("El instalador de la versión nueva es un programa de Windows: en este equipo no se puede "
                             "abrir. La caja sigue funcionando con esta versión."));
    ASSERT_EQ(i.programas().size(), 1);
    i.e->asentar();
    EXPECT_TRUE(i.archivosGuardados().isEmpty());
    EXPECT_TRUE(i.e->terminaciones().isEmpty());
    EXPECT_TRUE(aguardar(i.e->estado().ultimoRespaldo()));

    i.e->plataforma().inicioDeProgramas(InicioPrograma::fallido);
    sitio.servir(i.bytes);
    EXPECT_EQ(falloDe<ErrorEstado>(i.instalar()),
              QStringLiteral("No se pudo abrir el instalador de la versión nueva. Inténtalo de nuevo."));
    i.e->asentar();
    EXPECT_TRUE(i.archivosGuardados().isEmpty());
    EXPECT_TRUE(i.e->terminaciones().isEmpty());
}

TEST(InstalarActualizacion, SinVersionNuevaOSinInstaladorNoSePideNada) {
    SitioDescargas sitio;
    EntornoPrueba e(sitio.opciones());
    EXPECT_EQ(falloDe<ErrorEstado>(e.estado().instalarActualizacion({})), QStringLiteral("No hay versión nueva"));

    // A version published without a Windows installer.
    ServidorPrueba sinInstalador;
    sinInstalador.alRecibir([](const PeticionRecibida&) { return RespuestaPrueba::json({{"version", "1.0.0"}}); });
    OpcionesEntorno o = sitio.opciones();
    o.urlDescargas = sinInstalador.base();
    EntornoPrueba otra(o);
    auto revision = otra.estado().revisarActualizacion();
    ASSERT_TRUE(aguardar(revision));
    ASSERT_TRUE(revision.result());
    EXPECT_EQ(falloDe<ErrorArgumento>(otra.estado().instalarActualizacion({})),
              QStringLiteral("No hay instalador publicado"));
    EXPECT_EQ(sinInstalador.peticiones().size(), 1u); // version.json only
}
