#pragma once

#include <QList>

class QAbstractButton;
class QKeyEvent;

namespace pos::app {

// The keys of one row of a list of choices (a button among sibling rows of its own class): Enter presses it, Up and
// Down move the keyboard to the previous or next visible row, which comes into view in its scroll area. Whether the
// key was one of those; the row's keyPressEvent passes any other on.
bool teclaDeFila(QAbstractButton* fila, QKeyEvent* evento);

// The rows of the list `fila` belongs to, in their order on screen.
QList<QAbstractButton*> filasHermanas(const QAbstractButton* fila);

} // namespace pos::app
