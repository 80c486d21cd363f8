#pragma once

#include <QAbstractButton>

namespace pos::app {

// One row of a list of choices: a round mark, filled in the accent colour while chosen, and the label. Space or a
// click chooses it; the list's keys are its group's (GrupoOpciones).
class FilaOpcion : public QAbstractButton {
    Q_OBJECT
public:
    FilaOpcion(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
