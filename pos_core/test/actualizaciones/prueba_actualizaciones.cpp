/*
 * Exercises the update check end to end: version comparison, size text, digest check, parsing of
 * version.json, signature verification, download and saving of the installer. The fixture points
 * the options at a loopback server and gives them the public half of a key pair generated for the
 * test, so published objects can be signed on the spot. A typical test builds the JSON, queues
 * responses, calls the search or the download and then inspects the result, the error sentence or
 * the requests received. Responses must be queued before the call that consumes them. The last
 * test replaces the in-process signing with the real signing script.
 */
#include "actualizaciones/actualizaciones.h"

#include "actualizaciones/claves_prueba.h"
#include "sync/servidor_prueba.h"

#include "dominio/errores.h"
#include "version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pos;
using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

// Gives 64 lower-case hex digits, because toHex writes lower case. Tests that need the digest in
// upper case convert it themselves.
std::string sha256De(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The bytes of a pretend installer.
QByteArray instaladorDePrueba(qsizetype tamano = 300'000) {
    QByteArray bytes(tamano, Qt::Uninitialized);
    // The contents depend on the position alone, so two calls with one size give equal bytes. The
    // i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
    // is (1792 + 1) & 0xFF = 1. The loop also fills the whole buffer, which starts uninitialized.
    for (qsizetype i = 0; i < tamano; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Turns a call that should fail into its message, so that a test can compare the exact sentence.
// Only Error is caught; an exception of an unrelated type escapes and fails the test. A call that
// succeeds yields a marker text that matches none of the expected sentences.
template <class F> QString mensajeDe(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

} // namespace

TEST(NumerosDeVersion, SeComparanParteAParteContraLaVersionQueCorre) {
    EXPECT_EQ(versionActual(), QStringLiteral(POS_VERSION));
    // With one argument the comparison is against the running version, so the full version string
    // of this same build has to come out equal.
    EXPECT_EQ(compararVersiones(QStringLiteral(POS_VERSION_COMPLETA)), 0);
    const struct {
        const char* version;
        int esperado;
    } casos[] = {
        {"0.9.5", 0}, {"0.9.5+24", 0},  {"0.9.6", 1},    {"0.10", 1}, {"0.9.5.1", 1}, {"0.9.5.0", 0},
        {"0.9", -1},  {"0.9.4+99", -1}, {"1.0-beta", 1}, {"1", 1},    {"x.y.z", -1},  {"0.9.5-rc1", -1},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(compararVersiones(QString::fromLatin1(c.version), QStringLiteral("0.9.5")), c.esperado) << c.version;
    }
    // Compared as text, "2" would sort after "10"; this pins the numeric order.
    EXPECT_EQ(compararVersiones(QStringLiteral("2.0"), QStringLiteral("10.0")), -1);
}

TEST(NumerosDeVersion, ElTamanoVaEnMegasConUnDecimalRedondeadoLejosDeCero) {
    // A mega is 1,048,576 bytes here. 1,310,720 bytes are exactly 1.25 and must give 1.3, which
    // rounding half to even would turn into 1.2. The pair 52,428 and 52,429 sits on either side of
    // 0.05, so one byte changes the text from 0.0 to 0.1.
    const struct {
        qint64 bytes;
        const char* texto;
    } casos[] = {
        {1'048'576, "1.0 MB"}, {1'048'575, "1.0 MB"}, {1'310'720, "1.3 MB"}, // 1.25 exactly
        {786'432, "0.8 MB"},   {52'428, "0.0 MB"},    {52'429, "0.1 MB"},    {0, "0.0 MB"}, {157'286'400, "150.0 MB"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(tamano(c.bytes), QString::fromLatin1(c.texto)) << c.bytes;
    }
    EXPECT_EQ((Instalador{.bytes = 1'310'720}.tamano()), QStringLiteral("1.3 MB"));
}

TEST(NumerosDeVersion, LaHuellaSeComparaSinImportarMayusculas) {
    const QByteArray bytes = instaladorDePrueba(1000);
    const QString huella = QString::fromStdString(sha256De(bytes));
    EXPECT_TRUE(huellaCorrecta(bytes, huella.toUpper()));
    EXPECT_TRUE(huellaCorrecta({}, QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855")));
    QByteArray otro = bytes;
    // Flipping a single bit in the middle keeps the size equal, so only the digest can tell the
    // two arrays apart.
    otro[500] = static_cast<char>(otro[500] ^ 0x01);
    EXPECT_FALSE(huellaCorrecta(otro, huella));
    // A digest missing its last digit must not pass as a matching prefix.
    EXPECT_FALSE(huellaCorrecta(bytes, huella.left(63)));
}

// The downloads site on loopback, with the publisher's key made for the test.
class Actualizaciones : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may lower limits or change the key
    // in m_op without touching the others. The 16 MiB cap leaves room for the doubled 300,000-byte
    // body that one test serves.
    void SetUp() override {
        m_op.urlDescargas = m_sitio.base();
        m_op.clavePublica = m_claves.publica();
        m_op.limitesDescarga = LimitesHttp{2s, 2s, 20s, qint64{16} * 1024 * 1024};
    }

    // An installer object signed for the version, with the given bytes' size and digest.
    Json instalador(const std::string& version, const QByteArray& bytes,
                    const std::string& archivo = "Quorvel-POS-0.9.7.exe") const {
        // The signature covers the version and the digest, not the file name or the size. That is
        // why tests can vary `archivo` freely and still have a valid signature, while `version`
        // must be the exact string published beside this object, build suffix included.
        const std::string sha = sha256De(bytes);
        const QByteArray firma =
            m_claves.firmar(mensajeFirmado(QString::fromStdString(version), QString::fromStdString(sha)));
        return Json{
            {"archivo", archivo}, {"bytes", bytes.size()}, {"sha256", sha}, {"firma", firma.toBase64().toStdString()}};
    }

    void publicar(const Json& version) { m_sitio.encolar("/version.json", RespuestaPrueba::json(version)); }

    // Parses without any network traffic, so objects made this way leave the server's request list
    // empty.
    std::optional<VersionPublicada> leer(const Json& version) { return leerVersionPublicada(version, m_op); }

    // A well-signed 0.9.7 whose installer is `bytes`.
    VersionPublicada version096(const QByteArray& bytes) {
        // Going through the parser gives the same structure a search would return, with the
        // address filled in and firmaValida computed from the fixture's key, not set by hand.
        auto v = leer(Json{{"version", "0.9.7"}, {"windows", instalador("0.9.7", bytes)}});
        EXPECT_TRUE(v && v->instalador && v->instalador->firmaValida);
        return *v;
    }

    ServidorPrueba m_sitio;
    ParDeClaves m_claves;
    OpcionesActualizacion m_op;
};

TEST_F(Actualizaciones, UnaVersionMasNuevaLlegaConSuInstaladorFirmado) {
    const QByteArray bytes = instaladorDePrueba();
    Json publicada{
        {"version", "0.9.7+7"}, {"fecha", "2025-03-05T18:04:05Z"}, {"windows", instalador("0.9.7+7", bytes)}};
    // The signature was made over the lower-case digest. Publishing it in upper case therefore
    // checks that the case is folded both in the stored field and before the signature is
    // verified.
    publicada["windows"]["sha256"] = QString::fromStdString(sha256De(bytes)).toUpper().toStdString();
    // The android entry has a fractional size, a short digest and no signature, and still must not
    // prevent the Windows installer from being offered.
    publicada["android"] = Json{{"archivo", "quorvel.apk"}, {"bytes", 10.9}, {"sha256", "ab"}};
    publicar(publicada);

    const auto v = buscarActualizacion(m_op);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->version, QStringLiteral("0.9.7+7"));
    ASSERT_TRUE(v->fecha);
    EXPECT_EQ(fechaHoraIso(*v->fecha), QStringLiteral("2025-03-05T18:04:05.000Z"));
    ASSERT_TRUE(v->instalador);
    EXPECT_EQ(v->instalador->archivo, QStringLiteral("Quorvel-POS-0.9.7.exe"));
    EXPECT_EQ(v->instalador->bytes, 300'000);
    EXPECT_EQ(v->instalador->sha256, QString::fromStdString(sha256De(bytes))); // lower case
    EXPECT_EQ(v->instalador->url, m_sitio.base(QStringLiteral("/Quorvel-POS-0.9.7.exe")));
    EXPECT_EQ(v->instalador->tamano(), QStringLiteral("0.3 MB"));
    EXPECT_TRUE(v->instalador->firmaValida);

    // A single request proves that the search reads version.json alone; the installer is fetched
    // only by descargarInstalador.
    const auto peticiones = m_sitio.peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].metodo, "GET");
    EXPECT_EQ(peticiones[0].ruta, "/version.json");
}

TEST_F(Actualizaciones, SinWindowsLaVersionNuevaLlegaSinInstalador) {
    // A `windows` value that is a number or null counts as no installer, and a date text that
    // cannot be read counts as no date. Neither one discards the version itself.
    const Json sinInstalador[] = {
        Json{{"version", "0.9.7"}},
        Json{{"version", "0.9.7"}, {"windows", 5}, {"android", "no"}},
        Json{{"version", "0.9.7"}, {"windows", nullptr}, {"fecha", "ayer"}},
    };
    for (const auto& publicada : sinInstalador) {
        publicar(publicada);
        const auto v = buscarActualizacion(m_op);
        ASSERT_TRUE(v) << publicada.dump();
        EXPECT_FALSE(v->instalador) << publicada.dump();
        EXPECT_FALSE(v->fecha) << publicada.dump();
    }
}

TEST_F(Actualizaciones, CualquierFalloOVersionQueNoEsNuevaNoDaNada) {
    const Json windows = instalador("0.9.7", instaladorDePrueba(100));
    Json sinSha = windows;
    sinSha.erase("sha256");
    const auto conBytes = [&](const Json& valor) {
        Json w = windows;
        w["bytes"] = valor;
        return w;
    };
    // Only a 200 with a well-formed object and a newer version gives a result; 201 and 204 fail
    // even with a good body. A broken entry spoils the whole answer: the android object without
    // its digest discards a version whose Windows entry is good, and a numeric date is refused
    // although an unreadable text date is tolerated. The size 1e300 is a valid JSON number that no
    // 64-bit integer can hold.
    const struct {
        const char* caso;
        RespuestaPrueba respuesta;
    } casos[] = {
        {"404", RespuestaPrueba::json(Json{{"version", "0.9.7"}}, 404)},
        {"204", RespuestaPrueba::json(Json{{"version", "0.9.7"}}, 204)},
        {"201", RespuestaPrueba::json(Json{{"version", "0.9.7"}}, 201)},
        {"html", RespuestaPrueba{200, "text/html", "<html>0.9.7</html>"}},
        {"lista", RespuestaPrueba::json(Json::array({"0.9.7"}))},
        {"version numero", RespuestaPrueba::json(Json{{"version", 5}})},
        {"sin version", RespuestaPrueba::json(Json{{"windows", windows}})},
        {"igual", RespuestaPrueba::json(Json{{"version", POS_VERSION_COMPLETA}, {"windows", windows}})},
        {"vieja", RespuestaPrueba::json(Json{{"version", "0.9"}})},
        {"fecha numero", RespuestaPrueba::json(Json{{"version", "0.9.7"}, {"fecha", 5}})},
        {"android sin sha256",
         RespuestaPrueba::json(Json{{"version", "0.9.7"}, {"windows", windows}, {"android", sinSha}})},
        {"windows sin sha256", RespuestaPrueba::json(Json{{"version", "0.9.7"}, {"windows", sinSha}})},
        {"bytes texto", RespuestaPrueba::json(Json{{"version", "0.9.7"}, {"windows", conBytes("100")}})},
        {"bytes enorme", RespuestaPrueba::json(Json{{"version", "0.9.7"}, {"windows", conBytes(1e300)}})},
        {"redirección", RespuestaPrueba{302, "text/plain", ""}},
    };
    for (const auto& c : casos) {
        m_sitio.encolar("/version.json", c.respuesta);
        EXPECT_FALSE(buscarActualizacion(m_op)) << c.caso;
    }

    // Nobody listening.
    auto* cerrado = new ServidorPrueba;
    OpcionesActualizacion sinSitio = m_op;
    sinSitio.urlDescargas = cerrado->base();
    // The address is copied before the server goes away, which leaves a well-formed loopback URL
    // whose connection fails.
    delete cerrado;
    EXPECT_FALSE(buscarActualizacion(sinSitio));
}

TEST_F(Actualizaciones, UnaRespuestaTardiaNoDaNada) {
    RespuestaPrueba tarde = RespuestaPrueba::json(Json{{"version", "0.9.7"}});
    tarde.retraso = 1s;
    m_sitio.encolar("/version.json", tarde);
    // The reply would arrive after 1 s and the limit is 300 ms. Returning before 900 ms shows that
    // the limit ended the wait, not the late reply.
    m_op.limiteRevision = 300ms;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(buscarActualizacion(m_op));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 900ms);
}

TEST_F(Actualizaciones, LosNombresDelSitioDebenSerNombresSimples) {
    const QByteArray bytes = instaladorDePrueba(100);
    // The version later becomes part of a file name, so separators, spaces and line breaks are
    // refused. The last entry has 34 characters and fails on length alone, while one of 32 is
    // accepted further down.
    for (const char* version :
         {"1.0/../x", "0.9.7 beta", "", "1.0\\x", "0.9.7\n", "1234567890.1234567890.1234567890.1"}) {
        EXPECT_FALSE(leer(Json{{"version", version}})) << version;
    }
    // The file name is appended to the site's address, so it must not climb folders, even
    // percent-encoded, or start a query. A bad name rejects the whole version instead of just
    // dropping its installer.
    for (const char* archivo : {"../x.exe", "a/b.exe", "c:x.exe", "", ".", "..", "a\\b.exe", "%2e%2e", "x.exe?y=1",
                                "instalador con espacio.exe"}) {
        EXPECT_FALSE(leer(Json{{"version", "0.9.7"}, {"windows", instalador("0.9.7", bytes, archivo)}})) << archivo;
    }
    // Build suffixes, pre-release words and a long plain name are fine.
    for (const char* version : {"1.0-beta", "0.9.5+24", "12345678901234567890123456789012"}) {
        EXPECT_TRUE(leer(Json{{"version", version}})) << version;
    }
    // The longest accepted file name has 100 characters; the last check of this test adds one more
    // and must fail.
    const std::string largo(100, 'a');
    const auto v = leer(Json{{"version", "0.9.7"}, {"windows", instalador("0.9.7", bytes, largo)}});
    ASSERT_TRUE(v && v->instalador);
    EXPECT_EQ(v->instalador->url, m_sitio.base(QStringLiteral("/") + QString::fromStdString(largo)));
    EXPECT_FALSE(leer(Json{{"version", "0.9.7"}, {"windows", instalador("0.9.7", bytes, largo + "a")}}));
}

TEST_F(Actualizaciones, SoloUnaFirmaHechaParaEstaVersionYEstaHuellaConLaClaveDelEditorSeAcepta) {
    const QByteArray bytes = instaladorDePrueba(1000);
    const std::string sha = sha256De(bytes);
    // Signs any pairing of version and digest with any key, so each bad case below differs from
    // the good one in a single ingredient.
    const auto firma = [&](const char* version, const std::string& huella, const ParDeClaves& claves) {
        return claves.firmar(mensajeFirmado(QString::fromLatin1(version), QString::fromStdString(huella)))
            .toBase64()
            .toStdString();
    };
    const ParDeClaves otras;
    const std::string buena = firma("0.9.7", sha, m_claves);
    // The "63 bytes" case decodes the good signature, drops its last byte and encodes it again:
    // the base64 stays valid and only the length is wrong. The null in "falta" means that the
    // field is left out, not that a null is published.
    const struct {
        const char* caso;
        Json firma;
        bool valida;
    } casos[] = {
        {"buena", buena, true},
        {"otra versión", firma("0.9.8", sha, m_claves), false},
        {"otra huella", firma("0.9.7", sha256De("otro"), m_claves), false},
        {"otra clave", firma("0.9.7", sha, otras), false},
        {"no es base64", "esto-no-es-base64!", false},
        {"63 bytes", QByteArray::fromBase64(QByteArray::fromStdString(buena)).left(63).toBase64().toStdString(), false},
        {"número", 5, false},
        {"falta", nullptr, false},
    };
    for (const auto& c : casos) {
        Json windows{{"archivo", "Quorvel-POS-0.9.7.exe"}, {"bytes", bytes.size()}, {"sha256", sha}};
        if (!c.firma.is_null()) {
            windows["firma"] = c.firma;
        }
        // A bad signature never makes the file malformed: the version is offered, its installer unverified.
        const auto v = leer(Json{{"version", "0.9.7"}, {"windows", windows}});
        ASSERT_TRUE(v && v->instalador) << c.caso;
        EXPECT_EQ(v->instalador->firmaValida, c.valida) << c.caso;
        if (!c.valida) {
            // The correct bytes are made available on purpose: if the download went ahead it would
            // succeed, so the refusal can come only from the signature.
            m_sitio.encolar("/Quorvel-POS-0.9.7.exe",
                            RespuestaPrueba{200, "application/octet-stream", bytes.toStdString()});
            EXPECT_EQ(mensajeDe([&] { descargarInstalador(*v, {}, m_op); }),
                      QStringLiteral("La versión nueva no tiene una firma válida; no se instalará."))
                << c.caso;
        }
    }
    // An installer made up by hand with its flag set is checked again all the same.
    VersionPublicada falsa = version096(bytes);
    // version096 returned the installer with firmaValida set, and only the raw signature is
    // altered here. The download must verify the signature itself instead of relying on the flag.
    falsa.instalador->firma[0] = static_cast<char>(falsa.instalador->firma[0] ^ 0x01);
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(falsa, {}, m_op); }),
              QStringLiteral("La versión nueva no tiene una firma válida; no se instalará."));
    // A build without a key installs nothing.
    OpcionesActualizacion sinClave = m_op;
    sinClave.clavePublica.clear();
    // Parsed with the proper key, so its flag is true; the download with the keyless options must
    // still refuse it.
    const VersionPublicada buenaVersion = version096(bytes);
    EXPECT_FALSE(leerVersionPublicada(Json{{"version", "0.9.7"}, {"windows", instalador("0.9.7", bytes)}}, sinClave)
                     ->instalador->firmaValida);
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(buenaVersion, {}, sinClave); }),
              QStringLiteral("La versión nueva no tiene una firma válida; no se instalará."));
    // All the refusals above happened before any connection was made, even though installers were
    // queued.
    EXPECT_TRUE(m_sitio.peticiones().empty());

    VersionPublicada sinInstalador{.version = QStringLiteral("0.9.7")};
    // A version without an installer has its own sentence, distinct from the one for a bad
    // signature.
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(sinInstalador, {}, m_op); }),
              QStringLiteral("No hay instalador publicado"));
}

