#pragma once

#include "dominio/codigo.h"
#include "dominio/errores.h"
#include "dominio/usuario.h"

#include <QString>

namespace pos {

// What a role may do. The code of each permission is its name, as error texts show it.
#define POS_PERMISOS(X)                                                                                                \
    X(vender, "vender")                                                                                                \
    X(aplicarDescuento, "aplicarDescuento")                                                                            \
    X(cancelarVenta, "cancelarVenta")                                                                                  \
    X(movimientoCaja, "movimientoCaja")                                                                                \
    X(cerrarCaja, "cerrarCaja")                                                                                        \
    X(administrarCatalogo, "administrarCatalogo")                                                                      \
    X(administrarUsuarios, "administrarUsuarios")                                                                      \
    X(verReportes, "verReportes")                                                                                      \
    X(abrirCajon, "abrirCajon")                                                                                        \
    X(compras, "compras")                                                                                              \
    X(clientes, "clientes")                                                                                            \
    X(configurar, "configurar")
POS_CODIGOS(Permiso, POS_PERMISOS)

// The roles, in the order the users screen offers them, with the label it shows.
#define POS_ROLES(X) X(cajero, "cajero", "Cajero") X(encargado, "encargado", "Encargado") X(dueno, "dueno", "Dueño")
POS_CODIGOS(Rol, POS_ROLES)

// Whether the role carries the permission: cajero only sells, encargado may do all but manage users and configure,
// dueno may do everything.
bool tienePermiso(Rol rol, Permiso permiso);
// The role stored under a code; "Rol desconocido: " + code for any other text.
Rol rolDesdeCodigo(const QString& codigo);

// A permission the logged-in user's role does not carry. Its text is the sentence itself.
class SinPermiso : public Error {
public:
    SinPermiso(Permiso permiso, const QString& nombre);
    Permiso permiso() const { return m_permiso; }
    const QString& nombre() const { return m_nombre; }

private:
    Permiso m_permiso;
    QString m_nombre;
};

// The logged-in user and its role: a snapshot taken at login.
struct Sesion {
    Usuario usuario;
    Rol rol;

    bool puede(Permiso permiso) const { return tienePermiso(rol, permiso); }
    // Does nothing when the role carries the permission; raises SinPermiso otherwise.
    void exigir(Permiso permiso) const;
};

} // namespace pos
