/*
 * Turns a failure into the sentence shown to the user; the overload for exception pointers
 * rethrows what it holds to recover its type and hands it to the other one.
 */
#include "comun/formato.h"

#include "dominio/errores.h"

namespace pos::app {

QString mensajeError(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ErrorArgumento*>(&error)) {
        return e->mensaje();
    }
    if (const auto* e = dynamic_cast<const ErrorEstado*>(&error)) {
        return e->mensaje();
    }
    if (const auto* e = dynamic_cast<const Error*>(&error)) {
        return e->aTexto();
    }
    return QString::fromUtf8(error.what());
}

QString mensajeError(std::exception_ptr error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return mensajeError(e);
    } catch (...) {
    }
    // Reached by a null pointer and by a thrown value that is not a std::exception.
    return QStringLiteral("Ocurrió un error inesperado");
}

} // namespace pos::app
