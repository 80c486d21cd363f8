#include "widgets/adaptable.h"

#include <QWidget>

namespace pos::app {

bool esCompacto(double anchoLogico) {
    return anchoLogico < kAnchoCompacto;
}

bool esCompacto(const QWidget* widget) {
    // Widget sizes are logical pixels already: the toolkit applies the monitor's scale.
    return widget && esCompacto(static_cast<double>(widget->window()->width()));
}

} // namespace pos::app
