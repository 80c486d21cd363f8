/*
 * Feeds literal addresses to the functions that join, parse and classify them, with no till or
 * store server involved. A bad address fails differently in each: resolverDireccion throws
 * ErrorArgumento, parsearDireccion gives an empty optional and esNube answers false.
 */
#include "sync/direcciones.h"

#include "dominio/errores.h"

#include <gtest/gtest.h>

using namespace pos;

TEST(Direcciones, LasRutasSeResuelvenBajoLaRutaDeLaBase) {
    EXPECT_EQ(resolverDireccion(QStringLiteral("http://h:8080/tienda/"),
                                QStringLiteral("api/v1/sync/bajada?desde=7&limite=500")),
              QStringLiteral("http://h:8080/tienda/api/v1/sync/bajada?desde=7&limite=500"));
    EXPECT_EQ(resolverDireccion(QStringLiteral("https://h/"), QStringLiteral("api/v1/x")),
              QStringLiteral("https://h/api/v1/x"));
    EXPECT_THROW(resolverDireccion(QStringLiteral("sin esquema"), QStringLiteral("api/v1/x")), ErrorArgumento);
    // The brackets only keep the address's colons apart from the port's; the host comes back
    // without them, the form esHostLocal is given below.
    const auto ipv6 = parsearDireccion(QStringLiteral("http://[::1]:8080/"));
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host, QStringLiteral("::1"));
    EXPECT_EQ(parsearDireccion(QStringLiteral("tienda.ejemplo.com/")), std::nullopt);
}

TEST(Direcciones, HostsALosQueVaHttpSimple) {
    const struct {
        const char* host;
        bool local;
    } casos[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"::1", true},
        {"localhost", true},
        {"LocalHost", true},
        {"caja-central", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.254", true},
        {"172.32.0.1", false},
        {"192.168.1.5", true},
        {"192.169.1.5", false},
        {"169.254.7.7", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"fe80::1", true},
        {"fec0::1", false},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"8.8.8.8", false},
        {"203.0.113.5", false},
        {"2001:db8::1", false},
        {"tienda.ejemplo.com", false},
        {"", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(esHostLocal(QString::fromLatin1(c.host)), c.local) << c.host;
    }
}

TEST(EsNube, SoloElHostCuenta) {
    const QString nube = QStringLiteral("https://nube.quorvel.invalid/");
    EXPECT_FALSE(esNube(std::nullopt, nube));
    EXPECT_FALSE(esNube(QStringLiteral("no es una dirección"), nube));
    // The cloud's name in the path does not count.
    EXPECT_FALSE(esNube(QStringLiteral("http://otra.ejemplo.com/nube.quorvel.invalid/"), nube));
    // Scheme, port, path and letter case may differ while the host matches.
    EXPECT_TRUE(esNube(QStringLiteral("https://nube.quorvel.invalid:8443/otra/ruta"), nube));
    EXPECT_TRUE(esNube(QStringLiteral("http://NUBE.quorvel.invalid"), nube));
    EXPECT_TRUE(urlNubePredeterminada().endsWith(QStringLiteral(".invalid/")));
}
