#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

namespace pos::app {

// A key held down acts in the window it was pressed in: its repeats never reach a window that was not the one it was
// pressed in (the dialog its first press opened, the screen under the dialog it closed).
class FiltroRepeticiones : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    int m_sostenida = 0; // the last key pressed, and the window it was pressed in
    QPointer<QWidget> m_ventana;
};

// The menu key held down asks for one menu: the window system asks for one with every press of the key, before the key
// itself; the first one goes on (to the parents of a widget that has no menu), a repeat's goes nowhere.
class FiltroTeclaMenu : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    bool m_abajo = false;           // the menu key was pressed last and is still down
    const QEvent* m_menu = nullptr; // the menu it asked for first, on its way, and where it is
    QPointer<QWidget> m_menuEn;
    QElapsedTimer m_reloj; // since the menu key or its menu last came
};

} // namespace pos::app
