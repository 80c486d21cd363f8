#pragma once

#include "dominio/errores.h"

#include <optional>
#include <string>

namespace pos::servidor {

// A request the server refuses, with the HTTP status of the answer and the "mensaje" it carries.
class ErrorSolicitud : public Error {
public:
    ErrorSolicitud(int estado, QString mensaje) : Error(std::move(mensaje)), m_estado(estado) {}
    int estado() const noexcept { return m_estado; }

private:
    int m_estado;
};

// The store refuses what an upload carries: a row its rules do not take. Answered 400 with its "mensaje" and the mark
// of the store's own refusal (kClaveRechazo), which tells a till that these rows, not the request, were refused. A
// table this store does not know (a till of a newer version) is named too (kClaveTablaDesconocida): the till sets
// all its rows aside at once.
class ErrorContenido : public ErrorSolicitud {
public:
    explicit ErrorContenido(QString mensaje, std::optional<std::string> tablaDesconocida = std::nullopt)
        : ErrorSolicitud(400, std::move(mensaje)), m_tablaDesconocida(std::move(tablaDesconocida)) {}
    const std::optional<std::string>& tablaDesconocida() const noexcept { return m_tablaDesconocida; }

private:
    std::optional<std::string> m_tablaDesconocida;
};

// The store moved: 409 with "mudanza", the address the tills follow, and a "mensaje".
class ErrorMudanza : public ErrorSolicitud {
public:
    ErrorMudanza(std::string direccion, QString mensaje)
        : ErrorSolicitud(409, std::move(mensaje)), m_direccion(std::move(direccion)) {}
    const std::string& direccion() const noexcept { return m_direccion; }

private:
    std::string m_direccion;
};

} // namespace pos::servidor
