#pragma once

#include "dominio/errores.h"

namespace pos::servidor {

// A request the server refuses, with the HTTP status of the answer and the "mensaje" it carries.
class ErrorSolicitud : public Error {
public:
    ErrorSolicitud(int estado, QString mensaje) : Error(std::move(mensaje)), m_estado(estado) {}
    int estado() const noexcept { return m_estado; }

private:
    int m_estado;
};

} // namespace pos::servidor
