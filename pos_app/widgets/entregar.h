#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>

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

// The one way back to the user-interface thread. When `futuro` finishes (on whatever thread), `alTerminar` gets its
// result or `alFallar` its exception, always later, from the event loop of the user-interface thread, and only while
// `receptor` is alive: a result for a widget (or any object) that died meanwhile is dropped, and so is a cancelled
// future. Never use QFuture::then(widget, ...) instead: it asserts when the widget dies first.
//
// `alTerminar` takes the result (nothing for QFuture<void>); `alFallar` takes a std::exception_ptr. Whatever either of
// them throws is caught here and shown on the message bar (detalle::falloEscapado), so no continuation can end the
// till.
template <class T, class AlTerminar, class AlFallar>
void entregar(QFuture<T> futuro, QObject* receptor, AlTerminar alTerminar, AlFallar alFallar) {
    // The application object outlives every screen and the state: a safe context for the hop to its thread.
    QPointer<QObject> contexto(QCoreApplication::instance());
    QPointer<QObject> guardia(receptor);
    futuro.then(QtFuture::Launch::Sync, [contexto, guardia, alTerminar = std::move(alTerminar),
                                         alFallar = std::move(alFallar)](QFuture<T> terminado) mutable {
        if (!contexto) {
            return;
        }
        QMetaObject::invokeMethod(
            contexto.data(),
            [guardia, terminado, alTerminar = std::move(alTerminar), alFallar = std::move(alFallar)]() mutable {
                if (!guardia) {
                    return;
                }
                std::exception_ptr fallo;
                if constexpr (std::is_void_v<T>) {
                    try {
                        terminado.waitForFinished();
                    } catch (...) {
                        fallo = std::current_exception();
                    }
                    if (fallo) {
                        detalle::sinEscapar(guardia, alFallar, fallo);
                    } else {
                        detalle::sinEscapar(guardia, alTerminar);
                    }
                } else {
                    std::optional<T> valor;
                    try {
                        valor.emplace(terminado.result());
                    } catch (...) {
                        fallo = std::current_exception();
                    }
                    if (fallo) {
                        detalle::sinEscapar(guardia, alFallar, fallo);
                    } else {
                        detalle::sinEscapar(guardia, alTerminar, std::move(*valor));
                    }
                }
            },
            Qt::QueuedConnection);
    });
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
        return promesa->future().unwrap();
    } else {
        return promesa->future();
    }
}

} // namespace pos::app
