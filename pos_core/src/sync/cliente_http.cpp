/*
 * Sends one HTTP request through libcurl and returns the answer, or throws an error that says what
 * went wrong. The address is checked first, then a way of trusting the server's certificate is
 * chosen, and a single transfer runs under limits of time, silence and size. The callbacks share
 * one Transferencia per transfer: they note there why they stopped it, and the code after the loop
 * reads those notes before libcurl's own result code. Answer bodies become text by the charset in
 * their content type.
 */
#include "sync/cliente_http.h"

#include "dominio/errores.h"
#include "sync/direcciones.h"
#include "sync/errores_sync.h"

#include <QList>
#include <QStringDecoder>

#include <curl/curl.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <exception>
#include <memory>
#include <mutex>

namespace pos {

namespace {

using RelojMonotono = std::chrono::steady_clock;

// ---- Answer text ----

enum class Juego { utf8, latin1, ascii };

// The length check keeps a lone quote from counting as both the opening and the closing one.
QByteArray sinComillas(QByteArray v) {
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        v = v.mid(1, v.size() - 2);
    }
    return v;
}

// The registered names (and aliases) of the three charsets that are read as such.
Juego juegoPorNombre(const QByteArray& nombre) {
    static const QList<QByteArray> utf8{"utf-8", "csutf8"};
    static const QList<QByteArray> latin1{"iso-8859-1", "iso_8859-1:1987", "iso-ir-100", "iso_8859-1", "latin1",
                                          "l1",         "ibm819",          "cp819",      "csisolatin1"};
    static const QList<QByteArray> ascii{
        "us-ascii",  "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso_646.irv:1991",
        "iso646-us", "us",       "ibm367",         "cp367",          "csascii"};
    const QByteArray n = nombre.toLower();
    if (utf8.contains(n)) {
        return Juego::utf8;
    }
    if (ascii.contains(n)) {
        return Juego::ascii;
    }
    return Juego::latin1; // Latin-1 by name, and every other name
}

// The first charset parameter decides, whatever the media type; without one, JSON is UTF-8 and the
// rest Latin-1. For example, in text/html; Charset="UTF-8" the second part has its equals sign at
// index 8, the name before it trims and lowers to charset, and the unquoted value selects UTF-8.
Juego juegoDe(const QByteArray& tipoContenido) {
    const QList<QByteArray> partes = tipoContenido.split(';');
    const QByteArray tipo = partes.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < partes.size(); ++i) {
        const qsizetype igual = partes[i].indexOf('=');
        if (igual > 0 && partes[i].left(igual).trimmed().toLower() == "charset") {
            return juegoPorNombre(sinComillas(partes[i].mid(igual + 1)));
        }
    }
    return tipo == "application/json" ? Juego::utf8 : Juego::latin1;
}

[[noreturn]] void textoInvalido(const char* juego) {
    throw ErrorFormato(
        QStringLiteral("La respuesta del servidor no es válida: su texto no es %1 válido.").arg(QLatin1String(juego)));
}

// ---- libcurl ----

