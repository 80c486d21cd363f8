#pragma once

#include "dominio/fechas.h"
#include "sync/cliente_http.h"
#include "sync/json_fwd.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pos {

// The version of this build, from the generated version header.
QString versionActual();
// The downloads site's base address, fixed at build time (ends in "/").
QString urlDescargasPredeterminada();
// The publisher's Ed25519 public key that installers are signed with (base64 of its 32 bytes), fixed at build time;
// empty in a build without one, which then never installs an update.
QByteArray clavePublicaPredeterminada();

// The installer of a published version.
struct Instalador {
    QString archivo{}; // a plain file name on the downloads site
    qint64 bytes = 0;
    QString sha256{};         // lower case
    QString url{};            // the downloads site resolved with archivo
    QByteArray firma{};       // the raw signature as published, empty without one
    bool firmaValida = false; // the signature verified with the build's key when the file was read

    // bytes in MiB with one decimal and " MB": "1.3 MB".
    QString tamano() const;
};

// What the downloads site publishes as its newest version.
struct VersionPublicada {
    QString version{};
    std::optional<Instante> fecha{};        // none when absent or not a date
    std::optional<Instalador> instalador{}; // the Windows installer
};

// What the update check and the installer download are built with; the defaults are the program's.
struct OpcionesActualizacion {
    QString urlDescargas = urlDescargasPredeterminada();
    QByteArray clavePublica = clavePublicaPredeterminada();
    std::chrono::milliseconds limiteRevision{15'000}; // the whole request for version.json
    LimitesHttp limitesDescarga{std::chrono::seconds(20), std::chrono::seconds(30), std::chrono::seconds(3600),
                                qint64{256} * 1024 * 1024};
    std::vector<QByteArray> resoluciones{}; // name resolution overrides of the HTTP client (tests)
    // Where a checked installer gets a folder of its own; the system's temporary folder when empty.
    QString carpetaInstalador{};
};

// The newest published version when it is newer than this build's, else none. Never fails: any failure (network,
// time limit, a status other than 200, a malformed file) gives none. Blocks: run it on a worker.
std::optional<VersionPublicada> buscarActualizacion(const OpcionesActualizacion& opciones = {});

// Reads "version.json" as an object; none when a field is malformed, a name is not a plain one, or "android" is an
// object that is not a well-formed installer. The installer's signature is checked here and recorded.
std::optional<VersionPublicada> leerVersionPublicada(const json::Json& objeto, const OpcionesActualizacion& opciones);

// -1, 0 or 1 as the version is older than, equal to or newer than `contra` (this build's by default). A build
// suffix after "+" is ignored; each dotted part is a decimal integer, 0 when it is not one.
int compararVersiones(const QString& version, const QString& contra = versionActual());

// Whether the SHA-256 of the bytes, in lower-case hexadecimal, equals the expected digest in any case.
bool huellaCorrecta(const QByteArray& bytes, const QString& esperada);

// bytes / 1,048,576 with one decimal, a tie rounded away from zero, and " MB".
QString tamano(qint64 bytes);

// The bytes the publisher signs for an installer: "quorvel-pos-instalador\n" + version + "\n" + sha256 + "\n".
QByteArray mensajeFirmado(const QString& version, const QString& sha256);
// Whether `firma` is the Ed25519 signature of that message under the public key (base64 of 32 bytes).
bool firmaCorrecta(const QString& version, const QString& sha256, const QByteArray& firma,
                   const QByteArray& clavePublica);

// Downloads the installer of a published version into memory and checks it. Refuses, before any request, a
// version without installer ("No hay instalador publicado") or whose signature does not verify with the build's
// key. `progreso` gets the bytes received so far divided by the announced size after every chunk (0 when the size
// is 0; above 1 when more arrives). Fails with argument errors carrying the user's sentence: the status when it is
// not 200, "Se cortó la descarga…" for any broken, slow or oversized download, "La descarga llegó incompleta…"
// when the digest does not match. Blocks: run it on a worker.
QByteArray descargarInstalador(const VersionPublicada& version, const std::function<void(double)>& progreso,
                               const OpcionesActualizacion& opciones = {});

// Writes checked installer bytes to "Quorvel-POS-<version>-instalador.exe" in a new folder of its own (mode 0700)
// inside `carpetaTemporal` (the system's temporary folder by default), flushed to the disk; gives the file's path.
QString guardarInstalador(const QByteArray& bytes, const QString& version, const QString& carpetaTemporal = {});

} // namespace pos
