#pragma once

class QWidget;

namespace pos::app {

// Enter in a field of a settings page confirms it: a text field or a choice passes the keyboard to the next field,
// a tick box switches, a button is pressed. Any other key goes on as usual.
void enterConfirma(QWidget* campo);

} // namespace pos::app
