#include "widgets/filtro_campos.h"

#include "widgets/filtro_escaneo.h"
#include "widgets/teclas_sostenidas.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

#include <algorithm>

namespace pos::app {

namespace {

// What a person fills in on one line. A multi-line text is left to Tab: Enter is a line break there, so Enter
// would never leave it.
bool esCampo(const QWidget* w) {
    if (const auto* linea = qobject_cast<const QLineEdit*>(w)) {
        return !linea->isReadOnly();
    }
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool puedeRecibir(const QWidget* w, const QWidget* ventana) {
    return w->window() == ventana && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           esCampo(w);
}

// Enter in a field of a window that asks for it (enterAvanzaHastaElUltimo) moves on to the next field on screen; in
// the last one it goes on to the window's default button.
class FiltroEnterAvanza : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress || !objeto->isWidgetType()) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        auto* w = static_cast<QWidget*>(objeto);
        const int k = tecla->key();
        if ((k != Qt::Key_Return && k != Qt::Key_Enter) || (tecla->modifiers() & ~Qt::KeypadModifier) || !esCampo(w) ||
            !w->window()->property(kPropiedadEnterAvanza).toBool()) {
            return false;
        }
        if (auto* lista = qobject_cast<QComboBox*>(w); lista && lista->view() && lista->view()->isVisible()) {
            return false; // Enter chooses in the open list
        }
        QWidget* siguiente = siguienteCampo(w);
        if (!siguiente) {
            return false; // the last field: Enter goes on to the window's default button
        }
        // As after Tab: the field shows that it has the keyboard (a choice or a tick box draws its ring only once the
        // window was walked by keys), and comes into view where the form scrolls.
        siguiente->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        siguiente->setFocus(Qt::TabFocusReason);
        for (QWidget* padre = siguiente->parentWidget(); padre && !padre->isWindow(); padre = padre->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(padre); area && area->widget()) {
                // The whole field, not only its text cursor (what ensureWidgetVisible would keep in sight).
                const QPoint centro = siguiente->mapTo(area->widget(), siguiente->rect().center());
                area->ensureVisible(centro.x(), centro.y(), 8, siguiente->height() / 2 + 8);
            }
        }
        return true;
    }
};

// The filter of that name among the application's, made once.
template <class F> QObject* filtro(QCoreApplication* app, const QString& nombre) {
    auto* f = app->findChild<QObject*>(nombre, Qt::FindDirectChildrenOnly);
    if (!f) {
        f = new F(app);
        f->setObjectName(nombre);
    }
    return f;
}

} // namespace

void instalarFiltroCampos() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    // Application filters see a key before the widget's own filters and handlers, the one installed last first:
    // installed again, they go before the program's other filters of keys (Tab, Enter on buttons), in this order: the
    // menu key, a held key's repeats, the scan rule, then Enter moving on.
    app->installEventFilter(filtro<FiltroEnterAvanza>(app, QStringLiteral("filtroEnterAvanza")));
    app->installEventFilter(filtro<FiltroEscaneo>(app, QStringLiteral("filtroEscaneo")));
    app->installEventFilter(filtro<FiltroRepeticiones>(app, QStringLiteral("filtroRepeticiones")));
    app->installEventFilter(filtro<FiltroTeclaMenu>(app, QStringLiteral("filtroTeclaMenu")));
}

QWidget* siguienteCampo(QWidget* campo) {
    QWidget* ventana = campo->window();
    QList<QWidget*> campos;
    for (QWidget* w : ventana->findChildren<QWidget*>()) {
        if (w == campo || puedeRecibir(w, ventana)) {
            campos.append(w);
        }
    }
    const auto donde = [ventana](const QWidget* w) { return w->mapTo(ventana, QPoint(0, 0)); };
    std::stable_sort(campos.begin(), campos.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = donde(a);
        const QPoint pb = donde(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const qsizetype aqui = campos.indexOf(campo);
    return aqui >= 0 && aqui + 1 < campos.size() ? campos.at(aqui + 1) : nullptr;
}

} // namespace pos::app
