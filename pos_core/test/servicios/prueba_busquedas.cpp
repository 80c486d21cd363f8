#include "servicios/fixture_servicios.h"

#include "dominio/texto.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"

using namespace pos;
using namespace pos::db;

namespace {

class Busquedas : public ServiciosPrueba {};

} // namespace

TEST(PatronBusqueda, CortaElTextoSinPartirUnParSustituto) {
    EXPECT_EQ(patronBusqueda(QStringLiteral("  pan_10%  ")), QStringLiteral("%pan10%"));
    const QString largo = QString(kLargoMaximoBusqueda, QLatin1Char('a'));
    EXPECT_EQ(patronBusqueda(largo + QStringLiteral("bbb")), QLatin1Char('%') + largo + QLatin1Char('%'));
    // An emoji (two UTF-16 units) that would be cut in half is left out whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8D\x9E");
    const QString antes = QString(kLargoMaximoBusqueda - 1, QLatin1Char('a'));
    EXPECT_EQ(patronBusqueda(antes + emoji), QLatin1Char('%') + antes + QLatin1Char('%'));
    EXPECT_EQ(patronBusqueda(antes.left(kLargoMaximoBusqueda - 2) + emoji + QStringLiteral("x")),
              QLatin1Char('%') + antes.left(kLargoMaximoBusqueda - 2) + emoji + QLatin1Char('%'));
}

// A scanner left on or a paste can send a text far past any name; SQLite refuses a LIKE pattern over 50,000 bytes
// ("LIKE or GLOB pattern too complex"). The search looks for the text's first 200 characters instead.
TEST_F(Busquedas, UnTextoEnormeBuscaSusPrimerosDoscientosCaracteres) {
    const Sesion dueno = sesion(Rol::dueno);
    const QString nombre = QString(kLargoMaximoBusqueda, QChar(u'ñ'));
    producto(nombre, 1000);
    producto(QStringLiteral("Pan"), 1000);
    ServicioClientes clientes(db(), reloj());
    clientes.crear(dueno, {.nombre = nombre}, 0);
    clientes.crear(dueno, {.nombre = QStringLiteral("Ana")}, 0);
    ServicioCatalogo catalogo(db(), reloj());

    const QString pegado = nombre + QString(60000, QLatin1Char('x'));
    const auto productos = catalogo.buscar(pegado);
    ASSERT_EQ(productos.size(), 1u);
    EXPECT_EQ(productos[0].nombre, nombre);
    const auto encontrados = clientes.buscar(pegado);
    ASSERT_EQ(encontrados.size(), 1u);
    EXPECT_EQ(encontrados[0].nombre, nombre);

    const QString basura(60000, QLatin1Char('x'));
    EXPECT_TRUE(catalogo.buscar(basura).empty());
    EXPECT_TRUE(clientes.buscar(basura).empty());
}
