#include "db/puntos_de_control.h"

#include "db/conexion.h"

#include <memory>

namespace pos::db {

PuntosDeControl::PuntosDeControl(QString ruta) : m_ruta(std::move(ruta)) {
    m_hilo = std::thread([this] { bucle(); });
}

PuntosDeControl::~PuntosDeControl() {
    {
        std::lock_guard bloqueo(m_mutex);
        m_fin = true;
        if (m_conexion) {
            m_conexion->interrumpir();
        }
    }
    m_cv.notify_one();
    m_hilo.join();
}

void PuntosDeControl::pedir() {
    {
        std::lock_guard bloqueo(m_mutex);
        m_pedido = true;
    }
    m_cv.notify_one();
}

void PuntosDeControl::bucle() {
    std::unique_ptr<Conexion> conexion;
    for (;;) {
        {
            std::unique_lock bloqueo(m_mutex);
            m_cv.wait(bloqueo, [this] { return m_fin || m_pedido; });
            if (m_fin) {
                return;
            }
            m_pedido = false;
        }
        try {
            if (!conexion) {
                conexion = std::make_unique<Conexion>(m_ruta, ModoApertura::lecturaEscritura);
            }
            {
                std::lock_guard bloqueo(m_mutex);
                if (m_fin) {
                    return;
                }
                m_conexion = conexion.get();
            }
            // PASSIVE never waits for the till's connection: it copies what no reader still needs and leaves the
            // rest for the next one.
            conexion->ejecutarVarias(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        } catch (...) {
            // A copy that fails or is stopped leaves the frames in the log, where every reader finds them; the next
            // copy, or the till's own, takes them.
        }
        std::lock_guard bloqueo(m_mutex);
        m_conexion = nullptr;
    }
}

} // namespace pos::db
