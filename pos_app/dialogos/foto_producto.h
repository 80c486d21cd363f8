#pragma once

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <optional>

class QWidget;

namespace pos::app {

class EstadoApp;

// The photo picker of the product forms: a panel at the bottom of `padre`'s window offers "Elegir imagen" and, when
// the product has a photo (`tieneFoto`), "Quitar foto". "Elegir imagen" opens the platform's file chooser for
// pictures, reads the chosen file and shrinks it on a worker (reducirFoto): the future gives its bytes. "Quitar foto"
// runs `alQuitar` and gives none, and so does closing the panel or the chooser without a choice. An unreadable file
// or one that is no picture fails the future with its Spanish sentence.
QFuture<std::optional<QByteArray>> obtenerFoto(QWidget* padre, EstadoApp& estado, std::function<void()> alQuitar,
                                               bool tieneFoto);

} // namespace pos::app
