#pragma once

#include <QByteArray>
#include <QSize>

namespace pos::app {

// The longest side of a stored product photo, and the JPEG quality it is written with.
inline constexpr int kLadoMaximoFoto = 512;
inline constexpr int kCalidadFoto = 80;
// Pictures larger than this are refused before a single pixel is decoded: a few bytes can claim a picture of
// gigabytes.
inline constexpr int kLadoMaximoDecodificable = 10000;
inline constexpr qint64 kPixelesMaximosDecodificables = 100'000'000;

// The size a picture of `original` is shrunk to: the longer side brought down to `ladoMaximo`, keeping the aspect
// ratio (a taller-than-wide picture by its height, any other by its width); smaller pictures keep their size.
QSize tamanoReducido(QSize original, int ladoMaximo = kLadoMaximoFoto);

// Any picture the image codecs read, as a small upright JPEG: the EXIF orientation applied, the longer side at most
// 512 pixels (smooth, averaging scaling), written as baseline JPEG at quality 80 over white where it was
// transparent. A picture whose header tells its size is decoded straight at the kept size where its codec can (a
// phone's 64-megapixel JPEG never takes its full size in memory). Anything that is no picture, or claims more than
// 10,000 pixels on a side or 100 megapixels, is refused with ErrorArgumento "El archivo no es una imagen". Slow for
// large pictures: run it on a worker.
QByteArray reducirFoto(const QByteArray& bytes);

} // namespace pos::app
