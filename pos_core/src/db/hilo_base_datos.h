#pragma once

#include "db/base_datos.h"

#include <QFuture>
#include <QPromise>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace pos::db {

// The database worker: one thread owns the till's BaseDatos and runs jobs one at a time, in the order they were
// submitted. A whole service operation, its transaction included, is one job, so no other statement can run
// between its statements. A job submitted from the worker itself runs at once (the worker never waits on itself).
class HiloBaseDatos {
public:
    explicit HiloBaseDatos(std::unique_ptr<BaseDatos> db);
    ~HiloBaseDatos();
    HiloBaseDatos(const HiloBaseDatos&) = delete;
    HiloBaseDatos& operator=(const HiloBaseDatos&) = delete;

    // Submits f(BaseDatos&); the future gives its result or its exception.
    template <class F> auto ejecutar(F f) -> QFuture<std::invoke_result_t<F, BaseDatos&>> {
        using R = std::invoke_result_t<F, BaseDatos&>;
        auto promesa = std::make_shared<QPromise<R>>();
        // Started before it is queued, so that waiting on the future waits for the job.
        promesa->start();
        auto futuro = promesa->future();
        auto trabajo = [promesa, f = std::move(f)](BaseDatos& db) mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    f(db);
                } else {
                    promesa->addResult(f(db));
                }
            } catch (...) {
                promesa->setException(std::current_exception());
            }
            promesa->finish();
        };
        if (enHilo()) {
            trabajo(*m_db);
        } else {
            try {
                encolar(std::move(trabajo));
            } catch (...) {
                promesa->setException(std::current_exception());
                promesa->finish();
            }
        }
        return futuro;
    }

    // A watched query: `correr` runs now and again after every commit that wrote one of `tablas`. It runs on the
    // worker; delivering its result elsewhere is its own business. Gives an id for `dejarDeVigilar`.
    int vigilar(QSet<QString> tablas, std::function<void(BaseDatos&)> correr);
    void dejarDeVigilar(int id);

    // True on the worker thread.
    bool enHilo() const { return std::this_thread::get_id() == m_hilo.get_id(); }

    // Runs the jobs already queued, then ends the worker. Later submissions fail.
    void detener();

private:
    void encolar(std::function<void(BaseDatos&)> trabajo);
    void bucle();

    std::unique_ptr<BaseDatos> m_db;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void(BaseDatos&)>> m_cola;
    bool m_detener = false;
    std::atomic<int> m_siguienteVigia{1};
    std::map<int, int> m_vigias; // watched query -> change listener; touched on the worker only
    std::thread m_hilo;
};

} // namespace pos::db
