#include "widgets/filtro_campos.h"

#include "widgets/campos.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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

class FiltroCampos : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress || !objeto->isWidgetType()) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        const int k = tecla->key();
        const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
        const bool tab = k == Qt::Key_Tab || k == Qt::Key_Backtab;
        if ((!enter && !tab) || (tecla->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
            return false;
        }
        auto* w = static_cast<QWidget*>(objeto);
        // A scanner ends a code with Enter (or Tab): the field that takes no codes, of one line or many, keeps it
        // from going anywhere.
        if (auto* campo = qobject_cast<CampoFormulario*>(w->parentWidget()); campo && campo->editor() == w) {
            if (campo->rechazarEscaneo(*tecla)) {
                return true;
            }
        }
        if (!enter || (tecla->modifiers() & ~Qt::KeypadModifier) || !esCampo(w) ||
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

} // namespace

void instalarFiltroCampos() {
    QCoreApplication* app = QCoreApplication::instance();
    const QString nombre = QStringLiteral("filtroCampos");
    if (!app || app->findChild<QObject*>(nombre, Qt::FindDirectChildrenOnly)) {
        return;
    }
    // Application filters see a key before the widget's own filters and handlers.
    auto* filtro = new FiltroCampos(app);
    filtro->setObjectName(nombre);
    app->installEventFilter(filtro);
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