void iniciarCurl() {
    // libcurl's global set-up must come before its handles are used and should run once per
    // process, however many clients are built and from whichever threads.
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LiberarEasy {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct LiberarMulti {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What one transfer keeps between libcurl's callbacks.
struct Transferencia {
    // Not owned: the handle belongs to transferir, which outlives the callbacks.
    CURL* easy = nullptr;
    const PeticionHttp* peticion = nullptr;
    RespuestaHttp respuesta;
    // Counts body bytes whether they are kept or handed to the chunk callback, so the size limit
    // covers both.
    qint64 recibidos = 0;
    bool excedido = false;
    bool soloLocal = false;              // plain http: the connected address must be local
    bool noLocal = false;                // a connection was refused for that
    std::optional<QString> huellaFijada; // the only certificate accepted, when set
    std::optional<QString> huellaVista;  // the server's certificate, when the till checks it itself
    std::exception_ptr fallo;            // thrown by the chunk callback
    // Last sign of life, compared with the sinDatos limit in the transfer loop.
    RelojMonotono::time_point ultimoDato = RelojMonotono::now();
    curl_off_t ultimoTotal = 0;
};

// libcurl passes a size of 1, so n is the byte count. Returning anything other than n makes it
// abort the transfer; the reason is left in the structure for transferir.
size_t alEscribir(char* datos, size_t, size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    t->ultimoDato = RelojMonotono::now();
    t->recibidos += static_cast<qint64>(n);
    // An answer of exactly maxBytes passes: with a limit of 1000, byte 1000 is accepted and byte
    // 1001 aborts.
    if (t->recibidos > t->peticion->limites.maxBytes) {
        t->excedido = true;
        return 0; // aborts the transfer
    }
    long estado = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &estado);
    // Only a 2xx body goes to the chunk callback. The body of an error status is collected even
    // when there is a callback, so the caller can read what the server said.
    if (t->peticion->alRecibir && estado >= 200 && estado <= 299) {
        try {
            t->peticion->alRecibir(QByteArrayView(datos, static_cast<qsizetype>(n)));
        } catch (...) {
            // A C++ exception must not unwind through libcurl's C code, so it is parked here and
            // thrown again once the transfer has been taken down.
            t->fallo = std::current_exception();
            return 0;
        }
    } else {
        t->respuesta.cuerpo.append(datos, static_cast<qsizetype>(n));
    }
    return n;
}

size_t alCabecera(char*, size_t, size_t n, void* usuario) {
    static_cast<Transferencia*>(usuario)->ultimoDato = RelojMonotono::now();
    return n;
}

int alProgresar(void* usuario, curl_off_t, curl_off_t bajados, curl_off_t, curl_off_t subidos) {
    auto* t = static_cast<Transferencia*>(usuario);
    // libcurl also calls this when nothing has moved, so only a changed total counts as activity:
    // going from 0 to 4096 restarts the silence clock, a second call with 4096 does not. Uploaded
    // bytes count too, which keeps a long upload from looking stalled.
    if (bajados + subidos != t->ultimoTotal) {
        t->ultimoTotal = bajados + subidos;
        t->ultimoDato = RelojMonotono::now();
    }
    return 0;
}

// Opens the socket only when the address may be reached: for plain http, loopback or private only.
curl_socket_t alAbrirSocket(void* usuario, curlsocktype, curl_sockaddr* direccion) {
    auto* t = static_cast<Transferencia*>(usuario);
    // The check is made on the resolved address and not on the host name, so a name that resolves
    // to a public address is refused before any connection to it. Families other than IPv4 and
    // IPv6 stay non-local.
    if (t->soloLocal) {
        bool local = false;
        if (direccion->family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&direccion->addr);
            local = esIpv4Local(reinterpret_cast<const unsigned char*>(&a->sin_addr));
        } else if (direccion->family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&direccion->addr);
            local = esIpv6Local(reinterpret_cast<const unsigned char*>(&a->sin6_addr));
        }
        if (!local) {
            t->noLocal = true;
            return CURL_SOCKET_BAD;
        }
    }
    return socket(direccion->family, direccion->socktype, direccion->protocol);
}

