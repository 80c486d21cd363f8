#pragma once

class QMenu;
class QWidget;

namespace pos::app {

// Below this logical width a window is narrow: bottom bars instead of side rails, stacked instead of side-by-side.
inline constexpr double kAnchoCompacto = 600.0;

// Whether a window of this logical width is narrow (599.9 is, 600 is not).
bool esCompacto(double anchoLogico);
// Whether the window that holds the widget is narrow. Screens ask again on every resize.
bool esCompacto(const QWidget* widget);

// Keeps the menu inside the window of its parent whenever it opens: the toolkit keeps a menu on the screen only, so
// one opened at the right edge of a narrow window would hang past it.
void mantenerEnVentana(QMenu* menu);

} // namespace pos::app
