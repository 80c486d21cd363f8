#pragma once

#include <QByteArray>
#include <QString>

namespace pos {

// A PIN is stored as "pbkdf2-sha256$<iterations>$<base64 salt>$<base64 key>": PBKDF2-HMAC-SHA256 over the PIN's
// UTF-8 bytes, a 256-bit key, a fresh 8-byte secure random salt for every new hash.
inline constexpr int kIteracionesPin = 20000;
inline constexpr int kBytesSalPin = 8;

// A new hash of the PIN with a fresh salt.
QString hashPin(const QString& pin, int iteraciones = kIteracionesPin);
// The hash of the PIN under a given salt and iteration count (at least 1).
QString hashPin(const QString& pin, const QByteArray& sal, int iteraciones);

// Whether the PIN matches a stored hash, under the iteration count and salt the hash carries. A stored text that
// cannot be read (another scheme, a bad count, bad base64, a wrong number of parts) matches no PIN: users arrive
// from the store server, and one bad row must not lock the others out.
bool verificarPin(const QString& pin, const QString& guardado);

} // namespace pos
