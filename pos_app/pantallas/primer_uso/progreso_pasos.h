#pragma once

#include <QWidget>

namespace pos::app {

// The steps of a form as a bar of segments, full up to the current one.
class ProgresoPasos : public QWidget {
    Q_OBJECT
public:
    ProgresoPasos(int pasos, QWidget* padre = nullptr);
    void ponerPaso(int paso);
    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int m_pasos;
    int m_paso = 0;
};

} // namespace pos::app
