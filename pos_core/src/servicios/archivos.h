#pragma once

#include "dominio/errores.h"

#include <QFile>
#include <QString>

#include <system_error>

namespace pos {

// Why a file operation failed, as the end of a Spanish sentence ("el disco está lleno: libera espacio y vuelve a
// intentarlo"), from what the system reported and from what the path is now. The system's own texts ("Permission
// denied", "Unknown error") are English and never reach a person.
QString motivoArchivo(const QFileDevice& archivo);
QString motivoArchivo(std::error_code error, const QString& ruta);
// Why a file could not be created in a folder (or the folder itself), from what the folder is now.
QString motivoCarpeta(const QString& carpeta);

// "No se pudo copiar el respaldo: el disco está lleno: libera espacio y vuelve a intentarlo."
ErrorEstado errorArchivo(const QString& accion, const QString& motivo);

// Writes what the open file holds to the disk itself (before it is renamed into place); a state error naming the
// file when the disk refuses.
void sincronizarArchivo(QFile& archivo);
// Makes a rename inside the folder durable (POSIX keeps it in the folder's own entry; Windows needs nothing).
void sincronizarCarpeta(const QString& carpeta);

} // namespace pos
