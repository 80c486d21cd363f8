#pragma once

#include "dominio/usuario.h"

#include <QAbstractButton>

class QToolButton;

namespace pos::app {

// A user's row: a circle with the initials, the name (with " (tú)" for the logged-in user) over the role, and at the
// end a pencil, or the button "Dar de baja" (`conBaja`). A click, Enter or Space edits; Up and Down, on the row or on
// its "Dar de baja", move between the rows; Delete runs "Dar de baja" when the row has it. Inside: "insignia",
// "nombre", "rol", "lapiz" or "darDeBaja".
class RenglonUsuario : public QAbstractButton {
    Q_OBJECT
public:
    RenglonUsuario(const Usuario& usuario, bool propio, bool conBaja, QWidget* padre = nullptr);
    const Usuario& usuario() const { return m_usuario; }
    QSize sizeHint() const override;

signals:
    void darDeBaja();

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void enterEvent(QEnterEvent* evento) override;
    void leaveEvent(QEvent* evento) override;

private:
    Usuario m_usuario;
    QToolButton* m_baja = nullptr;
    bool m_encima = false;
};

} // namespace pos::app
