#pragma once

class QWidget;

namespace pos::app {

// The window property that enterAvanzaHastaElUltimo sets.
inline constexpr char kPropiedadEnterAvanza[] = "enterAvanza";

// Installs, once per application, what gives keys their meaning before any field, control, page or dialog handles
// them: the scan rule (FiltroEscaneo, the one place that follows every key typed in the program and tells a scan by
// its pace), Enter moving on to the next field on screen in a window that asks for it (enterAvanzaHastaElUltimo), and
// a held key acting in the window it was pressed in (FiltroRepeticiones, FiltroTeclaMenu). They must come first: a
// field's own handling of Enter (moving on, confirming, breaking the line), a dialog's default button, a list or the
// program's filter of Enter on buttons would otherwise carry a scan on. Called again, they come first again.
void instalarFiltroCampos();

// The field after `campo` on the screen of its window (top to bottom, then left to right), among what a person fills
// in on one line: text boxes, choices, numbers and tick boxes that are shown and enabled (a multi-line text is
// reached with Tab); none after the last one.
QWidget* siguienteCampo(QWidget* campo);

} // namespace pos::app
