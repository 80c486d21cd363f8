#pragma once

#include <QAbstractButton>

namespace pos::app {

// An on-off switch that shows a stored value: a click, Space or Enter does not move it but asks for the other value
// (pedido); it moves when the owner sets the value read back (setChecked).
class InterruptorPedido : public QAbstractButton {
    Q_OBJECT
public:
    explicit InterruptorPedido(QWidget* padre = nullptr);
    QSize sizeHint() const override;

signals:
    void pedido(bool activo);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
