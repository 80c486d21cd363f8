#pragma once

#include <QString>

#include <exception>

namespace pos::app {

// The user's text of any failure: an argument or state error gives its message alone; any other error of the
// system its text form (a printing error reads "No se pudo imprimir: …"); anything else what it says of itself.
QString mensajeError(std::exception_ptr error);
QString mensajeError(const std::exception& error);

} // namespace pos::app
