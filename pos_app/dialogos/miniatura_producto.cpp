/*
 * Draws a product's photo in a rounded square and keeps it up to date. mostrarProducto resets the
 * widget, shows what the cache holds and calls pedir; pedir asks the state and passes the answer
 * to recibir, which decodes new bytes on a worker and repaints. The signal fotosCambio enters the
 * same path at pedir. Late answers are dropped twice: by product id for reads, by the counter
 * m_vuelta for decodings.
 */
#include "dialogos/miniatura_producto.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace pos::app {

namespace {

constexpr qreal kRadio = 6;

} // namespace

QImage decodificarMiniatura(const QByteArray& bytes, int lado) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    lector.setAutoTransform(true);
    const QSize original = lector.size();
    // Stored photos are small already; a picture that claims to be huge is no thumbnail.
    if (!original.isValid() || original.width() > 4096 || original.height() > 4096) {
        return {};
    }
    // Decoded just large enough to cover the square (JPEG decodes at a fraction of its size), then cropped.
    const QSize cubierta = original.scaled(lado, lado, Qt::KeepAspectRatioByExpanding);
    // For a photo of 800 x 600 and a side of 40, `cubierta` is 53 x 40, and the crop below starts
    // at x = (53 - 40) / 2 = 6. A picture smaller than the square is decoded whole and enlarged
    // afterwards.
    if (cubierta.width() < original.width()) {
        lector.setScaledSize(cubierta);
    }
    QImage imagen = lector.read();
    if (imagen.isNull()) {
        return {};
    }
    imagen = imagen.scaled(lado, lado, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return imagen.copy((imagen.width() - lado) / 2, (imagen.height() - lado) / 2, lado, lado);
}

MiniaturaProducto::MiniaturaProducto(EstadoApp& estado, const QString& productoId, int lado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_lado(lado) {
    setObjectName(QStringLiteral("miniaturaProducto"));
    setFixedSize(lado, lado);
    connect(&m_estado, &EstadoApp::fotosCambio, this, &MiniaturaProducto::pedir);
    mostrarProducto(productoId);
}

void MiniaturaProducto::mostrarProducto(const QString& productoId) {
    m_productoId = productoId;
    // Cleared so that recibir does not take equal bytes of the new product for a picture already
    // shown.
    m_bytes.clear();
    m_imagen = QImage();
    // A decoding still running for the previous product no longer matches and is dropped.
    ++m_vuelta;
    // What the cache holds is shown at once, decoded here: a stored photo is a small JPEG.
    if (const auto enMemoria = m_estado.fotoEnMemoria(productoId)) {
        m_bytes = *enMemoria;
        m_imagen = decodificarMiniatura(m_bytes, tamanoDecodificado().width());
    }
    update();
    pedir();
}

QSize MiniaturaProducto::tamanoDecodificado() const {
    // Device pixels, rounded up: a side of 40 at a ratio of 1.25 gives 50.
    const int pixeles = qCeil(m_lado * devicePixelRatioF());
    return {pixeles, pixeles};
}

void MiniaturaProducto::pedir() {
    const QString id = m_productoId;
    entregar(
        m_estado.foto(id), this,
        [this, id](std::optional<QByteArray> bytes) {
            // The row may show another product by now; its own request brings its photo.
            if (id == m_productoId) {
                recibir(bytes);
            }
        },
        [](std::exception_ptr) {}); // a photo that cannot be read leaves what is shown
}

void MiniaturaProducto::recibir(const std::optional<QByteArray>& bytes) {
    if (!bytes) {
        // m_bytes can be set while m_imagen is still null, during a decoding: that one must be
        // cancelled too.
        if (!m_bytes.isNull() || !m_imagen.isNull()) {
            ++m_vuelta;
            m_bytes.clear();
            m_imagen = QImage();
            update();
        }
        return;
    }
    // A notice about other photos ends here, without another decoding.
    if (*bytes == m_bytes) {
        return;
    }
    // Stored before the decoding ends, so an equal answer meanwhile does not start a second one.
    m_bytes = *bytes;
    const quint64 vuelta = ++m_vuelta;
    const int lado = tamanoDecodificado().width();
    entregar(
        m_estado.enTrabajador([bytes = *bytes, lado] { return decodificarMiniatura(bytes, lado); }), this,
        [this, vuelta](QImage imagen) {
            // If newer bytes raised the counter from 3 to 4, the decoding started as 3 ends here,
            // whichever finishes first.
            if (vuelta != m_vuelta) {
                return;
            }
            m_imagen = std::move(imagen);
            update();
        },
        [](std::exception_ptr) {});
}

void MiniaturaProducto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF caja(0, 0, m_lado, m_lado);
    QPainterPath forma;
    forma.addRoundedRect(caja, kRadio, kRadio);
    if (!m_imagen.isNull()) {
        p.setClipPath(forma);
        p.drawImage(caja, m_imagen);
        return;
    }
    p.fillPath(forma, colorSuperficieTenue(palette()));
    const qreal icono = m_lado * 0.55;
    const QRectF zona(caja.center().x() - icono / 2, caja.center().y() - icono / 2, icono, icono);
    pos::app::icono(Icono::imagen, colorSobreSuperficieTenue(palette())).paint(&p, zona.toAlignedRect());
}

} // namespace pos::app
