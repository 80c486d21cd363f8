#pragma once

#include <QAbstractButton>

namespace pos::app {

// The customer chip of the sale's bottom area: a rounded outline, a person and the text, cut with "…" when it does not
// fit. Tab reaches it (ringed then), a click leaves the keyboard where it was. Its name: "cliente".
class ChipCliente : public QAbstractButton {
    Q_OBJECT
public:
    ChipCliente();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
