#pragma once

class QWidget;

namespace pos::app {

// The window property that enterAvanzaHastaElUltimo sets.
inline constexpr char kPropiedadEnterAvanza[] = "enterAvanza";

// Installs, once per application, what gives Enter and Tab their meaning before any field, control, page or dialog
// handles them: the one place that follows every key typed in the program and tells a scan by its pace. The digits of
// a scan are one burst in whatever window they land, one opening or closing under them included. A scan ended on a
// control that takes no text (a button, a row, a list, a chip, a closed list, a number, a date, a tick box, a tab)
// presses, chooses and changes nothing (avisoDeEscaneo): a control that a digit changes at once (a closed list's
// type-ahead, a number, a date, a time) gets its digits only once they are known to be a person's, a moment later;
// one ended in a field that takes no codes, of one line or many, is refused there (CampoFormulario); one ended in a
// search field searches for its code alone (campoDeBusqueda). Both keys of a scanner that ends a code with two (CR LF,
// CR Tab) are the scan's. And Enter in a field of a window that asks for it moves on to the next field on screen
// (enterAvanzaHastaElUltimo). A key held down acts in the window it was pressed in: its repeats never reach a dialog
// its first press opened. It must come first: a field's own handling of Enter (moving on, confirming, breaking the
// line), a dialog's default button, a list or the program's filter of Enter on buttons would otherwise carry the scan
// on. Called again, it comes first again.
void instalarFiltroCampos();

// The field after `campo` on the screen of its window (top to bottom, then left to right), among what a person fills
// in on one line: text boxes, choices, numbers and tick boxes that are shown and enabled (a multi-line text is
// reached with Tab); none after the last one.
QWidget* siguienteCampo(QWidget* campo);

} // namespace pos::app
