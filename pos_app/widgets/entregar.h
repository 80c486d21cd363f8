#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pos::app {

namespace detalle {

// What a continuation or a slot let out goes no further: the event loop would end the program with it. It becomes
// its sentence on the message bar of the receptor's window (of the active window when the receptor is gone or is no
// widget).
void falloEscapado(const QPointer<QObject>& receptor, std::exception_ptr fallo) noexcept;

template <class F, class... A> void sinEscapar(const QPointer<QObject>& receptor, F& hacer, A&&... argumentos) {
    try {
        hacer(std::forward<A>(argumentos)...);
    } catch (...) {
        falloEscapado(receptor, std::current_exception());
    }
}

} // namespace detalle

namespace detalle {
// Runs hecho() once `futuro` has finished, however it ended, always later, from the event loop of the application's
// thread. Qt's own continuations (QFuture::then, onFailed, unwrap) are never attached to a future that may finish on
// another thread: with Qt 6.4 one attached while the future finishes there can run twice, and the second run
// crashes; a watcher's notice comes once.
template <class T, class F> void alFinalizar(QFuture<T> futuro, F hecho) {
    QObject* app = QCoreApplication::instance();
    auto montar = [futuro, hecho = std::make_shared<F>(std::move(hecho))] {
        auto* vigia = new QFutureWatcher<T>(QCoreApplication::instance());
        QObject::connect(vigia, &QFutureWatcherBase::finished, vigia, [vigia, hecho]() mutable {
            vigia->deleteLater();
            // What hecho holds (a screen's pending-work token, say) goes as soon as it has run, not with the watcher.
            const std::shared_ptr<F> propio = std::exchange(hecho, nullptr);
            if (propio) {
                (*propio)();
            }
        });
        vigia->setFuture(futuro);
    };
    if (QThread::currentThread() == app->thread()) {
        montar();
    } else {
        QMetaObject::invokeMethod(app, montar, Qt::QueuedConnection);
    }
}

// The failure a finished future holds, if any.
template <class T> std::exception_ptr falloDe(QFuture<T> futuro) {
    try {
        futuro.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}
} // namespace detalle

// The one way back to the user-interface thread. When `futuro` finishes (on whatever thread), `alTerminar` gets its
// result or `alFallar` its exception, always later, from the event loop of the user-interface thread, and only while
// `receptor` is alive: a result for a widget (or any object) that died meanwhile is dropped, and so is a cancelled
// future. Never use QFuture::then instead (see detalle::alFinalizar).
//
// `alTerminar` takes the result (nothing for QFuture<void>); `alFallar` takes a std::exception_ptr. Whatever either of
// them throws is caught here and shown on the message bar (detalle::falloEscapado), so no continuation can end the
// till.
template <class T, class AlTerminar, class AlFallar>
void entregar(QFuture<T> futuro, QObject* receptor, AlTerminar alTerminar, AlFallar alFallar) {
    QPointer<QObject> guardia(receptor);
    detalle::alFinalizar(
        futuro, [guardia, futuro, alTerminar = std::move(alTerminar), alFallar = std::move(alFallar)]() mutable {
            if (!guardia) {
                return;
            }
            std::exception_ptr fallo = detalle::falloDe(futuro);
            if (!fallo && futuro.isCanceled()) {
                return;
            }
            if constexpr (std::is_void_v<T>) {
                if (fallo) {
                    detalle::sinEscapar(guardia, alFallar, fallo);
                } else {
                    detalle::sinEscapar(guardia, alTerminar);
                }
            } else {
                std::optional<T> valor;
                if (!fallo) {
                    try {
                        valor.emplace(futuro.result());
                    } catch (...) {
                        fallo = std::current_exception();
                    }
                }
                if (fallo) {
                    detalle::sinEscapar(guardia, alFallar, fallo);
                } else {
                    detalle::sinEscapar(guardia, alTerminar, std::move(*valor));
                }
            }
        });
}

// Runs hecho(futuro) once `futuro` has finished, however it ended (a value, a failure or a cancellation), later, from
// the user-interface thread's event loop; the future answered finishes after it. What hecho throws goes to the
// message bar.
template <class T, class F> QFuture<void> cuandoTermine(QFuture<T> futuro, F hecho) {
    auto hecha = std::make_shared<QPromise<void>>();
    hecha->start();
    detalle::alFinalizar(futuro, [futuro, hecha, hecho = std::move(hecho)]() mutable {
        detalle::sinEscapar(QPointer<QObject>(), hecho, futuro);
        hecha->finish();
    });
    return hecha->future();
}

// A future that is already finished, with a value, nothing, or a failure.
template <class T> QFuture<T> listo(T valor) {
    QPromise<T> promesa;
    promesa.start();
    promesa.addResult(std::move(valor));
    promesa.finish();
    return promesa.future();
}

inline QFuture<void> listo() {
    QPromise<void> promesa;
    promesa.start();
    promesa.finish();
    return promesa.future();
}

template <class T> QFuture<T> fallido(std::exception_ptr error) {
    QPromise<T> promesa;
    promesa.start();
    promesa.setException(error);
    promesa.finish();
    return promesa.future();
}

template <class T, class E> QFuture<T> fallido(const E& error) {
    return fallido<T>(std::make_exception_ptr(error));
}

// A promise kept by the continuations that complete it; its future is handed out at once.
template <class T> std::shared_ptr<QPromise<T>> nuevaPromesa() {
    auto promesa = std::make_shared<QPromise<T>>();
    promesa->start();
    return promesa;
}

template <class T> void cumplir(QPromise<T>& promesa, T valor) {
    promesa.addResult(std::move(valor));
    promesa.finish();
}

inline void cumplir(QPromise<void>& promesa) {
    promesa.finish();
}

template <class T> void rechazar(QPromise<T>& promesa, std::exception_ptr error) {
    promesa.setException(error);
    promesa.finish();
}

namespace detalle {
// Ends `a` as the finished `de` ended: its result, its failure, or cancelled.
template <class U> void pasar(const QFuture<U>& de, QPromise<U>& a) {
    if (std::exception_ptr fallo = falloDe(de)) {
        rechazar(a, fallo);
    } else if (de.isCanceled() || (!std::is_void_v<U> && de.resultCount() == 0)) {
        a.future().cancel();
        a.finish();
    } else if constexpr (std::is_void_v<U>) {
        cumplir(a);
    } else {
        cumplir(a, de.result());
    }
}
template <class R> struct ValorFuturo {};
template <class U> struct ValorFuturo<QFuture<U>> { using tipo = U; };

template <class Paso, class T> struct ResultadoPaso { using tipo = std::invoke_result_t<Paso, T>; };
template <class Paso> struct ResultadoPaso<Paso, void> { using tipo = std::invoke_result_t<Paso>; };
template <class R> inline constexpr bool esFuturo = false;
template <class U> inline constexpr bool esFuturo<QFuture<U>> = true;
} // namespace detalle

// The next step of `futuro`, on the user-interface thread through entregar: `paso` takes its result (nothing for
// QFuture<void>) while `receptor` lives, and the future answered ends with what `paso` returns, or with the failure
// of either; a step that returns a future (the next piece of work) is waited for too. When the receptor dies first,
// the answered future ends cancelled.
template <class T, class Paso> auto continuar(QFuture<T> futuro, QObject* receptor, Paso paso) {
    using R = typename detalle::ResultadoPaso<Paso, T>::tipo;
    auto promesa = nuevaPromesa<R>();
    auto dar = [promesa](auto&& hacer) {
        try {
            if constexpr (std::is_void_v<R>) {
                hacer();
                cumplir(*promesa);
            } else {
                cumplir(*promesa, hacer());
            }
        } catch (...) {
            rechazar(*promesa, std::current_exception());
        }
    };
    auto alFallar = [promesa](std::exception_ptr error) { rechazar(*promesa, error); };
    if constexpr (std::is_void_v<T>) {
        entregar(
            std::move(futuro), receptor, [dar, paso = std::move(paso)]() mutable { dar(paso); }, alFallar);
    } else {
        entregar(
            std::move(futuro), receptor,
            [dar, paso = std::move(paso)](T valor) mutable { dar([&] { return paso(std::move(valor)); }); }, alFallar);
    }
    if constexpr (detalle::esFuturo<R>) {
        // The step's own future is waited for too, without QFuture::unwrap (see detalle::alFinalizar).
        using U = typename detalle::ValorFuturo<R>::tipo;
        auto final = nuevaPromesa<U>();
        QFuture<R> externo = promesa->future();
        detalle::alFinalizar(externo, [externo, final] {
            if (std::exception_ptr fallo = detalle::falloDe(externo)) {
                rechazar(*final, fallo);
            } else if (externo.isCanceled() || externo.resultCount() == 0) {
                final->future().cancel();
                final->finish();
            } else {
                QFuture<U> interno = externo.result();
                detalle::alFinalizar(interno, [interno, final] { detalle::pasar(interno, *final); });
            }
        });
        return final->future();
    } else {
        return promesa->future();
    }
}

} // namespace pos::app
