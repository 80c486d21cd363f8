/*
 * Counts running steps through the lifetime of shared tokens: creating one raises the counters,
 * and destroying its last copy lowers them and may queue the callback.
 */
#include "pantallas/venta/pasos.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pos::app {

namespace {

// One step while a copy of it lives.
struct Paso {
    Paso(std::shared_ptr<std::atomic<int>> c, std::shared_ptr<std::atomic<int>> p, std::function<void()> alVaciar)
        : contador(std::move(c)), pendientes(std::move(p)), alTerminar(std::move(alVaciar)) {
        ++*contador;
        if (pendientes) {
            ++*pendientes;
        }
    }
    ~Paso() {
        --*contador;
        // Decrement and test are one atomic operation, so with two pending steps ending on
        // different threads, only the one going from 1 to 0 queues the callback.
        if (pendientes && --*pendientes == 0) {
            if (auto* app = QCoreApplication::instance()) {
                // Queued, so it runs later from the event loop, never inside this destructor; a
                // new step may have begun by then.
                QMetaObject::invokeMethod(app, std::move(alTerminar), Qt::QueuedConnection);
            }
        }
    }
    // A copied Paso would decrement twice for one increment.
    Paso(const Paso&) = delete;
    Paso& operator=(const Paso&) = delete;
    // Shared ownership lets a token outlive its ContadorPasos.
    std::shared_ptr<std::atomic<int>> contador;
    std::shared_ptr<std::atomic<int>> pendientes;
    std::function<void()> alTerminar;
};

} // namespace

ContadorPasos::ContadorPasos(std::function<void()> alVaciar) : m_alVaciar(std::move(alVaciar)) {}

std::shared_ptr<void> ContadorPasos::paso(bool cambiaLaVenta) {
    if (!cambiaLaVenta) {
        return std::make_shared<Paso>(m_enCurso, nullptr, nullptr);
    }
    return std::make_shared<Paso>(m_enCurso, m_pendientes, m_alVaciar);
}

} // namespace pos::app
