/*
 * Reads server addresses with libcurl's URL parser and decides which ones the till may contact.
 * Text is parsed into a handle, its parts are copied out into a Direccion, and
 * exigirDireccionPermitida judges the scheme and host of that value. Host checks end in tests on
 * the address bytes, so text and raw addresses follow the same ranges. No state is kept between
 * calls.
 */
#include "sync/direcciones.h"

#include "dominio/errores.h"

#include <curl/curl.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <memory>

#ifndef POS_URL_NUBE
#error "POS_URL_NUBE must be defined by the build"
#endif

namespace pos {

namespace {

struct LiberarUrl {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, LiberarUrl>;

// Schemes that libcurl does not support still parse, so their refusal is left to
// exigirDireccionPermitida. No flag supplies a default scheme, so a text without one fails to
// parse.
constexpr unsigned int kBanderas = CURLU_NON_SUPPORT_SCHEME;

// libcurl allocates the part it returns: it is copied into a QString before curl_free. A part that
// the address lacks gives none.
std::optional<QString> parte(CURLU* u, CURLUPart cual) {
    char* valor = nullptr;
    if (curl_url_get(u, cual, &valor, 0) != CURLUE_OK || valor == nullptr) {
        return std::nullopt;
    }
    QString texto = QString::fromUtf8(valor);
    curl_free(valor);
    return texto;
}

Url parsear(const QString& texto) {
    Url u(curl_url());
    if (!u) {
        throw std::bad_alloc();
    }
    // Text that does not parse gives a null handle, which callers must test; only a failed
    // allocation throws.
    if (curl_url_set(u.get(), CURLUPART_URL, texto.toUtf8().constData(), kBanderas) != CURLUE_OK) {
        return nullptr;
    }
    return u;
}

} // namespace

std::optional<Direccion> parsearDireccion(const QString& texto) {
    const Url u = parsear(texto);
    if (!u) {
        return std::nullopt;
    }
    const auto esquema = parte(u.get(), CURLUPART_SCHEME);
    const auto completa = parte(u.get(), CURLUPART_URL);
    if (!esquema || !completa) {
        return std::nullopt;
    }
    QString host = parte(u.get(), CURLUPART_HOST).value_or(QString()).toLower();
    // inet_pton takes IPv6 without brackets, so "[::1]" is kept as "::1".
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    return Direccion{*completa, esquema->toLower(), host};
}

QString resolverDireccion(const QString& base, const QString& relativa) {
    const Url u = parsear(base);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, relativa.toUtf8().constData(), kBanderas) != CURLUE_OK) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    const auto completa = parte(u.get(), CURLUPART_URL);
    if (!completa) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    return *completa;
}

QString mensajeSoloHttps() {
    return QStringLiteral(
        "Para conectarte a un servidor fuera de tu red local, la dirección debe empezar con https://");
}

bool esIpv4Local(const unsigned char* b) {
    // The mask keeps the top four bits of the second byte: 172.31 gives 16 and is local, 172.32
    // gives 32 and is not.
    return b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
           (b[0] == 169 && b[1] == 254);
}

bool esIpv6Local(const unsigned char* b) {
    bool ceros = true;
    for (int i = 0; i < 10; ++i) {
        ceros = ceros && b[i] == 0;
    }
    if (ceros && b[10] == 0xFF && b[11] == 0xFF) {
        return esIpv4Local(b + 12); // ::ffff:a.b.c.d
    }
    bool bucle = ceros && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 1;
    // fd00:: passes because 0xFD & 0xFE is 0xFC; febf:: passes because 0xBF & 0xC0 is 0x80, while
    // fec0:: gives 0xC0 and fails.
    return bucle || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

bool esIpLocal(const QString& ip) {
    const QByteArray texto = ip.toLatin1();
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, texto.constData(), bytes) == 1) {
        return esIpv4Local(bytes);
    }
    if (inet_pton(AF_INET6, texto.constData(), bytes) == 1) {
        return esIpv6Local(bytes);
    }
    return false;
}

bool esHostLocal(const QString& host) {
    if (host.isEmpty()) {
        return false;
    }
    const QString h = host.toLower();
    const QByteArray texto = h.toLatin1();
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, texto.constData(), bytes) == 1 || inet_pton(AF_INET6, texto.constData(), bytes) == 1) {
        return esIpLocal(h);
    }
    if (h.contains(QLatin1Char(':'))) {
        return false; // an IPv6 text that is no address
    }
    // A name with a dot is not local: "caja1" passes, "caja1.lan" does not.
    return h == QLatin1String("localhost") || !h.contains(QLatin1Char('.'));
}

void exigirDireccionPermitida(const Direccion& d) {
    if ((d.esquema != QLatin1String("http") && d.esquema != QLatin1String("https")) || d.host.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    if (d.esquema == QLatin1String("http") && !esHostLocal(d.host)) {
        throw ErrorArgumento(mensajeSoloHttps());
    }
}

QString urlNubePredeterminada() {
    return QStringLiteral(POS_URL_NUBE);
}

bool esNube(const std::optional<QString>& texto, const QString& urlNube) {
    if (!texto) {
        return false;
    }
    const auto d = parsearDireccion(*texto);
    const auto nube = parsearDireccion(urlNube);
    // Both must parse and hold a host, so two unreadable or hostless addresses never count as
    // equal.
    return d && nube && !d->host.isEmpty() && d->host == nube->host;
}

} // namespace pos
