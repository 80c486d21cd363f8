/*
 * Decides what each role may do and turns a refusal into an exception. Sesion::exigir asks
 * tienePermiso through puede and throws SinPermiso with the user's name, so it has to run before
 * the action it guards.
 */
#include "dominio/sesion.h"

namespace pos {

bool tienePermiso(Rol rol, Permiso permiso) {
    switch (rol) {
    case Rol::cajero:
        return permiso == Permiso::vender;
    case Rol::encargado:
        // Written as exclusions: a permission added to the list later is granted to encargado
        // unless it is named here.
        return permiso != Permiso::administrarUsuarios && permiso != Permiso::configurar;
    case Rol::dueno:
        return true;
    }
    return false;
}

Rol rolDesdeCodigo(const QString& texto) {
    if (auto rol = desdeCodigo<Rol>(texto)) {
        return *rol;
    }
    throw ErrorArgumento(QStringLiteral("Rol desconocido: ") + texto);
}

SinPermiso::SinPermiso(Permiso permiso, const QString& nombre)
    : Error(nombre + QStringLiteral(" no tiene permiso para ") + codigo(permiso)), m_permiso(permiso),
      m_nombre(nombre) {}

void Sesion::exigir(Permiso permiso) const {
    if (!puede(permiso)) {
        throw SinPermiso(permiso, usuario.nombre);
    }
}

} // namespace pos
