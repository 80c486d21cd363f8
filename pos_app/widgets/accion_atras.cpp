/*
 * Turns the desktop's back gestures into one custom event that widgets may take. A filter on the
 * application recognises the gesture and, when its target is a widget, offers a fresh event to
 * that widget and then to its parents, up to the window. If one accepts, the original key or click
 * is swallowed; otherwise it carries on as ordinary input.
 */
#include "widgets/accion_atras.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace pos::app {

namespace {

class FiltroAtras : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (!esAccionAtras(evento)) {
            return false;
        }
        // An application filter also sees events sent to objects that are not widgets, such as the
        // native window; those pass through untouched.
        auto* widget = qobject_cast<QWidget*>(objeto);
        return widget && enviarAtras(widget);
    }
};

} // namespace

bool esAccionAtras(const QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<const QKeyEvent*>(evento);
        // Some platforms mark arrow keys as keypad keys, so that flag is dropped first. The rest
        // must equal Alt exactly: Alt+Shift+Left does not count.
        const auto modificadores = tecla->modifiers() & ~Qt::KeypadModifier;
        return tecla->key() == Qt::Key_Back || (tecla->key() == Qt::Key_Left && modificadores == Qt::AltModifier);
    }
    if (evento->type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent*>(evento)->button() == Qt::BackButton;
    }
    return false;
}

void instalarAccionAtras() {
    // The application owns the filter and QPointer goes null when it is deleted, so repeated calls
    // install it once per application object.
    static QPointer<FiltroAtras> filtro;
    if (!filtro && QCoreApplication::instance()) {
        filtro = new FiltroAtras(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filtro);
    }
}

QEvent::Type EventoAtras::tipo() {
    static const auto registrado = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registrado;
}

bool enviarAtras(QWidget* desde) {
    // A dialog is a window of its own: a back action inside it never reaches the screen that opened it.
    for (QWidget* w = desde; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        EventoAtras evento;
        QCoreApplication::sendEvent(w, &evento);
        if (evento.isAccepted()) {
            return true;
        }
    }
    return false;
}

} // namespace pos::app
