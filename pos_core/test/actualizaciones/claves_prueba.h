#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

// A throwaway Ed25519 key pair made for one test, standing in for the publisher's.
class ParDeClaves {
public:
    ParDeClaves() : m_clave(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
        if (!m_clave) {
            throw std::runtime_error("no se pudo crear la clave de prueba");
        }
    }

    // The public key as the build takes it: its 32 raw bytes in base64.
    QByteArray publica() const {
        unsigned char bytes[32];
        size_t largo = sizeof bytes;
        if (EVP_PKEY_get_raw_public_key(m_clave.get(), bytes, &largo) != 1 || largo != sizeof bytes) {
            throw std::runtime_error("no se pudo leer la clave pública");
        }
        return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toBase64();
    }

    // The raw 64-byte signature of the message.
    QByteArray firmar(const QByteArray& mensaje) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char firma[64];
        size_t largo = sizeof firma;
        if (!contexto || EVP_DigestSignInit(contexto.get(), nullptr, nullptr, nullptr, m_clave.get()) != 1 ||
            EVP_DigestSign(contexto.get(), firma, &largo, reinterpret_cast<const unsigned char*>(mensaje.constData()),
                           static_cast<size_t>(mensaje.size())) != 1) {
            throw std::runtime_error("no se pudo firmar");
        }
        return QByteArray(reinterpret_cast<const char*>(firma), static_cast<qsizetype>(largo));
    }

    // Writes the private key as PEM, the form `openssl genpkey` writes.
    void escribirPem(const QString& ruta) const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_clave.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            throw std::runtime_error("no se pudo escribir la clave");
        }
        char* datos = nullptr;
        const long largo = BIO_get_mem_data(bio.get(), &datos);
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly) || f.write(datos, largo) != largo) {
            throw std::runtime_error("no se pudo guardar la clave");
        }
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_clave;
};
