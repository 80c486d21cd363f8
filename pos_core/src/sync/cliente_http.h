#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pos {

// The limits of one request. A zero duration switches that limit off; the total always applies.
struct LimitesHttp {
    std::chrono::milliseconds conexion{20'000}; // to connect
    std::chrono::milliseconds sinDatos{60'000}; // without a byte moving either way
    std::chrono::milliseconds total{300'000};   // for the whole exchange
    qint64 maxBytes = qint64{64} * 1024 * 1024; // of the answer's body
};

struct PeticionHttp {
    QByteArray metodo = "GET"; // "GET" or "POST"
    QString url;
    std::vector<std::pair<QByteArray, QByteArray>> cabeceras{};
    QByteArray cuerpo{}; // sent with POST
    LimitesHttp limites{};
    // When set, the body of a 2xx answer goes here chunk by chunk instead of into the answer; other answers are
    // always collected, so that their body reaches the caller. A throw aborts the request and reaches the caller.
    std::function<void(QByteArrayView)> alRecibir{};
    // https: the server's certificate must have this SHA-256 fingerprint ("AB:CD:…"), whoever signed it and
    // whatever name it holds (a certificate pinned when the till was linked). Any other ends the request before
    // a byte of it is sent.
    std::optional<QString> huellaFijada{};
    // https without a pinned fingerprint: a certificate that the system does not trust is accepted, and its
    // fingerprint answered, so that the caller pins it (trust on first use).
    bool confiarPrimeraVez = false;
};

struct RespuestaHttp {
    int estado = 0;
    QByteArray tipoContenido; // the Content-Type header, empty without one
    QByteArray cuerpo;
    // The fingerprint of a certificate that the system does not trust, accepted on first use.
    std::optional<QString> huellaNueva{};

    bool exitosa() const { return estado >= 200 && estado <= 299; }
    // The body as text by its content type. Strict: bytes invalid in that charset fail with a format error;
    // otherwise they become U+FFFD, so that an error answer keeps its status.
    QString texto(bool estricto) const;
};

// The body text by content type: "application/json" without a charset and the registered names of UTF-8 are UTF-8;
// those of US-ASCII are ASCII; everything else, no content type included, is Latin-1.
QString textoPorTipo(const QByteArray& tipoContenido, const QByteArray& cuerpo, bool estricto);

// A certificate's SHA-256 as the store server prints it and the till keeps it: "AB:CD:…", 32 pairs.
QString textoHuella(QByteArrayView sha256);

// A blocking HTTP client over libcurl: http and https only, TLS verified, no redirects followed, time and size
// limits on every request. Plain http goes only to local peers (see esHostLocal), and the address actually
// connected must be loopback or private too, checked before the connection is opened. Proxies are bypassed for
// local peers. Calls may run concurrently from several threads.
class ClienteHttp {
public:
    // `resoluciones`: "host:port:address" entries that replace name resolution for those hosts (tests).
    // `autoridades`: certificates (PEM) trusted as the system's trust store would be (tests).
    // `archivoAutoridades`: the path of the system's trust store in place of the one libcurl was built with (tests:
    // a system without one).
    explicit ClienteHttp(std::vector<QByteArray> resoluciones = {}, QByteArray autoridades = {},
                         QByteArray archivoAutoridades = {});

    // The answer, whatever its status. Fails with ErrorRed (no connection, time limit, size limit, non-local
    // peer, a certificate other than the pinned one) or, before anything is sent, with an argument error for an
    // address it may not reach.
    RespuestaHttp enviar(const PeticionHttp& peticion) const;

private:
    enum class ModoTls { sistema, fijada, primeraVez };
    RespuestaHttp transferir(const PeticionHttp& peticion, ModoTls modo) const;

    std::vector<QByteArray> m_resoluciones;
    QByteArray m_autoridades;
    QByteArray m_archivoAutoridades;
};

} // namespace pos
