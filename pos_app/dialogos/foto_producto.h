#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace pos::app {

class EstadoApp;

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
// transparent. Anything that is no picture, or claims more than 10,000 pixels on a side or 100 megapixels, is
// refused with ErrorArgumento "El archivo no es una imagen". Slow for large pictures: run it on a worker.
QByteArray reducirFoto(const QByteArray& bytes);

// The photo picker of the product forms: a panel at the bottom of `padre`'s window offers "Elegir imagen" and, when
// the product has a photo (`tieneFoto`), "Quitar foto". "Elegir imagen" opens the platform's file chooser for
// pictures, reads the chosen file and shrinks it on a worker (reducirFoto): the future gives its bytes. "Quitar foto"
// runs `alQuitar` and gives none, and so does closing the panel or the chooser without a choice. An unreadable file
// or one that is no picture fails the future with its Spanish sentence.
QFuture<std::optional<QByteArray>> obtenerFoto(QWidget* padre, EstadoApp& estado, std::function<void()> alQuitar,
                                               bool tieneFoto);

} // namespace pos::app
