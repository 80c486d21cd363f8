#pragma once

#include "pantallas/clientes/filas_clientes.h"

#include <QAbstractButton>

class QLabel;

namespace pos::app {

// A customer's row: a round picture (a building for a company, a person otherwise), the name, the detail under it and
// the balance at the right. Inside: "nombre", "detalle", "saldo".
class RenglonCliente : public QAbstractButton {
    Q_OBJECT
public:
    RenglonCliente(const FilaCliente& fila, QWidget* padre = nullptr);
    const db::Cliente& cliente() const { return m_cliente; }
    QSize sizeHint() const override;
    // Drawn as the chosen row (the one Enter takes from a search field) without having the keyboard.
    void ponerMarcado(bool marcado);
    bool marcado() const { return m_marcado; }

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void enterEvent(QEnterEvent* evento) override;
    void leaveEvent(QEvent* evento) override;

private:
    db::Cliente m_cliente;
    QLabel* m_avatar;
    bool m_encima = false;
    bool m_marcado = false;
};

} // namespace pos::app
