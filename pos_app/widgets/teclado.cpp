#include "widgets/teclado.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

namespace pos::app {

QList<QAbstractButton*> filasHermanas(const QAbstractButton* fila) {
    QList<QAbstractButton*> filas;
    const QWidget* padre = fila->parentWidget();
    if (!padre) {
        return filas;
    }
    for (QAbstractButton* otra : padre->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (otra->metaObject() == fila->metaObject() && !otra->isHidden() && otra->isEnabled()) {
            filas << otra;
        }
    }
    std::stable_sort(filas.begin(), filas.end(),
                     [](const QAbstractButton* a, const QAbstractButton* b) { return a->y() < b->y(); });
    return filas;
}

bool teclaDeFila(QAbstractButton* fila, QKeyEvent* evento) {
    if (evento->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        fila->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QList<QAbstractButton*> filas = filasHermanas(fila);
        const qsizetype aqui = filas.indexOf(fila);
        const qsizetype destino = aqui + (evento->key() == Qt::Key_Down ? 1 : -1);
        if (aqui < 0 || destino < 0 || destino >= filas.size()) {
            return true; // the first and the last row keep the keyboard
        }
        QAbstractButton* siguiente = filas.at(destino);
        siguiente->setFocus(Qt::TabFocusReason);
        for (QWidget* w = siguiente->parentWidget(); w; w = w->parentWidget()) {
            if (auto* desplazable = qobject_cast<QScrollArea*>(w)) {
                desplazable->ensureWidgetVisible(siguiente, 0, 0);
                break;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace pos::app
