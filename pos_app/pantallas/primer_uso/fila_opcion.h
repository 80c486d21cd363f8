#pragma once

#include <QAbstractButton>

namespace pos::app {

// One row of a list of choices: a round mark, filled in the accent colour while chosen, and the label. Space or a
// click chooses it; Enter chooses it and confirms the choice.
class FilaOpcion : public QAbstractButton {
    Q_OBJECT
public:
    FilaOpcion(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Enter was pressed on the row, once it is chosen.
    void confirmada();

protected:
    void paintEvent(QPaintEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
};

} // namespace pos::app
