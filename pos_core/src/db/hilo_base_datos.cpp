/*
 * Runs database jobs on one thread, fed by a queue under a mutex. Callers enter through
 * `ejecutar`, which reaches encolar from other threads; bucle takes the jobs out in order. Watched
 * queries use the same path: a commit's change notice queues a rerun as a new job.
 */
#include "db/hilo_base_datos.h"

#include "dominio/errores.h"

namespace pos::db {

HiloBaseDatos::HiloBaseDatos(std::unique_ptr<BaseDatos> db) : m_db(std::move(db)) {
    m_hilo = std::thread([this] { bucle(); });
}

HiloBaseDatos::~HiloBaseDatos() {
    detener();
}

void HiloBaseDatos::encolar(std::function<void(BaseDatos&)> trabajo) {
    {
        std::lock_guard bloqueo(m_mutex);
        // Checked under the mutex that detener takes to set the flag, so no job can slip in after
        // the worker has found the queue empty and ended.
        if (m_detener) {
            throw ErrorEstado(QStringLiteral("La base de datos ya se cerró."));
        }
        m_cola.push_back(std::move(trabajo));
    }
    m_cv.notify_one();
}

void HiloBaseDatos::bucle() {
    for (;;) {
        std::function<void(BaseDatos&)> trabajo;
        {
            std::unique_lock bloqueo(m_mutex);
            m_cv.wait(bloqueo, [this] { return m_detener || !m_cola.empty(); });
            // An empty queue here means a stop was asked for; jobs still queued are run first.
            if (m_cola.empty()) {
                return;
            }
            trabajo = std::move(m_cola.front());
            m_cola.pop_front();
        }
        // Runs unlocked: a commit inside the job may call encolar, which takes the same mutex.
        trabajo(*m_db);
    }
}

void HiloBaseDatos::detener() {
    {
        std::lock_guard bloqueo(m_mutex);
        if (m_detener) {
            return;
        }
        m_detener = true;
    }
    m_cv.notify_one();
    if (m_hilo.joinable()) {
        m_hilo.join();
    }
}

int HiloBaseDatos::vigilar(QSet<QString> tablas, std::function<void(BaseDatos&)> correr) {
    const int id = m_siguienteVigia++;
    auto compartida = std::make_shared<std::function<void(BaseDatos&)>>(std::move(correr));
    // The first run and the listener's registration are one job, so no other job's commit falls
    // between them.
    ejecutar([this, id, tablas = std::move(tablas), compartida](BaseDatos& db) {
        (*compartida)(db);
        const int oyente = db.escucharCambios([this, tablas, compartida](const QSet<QString>& escritas) {
            if (escritas.intersects(tablas)) {
                // Queued, not run inside the commit that announced the change.
                try {
                    encolar([compartida](BaseDatos& d) { (*compartida)(d); });
                } catch (const ErrorEstado&) {
                    // The worker is stopping: nobody waits for the result any more.
                }
            }
        });
        m_vigias.emplace(id, oyente);
    });
    return id;
}

void HiloBaseDatos::dejarDeVigilar(int id) {
    ejecutar([this, id](BaseDatos& db) {
        if (auto it = m_vigias.find(id); it != m_vigias.end()) {
            db.dejarDeEscuchar(it->second);
            m_vigias.erase(it);
        }
    });
}

} // namespace pos::db