TEST_F(Actualizaciones, UnInstaladorBuenoSeDescargaConSuProgresoYSeGuardaEnUnaCarpetaPrivada) {
    const QByteArray bytes = instaladorDePrueba();
    const VersionPublicada v = version096(bytes);
    m_sitio.encolar("/Quorvel-POS-0.9.7.exe", RespuestaPrueba{200, "application/octet-stream", bytes.toStdString()});
    std::vector<double> avance;
    const QByteArray recibidos = descargarInstalador(
        v, [&](double f) { avance.push_back(f); }, m_op);
    EXPECT_EQ(recibidos, bytes);
    ASSERT_GT(avance.size(), 1u);
    // Progress is a fraction of the announced size. It arrives in more than one step, never goes
    // back, starts above zero and ends at exactly 1.0 when the sizes match.
    EXPECT_TRUE(std::is_sorted(avance.begin(), avance.end()));
    EXPECT_GT(avance.front(), 0.0);
    EXPECT_EQ(avance.back(), 1.0);

    QTemporaryDir tmp;
    const QString ruta = guardarInstalador(recibidos, v.version, tmp.path());
    const QFileInfo info(ruta);
    EXPECT_EQ(info.fileName(), QStringLiteral("Quorvel-POS-0.9.7-instalador.exe"));
    // Dropping the last path component gives the parent of the installer's folder, which has to be
    // the base folder passed in.
    EXPECT_EQ(QDir(info.absolutePath()).absolutePath().section(QLatin1Char('/'), 0, -2),
              QDir(tmp.path()).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    struct stat s {};
    ASSERT_EQ(stat(QFile::encodeName(info.absolutePath()).constData(), &s), 0);
    // Mode 0700 lets only the owner list, enter or write the folder that holds the executable.
    EXPECT_EQ(s.st_mode & 0777, 0700u);

    // Each installer gets a folder of its own; a version that is no plain name is refused.
    const QString otra = guardarInstalador(recibidos, v.version, tmp.path());
    EXPECT_NE(QFileInfo(otra).absolutePath(), info.absolutePath());
    EXPECT_THROW(guardarInstalador(recibidos, QStringLiteral("../../x"), tmp.path()), ErrorArgumento);
    // Two successful saves leave two folders. A third entry would mean that the refused version
    // had created something before failing.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
}

TEST_F(Actualizaciones, LasDescargasFallidasDanSuFraseYNoEscribenNada) {
    const QByteArray bytes = instaladorDePrueba();
    const VersionPublicada v = version096(bytes);
    const std::string ruta = "/Quorvel-POS-0.9.7.exe";
    const QString cortada = QStringLiteral("Se cortó la descarga. Revisa el internet e inténtalo de nuevo.");
    // Every temporary file of this process would land here.
    QTemporaryDir tmp;
    // Qt takes its temporary folder from TMPDIR on Unix. The old value is kept because the
    // environment belongs to the whole process and later tests share it; a null array means that
    // the variable was not set.
    const QByteArray tmpAnterior = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    m_sitio.encolar(ruta, RespuestaPrueba{404, "text/plain", "no está"});
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(v, {}, m_op); }),
              QStringLiteral("No se pudo descargar la versión nueva (404)"));

    // The same size, other bytes: the digest check fails after the whole download.
    QByteArray cambiados = bytes;
    cambiados[1234] = static_cast<char>(cambiados[1234] ^ 0x40);
    m_sitio.encolar(ruta, RespuestaPrueba{200, "application/octet-stream", cambiados.toStdString()});
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(v, {}, m_op); }),
              QStringLiteral("La descarga llegó incompleta. Inténtalo de nuevo."));

    // More than announced: progress goes past 1 and is passed on.
    std::vector<double> avance;
    // The body is 600,000 bytes against 300,000 announced, hence a final progress of 2.0. It stays
    // under the 16 MiB cap, so it is read whole and fails afterwards on its contents.
    m_sitio.encolar(ruta, RespuestaPrueba{200, "application/octet-stream", (bytes + bytes).toStdString()});
    EXPECT_EQ(mensajeDe([&] {
                  descargarInstalador(
                      v, [&](double f) { avance.push_back(f); }, m_op);
              }),
              QStringLiteral("La descarga llegó incompleta. Inténtalo de nuevo."));
    ASSERT_FALSE(avance.empty());
    EXPECT_EQ(avance.back(), 2.0);

    // A body that stops for 1 s against a 300 ms limit.
    m_op.limitesDescarga.sinDatos = 300ms;
    m_sitio.encolar(ruta,
                    RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = bytes.toStdString(), .pausa = 1s});
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(v, {}, m_op); }), cortada);
    // The pause alone lasts 1 s, so finishing sooner shows that the 300 ms limit without data cut
    // the transfer. That limit stays in force for the rest of this test.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 900ms);

    // A body past a 1 MiB cap stops early.
    const QByteArray grande = instaladorDePrueba(3 * 1024 * 1024);
    // The announcement is signed and states the true size of 3 MiB, so nothing but the lowered cap
    // can stop this download.
    const VersionPublicada vGrande = version096(grande);
    m_op.limitesDescarga.maxBytes = 1024 * 1024;
    avance.clear();
    m_sitio.encolar(ruta, RespuestaPrueba{200, "application/octet-stream", grande.toStdString()});
    EXPECT_EQ(mensajeDe([&] {
                  descargarInstalador(
                      vGrande, [&](double f) { avance.push_back(f); }, m_op);
              }),
              cortada);
    // Multiplying the fraction by the announced size recovers the bytes reported. None may exceed
    // the 1 MiB cap, so progress here stays at or below one third.
    for (const double f : avance) {
        EXPECT_LE(f * static_cast<double>(grande.size()), 1024.0 * 1024.0);
    }

    // A connection cut halfway, and nobody listening.
    m_sitio.encolar(ruta,
                    RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = bytes.toStdString(), .cortar = true});
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(v, {}, m_op); }), cortada);
    auto* cerrado = new ServidorPrueba;
    OpcionesActualizacion sinSitio = m_op;
    sinSitio.urlDescargas = cerrado->base();
    delete cerrado;
    EXPECT_EQ(mensajeDe([&] { descargarInstalador(v, {}, sinSitio); }), cortada);

    // Checked after all the failures and before TMPDIR is restored, so a leftover from any of them
    // would show up, hidden files included.
    EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    if (tmpAnterior.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", tmpAnterior);
    }
}

