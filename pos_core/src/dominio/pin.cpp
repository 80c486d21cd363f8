/*
 * Turns a PIN into a slow, salted hash and checks a typed PIN against a stored one. The short
 * hashPin draws a random salt and hands it to the long one, which runs the derivation and joins
 * scheme, iteration count, salt and key with `$`. verificarPin takes the count and the salt out of
 * such a text, calls the long hashPin again and compares the two whole texts.
 */
#include "dominio/pin.h"

#include "dominio/errores.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

namespace pos {

namespace {

const QString kEsquema = QStringLiteral("pbkdf2-sha256");
constexpr int kBytesClave = 32;

QByteArray base64(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64Encoding);
}

} // namespace

QString hashPin(const QString& pin, int iteraciones) {
    QByteArray sal(kBytesSalPin, '\0');
    // RAND_bytes returns 1 on success; going on after any other result would hash the PIN with a
    // salt that is not random.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), kBytesSalPin) != 1) {
        throw ErrorEstado(QStringLiteral("No se pudo obtener una sal aleatoria para el PIN"));
    }
    return hashPin(pin, sal, iteraciones);
}

QString hashPin(const QString& pin, const QByteArray& sal, int iteraciones) {
    if (iteraciones < 1) {
        throw ErrorArgumento(QStringLiteral("El número de iteraciones debe ser positivo"));
    }
    QByteArray secreto = pin.toUtf8();
    std::array<unsigned char, kBytesClave> clave{};
    const int ok = PKCS5_PBKDF2_HMAC(
        secreto.constData(), static_cast<int>(secreto.size()), reinterpret_cast<const unsigned char*>(sal.constData()),
        static_cast<int>(sal.size()), iteraciones, EVP_sha256(), kBytesClave, clave.data());
    // The PIN's bytes stay in memory no longer than the derivation needs them.
    OPENSSL_cleanse(secreto.data(), static_cast<size_t>(secreto.size()));
    if (ok != 1) {
        throw ErrorEstado(QStringLiteral("No se pudo calcular el hash del PIN"));
    }
    const QByteArray textoClave = base64(QByteArray(reinterpret_cast<const char*>(clave.data()), kBytesClave));
    OPENSSL_cleanse(clave.data(), clave.size());
    return kEsquema + QLatin1Char('$') + QString::number(iteraciones) + QLatin1Char('$') +
           QString::fromLatin1(base64(sal)) + QLatin1Char('$') + QString::fromLatin1(textoClave);
}

bool verificarPin(const QString& pin, const QString& guardado) {
    const QStringList partes = guardado.split(QLatin1Char('$'));
    // The base64 alphabet has no `$`, so a text written by hashPin splits into exactly four parts:
    // scheme, count, salt and key.
    if (partes.size() != 4 || partes[0] != kEsquema) {
        return false;
    }
    bool esNumero = false;
    const int iteraciones = partes[1].toInt(&esNumero);
    // Refused here because hashPin throws for a count below 1, while an unreadable stored text
    // must only give false.
    if (!esNumero || iteraciones < 1) {
        return false;
    }
    // Decoding is strict: Qt's default skips characters outside the alphabet, and a damaged salt
    // would turn into other bytes instead of being refused.
    const auto sal = QByteArray::fromBase64Encoding(partes[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sal) {
        return false;
    }
    // The whole text is compared, so a stored hash written in any other form (padding, leading zeros) never
    // matches; the comparison takes the same time wherever the texts differ.
    const QByteArray calculado = hashPin(pin, *sal, iteraciones).toUtf8();
    const QByteArray esperado = guardado.toUtf8();
    // CRYPTO_memcmp reads the same length from both buffers, so the sizes have to be equal before
    // it runs.
    return calculado.size() == esperado.size() &&
           CRYPTO_memcmp(calculado.constData(), esperado.constData(), static_cast<size_t>(calculado.size())) == 0;
}

} // namespace pos
