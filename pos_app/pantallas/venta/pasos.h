#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace pos::app {

// Counts the steps of a screen that run on (a capture waiting for its look-up or for a dialog, a query): a step counts
// while a copy of its token lives, wherever that is (the continuations of the step hold copies). A step that can still
// change the sale also counts as pending; when the last pending one ends, `alVaciar` is asked to run on the
// user-interface thread (after the screen may have gone: it must check).
class ContadorPasos {
public:
    explicit ContadorPasos(std::function<void()> alVaciar);

    // A new step's token.
    std::shared_ptr<void> paso(bool cambiaLaVenta = true);
    int enCurso() const { return m_enCurso->load(); }
    int pendientes() const { return m_pendientes->load(); }

private:
    std::function<void()> m_alVaciar;
    std::shared_ptr<std::atomic<int>> m_enCurso = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_pendientes = std::make_shared<std::atomic<int>>(0);
};

} // namespace pos::app