// Ties the signing script to the program: both must agree on the public key format, the signed
// message and the JSON fields. A change to any of these on one side alone breaks this test.
TEST_F(Actualizaciones, UnVersionJsonFirmadoConElScriptSeVerificaEnElPrograma) {
    QTemporaryDir dir;
    const QString clave = dir.filePath(QStringLiteral("clave.pem"));
    m_claves.escribirPem(clave);
    const QByteArray bytes = instaladorDePrueba(200'000);
    const QString archivo = dir.filePath(QStringLiteral("Quorvel-POS-0.9.8.exe"));
    {
        // The inner scope closes the file, which flushes it to disk before the script reads it.
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString script = QStringLiteral(POS_DIR_SCRIPTS "/firmar-version.sh");

    QProcess publica;
    publica.start(script, {QStringLiteral("--clave-publica"), clave});
    ASSERT_TRUE(publica.waitForFinished(30'000));
    ASSERT_EQ(publica.exitCode(), 0) << publica.readAllStandardError().toStdString();
    // The script prints the key in the same base64 form that the options take, apart from
    // surrounding white space.
    EXPECT_EQ(publica.readAllStandardOutput().trimmed(), m_claves.publica());

    QProcess firmar;
    // Takes the private key, the installer, the version and the date, and writes the finished JSON
    // to standard output. That output is served unchanged below.
    firmar.start(script, {clave, archivo, QStringLiteral("0.9.8+12"), QStringLiteral("2025-06-01T12:00:00Z")});
    ASSERT_TRUE(firmar.waitForFinished(30'000));
    ASSERT_EQ(firmar.exitCode(), 0) << firmar.readAllStandardError().toStdString();
    const QByteArray versionJson = firmar.readAllStandardOutput();

    m_sitio.encolar("/version.json", RespuestaPrueba{200, "application/json", versionJson.toStdString()});
    m_sitio.encolar("/Quorvel-POS-0.9.8.exe", RespuestaPrueba{200, "application/octet-stream", bytes.toStdString()});
    const auto v = buscarActualizacion(m_op);
    ASSERT_TRUE(v) << versionJson.toStdString();
    EXPECT_EQ(v->version, QStringLiteral("0.9.8+12"));
    ASSERT_TRUE(v->fecha);
    ASSERT_TRUE(v->instalador);
    EXPECT_EQ(v->instalador->bytes, 200'000);
    EXPECT_TRUE(v->instalador->firmaValida);
    // Completes the round trip: the script's digest and signature also satisfy the checks made
    // during the download.
    EXPECT_EQ(descargarInstalador(*v, {}, m_op), bytes);

    // The same file offered as another version does not verify.
    Json cambiada = Json::parse(versionJson.toStdString());
    // Only the version text changes, while digest and signature stay as they were. Verification
    // fails because the version is part of the signed message, so a signed installer cannot be
    // relabelled as a newer one.
    cambiada["version"] = "0.9.9";
    EXPECT_FALSE(leer(cambiada)->instalador->firmaValida);
}
