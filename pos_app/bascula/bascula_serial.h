#pragma once

#include "bascula/bascula.h"
#include "bascula/config_bascula.h"

#include <QStringList>

#include <memory>

namespace pos::app {

// Opens the scale's port for one weighing: exclusive, 8N1 at the configured speed, polled every 30 ms by a timer
// of the calling thread (which must run an event loop) without blocking it. The reader's `cerrar` closes the port.
// Fails with ErrorBascula: "No se pudo abrir …", "Velocidad no válida: …" or "No se pudo configurar …".
std::unique_ptr<BasculaPorFlujo> abrirBasculaSerial(const ConfigBascula& config);

// The serial ports of this computer for the settings screen, sorted as texts (COM10 before COM3); empty on any
// failure.
QStringList puertosSerie();
// The order of that list: as texts, code unit by code unit.
QStringList ordenarPuertos(QStringList nombres);

} // namespace pos::app
