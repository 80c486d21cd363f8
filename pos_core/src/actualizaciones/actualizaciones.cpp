/*
 * Finds out whether a newer version is published, downloads its installer and writes it to disk.
 * The check fetches version.json, parses it and reports only a version that compares newer than
 * this build. The download takes that result, verifies the Ed25519 signature again, fetches the
 * file into memory and compares its SHA-256 with the signed digest; saving is a separate last step
 * that relies on the caller passing those checked bytes. No state is kept between the steps, so
 * each one validates again the version or file name it uses. The check turns its failures into an
 * empty result, while the download and the save throw with a sentence for the user.
 */
#include "actualizaciones/actualizaciones.h"

#include "dominio/errores.h"
#include "sync/direcciones.h"
#include "sync/errores_sync.h"
#include "sync/json.h"

#include "version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifndef POS_URL_DESCARGAS
#error "POS_URL_DESCARGAS must be defined by the build"
#endif
#ifndef POS_CLAVE_ACTUALIZACIONES
#error "POS_CLAVE_ACTUALIZACIONES must be defined by the build"
#endif

namespace pos {

namespace {

constexpr qint64 kMiB = 1'048'576;
constexpr qsizetype kBytesClave = 32; // an Ed25519 public key
constexpr qsizetype kBytesFirma = 64; // an Ed25519 signature

// What the site may name: a version of ASCII letters, digits, ".", "-" and "+"; a file name of letters, digits,
// ".", "_" and "-" that is neither "." nor "..", so that the installer stays in the site's folder and in its own.
bool versionValida(const QString& version) {
    // Anchored at both ends, so one foreign character anywhere rejects the whole version. Two
    // later uses depend on this: mensajeFirmado ends the version with a line break, which the
    // pattern excludes, and guardarInstalador puts the version in a file name, where a slash would
    // change the folder.
    static const QRegularExpression patron(QRegularExpression::anchoredPattern(u"[A-Za-z0-9.+-]{1,32}"));
    return patron.match(version).hasMatch();
}

bool archivoValido(const QString& archivo) {
    static const QRegularExpression patron(QRegularExpression::anchoredPattern(u"[A-Za-z0-9._-]{1,100}"));
    // The pattern alone would accept "." and "..", since both consist of allowed characters, so
    // they are excluded by name.
    return archivo != QLatin1String(".") && archivo != QLatin1String("..") && patron.match(archivo).hasMatch();
}

std::optional<QByteArray> base64Estricto(const QByteArray& texto) {
    // Qt's default decoding skips characters outside the alphabet; this option makes them an
    // error, so a damaged key or signature is refused instead of being decoded into other bytes.
    auto r = QByteArray::fromBase64Encoding(texto, QByteArray::AbortOnBase64DecodingErrors);
    if (!r) {
        return std::nullopt;
    }
    return std::move(r.decoded);
}

// "bytes": any JSON number, truncated toward zero; a number outside 64 bits is malformed.
std::optional<qint64> bytesDe(const json::Json& objeto) {
    const auto it = objeto.find("bytes");
    if (it == objeto.end() || !it->is_number()) {
        return std::nullopt;
    }
    // The cast to a signed value cannot overflow here: an unsigned number too large for qint64 is
    // not accepted by this branch and ends in the unsigned test below.
    if (json::esEntero(*it)) {
        return it->is_number_unsigned() ? static_cast<qint64>(it->get<std::uint64_t>()) : it->get<qint64>();
    }
    if (it->is_number_unsigned()) {
        return std::nullopt; // above the 64-bit range
    }
    // Truncation comes before the range test, and the test before the cast, because converting a
    // double that is out of range or not finite to an integer is undefined. For example, 1048576.9
    // becomes 1048576 and 1e30 gives none.
    const double valor = std::trunc(it->get<double>());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(valor) || valor >= 9223372036854775808.0 || valor < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(valor);
}

// An installer object; none when it is malformed.
std::optional<Instalador> leerInstalador(const json::Json& objeto, const QString& version,
                                         const OpcionesActualizacion& opciones) {
    Instalador i;
    i.archivo = json::texto(objeto, "archivo");
    // Checked before the name is resolved into an address below, so only a plain file name is ever
    // joined to the downloads site.
    if (!archivoValido(i.archivo)) {
        return std::nullopt;
    }
    const auto bytes = bytesDe(objeto);
    if (!bytes) {
        return std::nullopt;
    }
    i.bytes = *bytes;
    i.sha256 = json::texto(objeto, "sha256").toLower();
    i.url = resolverDireccion(opciones.urlDescargas, i.archivo);
    // A missing or unreadable signature leaves the installer readable but unverified.
    if (const auto firma = objeto.find("firma"); firma != objeto.end() && firma->is_string()) {
        // A signature that does not decode becomes an empty array, which fails the 64-byte test in
        // firmaCorrecta, so firmaValida ends up false without rejecting the installer.
        i.firma = base64Estricto(QByteArray::fromStdString(firma->get<std::string>())).value_or(QByteArray());
    }
    // Needs the digest and the signature already filled in. The flag only informs whoever reads
    // the result: descargarInstalador ignores it and verifies again.
    i.firmaValida = firmaCorrecta(version, i.sha256, i.firma, opciones.clavePublica);
    return i;
}

// OpenSSL objects must go back to their own free functions, not to delete. With these deleters,
// firmaCorrecta releases the key and the context on whichever path it leaves.
struct LiberarClave {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberarContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Marked noreturn because descargarInstalador calls it from its catch blocks and must not go on to
// read a response that never arrived.
[[noreturn]] void descargaCortada() {
    throw ErrorArgumento(QStringLiteral("Se cortó la descarga. Revisa el internet e inténtalo de nuevo."));
}

[[noreturn]] void fallaGuardar(const QString& detalle) {
    throw ErrorEstado(QStringLiteral("No se pudo guardar el instalador: ") + detalle);
}

} // namespace

QString versionActual() {
    return QStringLiteral(POS_VERSION);
}

QString urlDescargasPredeterminada() {
    return QStringLiteral(POS_URL_DESCARGAS);
}

QByteArray clavePublicaPredeterminada() {
    return QByteArrayLiteral(POS_CLAVE_ACTUALIZACIONES);
}

QString Instalador::tamano() const {
    // The qualified name is needed: inside the class, plain tamano would find this member, which
    // takes no argument, and not the free function.
    return pos::tamano(bytes);
}

QString tamano(qint64 bytes) {
    // Tenths of a MiB in integers, so that an exact tie (1,310,720 bytes is 1.25) rounds away from zero.
    const bool negativo = bytes < 0;
    // Negating in unsigned arithmetic also works for the lowest qint64, whose positive value does
    // not fit in a qint64.
    const quint64 magnitud = negativo ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);
    const quint64 unidad = static_cast<quint64>(kMiB);
    // Dividing before multiplying by ten keeps large sizes from overflowing. For 1,310,720 bytes,
    // the whole part gives 10 tenths and the remainder 262,144 × 10 gives 2 more, leaving 524,288;
    // doubled, that reaches one unit, so the 12 tenths become 13 and the text is "1.3 MB".
    quint64 decimas = magnitud / unidad * 10;
    const quint64 resto = magnitud % unidad * 10;
    decimas += resto / unidad;
    if (resto % unidad * 2 >= unidad) {
        ++decimas;
    }
    return (negativo ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1.%2 MB").arg(decimas / 10).arg(decimas % 10);
}

int compararVersiones(const QString& version, const QString& contra) {
    const auto partes = [](const QString& v) {
        QList<qint64> numeros;
        // Only the text before the first "+" is split, so "1.4.0+7" yields 1, 4, 0.
        for (const QString& parte : v.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'))) {
            bool ok = false;
            const qint64 n = parte.toLongLong(&ok, 10);
            numeros << (ok ? n : 0);
        }
        return numeros;
    };
    const QList<qint64> a = partes(version);
    const QList<qint64> b = partes(contra);
    // Parts are compared as numbers from the left, and the shorter list is padded with zeros:
    // "1.10" is newer than "1.9", and "1.2" equals "1.2.0".
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

bool huellaCorrecta(const QByteArray& bytes, const QString& esperada) {
    const QByteArray huella = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(huella) == esperada.toLower();
}

QByteArray mensajeFirmado(const QString& version, const QString& sha256) {
    // The signature covers exactly these bytes, so changing the prefix, the line breaks or the
    // lower-casing would make existing signatures fail. The announced size and the file name are
    // not part of the message.
    return "quorvel-pos-instalador\n" + version.toUtf8() + '\n' + sha256.toLower().toUtf8() + '\n';
}

bool firmaCorrecta(const QString& version, const QString& sha256, const QByteArray& firma,
                   const QByteArray& clavePublica) {
    // Strict decoding would fail on a space or line break around the key, so these are trimmed
    // first.
    const auto clave = base64Estricto(clavePublica.trimmed());
    // Both lengths are settled before OpenSSL receives raw pointers; a key or signature of another
    // size simply counts as not verified.
    if (!clave || clave->size() != kBytesClave || firma.size() != kBytesFirma) {
        return false;
    }
    // Either allocation may give null; the chain below tests both pointers before using them.
    std::unique_ptr<EVP_PKEY, LiberarClave> k(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(clave->constData()), kBytesClave));
    std::unique_ptr<EVP_MD_CTX, LiberarContexto> contexto(EVP_MD_CTX_new());
    const QByteArray mensaje = mensajeFirmado(version, sha256);
    // Ed25519 signs the message itself: no separate digest is named.
    const bool ok =
        k && contexto && EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, k.get()) == 1 &&
        EVP_DigestVerify(contexto.get(), reinterpret_cast<const unsigned char*>(firma.constData()),
                         static_cast<size_t>(firma.size()), reinterpret_cast<const unsigned char*>(mensaje.constData()),
                         static_cast<size_t>(mensaje.size())) == 1;
    ERR_clear_error(); // a failed check leaves entries in this thread's queue
    return ok;
}

std::optional<VersionPublicada> leerVersionPublicada(const json::Json& objeto, const OpcionesActualizacion& opciones) {
    try {
        VersionPublicada v;
        v.version = json::texto(objeto, "version");
        if (!versionValida(v.version)) {
            return std::nullopt;
        }
        if (const auto fecha = json::textoOpcional(objeto, "fecha")) {
            v.fecha = leerFechaHoraIso(*fecha);
        }
        // A file without a "windows" object is still a valid version, only with no installer to
        // download. When the object is there but malformed, the whole file is rejected.
        if (const auto windows = objeto.find("windows"); windows != objeto.end() && windows->is_object()) {
            v.instalador = leerInstalador(*windows, v.version, opciones);
            if (!v.instalador) {
                return std::nullopt;
            }
        }
        // Read only to be checked: a malformed Android installer makes the whole file malformed.
        if (const auto android = objeto.find("android"); android != objeto.end() && android->is_object()) {
            if (!leerInstalador(*android, v.version, opciones)) {
                return std::nullopt;
            }
        }
        return v;
    } catch (const Error&) {
        return std::nullopt; // a mistyped field, or a downloads address that does not parse
    }
}

std::optional<VersionPublicada> buscarActualizacion(const OpcionesActualizacion& opciones) {
    try {
        const ClienteHttp cliente(opciones.resoluciones); // its own, gone when the check ends
        PeticionHttp p;
        p.url = resolverDireccion(opciones.urlDescargas, QStringLiteral("version.json"));
        p.limites = LimitesHttp{.conexion = opciones.limiteRevision, .sinDatos = {}, .total = opciones.limiteRevision};
        const RespuestaHttp r = cliente.enviar(p);
        // The status is looked at before the body, so an error page is never parsed as a version.
        if (r.estado != 200) {
            return std::nullopt;
        }
        auto v = leerVersionPublicada(json::objetoDe(r.texto(true)), opciones);
        // Compared with this build's version by default, so an equal or older one gives none. The
        // installer may still be absent or unverified in what is returned.
        if (v && compararVersiones(v->version) > 0) {
            return v;
        }
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // the check is silent
    }
}

QByteArray descargarInstalador(const VersionPublicada& version, const std::function<void(double)>& progreso,
                               const OpcionesActualizacion& opciones) {
    if (!version.instalador || !archivoValido(version.instalador->archivo)) {
        throw ErrorArgumento(QStringLiteral("No hay instalador publicado"));
    }
    const Instalador& instalador = *version.instalador;
    // Checked again here, with the build's key: nothing unsigned is ever fetched.
    if (!versionValida(version.version) ||
        !firmaCorrecta(version.version, instalador.sha256, instalador.firma, opciones.clavePublica)) {
        throw ErrorArgumento(QStringLiteral("La versión nueva no tiene una firma válida; no se instalará."));
    }

    QByteArray datos;
    // The size comes from version.json and is not signed, so it serves only as a hint: it saves
    // reallocations when plausible, and a huge or negative figure reserves nothing.
    if (instalador.bytes > 0 && instalador.bytes <= opciones.limitesDescarga.maxBytes) {
        datos.reserve(static_cast<qsizetype>(instalador.bytes));
    }
    PeticionHttp p;
    // Built again from the file name checked above, not taken from the installer's url field.
    p.url = resolverDireccion(opciones.urlDescargas, instalador.archivo);
    p.limites = opciones.limitesDescarga;
    p.alRecibir = [&](QByteArrayView trozo) {
        datos.append(trozo);
        if (progreso) {
            progreso(instalador.bytes == 0 ? 0.0
                                           : static_cast<double>(datos.size()) / static_cast<double>(instalador.bytes));
        }
    };
    RespuestaHttp r;
    try {
        const ClienteHttp cliente(opciones.resoluciones);
        r = cliente.enviar(p);
    } catch (const ErrorRed&) {
        descargaCortada();
    } catch (const ErrorArgumento&) {
        descargaCortada();
    }
    // Tested before the digest, so that a missing file is reported with its status and not as an
    // incomplete download.
    if (r.estado != 200) {
        throw ErrorArgumento(QStringLiteral("No se pudo descargar la versión nueva (%1)").arg(r.estado));
    }
    // The signature covers this digest, so a match ties the received bytes to the publisher's key.
    if (!huellaCorrecta(datos, instalador.sha256)) {
        throw ErrorArgumento(QStringLiteral("La descarga llegó incompleta. Inténtalo de nuevo."));
    }
    return datos;
}

QString guardarInstalador(const QByteArray& bytes, const QString& version, const QString& carpetaTemporal) {
    if (!versionValida(version)) {
        throw ErrorArgumento(QStringLiteral("La versión nueva no es válida"));
    }
    const QString base = carpetaTemporal.isEmpty() ? QDir::tempPath() : carpetaTemporal;
    // A fresh folder only this user may enter (mkdtemp makes it 0700), so nobody can swap the file before it runs.
    QTemporaryDir carpeta(QDir(base).filePath(QStringLiteral("quorvel-pos-XXXXXX")));
    if (!carpeta.isValid()) {
        fallaGuardar(carpeta.errorString());
    }
    QFile archivo(carpeta.filePath(QStringLiteral("Quorvel-POS-") + version + QStringLiteral("-instalador.exe")));
    // NewOnly makes the open fail if the name already exists, so nothing is overwritten or
    // followed.
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fallaGuardar(archivo.errorString());
    }
    // A short write counts as a failure. Flushing hands Qt's buffer to the system first; otherwise
    // the disk sync that follows could miss the last bytes.
    bool ok = archivo.write(bytes) == bytes.size() && archivo.flush();
#ifdef _WIN32
    ok = ok && _commit(archivo.handle()) == 0;
#else
    ok = ok && ::fsync(archivo.handle()) == 0;
#endif
    // Closing can fail too, so the error is read after it.
    archivo.close();
    if (!ok || archivo.error() != QFileDevice::NoError) {
        fallaGuardar(archivo.errorString()); // the folder and what was written go with `carpeta`
    }
    // Reached only after everything succeeded: from here the folder outlives this function, and
    // removing it is up to the caller.
    carpeta.setAutoRemove(false);
    return archivo.fileName();
}

} // namespace pos
