/*
 * Mints link codes and tokens, and trades a valid code for a till's token and series. A code is
 * stored and looked up by its hash, so making and checking it must hash the same text. Linking
 * runs in one write transaction: the code is read again, marked used, the till's row is written,
 * and confirmar comes last.
 */
#include "servidor/credenciales.h"

#include "servidor/errores.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace pos::servidor {

namespace {

constexpr std::string_view kAlfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; // 32 signs: a byte's low 5 bits pick one

// Throws when the generator fails: the array starts as zeros, and returning it would make every
// code "AAAAAAAAAA".
template <size_t N> std::array<unsigned char, N> azar() {
    std::array<unsigned char, N> b{};
    if (RAND_bytes(b.data(), static_cast<int>(N)) != 1) {
        throw std::runtime_error("no hay fuente de azar segura");
    }
    return b;
}

} // namespace

std::string nuevoCodigoAleatorio() {
    // The mask below reaches index 31, so a shorter alphabet would be read past its end and a
    // longer one would leave signs unused.
    static_assert(kAlfabeto.size() == 32);
    const auto b = azar<10>();
    std::string codigo;
    for (const unsigned char c : b) {
        // 256 is a multiple of 32, so every sign is equally likely; byte 227 gives 227 & 31 = 3, a
        // "D".
        codigo += kAlfabeto[c & 31u];
    }
    return codigo;
}

std::string nuevoToken() {
    const auto b = azar<32>();
    return QByteArray(reinterpret_cast<const char*>(b.data()), b.size())
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string huella(std::string_view texto) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int largo = 0;
    // The buffer fits the longest digest OpenSSL has; largo comes back as 32 here, so the result
    // is 64 hexadecimal characters.
    if (EVP_Digest(texto.data(), texto.size(), digest.data(), &largo, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 falló");
    }
    return QByteArray(reinterpret_cast<const char*>(digest.data()), largo).toHex().toStdString();
}

// Only the ends are trimmed: " ab2c " becomes "AB2C", but a blank inside stays and changes the
// hash. Generated codes are already in this form, so crearCodigo hashes them directly.
std::string normalizarCodigo(std::string_view codigo) {
    return QString::fromUtf8(codigo.data(), static_cast<qsizetype>(codigo.size())).trimmed().toUpper().toStdString();
}

std::string crearCodigo(Almacen& almacen, qint64 tienda, Instante ahora) {
    const std::string codigo = nuevoCodigoAleatorio();
    almacen.guardarCodigo(tienda, huella(codigo), ahora, ahora + kVigenciaCodigo);
    return codigo;
}

Vinculo vincularEn(TransaccionTienda& t, qint64 tienda, const std::string& dispositivoId, const std::string& nombre,
                   const SeriesDeCaja& series, Instante ahora) {
    const auto previo = t.dispositivo(dispositivoId);
    std::string serie;
    // The series the store holds for this till wins over the one the till proposes; if neither
    // serves, serie stays empty and a new one is made below.
    if (previo) {
        serie = previo->serie;
    } else if (series.propia && conservaSuSerie(t, *series.propia)) {
        serie = *series.propia; // asked before its own sales' series count as taken
    }
    t.tomarSeries(series.deSusVentas);
    // Comes after tomarSeries, so the series of the till's own sales are already registered when a
    // new one is chosen.
    if (serie.empty()) {
        serie = nuevaSerie(t, ahora);
    }
    Vinculo v{nuevoToken(),     serie, t.identidad(), t.identidadDerivada(), previo ? previo->marca : std::nullopt,
              iso(t.creadaEn())};
    t.guardarDispositivo(Dispositivo{tienda, dispositivoId, nombre, serie}, huella(v.token), ahora);
    return v;
}

Vinculo vincular(Almacen& almacen, std::string_view codigo, const std::string& dispositivoId, const std::string& nombre,
                 const SeriesDeCaja& series, Instante ahora, const RevisionTienda& revisar) {
    const std::string h = huella(normalizarCodigo(codigo));
    // This first lookup only tells which store to open; the decision on the code is made inside
    // the transaction.
    const auto tienda = almacen.tiendaDeCodigo(h);
    if (!tienda) {
        throw ErrorSolicitud(404, QStringLiteral("Código no válido: revisa que esté bien escrito"));
    }
    if (revisar) {
        revisar(*tienda, nullptr);
    }
    auto t = almacen.escribir(*tienda);
    if (revisar) {
        revisar(*tienda, t.get());
    }
    // Read again under the store's lock: two tills racing with one code cannot both use it.
    const auto c = t->codigo(h);
    if (!c) {
        throw ErrorSolicitud(404, QStringLiteral("Código no válido: revisa que esté bien escrito"));
    }
    // Tested before the expiry, so a code both used and expired is reported as used.
    if (c->usado) {
        throw ErrorSolicitud(422, QStringLiteral("Código ya usado: genera otro en el servidor"));
    }
    // The limit itself is already too late: a code made at 10:00 is refused from exactly 24 hours
    // later.
    if (ahora >= c->venceEn) {
        throw ErrorSolicitud(422, QStringLiteral("Código vencido: genera otro en el servidor"));
    }
    t->usarCodigo(h, ahora);
    Vinculo v = vincularEn(*t, *tienda, dispositivoId, nombre, series, ahora);
    t->confirmar();
    return v;
}

} // namespace pos::servidor
