#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QWidget>

// Pictures for the photo tests, made by the image codecs themselves.

// A picture of that size in one colour, encoded in the format ("PNG", "JPEG", "BMP").
inline QByteArray imagenCodificada(int ancho, int alto, const char* formato = "PNG",
                                   QColor color = QColor(200, 40, 40)) {
    QImage imagen(ancho, alto, QImage::Format_ARGB32);
    imagen.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, formato);
    return bytes;
}

// A JPEG whose EXIF data records an orientation (6: the camera was turned a quarter clockwise). The APP1 segment
// goes right after the start-of-image marker.
inline QByteArray jpegConOrientacion(int ancho, int alto, quint16 orientacion) {
    const QByteArray jpeg = imagenCodificada(ancho, alto, "JPEG");
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);   // big endian, first directory at 8
    tiff.append("\x00\x01", 2);                         // one entry
    tiff.append("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, one value
    tiff.append(static_cast<char>(orientacion >> 8)).append(static_cast<char>(orientacion & 0xFF));
    tiff.append("\x00\x00", 2);         // padding of the value
    tiff.append("\x00\x00\x00\x00", 4); // no next directory
    QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
    const int largo = app1.size() + 2;
    app1.prepend(static_cast<char>(largo & 0xFF)).prepend(static_cast<char>(largo >> 8));
    app1.prepend("\xFF\xE1", 2);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A Windows bitmap header that claims a picture of that size, followed by a few bytes of pixels: what a small
// file can pretend to be.
inline QByteArray bmpQueDice(qint32 ancho, qint32 alto) {
    const auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) {
            b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return b;
    };
    const auto u16 = [](quint16 v) { return QByteArray(1, static_cast<char>(v & 0xFF)) + char(v >> 8); };
    QByteArray b("BM", 2);
    b += u32(54 + 64) + u32(0) + u32(54); // file size, reserved, pixel offset
    b += u32(40) + u32(static_cast<quint32>(ancho)) + u32(static_cast<quint32>(alto)); // info header
    b += u16(1) + u16(24) + u32(0) + u32(0) + u32(2835) + u32(2835) + u32(0) + u32(0);
    b += QByteArray(64, '\x7F');
    return b;
}

// The size of the picture the bytes hold, as the codecs read it (EXIF orientation applied); invalid for no picture.
inline QSize tamanoDe(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    lector.setAutoTransform(true);
    return lector.read().size();
}
