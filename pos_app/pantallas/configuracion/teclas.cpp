/*
 * An event filter on a field turns a plain Enter into a click for a button or tick box, or into a
 * focus move to the next visible, enabled field that Tab can reach, and swallows the key.
 */
#include "pantallas/configuracion/teclas.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace pos::app {

namespace {

class FiltroEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        // The keypad's Enter arrives with KeypadModifier set, so that modifier is ignored;
        // Ctrl+Enter or Shift+Enter passes through untouched.
        if ((tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) ||
            (tecla->modifiers() & ~Qt::KeypadModifier)) {
            return false;
        }
        auto* campo = qobject_cast<QWidget*>(objeto);
        if (!campo || !campo->isEnabled()) {
            return false;
        }
        if (auto* boton = qobject_cast<QAbstractButton*>(campo)) {
            boton->click();
            return true;
        }
        // The next field in the keyboard's order, skipping what cannot take it.
        for (QWidget* siguiente = campo->nextInFocusChain(); siguiente && siguiente != campo;
             siguiente = siguiente->nextInFocusChain()) {
            if (siguiente->isVisible() && siguiente->isEnabled() && (siguiente->focusPolicy() & Qt::TabFocus)) {
                siguiente->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        return true;
    }
};

} // namespace

void enterConfirma(QWidget* campo) {
    // The field is the filter's parent, so the filter is deleted with it.
    campo->installEventFilter(new FiltroEnter(campo));
}

} // namespace pos::app
