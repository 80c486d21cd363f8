/*
 * Decides whether a window is narrow and keeps popup menus inside the window they belong to. The
 * width is read from the top-level window, so widgets in the same window get the same answer; a
 * null widget counts as not narrow.
 */
#include "widgets/adaptable.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace pos::app {

bool esCompacto(double anchoLogico) {
    return anchoLogico < kAnchoCompacto;
}

bool esCompacto(const QWidget* widget) {
    // Widget sizes are logical pixels already: the toolkit applies the monitor's scale.
    return widget && esCompacto(static_cast<double>(widget->window()->width()));
}

namespace {

class DentroDeVentana : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        auto* menu = qobject_cast<QMenu*>(objeto);
        if (menu && evento->type() == QEvent::Show && menu->parentWidget()) {
            const QWidget* ventana = menu->parentWidget()->window();
            const QRect zona(ventana->mapToGlobal(QPoint(0, 0)), ventana->size());
            QRect r = menu->geometry();
            // QRect's right() is left + width - 1, hence the + 1: in a window spanning 0 to 599, a
            // menu 200 wide starts at 400 at most. The outer max wins, so a menu wider than the
            // window lines up with its left edge.
            r.moveLeft(std::max(zona.left(), std::min(r.left(), zona.right() + 1 - r.width())));
            r.moveTop(std::max(zona.top(), std::min(r.top(), zona.bottom() + 1 - r.height())));
            menu->move(r.topLeft());
        }
        return false;
    }
};

} // namespace

void mantenerEnVentana(QMenu* menu) {
    menu->installEventFilter(new DentroDeVentana(menu));
}

} // namespace pos::app
