/*
 * Checks which permissions each role grants and how a session refuses an action its role lacks,
 * using in-memory values with no database.
 */
#include "dominio/sesion.h"

#include <gtest/gtest.h>

using namespace pos;

TEST(Sesion, PermisosPorRol) {
    int cajero = 0;
    int encargado = 0;
    int dueno = 0;
    for (Permiso p : todos<Permiso>()) {
        // Each bool adds 0 or 1, so the sums count permissions per role.
        cajero += tienePermiso(Rol::cajero, p);
        encargado += tienePermiso(Rol::encargado, p);
        dueno += tienePermiso(Rol::dueno, p);
    }
    // A count of one plus the check on vender proves the cashier can do nothing else; adding a
    // permission means revisiting these totals.
    EXPECT_EQ(cajero, 1);
    EXPECT_TRUE(tienePermiso(Rol::cajero, Permiso::vender));
    EXPECT_EQ(encargado, 10);
    EXPECT_FALSE(tienePermiso(Rol::encargado, Permiso::administrarUsuarios));
    EXPECT_FALSE(tienePermiso(Rol::encargado, Permiso::configurar));
    EXPECT_EQ(dueno, 12);
    EXPECT_EQ(etiqueta(Rol::dueno), QStringLiteral("Dueño"));
    EXPECT_EQ(rolDesdeCodigo(QStringLiteral("encargado")), Rol::encargado);
    try {
        // Codes are matched case-sensitively: the stored code is dueno, so a capital D is refused.
        rolDesdeCodigo(QStringLiteral("Dueno"));
        FAIL();
    } catch (const ErrorArgumento& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Rol desconocido: Dueno"));
    }
}

TEST(Sesion, ExigirSinPermisoDaLaFraseDelUsuario) {
    // The role comes from the second argument; the user's own rol stays unset.
    Sesion s{Usuario{.nombre = QStringLiteral("Luis")}, Rol::cajero};
    EXPECT_NO_THROW(s.exigir(Permiso::vender));
    try {
        s.exigir(Permiso::aplicarDescuento);
        FAIL();
    } catch (const SinPermiso& e) {
        EXPECT_EQ(e.aTexto(), QStringLiteral("Luis no tiene permiso para aplicarDescuento"));
        EXPECT_EQ(e.permiso(), Permiso::aplicarDescuento);
    }
}
