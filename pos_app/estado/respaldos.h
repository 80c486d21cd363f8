#pragma once

#include "actualizaciones/actualizaciones.h"
#include "estado/sesion_turno.h"

#include <QObject>

#include <functional>
#include <optional>

namespace pos::app {

// The state's room for keeping the till's data and program safe: backups and their folder, restoring one, the
// quick check of the database file, the file of the highest folios, and the update check. Its notices:
// respaldoCambio (a backup's outcome, the folder, a damaged file, the folio file's trouble) and actualizacionCambio
// (a newer version found, the bar put off).
class RespaldosActualizaciones : public QObject {
    Q_OBJECT
public:
    RespaldosActualizaciones(NucleoEstado& nucleo, const SesionTurno& sesion);
    ~RespaldosActualizaciones() override;

    const std::optional<QString>& errorRespaldo() const { return m_errorRespaldo; }
    bool baseDanada() const { return m_baseDanada; }
    // The failed write of the folio file (read as it is now) and the file set aside at start-up, as sentences.
    std::optional<QString> avisoFolios() const;
    const std::optional<VersionPublicada>& versionNueva() const { return m_versionNueva; }
    bool actualizacionPospuesta() const { return m_actualizacionPospuesta; }

    QFuture<std::optional<QString>> respaldar(bool forzar);
    QFuture<QString> carpetaRespaldos();
    QString carpetaReportes() const;
    QFuture<void> elegirCarpetaRespaldos(const QString& carpeta);
    QFuture<std::optional<Instante>> ultimoRespaldo();
    QFuture<qint64> verificarRespaldo(const QString& archivo);
    // Puts the backup in place of the till's database file; after any failure the database is open again. The
    // caller ends the program once it is in place. Before the file is let go, the highest folios are written to
    // their file (a failure there refuses the restore: the restored till would give them again), and the connections
    // of their own that read the file (the start-up check, the log copies of an import or a download) have ended.
    QFuture<void> restaurar(const QString& archivo);
    // The quick check of the database file, on the database thread; a damaged file sets baseDanada.
    void revisarBase();
    QFuture<bool> revisarActualizacion();
    // Fetches, checks and saves the newer version's installer and starts it through the platform; the caller ends
    // the program once it started. Fails with the user's sentence, and then nothing is kept.
    QFuture<void> instalarActualizacion(std::function<void(double)> progreso, Plataforma& plataforma);
    void posponerActualizacion();

signals:
    void respaldoCambio();
    void actualizacionCambio();

private:
    NucleoEstado& m_nucleo;
    const SesionTurno& m_sesion;
    std::optional<QString> m_errorRespaldo;
    bool m_baseDanada = false;
    // The quick check on its own connection (a worker's); the restore waits for it before it replaces the file.
    QFuture<std::optional<QStringList>> m_revisionAparte;
    std::optional<VersionPublicada> m_versionNueva;
    bool m_actualizacionPospuesta = false;
};

} // namespace pos::app
