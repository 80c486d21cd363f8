#include "widgets/teclas_sostenidas.h"

#include "widgets/escaner.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace pos::app {

namespace {

// A key held down repeats well within this (after the keyboard's first pause, some 250 to 660 ms, every 30 to 50 ms).
constexpr qint64 kRepeticionMaxima = 1000;

} // namespace

bool FiltroRepeticiones::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress || !objeto->isWidgetType()) {
        return false;
    }
    const auto* w = static_cast<QWidget*>(objeto);
    if (!primeraParada(w)) {
        return false;
    }
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    if (!tecla->isAutoRepeat()) {
        m_sostenida = tecla->key();
        m_ventana = w->window();
        return false;
    }
    return tecla->key() == m_sostenida && w->window() != m_ventana;
}

bool FiltroTeclaMenu::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Menu &&
        !static_cast<QKeyEvent*>(evento)->isAutoRepeat()) {
        m_abajo = false;
    }
    if (!objeto->isWidgetType()) {
        return false;
    }
    auto* w = static_cast<QWidget*>(objeto);
    if (evento->type() == QEvent::KeyPress && primeraParada(w)) {
        m_abajo = static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Menu;
        if (m_abajo) {
            m_reloj.restart();
        }
        return false;
    }
    if (evento->type() != QEvent::ContextMenu ||
        static_cast<QContextMenuEvent*>(evento)->reason() != QContextMenuEvent::Keyboard) {
        return false;
    }
    const bool sigue = evento == m_menu && m_menuEn && w != m_menuEn && w->isAncestorOf(m_menuEn);
    m_menuEn = w;
    if (sigue) {
        return false;
    }
    // A press whose key never came back up to us (its release went to a window a dialog covers) is no longer held a
    // second later: a held key repeats sooner.
    if (m_abajo && m_reloj.isValid() && m_reloj.elapsed() < kRepeticionMaxima) {
        m_reloj.restart();
        return true;
    }
    m_abajo = true;
    m_menu = evento;
    m_reloj.restart();
    return false;
}

} // namespace pos::app
