#pragma once

namespace pos::app {

// The toolkit's own texts in Spanish: the buttons and labels of the file choosers, the context menu of every text
// field, the standard buttons. Installs Qt's Spanish translations once for the whole application; false when they
// are not installed (the toolkit then keeps its English).
bool cargarTraduccionesQt();

} // namespace pos::app
