#pragma once

class QWidget;

namespace pos::app {

class EstadoApp;

// "Quitar productos sin usar" of the products section `pantalla`: counts the products that nothing on this till has
// used; none gives "No hay productos sin usar."; otherwise asks ("Quitar N productos sin usar", ", en ninguna de tus
// cajas" on a linked till), shows "Quitando productos sin usar…" while the state removes them and then "Se quitaron
// N productos sin usar." or why not. The messages go to the window's message bar, taken at the start, so they show
// even when the screen has changed meanwhile.
void quitarSinUsar(QWidget* pantalla, EstadoApp& estado);

} // namespace pos::app
