#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <gtest/gtest.h>

// Runs the event loop until the future finishes (at most `limite` milliseconds, so that a broken reader fails the
// test instead of hanging it).
template <class T> bool esperarFuturo(const QFuture<T>& futuro, int limite = 20000) {
    if (!futuro.isFinished()) {
        QEventLoop bucle;
        QFutureWatcher<T> vigia;
        QObject::connect(&vigia, &QFutureWatcherBase::finished, &bucle, &QEventLoop::quit);
        QTimer::singleShot(limite, &bucle, &QEventLoop::quit);
        vigia.setFuture(futuro);
        bucle.exec();
    }
    return futuro.isFinished();
}

// The message of the error of kind E that the future ends with; "(sin error)" when it gives a result.
template <class E, class T> QString errorDeFuturo(QFuture<T> futuro) {
    if (!esperarFuturo(futuro)) {
        return QStringLiteral("(sin terminar)");
    }
    try {
        futuro.result();
    } catch (const E& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

// Runs the event loop for a while (bytes on their way, timers).
inline void correrEventos(int milisegundos) {
    QEventLoop bucle;
    QTimer::singleShot(milisegundos, &bucle, &QEventLoop::quit);
    bucle.exec();
}
