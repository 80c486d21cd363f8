#pragma once

#include <QString>

class QWidget;

namespace pos {
struct VersionPublicada;
}

namespace pos::app {

class EstadoApp;

// The confirmation's text for a version: what happens, with the installer's size when it is known, and when to do it.
QString textoActualizar(const VersionPublicada& version);

// Installing the newer version now, from a screen (the update bar, the settings menu). Without one nothing happens.
// Otherwise it asks "Actualizar a la versión …" ("Ahora no" / "Actualizar"); on yes, while the screen still shows,
// the download runs under DescargaActualizacion and, installed, the program ends. A failure closes that dialog and
// shows its sentence on the message bar for 4 seconds; the update bar stays, so it can be tried again.
void actualizarAhora(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
