#pragma once

class QWidget;

namespace pos::app {

// The window property that enterAvanzaHastaElUltimo sets.
inline constexpr char kPropiedadEnterAvanza[] = "enterAvanza";

// Installs, once per application, what gives Enter and Tab their meaning before any field, control, page or dialog
// handles them: the one place that follows every key typed in the program and tells a scan by its pace. A scan ended
// on a control that takes no text (a button, a row, a list, a chip) presses and chooses nothing (avisoDeEscaneo); one
// ended in a field that takes no codes, of one line or many, is refused there (CampoFormulario). And Enter in a field
// of a window that asks for it moves on to the next field on screen (enterAvanzaHastaElUltimo). A key held down acts
// in the window it was pressed in: its repeats never reach a dialog its first press opened. It must come first:
// a field's own handling of Enter (moving on, confirming, breaking the line), a dialog's default button, a list or
// the program's filter of Enter on buttons would otherwise carry the scan on. Called again, it comes first again.
void instalarFiltroCampos();

// The field after `campo` on the screen of its window (top to bottom, then left to right), among what a person fills
// in on one line: text boxes, choices, numbers and tick boxes that are shown and enabled (a multi-line text is
// reached with Tab); none after the last one.
QWidget* siguienteCampo(QWidget* campo);

} // namespace pos::app
