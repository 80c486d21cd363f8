#pragma once

#include "sync/cliente_http.h"

#include <QString>

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

// A TLS server on 127.0.0.1 with a self-signed certificate for "localhost" made for it, which no trust store knows;
// it answers "{}" to every request and counts them.
class ServidorTlsPrueba {
public:
    ServidorTlsPrueba() {
        EVP_PKEY* clave = EVP_EC_gen("P-256");
        X509* certificado = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificado), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificado), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificado), 3600);
        X509_set_pubkey(certificado, clave);
        X509_NAME* nombre = X509_get_subject_name(certificado);
        X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificado, nombre);
        if (!clave || X509_sign(certificado, clave, EVP_sha256()) <= 0) {
            throw std::runtime_error("no se pudo hacer el certificado de prueba");
        }
        unsigned char resumen[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        X509_digest(certificado, EVP_sha256(), resumen, &largo);
        m_huella = pos::textoHuella(QByteArrayView(reinterpret_cast<const char*>(resumen), largo));
        m_servidor = std::make_unique<httplib::SSLServer>(certificado, clave);
        X509_free(certificado);
        EVP_PKEY_free(clave);
        m_servidor->Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++m_atendidas;
            res.set_content("{}", "application/json");
        });
        m_servidor->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++m_atendidas;
            res.set_content(R"({"token":"tok","serie":"B"})", "application/json");
        });
        m_puerto = m_servidor->bind_to_any_port("127.0.0.1");
        m_hilo = std::thread([this] { m_servidor->listen_after_bind(); });
        while (!m_servidor->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ServidorTlsPrueba() {
        m_servidor->stop();
        m_hilo.join();
    }
    ServidorTlsPrueba(const ServidorTlsPrueba&) = delete;
    ServidorTlsPrueba& operator=(const ServidorTlsPrueba&) = delete;

    int puerto() const { return m_puerto; }
    // "https://<host>:<port>/".
    QString base(const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("https://%1:%2/").arg(host).arg(m_puerto);
    }
    const QString& huella() const { return m_huella; }
    int atendidas() const { return m_atendidas; }

private:
    std::unique_ptr<httplib::SSLServer> m_servidor;
    int m_puerto = 0;
    std::thread m_hilo;
    QString m_huella;
    std::atomic<int> m_atendidas{0};
};
