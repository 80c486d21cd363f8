/*
 * Drives the till's state object in a test environment to check two things: whether it counts as
 * signed in to an account, and whether it notices a newer published version. The account test
 * writes the secret store and the settings directly, then reloads and reads the state. The update
 * tests start a loopback site first and hand its address to the till through the options, so the
 * site has to exist before the till does. A signal spy counts how often the state announces a
 * change.
 */
#include "entorno_prueba.h"

#include "sync/servidor_prueba.h"
#include "version.h"

#include <QSignalSpy>

using namespace pos;
using namespace pos::app;

TEST(CuentaEnElEstado, LaCargaLeeLaCuentaDeLaCaja) {
    EntornoPrueba e;
    e.estado().secretos().guardar(kClaveCuentaToken, QStringLiteral("token-de-prueba"));
    e.guardarConfig(kClaveCuentaEmail, QStringLiteral("ana@tienda.mx"));
    e.cargar();
    EXPECT_TRUE(e.estado().tieneCuenta());
    EXPECT_EQ(e.estado().correo(), QStringLiteral("ana@tienda.mx"));

    // Signed out elsewhere: the next load follows the secret store.
    e.estado().secretos().guardar(kClaveCuentaToken, std::nullopt);
    e.cargar();
    EXPECT_FALSE(e.estado().tieneCuenta());
}

namespace {

// A downloads site on loopback publishing one version.
struct Sitio {
    // The version is captured by copy because the handler runs after the constructor has returned,
    // when its reference argument may be gone.
    explicit Sitio(const std::string& version) {
        servidor.alRecibir([version](const PeticionRecibida& p) {
            if (p.ruta != "/version.json") {
                return RespuestaPrueba{.estado = 404};
            }
            return RespuestaPrueba::json(
                {{"version", version},
                 {"windows", {{"archivo", "Quorvel-POS.exe"}, {"bytes", 1048576}, {"sha256", std::string(64, 'a')}}}});
        });
    }
    ServidorPrueba servidor;
};

OpcionesEntorno conSitio(const Sitio& sitio) {
    OpcionesEntorno o;
    o.urlDescargas = sitio.servidor.base();
    return o;
}

} // namespace

TEST(ActualizacionEnElEstado, UnaVersionNuevaQuedaEnElEstado) {
    Sitio sitio("0.9.7");
    EntornoPrueba e(conSitio(sitio));
    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    auto revision = e.estado().revisarActualizacion();
    ASSERT_TRUE(aguardar(revision));
    EXPECT_TRUE(revision.result());
    ASSERT_TRUE(e.estado().versionNueva());
    EXPECT_EQ(e.estado().versionNueva()->version, QStringLiteral("0.9.7"));
    EXPECT_EQ(avisos.count(), 1);

    EXPECT_FALSE(e.estado().actualizacionPospuesta());
    e.estado().posponerActualizacion();
    EXPECT_TRUE(e.estado().actualizacionPospuesta());
    EXPECT_EQ(avisos.count(), 2);
}

TEST(ActualizacionEnElEstado, LaCargaRevisaSinEsperar) {
    Sitio sitio("1.0");
    EntornoPrueba e(conSitio(sitio));
    e.cargar();
    EXPECT_TRUE(esperarQue([&] { return e.estado().versionNueva().has_value(); }));
    // This test never calls revisarActualizacion, so the single request can only come from the
    // load.
    EXPECT_EQ(sitio.servidor.peticionesA("/version.json").size(), 1u);
}

TEST(ActualizacionEnElEstado, LaMismaVersionOUnSitioCaidoNoTraenNada) {
    // The site publishes the very version this build carries, so the check ends with false and
    // stores nothing.
    Sitio igual(POS_VERSION_COMPLETA);
    EntornoPrueba e(conSitio(igual));
    auto revision = e.estado().revisarActualizacion();
    ASSERT_TRUE(aguardar(revision));
    EXPECT_FALSE(revision.result());
    EXPECT_FALSE(e.estado().versionNueva());

    EntornoPrueba caido; // a closed port
    auto otra = caido.estado().revisarActualizacion();
    ASSERT_TRUE(aguardar(otra));
    EXPECT_FALSE(otra.result());
}
