#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Keys sent with their events' times to whatever has the keyboard at each key, as a keyboard or a scanner sends them:
// a scanner's keys come a few milliseconds apart.
struct TeclasConTiempo {
    // `repetida`: a repeat of a key held down, as the keyboard sends it.
    void tecla(Qt::Key k, const QString& texto, quint64 pausa, Qt::KeyboardModifiers modificadores = Qt::NoModifier,
               bool repetida = false) {
        ahora += pausa;
        // As the window system does: an open popup takes the keys, at what has the keyboard in it or, while nothing
        // has (a menu just opened), at itself.
        QWidget* emergente = QApplication::activePopupWidget();
        QPointer<QWidget> destino(emergente ? (emergente->focusWidget() ? emergente->focusWidget() : emergente)
                                            : QApplication::focusWidget());
        ASSERT_TRUE(destino) << "nada tiene el teclado";
        // As the window system does: a shortcut takes the key first.
        if (qt_sendShortcutOverrideEvent(destino, ahora, k, modificadores, texto, repetida)) {
            return;
        }
        // As the window system does: the menu key asks for the menu where the keyboard is before the key itself, and
        // neither reaches a window a modal dialog covers.
        const auto tapada = [&destino] {
            const QWidget* modal = QApplication::activeModalWidget();
            return !destino || (modal && destino->window() != modal);
        };
        if (k == Qt::Key_Menu && !tapada()) {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), modificadores);
            QApplication::sendEvent(destino, &menu);
        }
        if (tapada()) {
            return;
        }
        QKeyEvent presion(QEvent::KeyPress, k, modificadores, texto, repetida);
        presion.setTimestamp(ahora);
        QSpontaneKeyEvent::setSpontaneous(&presion);
        QApplication::sendEvent(destino, &presion);
        if (destino) {
            QKeyEvent suelta(QEvent::KeyRelease, k, modificadores, texto, repetida);
            suelta.setTimestamp(ahora + 1);
            QSpontaneKeyEvent::setSpontaneous(&suelta);
            QApplication::sendEvent(destino, &suelta);
        }
    }
    // The code's digits 3 ms apart, then the scanner's Enter.
    void escanear(const QString& codigo) {
        for (const QChar ch : codigo) {
            tecla(QTest::asciiToKey(ch.toLatin1()), QString(ch), 3);
        }
        tecla(Qt::Key_Return, QStringLiteral("\r"), 3);
    }

    quint64 ahora = 1'000'000;
};
