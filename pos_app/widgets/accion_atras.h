#pragma once

#include <QEvent>

class QWidget;

namespace pos::app {

// The back action of the desktop: Alt+Left, the mouse's Back button and the Back key (Esc is not one: it belongs to
// the sale screen). Once installed, each back action goes as an EventoAtras to the widget that has the keyboard (or
// the one under the mouse) and then up through its parents, within its window, until one accepts it.
bool esAccionAtras(const QEvent* evento);
void instalarAccionAtras();

class EventoAtras : public QEvent {
public:
    EventoAtras() : QEvent(tipo()) { setAccepted(false); }
    static QEvent::Type tipo();
};

// Delivers one back action from `desde` up; whether some widget took it.
bool enviarAtras(QWidget* desde);

} // namespace pos::app
