/*
 * Turns the back key, Alt+Left and the mouse's back button into one back event that widgets can
 * accept. An application-wide filter recognises the input and offers the event to the widget, then
 * to its parents up to the window. The wrapper around a screen accepts it there: its callback gets
 * the first chance, and otherwise two presses close together end the process.
 */
#include "comun/salir.h"

#include "comun/mensajes.h"
#include "estado.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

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
        auto* widget = qobject_cast<QWidget*>(objeto);
        // True swallows the original key or click, so it is swallowed only when some widget
        // accepted the back event; otherwise it goes on as usual.
        return widget && enviarAtras(widget);
    }
};

} // namespace

bool esAccionAtras(const QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<const QKeyEvent*>(evento);
        // Arrow keys can carry the keypad flag on some platforms, so it is dropped before
        // comparing. Alt must then be the sole modifier: Ctrl+Alt+Left is not a back action.
        const auto modificadores = tecla->modifiers() & ~Qt::KeypadModifier;
        return tecla->key() == Qt::Key_Back || (tecla->key() == Qt::Key_Left && modificadores == Qt::AltModifier);
    }
    if (evento->type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent*>(evento)->button() == Qt::BackButton;
    }
    return false;
}

void instalarAccionAtras() {
    // The filter is a child of the application and dies with it; the QPointer then reads null, so
    // a later application gets its own. Repeated calls install nothing more.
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
        // A new event for each widget, so the accepted state left by one receiver does not carry
        // over to its parent.
        EventoAtras evento;
        QCoreApplication::sendEvent(w, &evento);
        if (evento.isAccepted()) {
            return true;
        }
    }
    return false;
}

SalirConDobleAtras::SalirConDobleAtras(EstadoApp& estado, QWidget* pantalla, std::function<bool()> alAtras,
                                       QWidget* padre)
    : QWidget(padre), m_estado(estado), m_pantalla(pantalla), m_alAtras(std::move(alAtras)) {
    setObjectName(QStringLiteral("salirConDobleAtras"));
    instalarAccionAtras();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(pantalla);
    setFocusProxy(pantalla);
}

const QString& SalirConDobleAtras::textoPista() {
    static const QString texto = QStringLiteral("Toca atrás otra vez para salir de Quorvel POS");
    return texto;
}

bool SalirConDobleAtras::event(QEvent* evento) {
    if (evento->type() == EventoAtras::tipo()) {
        evento->accept();
        atras();
        return true;
    }
    return QWidget::event(evento);
}

void SalirConDobleAtras::atras() {
    if (m_alAtras && m_alAtras()) {
        return;
    }
    using namespace std::chrono;
    const Instante ahora = m_estado.reloj()();
    // More than 1,999,999 µs: exactly two seconds later the hint shows again.
    if (!m_pista || ahora - *m_pista > microseconds(1'999'999)) {
        // Starts the waiting time again. A second press 1,999,999 µs after this one ends the
        // process.
        m_pista = ahora;
        mostrarMensaje(this, textoPista(), kDuracionSalir);
        return;
    }
    m_estado.terminarProceso(0);
}

} // namespace pos::app
