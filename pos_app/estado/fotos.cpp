/*
 * Answers requests for product photos from a memory cache backed by the database, and fills gaps
 * with catalogue pictures downloaded in the background. A miss in foto reads the database; a
 * product with no stored photo then goes through pedirFotoCatalogo into a queue, which
 * iniciarDescargas drains. A picture that gets stored enters the cache and is announced by
 * fotosCambio. Database and worker jobs receive copies, while the cache, the id set and the queue
 * are changed in the object's own methods and continuations.
 */
#include "estado/fotos.h"

#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "sync/cliente_http.h"
#include "widgets/reduccion_foto.h"

namespace pos::app {

Fotos::Fotos(NucleoEstado& nucleo, SesionTurno& sesion) : m_nucleo(nucleo), m_sesion(sesion) {
    // As many threads as downloads allowed at once, so an active download need not queue behind
    // another for a thread.
    m_hilosFotos.setMaxThreadCount(kDescargasFotosSimultaneas);
    m_avisoFotos.setSingleShot(true);
    m_avisoFotos.setInterval(std::chrono::milliseconds(300));
    connect(&m_avisoFotos, &QTimer::timeout, this, &Fotos::fotosCambio);
}

namespace {

// What foto reads on the database thread: the ids with a photo when they were not known yet, and the bytes.
struct LecturaFoto {
    // Empty when the caller already knew the set; an empty imagen means no stored photo was read.
    std::optional<QSet<QString>> idsConFoto;
    std::optional<QByteArray> imagen;
};

// One picture fetched within the limits: its own connection, status 200 only, the body gathered chunk by chunk
// (the client stops past the byte cap or a stall). Any failure gives none.
std::optional<QByteArray> descargarConLimites(const QString& url, const LimitesHttp& limites) {
    try {
        QByteArray cuerpo;
        PeticionHttp peticion;
        peticion.url = url;
        peticion.limites = limites;
        peticion.alRecibir = [&cuerpo](QByteArrayView trozo) { cuerpo.append(trozo); };
        if (ClienteHttp().enviar(peticion).estado != 200) {
            return std::nullopt;
        }
        return cuerpo;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Gives none both for a product not looked up yet and for one whose cached answer is "no photo"; a
// caller cannot tell them apart here.
std::optional<QByteArray> Fotos::fotoEnMemoria(const QString& productoId) const {
    const auto it = m_cacheFotos.constFind(productoId);
    if (it == m_cacheFotos.cend()) {
        return std::nullopt;
    }
    return *it;
}

QFuture<std::optional<QByteArray>> Fotos::foto(const QString& productoId) {
    // A cached none is an answer too, so a product without a photo is not read from the database
    // again.
    if (const auto it = m_cacheFotos.constFind(productoId); it != m_cacheFotos.cend()) {
        return listo(*it);
    }
    auto lectura = m_nucleo.bd([productoId, conocidos = m_idsConFoto](Servicios& s) {
        LecturaFoto l;
        if (!conocidos) {
            l.idsConFoto = s.fotos.conFoto();
        }
        if ((conocidos ? *conocidos : *l.idsConFoto).contains(productoId)) {
            l.imagen = s.fotos.leer(productoId);
        }
        return l;
    });
    return continuar(lectura, this, [this, productoId](LecturaFoto l) {
        // Several first reads can each bring the set. The first to arrive stays, because saves and
        // downloads may have updated it since.
        if (l.idsConFoto && !m_idsConFoto) {
            m_idsConFoto = std::move(l.idsConFoto);
        }
        // A save, a download or an equal read that ended meanwhile already holds the answer to keep.
        if (const auto it = m_cacheFotos.constFind(productoId); it != m_cacheFotos.cend()) {
            return *it;
        }
        if (!l.imagen) {
            pedirFotoCatalogo(productoId);
        }
        // When there is no photo, the none cached here stands until a download or a save replaces
        // it.
        m_cacheFotos.insert(productoId, l.imagen);
        return l.imagen;
    });
}

// Passing none removes the photo. The cache and the id set change only after the database job
// succeeds, and the none cached by a removal keeps foto from asking for a catalogue picture again.
QFuture<void> Fotos::guardarFoto(const QString& productoId, std::optional<QByteArray> imagen) {
    auto guardada = m_sesion.conSesion([productoId, imagen](Servicios& s, const Sesion& sesion) {
        if (imagen) {
            s.fotos.guardar(sesion, productoId, *imagen);
        } else {
            s.fotos.quitar(sesion, productoId);
        }
    });
    return continuar(guardada, this, [this, productoId, imagen] {
        if (m_idsConFoto) {
            if (imagen) {
                m_idsConFoto->insert(productoId);
            } else {
                m_idsConFoto->remove(productoId);
            }
        }
        m_cacheFotos.insert(productoId, imagen);
        emit fotosCambio();
    });
}

QFuture<void> Fotos::cambiarDescargaFotos(bool descargar) {
    auto guardado = m_nucleo.conDatos([descargar](Servicios&, db::BaseDatos& datos) {
        datos.guardarConfig(kClaveDescargarFotos, descargar ? QStringLiteral("si") : QStringLiteral("no"));
        // Any stored value other than "no" counts as on. The setting is tested when a download is
        // queued, so those already waiting still run.
        return datos.leerConfig(kClaveDescargarFotos) != QStringLiteral("no");
    });
    return continuar(guardado, this, [this](bool leido) {
        m_descargarFotos = leido;
        emit fotosCambio();
    });
}

// The picture goes to the caller alone, neither stored nor cached, but it waits in the same queue
// as the product downloads.
QFuture<std::optional<QByteArray>> Fotos::fotoDeCatalogo(const db::EntradaCatalogoBase& entrada) {
    const auto url = ServicioCatalogoBase::urlImagen(entrada);
    if (!m_descargarFotos || !url || m_nucleo.apagado) {
        return listo(std::optional<QByteArray>());
    }
    auto promesa = nuevaPromesa<std::optional<QByteArray>>();
    m_colaFotos.push_back([this, promesa, url = *url] {
        QFuture<std::optional<QByteArray>> descarga = descargarImagen(url);
        return cuandoTermine(descarga,
                             [promesa](const QFuture<std::optional<QByteArray>>& f) { detalle::pasar(f, *promesa); });
    });
    iniciarDescargas();
    return promesa->future();
}

void Fotos::pedirFotoCatalogo(const QString& productoId) {
    if (!m_descargarFotos || m_nucleo.apagado || m_fotosPedidas.contains(productoId)) {
        return;
    }
    // The id is never taken out, so a failed download is not tried again by this object.
    m_fotosPedidas.insert(productoId);
    m_colaFotos.push_back([this, productoId] { return descargarFotoCatalogo(productoId); });
    iniciarDescargas();
}

void Fotos::iniciarDescargas() {
    // With a limit of 3 and five queued, three start; when one ends the count falls to 2 and
    // terminar starts the fourth.
    while (!m_nucleo.apagado && m_descargasActivas < kDescargasFotosSimultaneas && !m_colaFotos.empty()) {
        auto descarga = std::move(m_colaFotos.front());
        m_colaFotos.pop_front();
        ++m_descargasActivas;
        const auto terminar = [this] {
            --m_descargasActivas;
            iniciarDescargas();
        };
        // Failure must free the slot as well, or three failed downloads would stall the queue.
        entregar(descarga(), this, terminar, [terminar](std::exception_ptr) { terminar(); });
    }
}

// One catalogue photo of a product, start to end: its address through its barcode, the download, the shrunk bytes
// stored only when the product still has no photo. Every failure ends it silently, with nothing stored.
QFuture<void> Fotos::descargarFotoCatalogo(const QString& productoId) {
    auto direccion = m_nucleo.conDatos([productoId](Servicios& s, db::BaseDatos& datos) -> std::optional<QString> {
        const auto producto = datos.productos().unicaONinguna(db::igual(db::ProductosTable::c::id, productoId));
        // The product may have been deleted while its download waited.
        if (!producto) {
            return std::nullopt;
        }
        return s.catalogoBase.urlImagenDeProducto(*producto);
    });
    auto reducida = continuar(direccion, this, [this](std::optional<QString> url) {
        return url ? descargarImagen(*url) : listo(std::optional<QByteArray>());
    });
    auto guardada = continuar(reducida, this, [this, productoId](std::optional<QByteArray> bytes) {
        if (!bytes) {
            return listo(std::optional<QByteArray>());
        }
        return m_nucleo.bd([productoId, bytes](Servicios& s) {
            // A refused store becomes none, so the next step leaves the cached photo alone.
            return s.fotos.guardarDescargada(productoId, *bytes) ? bytes : std::nullopt;
        });
    });
    return continuar(guardada, this, [this, productoId](std::optional<QByteArray> bytes) {
        if (!bytes) {
            return;
        }
        m_cacheFotos.insert(productoId, bytes);
        if (m_idsConFoto) {
            m_idsConFoto->insert(productoId);
        }
        // Downloads that end within the next 300 ms share this one notice.
        if (!m_avisoFotos.isActive()) {
            m_avisoFotos.start();
        }
    });
}

// The picture at a catalogue address, downloaded within the limits and shrunk on a photo worker; none on any
// failure.
QFuture<std::optional<QByteArray>> Fotos::descargarImagen(const QString& url) {
    QString direccion = url;
    // The slash in the test keeps a longer host name with the same beginning from matching; only
    // the prefix is replaced, the path stays.
    if (direccion.startsWith(kServidorImagenes + QLatin1Char('/'))) {
        direccion.replace(0, kServidorImagenes.size(), m_nucleo.opciones.servidorImagenes);
    }
    auto promesa = nuevaPromesa<std::optional<QByteArray>>();
    m_hilosFotos.start([promesa, direccion, limites = m_nucleo.opciones.limitesFotos] {
        std::optional<QByteArray> reducida;
        if (const auto bytes = descargarConLimites(direccion, limites)) {
            try {
                reducida = reducirFoto(*bytes);
            } catch (...) {
                reducida.reset();
            }
        }
        // Reached after failures too, with none, so whoever waits on the future is always
        // answered.
        cumplir(*promesa, std::move(reducida));
    });
    return promesa->future();
}

void Fotos::detener() {
    // Dropping a queued fotoDeCatalogo entry destroys its unfinished promise, which cancels the
    // caller's future.
    m_colaFotos.clear();
    m_avisoFotos.stop();
    // Blocks the calling thread until the running workers return. Refusing new requests depends on
    // m_nucleo.apagado, which is not set here.
    m_hilosFotos.waitForDone();
}

} // namespace pos::app
