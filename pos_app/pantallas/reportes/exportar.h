#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace pos::app {

class EstadoApp;

// Saves a report's CSV text, as UTF-8 exactly as given, to EstadoApp::carpetaReportes (created with its parents)
// under `nombre` + "_" + today's local date + ".csv", replacing a file of that name, on a worker. Then the message
// bar of `desde` says "Guardado en " and the full path, with "Copiar", which puts the CSV text on the clipboard; or,
// for 4 seconds, "No se pudo guardar: " and why. The future ends once the message is shown; it never fails.
QFuture<void> exportarCsv(QWidget* desde, EstadoApp& estado, const QString& nombre, const QString& texto);

} // namespace pos::app
