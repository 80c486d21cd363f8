#pragma once

class QWidget;

namespace pos::app {

// The window property that enterAvanzaHastaElUltimo sets.
inline constexpr char kPropiedadEnterAvanza[] = "enterAvanza";

// Installs, once per application, what gives Enter and Tab their meaning in the fields of a form before any field,
// page or dialog handles them: a scan ended in a field that takes no codes, of one line or many, is refused there
// (CampoFormulario), and Enter in a field of a window that asks for it moves on to the next field on screen
// (enterAvanzaHastaElUltimo). It must come first: a field's own handling of Enter (moving on, confirming, breaking
// the line) would otherwise carry the scan on.
void instalarFiltroCampos();

// The field after `campo` on the screen of its window (top to bottom, then left to right), among what a person fills
// in on one line: text boxes, choices, numbers and tick boxes that are shown and enabled (a multi-line text is
// reached with Tab); none after the last one.
QWidget* siguienteCampo(QWidget* campo);

} // namespace pos::app
