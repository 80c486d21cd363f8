#pragma once

#include "estado/sesion_turno.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

namespace pos::app {

// The state's room for product photos: the cache, the stored photos, and the queue of catalogue picture downloads
// (at most kDescargasFotosSimultaneas at once). Its notice, fotosCambio, follows a saved photo or the download
// setting; the downloads that end within 300 ms of each other share one.
class Fotos : public QObject {
    Q_OBJECT
public:
    Fotos(NucleoEstado& nucleo, SesionTurno& sesion);

    bool descargarFotos() const { return m_descargarFotos; }
    // The start-up load's reading of "descargar_fotos"; no notice.
    void ponerDescarga(bool descargar) { m_descargarFotos = descargar; }
    int descargasActivas() const { return m_descargasActivas; }

    std::optional<QByteArray> fotoEnMemoria(const QString& productoId) const;
    QFuture<std::optional<QByteArray>> foto(const QString& productoId);
    QFuture<void> guardarFoto(const QString& productoId, std::optional<QByteArray> imagen);
    QFuture<void> cambiarDescargaFotos(bool descargar);
    QFuture<std::optional<QByteArray>> fotoDeCatalogo(const db::EntradaCatalogoBase& entrada);
    // Queued downloads never start; running ones end within their limits.
    void detener();

signals:
    void fotosCambio();

private:
    void pedirFotoCatalogo(const QString& productoId);
    void iniciarDescargas();
    QFuture<void> descargarFotoCatalogo(const QString& productoId);
    QFuture<std::optional<QByteArray>> descargarImagen(const QString& url);

    NucleoEstado& m_nucleo;
    SesionTurno& m_sesion;
    bool m_descargarFotos = true;
    // The cache (none cached too), the ids with a stored photo once read, the products already requested this run,
    // the queue of downloads not started, and the one pending notice of a burst of finished downloads.
    QHash<QString, std::optional<QByteArray>> m_cacheFotos;
    std::optional<QSet<QString>> m_idsConFoto;
    QSet<QString> m_fotosPedidas;
    std::deque<std::function<QFuture<void>()>> m_colaFotos;
    int m_descargasActivas = 0;
    QTimer m_avisoFotos;
    QThreadPool m_hilosFotos;
};

} // namespace pos::app