// The server's certificate checked by the till instead of the system: the pinned fingerprint, or (none pinned,
// trust on first use) any certificate, whose fingerprint is kept for the caller.
int verificarCertificado(X509_STORE_CTX* ctx, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    X509* hoja = X509_STORE_CTX_get0_cert(ctx);
    unsigned char resumen[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (!hoja || X509_digest(hoja, EVP_sha256(), resumen, &largo) != 1) {
        return 0;
    }
    // Recorded before it is compared, so that on a mismatch transferir can report both the
    // fingerprint seen and the one expected.
    t->huellaVista = textoHuella(QByteArrayView(reinterpret_cast<const char*>(resumen), largo));
    return !t->huellaFijada || *t->huellaVista == *t->huellaFijada ? 1 : 0;
}

// The till's own check takes the place of the system's: libcurl is told not to verify (so it loads no trust store
// for every connection) and the handshake fails here unless verificarCertificado accepts the certificate.
CURLcode alPrepararTls(CURL*, void* contexto, void* usuario) {
    auto* ctx = static_cast<SSL_CTX*>(contexto);
    // With libcurl's verification off, the context would let the handshake go on whatever the
    // check returned; SSL_VERIFY_PEER makes a 0 from the callback end it.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, verificarCertificado, usuario);
    return CURLE_OK;
}

// Fingerprints compare whatever their case and separators.
QString huellaNormal(const QString& h) {
    // Decoding skips characters that are not hexadecimal and encoding writes one fixed form, so
    // "ab cd" and "AB:CD" both become "AB:CD". The pinned value needs this because huellaVista is
    // already in that form and the two are compared as plain strings.
    return textoHuella(QByteArray::fromHex(h.toLatin1()));
}

// The system does not trust the certificate: the link tries again trusting it on first use.
struct CertificadoNoConfiable {};

[[noreturn]] void fallaRed(ErrorRed::Motivo motivo, const QString& mensaje) {
    throw ErrorRed(motivo, mensaje);
}

QString mensajeTiempo() {
    return QStringLiteral("El servidor tardó demasiado en responder.");
}

// What went wrong on the network, as the person at the till reads it: libcurl's own texts are English and name its
// internals, so only its code chooses the sentence.
QString mensajeConexion(CURLcode resultado, const QString& host) {
    const QString inicio = QStringLiteral("No se pudo comunicar con el servidor «%1»: ").arg(host);
    switch (resultado) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return inicio + QStringLiteral("no se encontró ese nombre en la red; revisa la dirección y que esta "
                                       "computadora esté conectada.");
    case CURLE_COULDNT_CONNECT:
        return inicio + QStringLiteral("no contestó en esa dirección; revisa que esté encendido, en la misma red y "
                                       "con su puerto abierto.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return inicio + QStringLiteral("la conexión se cortó antes de que terminara de responder.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return inicio + QStringLiteral("su certificado no es de confianza para esta computadora, y no se le mandó "
                                       "nada.");
    default:
        return inicio + QStringLiteral("la red falló (código %1 de libcurl).").arg(static_cast<int>(resultado));
    }
}

} // namespace

// With estricto, bytes that are invalid in the charset throw ErrorFormato; without it, they become
// replacement characters.
QString textoPorTipo(const QByteArray& tipoContenido, const QByteArray& cuerpo, bool estricto) {
    switch (juegoDe(tipoContenido)) {
    case Juego::utf8: {
        QStringDecoder decodificador(QStringDecoder::Utf8);
        // The decoder converts when its result becomes a QString, so the type must be spelled out
        // here: with auto, hasError would be asked before any byte was decoded.
        QString texto = decodificador.decode(cuerpo);
        if (estricto && decodificador.hasError()) {
            textoInvalido("UTF-8");
        }
        return texto;
    }
    case Juego::ascii: {
        QString texto;
        texto.reserve(cuerpo.size());
        for (const char c : cuerpo) {
            if (static_cast<unsigned char>(c) > 0x7F) {
                if (estricto) {
                    textoInvalido("US-ASCII");
                }
                texto.append(QChar(QChar::ReplacementCharacter));
            } else {
                texto.append(QLatin1Char(c));
            }
        }
        return texto;
    }
    case Juego::latin1:
        break;
    }
    // Latin-1 gives each of the 256 byte values a character, so this branch cannot fail and
    // ignores estricto.
    return QString::fromLatin1(cuerpo);
}

// Upper-case hexadecimal pairs joined by colons: the 32 bytes of a SHA-256 give 64 digits and 31
// colons, 95 characters.
QString textoHuella(QByteArrayView sha256) {
    return QString::fromLatin1(sha256.toByteArray().toHex(':').toUpper());
}

QString RespuestaHttp::texto(bool estricto) const {
    return textoPorTipo(tipoContenido, cuerpo, estricto);
}

ClienteHttp::ClienteHttp(std::vector<QByteArray> resoluciones, QByteArray autoridades, QByteArray archivoAutoridades)
    : m_resoluciones(std::move(resoluciones)), m_autoridades(std::move(autoridades)),
      m_archivoAutoridades(std::move(archivoAutoridades)) {
    iniciarCurl();
}

// A pinned fingerprint wins over trust on first use, so a server already linked is never accepted
// again under a new certificate. For plain http the TLS mode has no effect, and the pin and
// first-use options are ignored.
RespuestaHttp ClienteHttp::enviar(const PeticionHttp& p) const {
    const auto direccion = parsearDireccion(p.url);
    if (!direccion) {
        throw ErrorArgumento(QStringLiteral("La dirección del servidor no es válida"));
    }
    exigirDireccionPermitida(*direccion);
    if (direccion->esquema != QLatin1String("https")) {
        return transferir(p, ModoTls::sistema);
    }
    if (p.huellaFijada) {
        return transferir(p, ModoTls::fijada);
    }
    if (p.confiarPrimeraVez) {
        try {
            return transferir(p, ModoTls::sistema);
        } catch (const CertificadoNoConfiable&) {
            // Sending again cannot repeat the request at the server: the first attempt ended in
            // the TLS handshake, before any header or body went out.
            return transferir(p, ModoTls::primeraVez);
        }
    }
    return transferir(p, ModoTls::sistema);
}

