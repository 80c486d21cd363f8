#include "widgets/reduccion_foto.h"

#include "dominio/errores.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pos::app {

namespace {

ErrorArgumento noEsImagen() {
    return ErrorArgumento(QStringLiteral("El archivo no es una imagen"));
}

bool decodificable(QSize tamano) {
    return tamano.width() > 0 && tamano.height() > 0 && tamano.width() <= kLadoMaximoDecodificable &&
           tamano.height() <= kLadoMaximoDecodificable &&
           qint64{tamano.width()} * tamano.height() <= kPixelesMaximosDecodificables;
}

} // namespace

QSize tamanoReducido(QSize original, int ladoMaximo) {
    const int ancho = original.width();
    const int alto = original.height();
    if (std::max(ancho, alto) <= ladoMaximo) {
        return original;
    }
    const auto proporcional = [ladoMaximo](int lado, int mayor) {
        return std::max(1, static_cast<int>(std::lround(static_cast<double>(lado) * ladoMaximo / mayor)));
    };
    if (alto > ancho) {
        return {proporcional(ancho, alto), ladoMaximo};
    }
    return {ladoMaximo, proporcional(alto, ancho)};
}

QByteArray reducirFoto(const QByteArray& bytes) {
    QBuffer entrada;
    entrada.setData(bytes);
    entrada.open(QIODevice::ReadOnly);
    // The format comes from the bytes, never from a file name. Qt's own allocation limit stays on as well.
    QImageReader lector(&entrada);
    lector.setAutoTransform(true);
    if (!lector.canRead()) {
        throw noEsImagen();
    }
    // The size the header claims, read before decoding. A format that cannot tell it beforehand is decoded under
    // the allocation limit and checked afterwards.
    const QSize declarado = lector.size();
    if (declarado.isValid() && !decodificable(declarado)) {
        throw noEsImagen();
    }
    // Decoded at the size that is kept: a codec that can (JPEG) never holds the whole picture, which past Qt's
    // allocation limit (about 33 megapixels) it would refuse.
    if (declarado.isValid() && tamanoReducido(declarado) != declarado) {
        lector.setScaledSize(tamanoReducido(declarado));
    }
    QImage imagen;
    if (!lector.read(&imagen) || imagen.isNull() || !decodificable(imagen.size())) {
        throw noEsImagen();
    }

    const QSize destino = tamanoReducido(imagen.size());
    if (destino != imagen.size()) {
        imagen = imagen.scaled(destino, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no transparency: what was transparent becomes white, not black.
    QImage opaca(imagen.size(), QImage::Format_RGB32);
    opaca.fill(Qt::white);
    {
        QPainter pintor(&opaca);
        pintor.drawImage(0, 0, imagen);
    }

    QByteArray salida;
    QBuffer destinoJpeg(&salida);
    destinoJpeg.open(QIODevice::WriteOnly);
    QImageWriter escritor(&destinoJpeg, "jpeg");
    escritor.setQuality(kCalidadFoto);
    escritor.setOptimizedWrite(false);
    escritor.setProgressiveScanWrite(false);
    if (!escritor.write(opaca)) {
        throw ErrorEstado(QStringLiteral("No se pudo convertir la imagen a JPEG"));
    }
    return salida;
}

} // namespace pos::app
