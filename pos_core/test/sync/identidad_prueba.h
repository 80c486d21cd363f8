#pragma once

#include "sync/cliente_http.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

// A key and a self-signed certificate made for a test server on 127.0.0.1 (named "localhost" and 127.0.0.1), which
// no trust store knows. Its PEM text, given to a till as its trusted certificates, stands for a certificate that the
// system trusts.
class IdentidadPrueba {
public:
    IdentidadPrueba() : m_clave(EVP_EC_gen("P-256"), EVP_PKEY_free), m_certificado(X509_new(), X509_free) {
        X509* x = m_certificado.get();
        bool ok = m_clave && x && X509_set_version(x, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(x), 1) == 1 &&
                  X509_gmtime_adj(X509_getm_notBefore(x), -3600) && X509_gmtime_adj(X509_getm_notAfter(x), 86400) &&
                  X509_set_pubkey(x, m_clave.get()) == 1;
        X509_NAME* nombre = X509_get_subject_name(x);
        ok = ok &&
             X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                        -1, -1, 0) == 1 &&
             X509_set_issuer_name(x, nombre) == 1;
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        X509_EXTENSION* nombres =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        ok = ok && nombres && X509_add_ext(x, nombres, -1) == 1;
        X509_EXTENSION_free(nombres);
        ok = ok && X509_sign(x, m_clave.get(), EVP_sha256()) > 0;
        unsigned char resumen[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        ok = ok && X509_digest(x, EVP_sha256(), resumen, &largo) == 1;
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        ok = ok && bio && PEM_write_bio_X509(bio.get(), x) == 1;
        if (!ok) {
            throw std::runtime_error("no se pudo hacer el certificado de prueba");
        }
        char* datos = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &datos);
        m_pem = QByteArray(datos, static_cast<qsizetype>(n));
        m_huella = pos::textoHuella(QByteArrayView(reinterpret_cast<const char*>(resumen), largo));
    }

    X509* certificado() const { return m_certificado.get(); }
    EVP_PKEY* clave() const { return m_clave.get(); }
    // The certificate as PEM text.
    const QByteArray& pem() const { return m_pem; }
    // Its SHA-256 fingerprint as the till writes it.
    const QString& huella() const { return m_huella; }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_clave;
    std::unique_ptr<X509, decltype(&X509_free)> m_certificado;
    QByteArray m_pem;
    QString m_huella;
};