// Expects a URL that enviar has already parsed and allowed, since the parsed address is used here
// without a check, and a fingerprint in the request when the mode is fijada.
RespuestaHttp ClienteHttp::transferir(const PeticionHttp& p, ModoTls modo) const {
    const auto direccion = parsearDireccion(p.url);
    const bool local = esHostLocal(direccion->host);

    std::unique_ptr<CURL, LiberarEasy> easy(curl_easy_init());
    std::unique_ptr<CURLM, LiberarMulti> multi(curl_multi_init());
    if (!easy || !multi) {
        throw std::bad_alloc();
    }
    Transferencia t;
    t.easy = easy.get();
    t.peticion = &p;
    t.soloLocal = direccion->esquema == QLatin1String("http");
    if (modo == ModoTls::fijada) {
        t.huellaFijada = huellaNormal(*p.huellaFijada);
    }

    std::unique_ptr<curl_slist, LiberarLista> cabeceras;
    const auto agregar = [&cabeceras](const QByteArray& linea) {
        curl_slist* nueva = curl_slist_append(cabeceras.get(), linea.constData());
        if (!nueva) {
            throw std::bad_alloc();
        }
        // Appending to a list that is not empty returns the same head, so the old pointer is
        // released first; a plain reset would free the list just extended. When the append fails
        // the old list is untouched and still owned.
        cabeceras.release();
        cabeceras.reset(nueva);
    };
    for (const auto& [nombre, valor] : p.cabeceras) {
        agregar(nombre + ": " + valor);
    }
    agregar("Expect:"); // a large body is sent at once, without waiting for "100 Continue"
    std::unique_ptr<curl_slist, LiberarLista> resoluciones;
    for (const auto& r : m_resoluciones) {
        curl_slist* nueva = curl_slist_append(resoluciones.get(), r.constData());
        if (!nueva) {
            throw std::bad_alloc();
        }
        resoluciones.release();
        resoluciones.reset(nueva);
    }

    const QByteArray url = direccion->texto.toUtf8();
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A redirect is returned as the answer with its 3xx status, so the request never goes on to an
    // address that enviar did not check.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    if (!m_archivoAutoridades.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, m_archivoAutoridades.constData());
    }
    if (modo == ModoTls::sistema) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to carry the host's name, besides having a trusted
        // issuer.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_autoridades.isEmpty()) {
            // libcurl copies the bytes, so this local structure may go out of scope before the
            // transfer starts.
            curl_blob autoridades{const_cast<char*>(m_autoridades.constData()),
                                  static_cast<size_t>(m_autoridades.size()), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &autoridades);
        }
    } else {
        // The fingerprint names the server: its certificate's names and issuer are not asked, and no certificate
        // authority is loaded or needed, so a computer without the system's trust store links to its store server
        // and syncs with it.
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, alPrepararTls);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
    }
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, cabeceras.get());
    if (resoluciones) {
        curl_easy_setopt(e, CURLOPT_RESOLVE, resoluciones.get());
    }
    if (local) {
        // The asterisk matches every host, so a proxy configured on the computer is bypassed for a
        // local server.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    }
    if (p.metodo == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the body, so the request must stay alive and
        // unchanged until the transfer ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, p.cuerpo.constData());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.cuerpo.size()));
    } else if (p.metodo == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        throw ErrorArgumento(QStringLiteral("Método HTTP no admitido: ") + QString::fromLatin1(p.metodo));
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(p.limites.conexion.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(p.limites.total.count()));
    // This can refuse an answer from its declared length before the body arrives; the count in
    // alEscribir covers answers that declare none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(p.limites.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, alEscribir);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, alCabecera);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // Despite its name, this must be 0 for libcurl to call alProgresar at all.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, alProgresar);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, alAbrirSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);

    // The multi interface lets the stall limit be checked every few milliseconds.
    curl_multi_add_handle(multi.get(), e);
    bool estancado = false;
    // The silence clock starts here, so the time spent on set-up does not count against the
    // server.
    t.ultimoDato = RelojMonotono::now();
    int activos = 1;
    while (activos > 0) {
        if (curl_multi_perform(multi.get(), &activos) != CURLM_OK) {
            // Leaving on an error of the multi handle means no result is found below, and the
            // transfer is reported as a cut connection.
            break;
        }
        if (activos == 0) {
            break;
        }
        // A limit of 0 turns the stall check off. Otherwise it is the time since the last activity
        // that counts, so a slow answer that keeps moving is cut only by the total limit.
        if (p.limites.sinDatos.count() > 0 && RelojMonotono::now() - t.ultimoDato > p.limites.sinDatos) {
            estancado = true;
            break;
        }
        // Returns as soon as there is network activity, or after 50 ms, so a stall is noticed soon
        // after its limit passes.
        curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    CURLcode resultado = CURLE_OK;
    bool terminado = false;
    int pendientes = 0;
    // The multi interface hands over the transfer's own result only through these messages;
    // terminado tells a real success from the initial CURLE_OK.
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &pendientes)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == e) {
            resultado = m->data.result;
            terminado = true;
        }
    }
    curl_multi_remove_handle(multi.get(), e);

    // The causes noted by the till's own code come before libcurl's code, which is generic for
    // them: an exception in the chunk callback, for instance, would otherwise read as a write
    // error.
    if (t.fallo) {
        std::rethrow_exception(t.fallo);
    }
    if (estancado) {
        fallaRed(ErrorRed::Motivo::tiempoAgotado, mensajeTiempo());
    }
    if (t.noLocal) {
        fallaRed(ErrorRed::Motivo::fueraDeRedLocal, mensajeSoloHttps());
    }
    // Must precede the check for a failed TLS handshake below, because a rejected fingerprint also
    // fails the handshake and would be reported as a server without https.
    if (t.huellaFijada && t.huellaVista && *t.huellaVista != *t.huellaFijada) {
        throw ErrorRed::otroCertificado(direccion->host, *t.huellaVista, *t.huellaFijada);
    }
    // A system without a readable trust store trusts no certificate: at the link, as for one it does not trust.
    if ((resultado == CURLE_PEER_FAILED_VERIFICATION || resultado == CURLE_SSL_CACERT_BADFILE) &&
        modo == ModoTls::sistema && p.confiarPrimeraVez) {
        throw CertificadoNoConfiable{};
    }
    // Either guard may have stopped the transfer: the till's own byte count or libcurl's limit.
    if (t.excedido || resultado == CURLE_FILESIZE_EXCEEDED) {
        fallaRed(ErrorRed::Motivo::demasiadoGrande, QStringLiteral("La respuesta del servidor es demasiado grande."));
    }
    if (resultado == CURLE_OPERATION_TIMEDOUT) {
        fallaRed(ErrorRed::Motivo::tiempoAgotado, mensajeTiempo());
    }
    if (resultado == CURLE_SSL_CONNECT_ERROR && direccion->esquema == QLatin1String("https")) {
        // The peer did not shake hands over TLS: another protocol there (plain http), or a broken handshake.
        fallaRed(ErrorRed::Motivo::sinTls,
                 QStringLiteral("No se pudo establecer una conexión segura (https) con el servidor."));
    }
    if (!terminado || resultado != CURLE_OK) {
        // A transfer that left no result has no code of its own, so it takes the sentence for a
        // connection cut before the answer ended.
        fallaRed(ErrorRed::Motivo::conexion,
                 mensajeConexion(terminado ? resultado : CURLE_GOT_NOTHING, direccion->host));
    }
    long estado = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &estado);
    char* tipo = nullptr;
    curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &tipo);
    t.respuesta.estado = static_cast<int>(estado);
    // The text belongs to the libcurl handle, which is freed on return, so it is copied; it is
    // null when the server sent no content type.
    t.respuesta.tipoContenido = tipo ? QByteArray(tipo) : QByteArray();
    if (modo == ModoTls::primeraVez) {
        // Given only after trust on first use, so that the caller can pass it as huellaFijada in
        // later requests.
        t.respuesta.huellaNueva = t.huellaVista;
    }
    // A member of a local variable is not moved by itself on return; without the move the whole
    // body would be copied.
    return std::move(t.respuesta);
}

} // namespace pos
