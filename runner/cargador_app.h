#pragma once

#include "quorvel_app.h"

#include <QString>

namespace quorvel::runner {

// The "data" folder beside the executable (never the working directory's).
QString carpetaDatos();
// The application file inside it: "libapp.so", "app.dll" on Windows.
QString archivoApp(const QString& carpetaDatos);

// Loads the application file by its absolute path and finds its entry point; none (with the reason in `error`)
// when the file is missing, cannot be loaded or lacks the entry point. The library stays loaded for the run.
QuorvelEntrada cargarApp(const QString& archivo, QString* error);

} // namespace quorvel::runner
