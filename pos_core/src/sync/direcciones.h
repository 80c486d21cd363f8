#pragma once

#include <QString>

#include <optional>

namespace pos {

// An address as libcurl's URL parser reads it.
struct Direccion {
    QString texto;   // the whole address as the parser writes it back
    QString esquema; // lower case
    QString host;    // lower case, IPv6 without brackets; empty when the address has none

    bool operator==(const Direccion&) const = default;
};

// The address with its scheme, any scheme; none for a text without a scheme or that does not parse.
std::optional<Direccion> parsearDireccion(const QString& texto);

// A request path resolved against a base address: "api/v1/x" under "http://h/tienda/" is "http://h/tienda/api/v1/x".
// An argument error when either does not parse.
QString resolverDireccion(const QString& base, const QString& relativa);

// The sentence of every refusal of plain http to a peer outside the local network.
QString mensajeSoloHttps();

// True for the hosts that plain http may reach: loopback (127.0.0.0/8, ::1, "localhost"), the private ranges
// (10/8, 172.16/12, 192.168/16, 169.254/16, fc00::/7, fe80::/10) and names of one label without dots.
bool esHostLocal(const QString& host);
// True for a literal IP address (text) in the loopback or private ranges above.
bool esIpLocal(const QString& ip);
// The same, over the address bytes in network order (4 for IPv4, 16 for IPv6; mapped IPv4 counts as IPv4).
bool esIpv4Local(const unsigned char* bytes);
bool esIpv6Local(const unsigned char* bytes);

// Refuses, with an argument error and before anything is sent, an address that is not http or https with a host,
// and a plain-http address whose host is not local.
void exigirDireccionPermitida(const Direccion& direccion);

// The cloud service's base address, fixed at build time (ends in "/").
QString urlNubePredeterminada();

// True when the text parses as an address whose host is the cloud's; scheme, port and path are not compared.
bool esNube(const std::optional<QString>& texto, const QString& urlNube);

} // namespace pos
