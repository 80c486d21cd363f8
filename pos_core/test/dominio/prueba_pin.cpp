/*
 * Checks how a PIN is hashed and verified with PBKDF2-SHA256. The stored text has four parts
 * separated by dollar signs: scheme, iterations, salt and key, the last two in base64.
 * verificarPin depends on that text alone, so a hash made with another salt or count can still be
 * verified. Creating a hash with a bad count raises an error, while checking against an unreadable
 * one just gives false.
 */
#include "dominio/errores.h"
#include "dominio/pin.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace pos;

namespace {

// What hashPin must give for 1234 with the salt below and 20000 iterations. If this stops
// matching, hashes already stored stop matching too.
const QString kConocido =
    QStringLiteral("pbkdf2-sha256$20000$AAECAwQFBgc=$S2TNPUyCSR0AJjcSODYO83XoxNMl05QJtovKCyRWWc8=");

QByteArray salCeroASiete() {
    return QByteArray::fromHex("0001020304050607");
}

} // namespace

TEST(Pin, ValorConocido) {
    EXPECT_EQ(hashPin(QStringLiteral("1234"), salCeroASiete(), 20000), kConocido);
    EXPECT_TRUE(verificarPin(QStringLiteral("1234"), kConocido));
    EXPECT_FALSE(verificarPin(QStringLiteral("1235"), kConocido));
    // A PIN is compared as text, not as a number, so a leading zero makes it a different one.
    EXPECT_FALSE(verificarPin(QStringLiteral("01234"), kConocido));
    EXPECT_FALSE(verificarPin(QString(), kConocido));
}

TEST(Pin, CadaHashNuevoLlevaSuPropiaSal) {
    const QString uno = hashPin(QStringLiteral("1234"));
    const QString otro = hashPin(QStringLiteral("1234"));
    EXPECT_NE(uno, otro);
    EXPECT_NE(uno, kConocido);
    EXPECT_TRUE(verificarPin(QStringLiteral("1234"), uno));
    EXPECT_TRUE(verificarPin(QStringLiteral("1234"), otro));
    EXPECT_FALSE(verificarPin(QStringLiteral("4321"), uno));

    const QStringList partes = uno.split(QLatin1Char('$'));
    // An assertion and not an expectation: the lines below index four parts and must not run with
    // fewer.
    ASSERT_EQ(partes.size(), 4);
    EXPECT_EQ(partes[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(partes[1], QStringLiteral("20000"));
    EXPECT_EQ(QByteArray::fromBase64(partes[2].toLatin1()).size(), 8);
    // The key takes 32 bytes, the full output of SHA-256.
    EXPECT_EQ(QByteArray::fromBase64(partes[3].toLatin1()).size(), 32);
    EXPECT_FALSE(uno.contains(QStringLiteral("1234")));
}

TEST(Pin, VerificaConLasIteracionesYLaSalGuardadas) {
    const QByteArray sal = QByteArray::fromHex("a1b2c3d4e5f60718");
    // Three iterations instead of the usual 20000: verification succeeds only if it uses the count
    // in the text.
    const QString pocas = hashPin(QStringLiteral("98765432"), sal, 3);
    EXPECT_TRUE(pocas.startsWith(QStringLiteral("pbkdf2-sha256$3$obLD1OX2Bxg=$")));
    EXPECT_TRUE(verificarPin(QStringLiteral("98765432"), pocas));
    EXPECT_NE(pocas, hashPin(QStringLiteral("98765432"), sal, 4));
}

TEST(Pin, UnHashIlegibleNoCoincideNuncaYNoFalla) {
    // The right key for 1234 under the salt and count of kConocido. With it, rows such as the
    // extra zero or the trailing blank must fail for their spelling, since a lenient reader would
    // find a match.
    const QString clave = QStringLiteral("S2TNPUyCSR0AJjcSODYO83XoxNMl05QJtovKCyRWWc8=");
    const QString ilegibles[] = {
        QString(),
        QStringLiteral("1234"),
        QStringLiteral("pbkdf2-sha256$20000$AAECAwQFBgc="),                                 // three parts
        QStringLiteral("pbkdf2-sha256$20000$AAECAwQFBgc=$") + clave + QStringLiteral("$x"), // five parts
        QStringLiteral("pbkdf2-sha1$20000$AAECAwQFBgc=$") + clave,                          // another scheme
        QStringLiteral("PBKDF2-SHA256$20000$AAECAwQFBgc=$") + clave,                        // prefix case
        QStringLiteral("pbkdf2-sha256$veinte$AAECAwQFBgc=$") + clave,                       // not a number
        QStringLiteral("pbkdf2-sha256$0$AAECAwQFBgc=$") + clave,                            // not positive
        QStringLiteral("pbkdf2-sha256$-20000$AAECAwQFBgc=$") + clave,                       // negative
        QStringLiteral("pbkdf2-sha256$99999999999$AAECAwQFBgc=$") + clave,                  // beyond any count
        QStringLiteral("pbkdf2-sha256$20000$AA*CAwQFBgc=$") + clave,                        // bad base64
        QStringLiteral("pbkdf2-sha256$020000$AAECAwQFBgc=$") + clave,                       // another spelling
        QStringLiteral("pbkdf2-sha256$20000$AAECAwQFBgc=$") + clave.left(40),               // short key
        QStringLiteral("pbkdf2-sha256$20000$AAECAwQFBgc=$") + clave + QStringLiteral(" "),  // trailing blank
    };
    for (const QString& guardado : ilegibles) {
        // The outer check makes sure a damaged text gives false instead of an exception.
        EXPECT_NO_THROW(EXPECT_FALSE(verificarPin(QStringLiteral("1234"), guardado)) << guardado.toStdString());
    }
}

TEST(Pin, IteracionesNoPositivasAlCrearFallan) {
    EXPECT_THROW(hashPin(QStringLiteral("1234"), salCeroASiete(), 0), ErrorArgumento);
    // This overload takes no salt, and the count is checked there too.
    EXPECT_THROW(hashPin(QStringLiteral("1234"), -5), ErrorArgumento);
}
