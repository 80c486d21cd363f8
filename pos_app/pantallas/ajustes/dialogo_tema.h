#pragma once

#include "estado/estado.h"

#include <QDialog>

#include <optional>

namespace pos::app {

// The dialog "Apariencia": the rows "Como el sistema", "Claro" and "Oscuro" ("tema_sistema", "tema_claro",
// "tema_oscuro"), the current mode's with a check mark ("marca"). Choosing a row closes the dialog with its mode;
// closing it otherwise gives none. Arrows move between the rows, Enter or Space chooses, Esc closes.
class DialogoTema : public QDialog {
    Q_OBJECT
public:
    DialogoTema(QWidget* padre, ModoTema actual);
    std::optional<ModoTema> elegido() const { return m_elegido; }

private:
    std::optional<ModoTema> m_elegido;
};

// Opens "Apariencia" over `desde`; the mode chosen is stored and applied at once through the state.
void elegirTema(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
