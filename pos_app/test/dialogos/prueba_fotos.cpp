/*
 * Checks the path of a product photo from raw bytes to the screen. Picture bytes are shrunk to a
 * small JPEG, the application state downloads, stores and caches such photos, and the thumbnail
 * and the picker panel show or supply them. The state tests talk to a loopback server whose
 * recorded requests are the evidence of what was, or was not, downloaded. Calls to the state
 * return futures, so a test must run the event loop until a condition holds before it reads a
 * result. Where a test claims that nothing was requested, it first lets all started work finish,
 * since an empty request list means little while a lookup is still running.
 */
#include "dialogos/imagenes_prueba.h"
#include "entorno_prueba.h"
#include "estado/servicios.h"

#include "dialogos/foto_producto.h"
#include "dialogos/miniatura_producto.h"
#include "dominio/errores.h"
#include "sync/servidor_prueba.h"
#include "widgets/reduccion_foto.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace pos;
using namespace pos::app;

namespace {

// Turns the refusal into text, so that a test can compare the whole sentence. Bytes that are
// accepted give "(sin error)", which matches no expected message and so shows up in the failure
// output. An exception of another type is not caught here and fails the test by itself.
QString falloDeReducir(const QByteArray& bytes) {
    try {
        reducirFoto(bytes);
    } catch (const ErrorArgumento& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

} // namespace

TEST(ReducirFoto, ElLadoMayorQuedaEn512YSiempreSaleJpegBase) {
    struct Caso {
        QSize entrada;
        const char* formato;
        QSize salida;
    };
    // The longer side becomes 512 and the other follows in proportion: 4000x3000 gives 3000 * 512
    // / 4000 = 384, and 300x1200 gives 128 across. 513x100 gives 99.8, expected as 100, so the
    // result is rounded and not cut. 400x300 and 512x512 already fit and keep their size, but must
    // still come out as JPEG.
    const Caso casos[] = {
        {{4000, 3000}, "JPEG", {512, 384}}, {{300, 1200}, "PNG", {128, 512}}, {{400, 300}, "PNG", {400, 300}},
        {{512, 512}, "BMP", {512, 512}},    {{513, 100}, "JPEG", {512, 100}},
    };
    for (const auto& c : casos) {
        const QByteArray jpeg = reducirFoto(imagenCodificada(c.entrada.width(), c.entrada.height(), c.formato));
        // The two bytes that open a JPEG stream. They are checked for each input format, as PNG
        // and BMP must be converted too.
        EXPECT_TRUE(jpeg.startsWith(QByteArray("\xFF\xD8", 2))) << c.formato;
        // Baseline: a start-of-frame 0 marker, never the progressive one.
        EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xC0", 2)));
        // Searching the whole stream for two bytes works because JPEG's compressed data puts a
        // zero after a literal 0xFF, so this pair does not turn up there by chance.
        EXPECT_FALSE(jpeg.contains(QByteArray("\xFF\xC2", 2)));
        EXPECT_EQ(tamanoDe(jpeg), c.salida) << c.entrada.width() << "x" << c.entrada.height();
    }
}

TEST(ReducirFoto, UnaFotoDeLadoSaleDerechaYLoTransparenteSaleBlanco) {
    // EXIF orientation 6 means the picture must be turned a quarter to be seen upright, so 40x20
    // has to come out as 20x40. Orientation 1 means upright as stored, and the size stays.
    EXPECT_EQ(tamanoDe(reducirFoto(jpegConOrientacion(40, 20, 6))), QSize(20, 40));
    EXPECT_EQ(tamanoDe(reducirFoto(jpegConOrientacion(40, 20, 1))), QSize(40, 20));

    // JPEG has no alpha channel, and Qt::transparent is black with alpha zero. Dropping the alpha
    // without painting over white first would give a black picture, with a grey value near 0. The
    // bound of 245 instead of 255 leaves room for compression loss.
    const QImage blanca = QImage::fromData(reducirFoto(imagenCodificada(30, 30, "PNG", Qt::transparent)));
    ASSERT_FALSE(blanca.isNull());
    EXPECT_GT(qGray(blanca.pixel(15, 15)), 245);
}

// A picture is refused before it is decoded when it claims too many pixels, whatever its file size; and anything
// that is no picture is refused with the same sentence.
TEST(ReducirFoto, LoQueNoEsImagenOEsDemasiadoGrandeSeRechaza) {
    const QString noEsImagen = QStringLiteral("El archivo no es una imagen");
    EXPECT_EQ(falloDeReducir(QByteArray("hola, esto es texto aunque se llame foto.jpg")), noEsImagen);
    EXPECT_EQ(falloDeReducir(QByteArray()), noEsImagen);
    // The first 20 bytes still begin like a JPEG but hold no picture, so a matching signature must
    // not be enough to be accepted.
    EXPECT_EQ(falloDeReducir(imagenCodificada(40, 40, "JPEG").left(20)), noEsImagen);
    EXPECT_EQ(falloDeReducir(bmpQueDice(20000, 20000)), noEsImagen);
    // Within Qt's own allocation limit, still beyond ours: 10,001 pixels on a side, or over 100 megapixels.
    EXPECT_EQ(falloDeReducir(imagenCodificada(10001, 2, "PNG")), noEsImagen);
    EXPECT_EQ(falloDeReducir(bmpQueDice(9000, 12000)), noEsImagen);
    // Zero would mean that Qt applies no limit at all. The setting belongs to the whole process,
    // so a reduction that switched it off and left it so would affect every later decoding.
    EXPECT_NE(QImageReader::allocationLimit(), 0);
    // At the limit a real picture still goes through.
    EXPECT_EQ(tamanoDe(reducirFoto(imagenCodificada(10000, 2, "PNG"))), QSize(512, 1));
}

// A phone's 9248×6936 photo (64 megapixels, past Qt's allocation limit when decoded whole) is taken: it is decoded
// straight at the kept size.
TEST(ReducirFoto, UnaFotoDeTelefonoDe64MegapixelesSeAcepta) {
    QByteArray jpeg;
    {
        // At three bytes per pixel this image takes about 192 MB. The inner block releases it, and
        // closes the buffer, before the reduction starts.
        QImage grande(9248, 6936, QImage::Format_RGB888);
        grande.fill(QColor(30, 120, 200));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(grande.save(&buffer, "JPEG"));
    }
    // Guards the meaning of the test. Decoded whole at four bytes per pixel the photo needs
    // 256,576,512 bytes, about 244.7 MiB, while Qt states its limit in MiB. With a limit above
    // that the photo would pass without any special handling, so the test stops here instead of
    // succeeding for nothing. The qint64 operands keep the products from overflowing an int.
    ASSERT_GT(qint64{9248} * 6936 * 4, qint64{QImageReader::allocationLimit()} * 1024 * 1024);
    const QByteArray reducida = reducirFoto(jpeg);
    EXPECT_EQ(tamanoDe(reducida), QSize(512, 384));
    const QImage vista = QImage::fromData(reducida);
    // The right size alone could hide an empty picture, so the centre must also keep the blue of
    // 200 it was filled with, give or take the compression loss.
    EXPECT_NEAR(qBlue(vista.pixel(256, 192)), 200, 8);
}

// Checks the size arithmetic alone, with no encoding or decoding, so a failure here points to the
// calculation and not to a codec.
TEST(ReducirFoto, TamanoReducido) {
    EXPECT_EQ(tamanoReducido({4000, 3000}), QSize(512, 384));
    EXPECT_EQ(tamanoReducido({300, 1200}), QSize(128, 512));
    EXPECT_EQ(tamanoReducido({5000, 3}), QSize(512, 1)); // never below one pixel
    // Pictures that already fit are not enlarged.
    EXPECT_EQ(tamanoReducido({100, 50}), QSize(100, 50));
}

// ---- Catalogue photos in the application state, against a real server on loopback ----

namespace {

// Holds the image route's answers until the test lets each one go.
class Compuerta {
public:
    // Blocks the calling thread until its route is released. The condition is tested before
    // sleeping, so a route released earlier passes at once and the order of the two calls does not
    // matter. It is tested again on each wake-up, because a release of another route wakes this
    // thread too.
    void esperar(const std::string& ruta) {
        std::unique_lock bloqueo(m_mutex);
        m_cv.wait(bloqueo, [&] { return m_todo || m_sueltas.count(ruta) > 0; });
    }
    // Wakes all waiters, because they wait for different routes: waking just one could pick a
    // thread whose route is still closed and leave the right one asleep. The inner block gives the
    // mutex back first, so the woken threads can take it.
    void soltar(const std::string& ruta) {
        {
            std::lock_guard bloqueo(m_mutex);
            m_sueltas.insert(ruta);
        }
        m_cv.notify_all();
    }
    // Opens the gate for good, also for routes that have not been requested yet.
    void soltarTodo() {
        {
            std::lock_guard bloqueo(m_mutex);
            m_todo = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Released routes stay in the set, so a second request for the same one is not held. Guarded
    // by m_mutex, like m_todo.
    std::set<std::string> m_sueltas;
    bool m_todo = false;
};

// The type says JPEG whatever the bytes are. Some tests pass PNG or BMP bytes through here, and a
// PNG sent this way must be accepted, so the real format has to be found from the content.
RespuestaPrueba respuestaImagen(const QByteArray& bytes) {
    RespuestaPrueba r;
    r.tipo = "image/jpeg";
    r.cuerpo = bytes.toStdString();
    return r;
}

// A JPEG padded after its end to exactly `tamano` bytes: still a picture for the codecs.
QByteArray jpegDeTamano(qsizetype tamano) {
    // The size asked for must be at least that of the encoded picture, as the padding can only add
    // bytes.
    QByteArray b = imagenCodificada(600, 400, "JPEG");
    b.append(QByteArray(tamano - b.size(), '\0'));
    return b;
}

// Gives each test its own server, gate and application environment, with the owner logged in. The
// tests reach the state through estado(), the database through the environment, and the network
// through the requests the server has recorded.
class FotosEstado : public ::testing::Test {
protected:
    void SetUp() override { iniciar(); }

    // The server's address and the limits go into the options before the environment is built from
    // them. The users must exist before the login, and the login must succeed before products are
    // created, since productosConFotoEnCatalogo() dereferences the current session.
    void iniciar(LimitesHttp limites = kLimitesDescargaFoto) {
        OpcionesEntorno o;
        o.servidorImagenes = m_servidor.base(QString());
        o.limitesFotos = limites;
        m_entorno = std::make_unique<EntornoPrueba>(o);
        m_entorno->crearUsuarios();
        m_entorno->cargar();
        ASSERT_TRUE(m_entorno->entrar(EntornoPrueba::kPinDueno));
    }

    // The gate is opened first, so that a handler still held in it can finish while the
    // environment shuts down. Members are destroyed in reverse order, the gate before the server,
    // so no handler may still be waiting in the gate by then.
    void TearDown() override {
        m_compuerta.soltarTodo();
        m_entorno.reset();
    }

    EstadoApp& estado() { return m_entorno->estado(); }

    // Products with barcodes of the base catalogue, whose entries have the picture "fotos/<n>.jpg"; their ids.
    QStringList productosConFotoEnCatalogo(int cuantos, int desde = 0) {
        QString csv = QStringLiteral("codigo,nombre,imagen\n");
        for (int i = 0; i < desde + cuantos; ++i) {
            // The number is padded to five digits, which makes a 13-digit code: for i = 3 the row
            // is "7501000000003,Producto 3,fotos/3.jpg". The rows start at 0 even when desde is
            // larger; products are created just for the requested range.
            csv += QStringLiteral("75010000%1,Producto %2,fotos/%2.jpg\n").arg(i, 5, 10, QLatin1Char('0')).arg(i);
        }
        const Sesion sesion = *estado().sesion();
        return m_entorno->bd([csv, sesion, cuantos, desde](Servicios& s, db::BaseDatos& datos) {
            datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
            s.catalogoBase.cargar(csv);
            QStringList ids;
            for (int i = desde; i < desde + cuantos; ++i) {
                OpcionesProducto o;
                // Must be built exactly as in the CSV above, since the barcode is what ties a
                // product to its catalogue row. The id at position k belongs to product desde + k,
                // whose picture is served at rutaDe(desde + k).
                o.codigoBarras = QStringLiteral("75010000%1").arg(i, 5, 10, QLatin1Char('0'));
                ids << s.catalogo.crearProducto(sesion, QStringLiteral("Producto %1").arg(i), 1000, o).id;
            }
            return ids;
        });
    }

    // The path the server sees for the catalogue's picture "fotos/<n>.jpg": the image prefix is
    // put in front of it.
    static std::string rutaDe(int n) { return "/images/products/fotos/" + std::to_string(n) + ".jpg"; }

    std::vector<std::string> rutasPedidas() const {
        std::vector<std::string> r;
        for (const auto& p : m_servidor.peticiones()) {
            r.push_back(p.ruta);
        }
        return r;
    }

    // Reads the database directly, past the state's memory cache, so a test can tell what was
    // stored from what is merely cached.
    std::optional<QByteArray> guardada(const QString& id) {
        return m_entorno->bd([id](Servicios& s) { return s.fotos.leer(id); });
    }

    // Waits until no download runs and nothing waits in the queue.
    bool descargasTerminadas() {
        return esperarQue([&] { return estado().descargasActivas() == 0; });
    }
    // Until nothing the state started still runs, downloads included: one started by mistake has reached the server.
    bool sinTrabajo() {
        // The order matters: a lookup that is still running has not queued its download yet, so a
        // count of zero read before it settles would prove nothing.
        m_entorno->asentar();
        return descargasTerminadas();
    }

    ServidorPrueba m_servidor;
    Compuerta m_compuerta;
    std::unique_ptr<EntornoPrueba> m_entorno;
};

} // namespace

// Holding each answer makes the limit visible: requests received but not answered are the
// downloads in progress. Releasing them one by one then shows which product the queue starts next.
TEST_F(FotosEstado, DiezMiniaturasBajanDeTresEnTresEnElOrdenPedido) {
    const QStringList ids = productosConFotoEnCatalogo(10);
    const QByteArray grande = imagenCodificada(800, 600, "JPEG");
    m_servidor.alRecibir([this, grande](const PeticionRecibida& p) {
        m_compuerta.esperar(p.ruta);
        return respuestaImagen(grande);
    });
    // Ten thumbnails ask at once: each answer is none for now, and each product is queued.
    std::vector<QFuture<std::optional<QByteArray>>> respuestas;
    for (const auto& id : ids) {
        respuestas.push_back(estado().foto(id));
    }
    for (auto& r : respuestas) {
        ASSERT_TRUE(aguardar(r));
        EXPECT_EQ(r.result(), std::nullopt);
    }
    ASSERT_TRUE(esperarQue([&] { return m_servidor.peticiones().size() == 3; }));
    // Reaching three requests does not show that there is no fourth. The extra time lets one
    // arrive before the count is checked again.
    procesarEventos(150);
    auto pedidas = rutasPedidas();
    ASSERT_EQ(pedidas.size(), 3u);
    // Compared as a set, because three downloads started together may reach the server in any
    // order.
    EXPECT_EQ(std::set<std::string>(pedidas.begin(), pedidas.end()),
              (std::set<std::string>{rutaDe(0), rutaDe(1), rutaDe(2)}));
    EXPECT_EQ(estado().descargasActivas(), 3);

    // Each download that ends lets the next product of the queue start, in the order asked.
    for (int n = 0; n < 7; ++n) {
        // With n = 0, releasing route 0 must bring a fourth request, for route 3; with n = 6 the
        // tenth arrives, for route 9. Seven rounds therefore start the seven products that did not
        // fit in the first three places.
        m_compuerta.soltar(rutaDe(n));
        ASSERT_TRUE(esperarQue([&] { return m_servidor.peticiones().size() == static_cast<size_t>(n) + 4; }));
        procesarEventos(30);
        pedidas = rutasPedidas();
        ASSERT_EQ(pedidas.size(), static_cast<size_t>(n) + 4);
        EXPECT_EQ(pedidas.back(), rutaDe(n + 3));
        EXPECT_LE(estado().descargasActivas(), 3);
    }
    // Routes 7, 8 and 9 are still held at this point.
    m_compuerta.soltarTodo();
    ASSERT_TRUE(esperarQue([&] {
        return ids.size() == std::count_if(ids.begin(), ids.end(),
                                           [&](const QString& id) { return estado().fotoEnMemoria(id).has_value(); });
    }));
    ASSERT_TRUE(descargasTerminadas());
    // Stored shrunk, and cached as stored.
    for (const auto& id : ids) {
        const auto bytes = guardada(id);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(tamanoDe(*bytes), QSize(512, 384));
        EXPECT_EQ(estado().fotoEnMemoria(id), bytes);
    }
    // One request for each product: neither the queue nor the cache caused a repeated download.
    EXPECT_EQ(m_servidor.peticiones().size(), 10u);
}

TEST_F(FotosEstado, LasDescargasQueTerminanJuntasDanUnSoloAviso) {
    const QStringList ids = productosConFotoEnCatalogo(3);
    const QByteArray imagen = imagenCodificada(100, 100, "JPEG");
    m_servidor.alRecibir([imagen](const PeticionRecibida&) {
        auto r = respuestaImagen(imagen);
        // The same delay on each answer makes the three downloads end close together, which is the
        // case the single notice is meant for.
        r.retraso = std::chrono::milliseconds(200);
        return r;
    });
    // Created after the login and the catalogue load, so signals from the setup are not counted.
    QSignalSpy avisos(&estado(), &EstadoApp::cambio);
    for (const auto& id : ids) {
        estado().foto(id);
    }
    ASSERT_TRUE(esperarQue([&] { return estado().fotoEnMemoria(ids.back()).has_value(); }));
    ASSERT_TRUE(descargasTerminadas());
    // Gives a second, late notice time to arrive; without the wait the count of one could be read
    // too early.
    procesarEventos(700);
    for (const auto& id : ids) {
        EXPECT_TRUE(estado().fotoEnMemoria(id));
    }
    EXPECT_EQ(avisos.size(), 1);
}

TEST_F(FotosEstado, UnaFotoQueNoExisteNoSePideOtraVezEnLaCorrida) {
    const QStringList ids = productosConFotoEnCatalogo(1);
    // The route answers 404 (no handler); a product outside the base catalogue asks for nothing.
    const QString sinCatalogo = m_entorno->bd([sesion = *estado().sesion()](Servicios& s) {
        return s.catalogo.crearProducto(sesion, QStringLiteral("Sin código"), 500).id;
    });
    auto primera = estado().foto(ids[0]);
    ASSERT_TRUE(aguardar(primera));
    EXPECT_EQ(primera.result(), std::nullopt);
    ASSERT_TRUE(esperarQue([&] { return m_servidor.peticiones().size() == 1; }));
    ASSERT_TRUE(descargasTerminadas());
    // Nothing is written to the database for the failed download. The second call below finishes
    // at once, so the absence is remembered in memory.
    EXPECT_EQ(guardada(ids[0]), std::nullopt);

    auto segunda = estado().foto(ids[0]);
    EXPECT_TRUE(segunda.isFinished()); // straight from the cache
    EXPECT_EQ(segunda.result(), std::nullopt);
    auto otra = estado().foto(sinCatalogo);
    ASSERT_TRUE(aguardar(otra));
    EXPECT_EQ(otra.result(), std::nullopt);
    ASSERT_TRUE(descargasTerminadas());
    ASSERT_TRUE(sinTrabajo());
    EXPECT_EQ(m_servidor.peticiones().size(), 1u);
}

TEST_F(FotosEstado, ElCuerpoSeCortaPasandoLosCincoMiB) {
    const QStringList ids = productosConFotoEnCatalogo(2);
    // Both bodies hold the same valid picture and differ by one padding byte, so only the size
    // limit can explain why one is refused and the other kept.
    m_servidor.encolar(rutaDe(0), respuestaImagen(jpegDeTamano(kMaxBytesDescargaFoto + 1)));
    m_servidor.encolar(rutaDe(1), respuestaImagen(jpegDeTamano(kMaxBytesDescargaFoto)));
    estado().foto(ids[0]);
    estado().foto(ids[1]);
    ASSERT_TRUE(esperarQue([&] { return m_servidor.peticiones().size() == 2; }));
    ASSERT_TRUE(descargasTerminadas());
    EXPECT_EQ(guardada(ids[0]), std::nullopt);
    EXPECT_EQ(estado().fotoEnMemoria(ids[0]), std::nullopt);
    const auto aceptada = guardada(ids[1]);
    ASSERT_TRUE(aceptada);
    // 400 * 512 / 600 is 341.3, rounded to 341.
    EXPECT_EQ(tamanoDe(*aceptada), QSize(512, 341));
    EXPECT_LE(aceptada->size(), kMaxBytesFoto);
}

// The register dialog's picture goes through the same downloader: same limits, same switch.
TEST_F(FotosEstado, LaFotoDelCatalogoUsaElMismoTope) {
    db::EntradaCatalogoBase grande{.codigo = QStringLiteral("7501"),
                                   .nombre = QStringLiteral("Grande"),
                                   .ivaSugerido = QStringLiteral("16"),
                                   .imagen = QStringLiteral("fotos/0.jpg")};
    // The same entry with another picture path. No product or loaded catalogue is needed, since
    // this call works from the entry itself.
    db::EntradaCatalogoBase buena = grande;
    buena.imagen = QStringLiteral("fotos/1.jpg");
    m_servidor.encolar(rutaDe(0), respuestaImagen(jpegDeTamano(kMaxBytesDescargaFoto + 1)));
    m_servidor.encolar(rutaDe(1), respuestaImagen(imagenCodificada(1024, 1024, "PNG")));
    auto rechazada = estado().fotoDeCatalogo(grande);
    auto aceptada = estado().fotoDeCatalogo(buena);
    ASSERT_TRUE(aguardar(rechazada));
    ASSERT_TRUE(aguardar(aceptada));
    EXPECT_EQ(rechazada.result(), std::nullopt);
    ASSERT_TRUE(aceptada.result());
    EXPECT_EQ(tamanoDe(*aceptada.result()), QSize(512, 512));

    // Switched off: none at once, and nothing asked of the server.
    ASSERT_TRUE(aguardar(estado().cambiarDescargaFotos(false)));
    // Forgets the two downloads above, so the empty list at the end speaks just for the time after
    // the switch. The entry asked for next is the one that has just succeeded, which leaves the
    // switch as the reason for getting none.
    m_servidor.olvidarPeticiones();
    auto apagada = estado().fotoDeCatalogo(buena);
    EXPECT_TRUE(apagada.isFinished());
    EXPECT_EQ(apagada.result(), std::nullopt);
    ASSERT_TRUE(sinTrabajo());
    EXPECT_TRUE(m_servidor.peticiones().empty());
}

// Builds its own environment to shorten the wait without data to 300 ms, well under the server's
// pause of three seconds. A body that stops halfway must end the download and leave nothing stored
// or cached. The server is declared first so that it outlives the environment using it.
TEST(FotosEstadoLimites, UnCuerpoQueSeDetieneNoDaFoto) {
    ServidorPrueba servidor;
    OpcionesEntorno o;
    o.servidorImagenes = servidor.base(QString());
    o.limitesFotos.sinDatos = std::chrono::milliseconds(300);
    EntornoPrueba entorno(o);
    entorno.crearUsuarios();
    entorno.cargar();
    ASSERT_TRUE(entorno.entrar(EntornoPrueba::kPinDueno));
    const Sesion sesion = *entorno.estado().sesion();
    const QString id = entorno.bd([sesion](Servicios& s, db::BaseDatos& datos) {
        datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
        s.catalogoBase.cargar(QStringLiteral("codigo,nombre,imagen\n7501000000001,Lenta,fotos/lenta.jpg\n"));
        OpcionesProducto op;
        op.codigoBarras = QStringLiteral("7501000000001");
        return s.catalogo.crearProducto(sesion, QStringLiteral("Lenta"), 1000, op).id;
    });
    // BMP is not compressed, so the body is large for so small a picture and half of it is a good
    // amount of data before the silence.
    RespuestaPrueba lenta = respuestaImagen(imagenCodificada(300, 300, "BMP"));
    lenta.pausa = std::chrono::seconds(3); // half the body, then silence
    servidor.encolar("/images/products/fotos/lenta.jpg", lenta);
    entorno.estado().foto(id);
    ASSERT_TRUE(esperarQue([&] { return servidor.peticiones().size() == 1; }));
    ASSERT_TRUE(esperarQue([&] { return entorno.estado().descargasActivas() == 0; }));
    EXPECT_EQ(entorno.bd([id](Servicios& s) { return s.fotos.leer(id); }), std::nullopt);
    EXPECT_EQ(entorno.estado().fotoEnMemoria(id), std::nullopt);
}

TEST_F(FotosEstado, QuitarUnaFotoLaDejaSinFotoYNoSeDescargaDespues) {
    const QStringList ids = productosConFotoEnCatalogo(1);
    // The server would answer with a good picture, so the lack of requests later on comes from the
    // state's decision and not from a missing photo.
    m_servidor.alRecibir([](const PeticionRecibida&) { return respuestaImagen(imagenCodificada(50, 50, "JPEG")); });
    const QByteArray propia = reducirFoto(imagenCodificada(60, 30, "PNG"));
    QSignalSpy avisos(&estado(), &EstadoApp::cambio);
    ASSERT_TRUE(aguardar(estado().guardarFoto(ids[0], propia)));
    EXPECT_EQ(avisos.size(), 1);
    EXPECT_EQ(guardada(ids[0]), propia);
    auto leida = estado().foto(ids[0]);
    // Finished without running events: saving also puts the bytes in the cache.
    EXPECT_TRUE(leida.isFinished());
    EXPECT_EQ(leida.result(), propia);

    ASSERT_TRUE(aguardar(estado().guardarFoto(ids[0], std::nullopt)));
    EXPECT_EQ(guardada(ids[0]), std::nullopt);
    // After the removal the cache holds "no photo" as a known answer. Were the entry just dropped,
    // this call would have to look further and could start the catalogue download that the owner
    // has ruled out.
    auto sinFoto = estado().foto(ids[0]);
    EXPECT_TRUE(sinFoto.isFinished());
    EXPECT_EQ(sinFoto.result(), std::nullopt);
    ASSERT_TRUE(sinTrabajo());
    EXPECT_TRUE(m_servidor.peticiones().empty());

    // A cashier may not change photos: the failure passes on and the cache keeps what it had.
    estado().salir();
    ASSERT_TRUE(m_entorno->entrar(EntornoPrueba::kPinCajero));
    auto negada = estado().guardarFoto(ids[0], propia);
    ASSERT_TRUE(aguardar(negada));
    // The future carries the exception from the worker, and waitForFinished() throws it again
    // here. aguardar() above has already seen the future end, so this does not block.
    EXPECT_THROW(negada.waitForFinished(), SinPermiso);
    EXPECT_EQ(estado().fotoEnMemoria(ids[0]), std::nullopt);
}

TEST_F(FotosEstado, ConLasDescargasApagadasNoSePideNada) {
    const QStringList ids = productosConFotoEnCatalogo(2);
    m_servidor.alRecibir([](const PeticionRecibida&) { return respuestaImagen(imagenCodificada(50, 50, "JPEG")); });
    // No login is needed for the switch.
    estado().salir();
    ASSERT_TRUE(aguardar(estado().cambiarDescargaFotos(false)));
    EXPECT_FALSE(estado().descargarFotos());
    // The choice is written to the stored configuration as well as changed in the running state.
    EXPECT_EQ(m_entorno->config(kClaveDescargarFotos), QStringLiteral("no"));
    auto respuesta = estado().foto(ids[0]);
    ASSERT_TRUE(aguardar(respuesta));
    EXPECT_EQ(respuesta.result(), std::nullopt);
    ASSERT_TRUE(sinTrabajo());
    EXPECT_TRUE(m_servidor.peticiones().empty());

    ASSERT_TRUE(aguardar(estado().cambiarDescargaFotos(true)));
    EXPECT_TRUE(estado().descargarFotos());
    EXPECT_EQ(m_entorno->config(kClaveDescargarFotos), QStringLiteral("si"));
    // Uses the product that was not asked for while the switch was off, so nothing remembered for
    // the first one can influence the result.
    estado().foto(ids[1]);
    ASSERT_TRUE(esperarQue([&] { return estado().fotoEnMemoria(ids[1]).has_value(); }));
    EXPECT_EQ(m_servidor.peticiones().size(), 1u);
}

TEST_F(FotosEstado, UnaFotoGuardadaSeLeeDeLaBaseSinDescargar) {
    const QStringList ids = productosConFotoEnCatalogo(1);
    const QByteArray propia = reducirFoto(imagenCodificada(20, 20, "PNG"));
    // Stored through the service and not through the state, so the state's cache knows nothing of
    // it and the next call has to read the database.
    m_entorno->bd([&](Servicios& s) { s.fotos.guardarDescargada(ids[0], propia); });
    EXPECT_EQ(estado().fotoEnMemoria(ids[0]), std::nullopt);
    auto leida = estado().foto(ids[0]);
    ASSERT_TRUE(aguardar(leida));
    EXPECT_EQ(leida.result(), propia);
    EXPECT_EQ(estado().fotoEnMemoria(ids[0]), propia);
    ASSERT_TRUE(sinTrabajo());
    EXPECT_TRUE(m_servidor.peticiones().empty());
}

// ---- The thumbnail and the photo picker ----

namespace {

// Takes the middle pixel, away from the borders, where scaling can blend colours.
QColor colorCentral(const QImage& imagen) {
    return imagen.pixelColor(imagen.width() / 2, imagen.height() / 2);
}

// The photo panel open over the screen (closed ones may still wait for their deletion).
QDialog* panelAbierto(QWidget* pantalla) {
    // Gives null when no panel is visible, which callers check before using it.
    for (auto* panel : pantalla->findChildren<QDialog*>(QStringLiteral("panelFoto"))) {
        if (panel->isVisible()) {
            return panel;
        }
    }
    return nullptr;
}

// Returns void because the ASSERT macros require it. A failed ASSERT leaves just this helper, and
// the calling test goes on to its next line.
void pulsarEnPanel(QWidget* pantalla, const char* boton) {
    QDialog* panel = panelAbierto(pantalla);
    ASSERT_TRUE(panel);
    auto* b = panel->findChild<QPushButton*>(QString::fromLatin1(boton));
    ASSERT_TRUE(b) << boton;
    b->click();
}

} // namespace

TEST_F(FotosEstado, LaMiniaturaMuestraElMarcadorYLuegoLaFotoDescargada) {
    const QStringList ids = productosConFotoEnCatalogo(1);
    m_servidor.alRecibir([](const PeticionRecibida&) {
        return respuestaImagen(imagenCodificada(120, 80, "JPEG", QColor(20, 160, 40)));
    });
    MiniaturaProducto miniatura(estado(), ids[0], 40);
    miniatura.show();
    EXPECT_FALSE(miniatura.conFoto());
    // An id that belongs to no product, so this thumbnail has nothing to load and can be captured
    // with its placeholder.
    MiniaturaProducto grande(estado(), QStringLiteral("sin-producto"), 72);
    capturar(&grande, QStringLiteral("miniatura_sin_foto"));
    EXPECT_EQ(miniatura.size(), QSize(40, 40));
    // The download ends, the state announces it, and the thumbnail asks again.
    ASSERT_TRUE(esperarQue([&] { return miniatura.conFoto(); }));
    // The image is kept in device pixels: at a ratio of 2, a 40-pixel thumbnail holds an 80x80
    // image. It is square although the photo is 120x80.
    EXPECT_EQ(miniatura.imagen().size(), QSize(40, 40) * miniatura.devicePixelRatioF());
    EXPECT_GT(colorCentral(miniatura.imagen()).green(), 120);
    capturar(&miniatura, QStringLiteral("miniatura_con_foto"));

    // A second thumbnail of the same product shows the cached photo at once, before any event runs.
    MiniaturaProducto otra(estado(), ids[0], 72);
    EXPECT_TRUE(otra.conFoto());
    EXPECT_EQ(otra.imagen().size(), QSize(72, 72) * otra.devicePixelRatioF());
}

TEST_F(FotosEstado, LaMiniaturaConservaLaFotoViejaMientrasDecodificaLaNueva) {
    const QStringList ids = productosConFotoEnCatalogo(1);
    ASSERT_TRUE(aguardar(estado().guardarFoto(ids[0], reducirFoto(imagenCodificada(64, 64, "PNG", Qt::red)))));
    MiniaturaProducto miniatura(estado(), ids[0], 40);
    ASSERT_TRUE(miniatura.conFoto());
    EXPECT_GT(colorCentral(miniatura.imagen()).red(), 200);

    ASSERT_TRUE(aguardar(estado().guardarFoto(ids[0], reducirFoto(imagenCodificada(64, 64, "PNG", Qt::blue)))));
    // Updated on each poll while the blue photo is being decoded, so a placeholder seen on any of
    // them makes the final check fail.
    bool siempreConFoto = true;
    ASSERT_TRUE(esperarQue([&] {
        siempreConFoto = siempreConFoto && miniatura.conFoto();
        return colorCentral(miniatura.imagen()).blue() > 200;
    }));
    EXPECT_TRUE(siempreConFoto);

    // Removed: the placeholder again.
    ASSERT_TRUE(aguardar(estado().guardarFoto(ids[0], std::nullopt)));
    ASSERT_TRUE(esperarQue([&] { return !miniatura.conFoto(); }));
    EXPECT_TRUE(m_servidor.peticiones().empty());
}

TEST_F(FotosEstado, ObtenerFotoEligeLeeYReduceLaImagen) {
    QWidget pantalla;
    pantalla.resize(800, 600);
    pantalla.show();
    const QString ruta = m_entorno->carpeta() + QStringLiteral("/foto.png");
    {
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(imagenCodificada(1000, 500, "PNG"));
    }
    // The test platform must be given its answer before the click, as the click is what asks it
    // for a file.
    m_entorno->plataforma().siguienteArchivo(ruta);
    bool quitada = false;
    // The last argument says whether there is a photo now. With false the panel offers no removal
    // button, and the callback must not run.
    auto foto = obtenerFoto(
        &pantalla, estado(), [&] { quitada = true; }, false);
    auto* panel = panelAbierto(&pantalla);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->findChild<QPushButton*>(QStringLiteral("elegirImagen")));
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("quitarFoto"))); // no photo yet
    EXPECT_EQ(panel->findChild<QPushButton*>(QStringLiteral("elegirImagen"))->text(), QStringLiteral("Elegir imagen"));
    panel->findChild<QPushButton*>(QStringLiteral("elegirImagen"))->click();
    ASSERT_TRUE(aguardar(foto));
    ASSERT_TRUE(foto.result());
    EXPECT_TRUE(foto.result()->startsWith(QByteArray("\xFF\xD8", 2)));
    // 500 * 512 / 1000 = 256: the future delivers the reduced JPEG, not the file's own bytes.
    EXPECT_EQ(tamanoDe(*foto.result()), QSize(512, 256));
    EXPECT_FALSE(quitada);
    ASSERT_EQ(m_entorno->plataforma().llamadas().size(), 1);
    const auto llamada = m_entorno->plataforma().llamadas().front();
    EXPECT_EQ(llamada.tipo, QStringLiteral("archivo"));
    EXPECT_EQ(llamada.datos.value(0), QStringLiteral("Elegir imagen"));
    EXPECT_EQ(llamada.datos.value(2), QStringLiteral("Imágenes: jpg,jpeg,png,gif,bmp"));

    // A text file under a picture's name fails with the sentence; nothing chosen gives none.
    const QString falsa = m_entorno->carpeta() + QStringLiteral("/nota.jpg");
    {
        QFile archivo(falsa);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write("esto no es una foto");
    }
    m_entorno->plataforma().siguienteArchivo(falsa);
    auto mala = obtenerFoto(&pantalla, estado(), {}, false);
    pulsarEnPanel(&pantalla, "elegirImagen");
    EXPECT_EQ(falloDe<ErrorArgumento>(mala), QStringLiteral("El archivo no es una imagen"));
    // No file was prepared for this click, so the platform reports that nothing was chosen. That
    // is a normal end without a photo, not an error.
    auto nada = obtenerFoto(&pantalla, estado(), {}, false);
    pulsarEnPanel(&pantalla, "elegirImagen");
    ASSERT_TRUE(aguardar(nada));
    EXPECT_EQ(nada.result(), std::nullopt);

    // A file gone between the choice and its reading is told in Spanish.
    m_entorno->plataforma().siguienteArchivo(m_entorno->carpeta() + QStringLiteral("/borrada.jpg"));
    // The file was never created, so choosing works and reading fails. The message names the file
    // without its folder.
    auto perdida = obtenerFoto(&pantalla, estado(), {}, false);
    pulsarEnPanel(&pantalla, "elegirImagen");
    EXPECT_EQ(falloDe<ErrorArgumento>(perdida), QStringLiteral("El archivo borrada.jpg ya no existe"));
}

TEST_F(FotosEstado, ObtenerFotoQuitaOSeCierraSinElegir) {
    QWidget pantalla;
    pantalla.show();
    bool quitada = false;
    auto quitar = obtenerFoto(
        &pantalla, estado(), [&] { quitada = true; }, true);
    auto* panel = panelAbierto(&pantalla);
    ASSERT_TRUE(panel);
    capturar(panel, QStringLiteral("panel_foto"));
    auto* boton = panel->findChild<QPushButton*>(QStringLiteral("quitarFoto"));
    ASSERT_TRUE(boton);
    EXPECT_EQ(boton->text(), QStringLiteral("Quitar foto"));
    // Removing gives no picture, just as closing does. The two can be told apart only by the
    // callback, so both halves of this test check quitada.
    boton->click();
    ASSERT_TRUE(aguardar(quitar));
    EXPECT_EQ(quitar.result(), std::nullopt);
    EXPECT_TRUE(quitada);

    // Reset so that the second half cannot pass or fail on the value left by the first.
    quitada = false;
    auto cerrada = obtenerFoto(
        &pantalla, estado(), [&] { quitada = true; }, true);
    panel = panelAbierto(&pantalla);
    ASSERT_TRUE(panel);
    panel->reject(); // a click outside the panel
    ASSERT_TRUE(aguardar(cerrada));
    EXPECT_EQ(cerrada.result(), std::nullopt);
    EXPECT_FALSE(quitada);
    // Neither removing nor closing may open the platform's file chooser.
    EXPECT_TRUE(m_entorno->plataforma().llamadas().isEmpty());
}
