#pragma once

#include <QList>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace pos::app {

// The keys of one row of a list of choices (a button among sibling rows of its own class): Enter presses it, Up and
// Down move the keyboard to the previous or next visible row, which comes into view in its scroll area; Up on the
// first row of a list under a search field goes back to the field (see campoSobreLista). Whether the key was one of
// those; the row's keyPressEvent passes any other on.
bool teclaDeFila(QAbstractButton* fila, QKeyEvent* evento);

// Up and Down on a control inside the row (its own button) go to the previous or next row as on the row itself, not
// along the toolkit's chain of controls; the control keeps its other keys.
void flechasDeFila(QAbstractButton* fila, QWidget* control);

// A row (or an option) given the keyboard shows whole in the nearest area that scrolls it.
void llevarALaVista(QWidget* fila);

// The rows of the list `fila` belongs to, in their order on screen.
QList<QAbstractButton*> filasHermanas(const QAbstractButton* fila);

// A search field over a list of rows: Down in the field moves the keyboard to the list's first row, which comes into
// view, and Up on that row (or on a control inside it) brings the keyboard back to the field. `lista` holds the rows
// (their parent or a widget above it); its first row is the first button in it that Tab stops at, in the order on
// screen, and there is none while it shows no rows (an empty-state text, a progress indicator).
void campoSobreLista(QLineEdit* campo, QWidget* lista);
// Up on the first row of a list under a search field: the keyboard goes back to the field. Whether it went (false for
// any other row, or a list with no field over it).
bool subirAlCampo(QWidget* fila);

// From then on a focused button takes Enter as it takes Space: one that does nothing with Enter itself (an icon or a
// flat button, a push button that is no dialog's default) is pressed, where the key would otherwise go on to the
// screen or to the dialog's default button. Check boxes and radio buttons keep Enter for their form.
void instalarEnterEnBotones();

// The widgets Tab stops at in the window, in the order the window shows them: the children of a container by rows, top
// to bottom and left to right within a row, each with what it holds before the next one. `foco` is counted in where
// it lies even when Tab would not stop at it (a page that holds the keyboard itself). A list with nothing in it (no
// row, or a scrolled area whose rows all hide) is no stop while it stays so; a scrolled area that holds one widget of
// its own (a ticket's text) is one.
QList<QWidget*> paradasTab(QWidget* ventana, const QWidget* foco = nullptr);
// From then on Tab and Shift+Tab go from stop to stop in that order in every window of the program, whatever order
// the widgets were built or added in; the stop reached scrolls into view. The one stop of a window keeps the keyboard.
void instalarTabVisual();

// Esc anywhere on the page (a field of it with the keyboard included) presses its back arrow: the page is left as the
// arrow leaves it.
void escapePulsa(QWidget* pagina, QAbstractButton* atras);

// Enter on `opcion`, an option of a choice (a row among others, a segment), chooses it as a click does and then runs
// `seguir`: the form goes on from the choice as it goes on from a field where Enter was pressed.
void enterEligeYSigue(QAbstractButton* opcion, std::function<void()> seguir);

// A letter or a digit that reached a control that is no text field (a button, a row of a list, the screen itself) goes
// to `campo`, and the keyboard with it, at the time it was pressed: a scan made while the keyboard was there ends in
// the field, which judges its pace, where its digits would vanish and its Enter press that control. Whether it went
// (not any other key, nor one `campo` already had or cannot take).
bool llevarTeclaAlCampo(QLineEdit* campo, QKeyEvent* evento);
// From then on the letters and digits that reach `raiz` from a control inside it that does not take them go to `campo`,
// as llevarTeclaAlCampo says.
void teclasAlCampo(QWidget* raiz, QLineEdit* campo);

// Ctrl+S anywhere on the page (a field of it with the keyboard included) runs `guardar`, as its save button does.
void atajoGuardar(QWidget* pagina, std::function<void()> guardar);

} // namespace pos::app
