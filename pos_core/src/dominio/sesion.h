#pragma once

#include "db/codigo.h"
#include "db/tablas_usuarios.h"
#include "dominio/errores.h"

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
namespace db {
POS_CODIGOS(Permiso, POS_PERMISOS)
#define POS_ROLES(X) X(cajero, "cajero") X(encargado, "encargado") X(dueno, "dueno")
POS_CODIGOS(Rol, POS_ROLES)
} // namespace db

using db::codigo;
using db::Permiso;
using db::Rol;

QString etiqueta(Rol rol);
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
    db::Usuario usuario;
    Rol rol;

    bool puede(Permiso permiso) const { return tienePermiso(rol, permiso); }
    // Does nothing when the role carries the permission; raises SinPermiso otherwise.
    void exigir(Permiso permiso) const;
};

} // namespace pos
