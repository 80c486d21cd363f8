#pragma once

#include <QTimer>
#include <QWidget>

namespace pos::app {

// A turning arc: the till is busy. Runs only while shown.
class IndicadorProgreso : public QWidget {
    Q_OBJECT
public:
    explicit IndicadorProgreso(QWidget* padre = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer m_giro;
    int m_angulo = 0;
};

} // namespace pos::app
