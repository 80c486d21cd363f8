/*
 * Builds a self-signed TLS identity with OpenSSL, stores it through a pair of read and write
 * callbacks, and computes its fingerprint. identidadGuardada is the entry point: it asks the
 * callbacks for both texts and calls crearIdentidad when neither exists. The callbacks come from
 * guardaEnAjustes or guardaEnCarpeta, so the creation code knows nothing of where the texts end
 * up. The identity travels as PEM text, and huellaDe parses the certificate again from it.
 * Failures of OpenSSL or of the files end in fallaIdentidad, which throws ErrorEstado.
 */
#include "servidor/certificado.h"

#include "db/archivos_privados.h"
#include "dominio/errores.h"
#include "servidor/almacen.h"
#include "sync/cliente_http.h"

#include <QDir>
#include <QFile>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>

namespace pos::servidor {

namespace {

template <class T, void (*Liberar)(T*)> struct Liberador {
    void operator()(T* p) const { Liberar(p); }
};
using PClave = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using PCertificado = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using PBio = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;

// OpenSSL keeps its errors in a queue per thread; emptying it before the throw keeps an old error
// from confusing a later SSL_get_error on the same thread.
[[noreturn]] void fallaIdentidad(const QString& detalle) {
    ERR_clear_error();
    throw ErrorEstado(QStringLiteral("No se pudo preparar el certificado del servidor: ") + detalle);
}

void exigir(bool ok) {
    if (!ok) {
        fallaIdentidad(QStringLiteral("OpenSSL no pudo hacerlo."));
    }
}

// The memory BIO keeps ownership of its buffer, which has no terminating zero, so the text is
// copied out by length before the BIO is freed.
std::string textoDe(BIO* bio) {
    char* datos = nullptr;
    const long largo = BIO_get_mem_data(bio, &datos);
    return std::string(datos, static_cast<size_t>(largo));
}

void agregarExtension(X509* x, int nid, const std::string& valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor.c_str());
    exigir(e != nullptr);
    const int ok = X509_add_ext(x, e, -1);
    // X509_add_ext stores a copy, so this one is freed whatever the result, and before exigir can
    // throw past it.
    X509_EXTENSION_free(e);
    exigir(ok == 1);
}

// "DNS:localhost,IP:127.0.0.1,…": every name a host name or an IP address, nothing that could add another entry.
std::string nombresAlternos(const QStringList& nombres) {
    QStringList partes{QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")};
    for (const QString& n : nombres) {
        const QByteArray texto = n.toLatin1();
        unsigned char ip[16];
        if (inet_pton(AF_INET, texto.constData(), ip) == 1 || inet_pton(AF_INET6, texto.constData(), ip) == 1) {
            partes << QStringLiteral("IP:") + n;
        } else if (!n.isEmpty() && n.size() <= 253 && std::all_of(n.begin(), n.end(), [](QChar c) {
                       return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'.';
                   })) {
            partes << QStringLiteral("DNS:") + n;
        }
    }
    partes.removeDuplicates();
    return partes.join(QLatin1Char(',')).toStdString();
}

// Gives null when the text holds no readable certificate; callers must check.
PCertificado leerCertificado(const std::string& pem) {
    PBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return PCertificado(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

} // namespace

IdentidadTls crearIdentidad(const QStringList& nombres) {
    PClave clave(EVP_EC_gen("P-256"));
    exigir(clave != nullptr);
    PCertificado x(X509_new());
    exigir(x != nullptr);
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    exigir(X509_set_version(x.get(), 2) == 1);
    unsigned char azar[16];
    exigir(RAND_bytes(azar, sizeof(azar)) == 1);
    // BN_bin2bn takes the first byte as the most significant, so clearing its top bit (0xFF
    // becomes 0x7F) leaves at most 127 bits, which DER encodes in 16 bytes or fewer.
    azar[0] &= 0x7F; // a positive serial number
    std::unique_ptr<BIGNUM, Liberador<BIGNUM, BN_free>> serie(BN_bin2bn(azar, sizeof(azar), nullptr));
    exigir(serie && BN_to_ASN1_INTEGER(serie.get(), X509_get_serialNumber(x.get())) != nullptr);
    // Starting one day back lets a client whose clock runs some hours behind accept a certificate
    // made just now.
    exigir(X509_gmtime_adj(X509_getm_notBefore(x.get()), -86400) != nullptr);
    exigir(X509_gmtime_adj(X509_getm_notAfter(x.get()), 20L * 365 * 86400) != nullptr);
    exigir(X509_set_pubkey(x.get(), clave.get()) == 1);
    X509_NAME* nombre = X509_get_subject_name(x.get());
    exigir(X509_NAME_add_entry_by_txt(nombre, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Quorvel POS"),
                                      -1, -1, 0) == 1);
    exigir(X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>("Servidor de la tienda"), -1, -1, 0) == 1);
    // Copies the subject as it stands, so both entries must be in place before this; equal names
    // mark the certificate as self-issued.
    exigir(X509_set_issuer_name(x.get(), nombre) == 1);
    agregarExtension(x.get(), NID_basic_constraints, "critical,CA:FALSE");
    agregarExtension(x.get(), NID_key_usage, "critical,digitalSignature");
    agregarExtension(x.get(), NID_ext_key_usage, "serverAuth");
    agregarExtension(x.get(), NID_subject_alt_name, nombresAlternos(nombres));
    // The signature covers the fields and extensions set above, so nothing may change after it.
    // X509_sign returns the signature's size, hence the test for more than zero.
    exigir(X509_sign(x.get(), clave.get(), EVP_sha256()) > 0);

    PBio certificado(BIO_new(BIO_s_mem()));
    PBio privada(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key's PEM is not encrypted and contextoTls can load it without a
    // password.
    exigir(certificado && privada && PEM_write_bio_X509(certificado.get(), x.get()) == 1 &&
           PEM_write_bio_PrivateKey(privada.get(), clave.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
    return IdentidadTls{textoDe(certificado.get()), textoDe(privada.get())};
}

IdentidadTls identidadGuardada(const GuardaIdentidad& guarda, const QStringList& nombres) {
    const auto certificado = guarda.leer("certificado");
    const auto clave = guarda.leer("clave");
    if (!certificado && !clave) {
        IdentidadTls nueva = crearIdentidad(nombres);
        // If the second save throws, one text remains alone and the next call reports it instead
        // of making another identity.
        guarda.guardar("clave", nueva.clave);
        guarda.guardar("certificado", nueva.certificado);
        return nueva;
    }
    // The certificate alone is parsed here; whether the key reads and matches it is checked in
    // contextoTls.
    if (!certificado || !clave || !leerCertificado(*certificado)) {
        fallaIdentidad(QStringLiteral("falta el certificado o su clave, o no se pueden leer. Si borras los dos, el "
                                      "servidor hace unos nuevos y cada caja se vuelve a conectar con un código."));
    }
    return IdentidadTls{*certificado, *clave};
}

GuardaIdentidad guardaEnAjustes(Almacen& almacen) {
    // Both callbacks hold a reference to almacen, which must outlive them.
    return GuardaIdentidad{
        [&almacen](const char* n) { return almacen.ajuste(std::string("tls_") + n); },
        [&almacen](const char* n, const std::string& pem) { almacen.guardarAjuste(std::string("tls_") + n, pem); }};
}

GuardaIdentidad guardaEnCarpeta(const QString& carpeta) {
    // The folder is captured by value, so the callbacks stay valid after this function returns.
    const auto ruta = [carpeta](const char* nombre) {
        return QDir(carpeta).filePath(QString::fromLatin1(nombre) + QStringLiteral(".pem"));
    };
    return GuardaIdentidad{
        [ruta](const char* nombre) -> std::optional<std::string> {
            QFile f(ruta(nombre));
            // A missing file gives nullopt, but one that exists and does not open throws: taken as
            // missing, it could lead to a new identity over the old one.
            if (!f.exists()) {
                return std::nullopt;
            }
            db::restringirArchivo(f.fileName());
            if (!f.open(QIODevice::ReadOnly)) {
                fallaIdentidad(QStringLiteral("no se pudo leer ") + f.fileName());
            }
            return f.readAll().toStdString();
        },
        [ruta](const char* nombre, const std::string& pem) {
            const QString archivo = ruta(nombre);
            db::prepararArchivoPrivado(archivo); // the key is never readable by others, not even for a moment
            QFile f(archivo);
            // A short write counts as a failure, and the explicit flush brings out errors, such as
            // a full disk, that closing the file would not report.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(pem.data(), static_cast<qint64>(pem.size())) != static_cast<qint64>(pem.size()) || !f.flush()) {
                fallaIdentidad(QStringLiteral("no se pudo escribir ") + archivo);
            }
        }};
}

QString huellaDe(const IdentidadTls& identidad) {
    const PCertificado x = leerCertificado(identidad.certificado);
    unsigned char resumen[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    // The digest covers the whole encoded certificate, so a new certificate for the same key still
    // has another fingerprint.
    if (!x || X509_digest(x.get(), EVP_sha256(), resumen, &largo) != 1) {
        fallaIdentidad(QStringLiteral("el certificado no se puede leer."));
    }
    return textoHuella(QByteArray(reinterpret_cast<const char*>(resumen), static_cast<qsizetype>(largo)));
}

} // namespace pos::servidor
