#pragma once

#include "actualizaciones/actualizaciones.h"
#include "actualizaciones/claves_prueba.h"
#include "entorno_prueba.h"
#include "sync/servidor_prueba.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <mutex>
#include <optional>
#include <string>

// The downloads site on loopback: "version.json" publishes one version whose installer ("Quorvel-POS.exe") is
// signed with a key pair made for the test, and the till is built with its public half. The installer's answers are
// queued by each test.
class SitioDescargas {
public:
    static inline const std::string kRutaInstalador = "/Quorvel-POS.exe";

    SitioDescargas() {
        servidor.alRecibir([this](const PeticionRecibida& p) {
            std::lock_guard candado(m_mutex);
            if (p.ruta == "/version.json" && m_version) {
                return RespuestaPrueba::json(*m_version);
            }
            return RespuestaPrueba{.estado = 404, .tipo = "text/plain", .cuerpo = "no está"};
        });
    }

    // Publishes `version` with `bytes` as its installer: announced with their size (or `anunciados`), signed with
    // the test's key unless `firmado` is false.
    void publicar(const std::string& version, const QByteArray& bytes, std::optional<qint64> anunciados = {},
                  bool firmado = true) {
        const std::string sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        nlohmann::ordered_json windows{
            {"archivo", kRutaInstalador.substr(1)}, {"bytes", anunciados.value_or(bytes.size())}, {"sha256", sha}};
        if (firmado) {
            const QByteArray firma =
                claves.firmar(pos::mensajeFirmado(QString::fromStdString(version), QString::fromStdString(sha)));
            windows["firma"] = firma.toBase64().toStdString();
        }
        std::lock_guard candado(m_mutex);
        m_version = nlohmann::ordered_json{{"version", version}, {"windows", windows}};
    }

    // The next download of the installer answers this.
    void servir(RespuestaPrueba respuesta) { servidor.encolar(kRutaInstalador, std::move(respuesta)); }
    void servir(const QByteArray& bytes) {
        servir(RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = bytes.toStdString()});
    }
    size_t descargas() const { return servidor.peticionesA(kRutaInstalador).size(); }

    // A till that checks with this site, with short download limits.
    OpcionesEntorno opciones() const {
        using namespace std::chrono_literals;
        OpcionesEntorno o;
        o.urlDescargas = servidor.base();
        o.clavePublica = claves.publica();
        o.limitesInstalador = pos::LimitesHttp{2s, 2s, 20s, qint64{16} * 1024 * 1024};
        return o;
    }

    // The bytes of a pretend installer.
    static QByteArray instalador(qsizetype tamano = 300'000) {
        QByteArray bytes(tamano, Qt::Uninitialized);
        for (qsizetype i = 0; i < tamano; ++i) {
            bytes[i] = static_cast<char>((i * 13 + i / 97) & 0xFF);
        }
        return bytes;
    }

    ParDeClaves claves;

private:
    std::mutex m_mutex;
    std::optional<nlohmann::ordered_json> m_version;

public:
    // Last, so that it stops before what its handler reads goes.
    ServidorPrueba servidor;
};
