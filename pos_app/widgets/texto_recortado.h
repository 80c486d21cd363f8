#pragma once

#include <QLabel>

namespace pos::app {

// A label that cuts its text with "…" when it does not fit, instead of growing the window.
class TextoRecortado : public QLabel {
    Q_OBJECT
public:
    explicit TextoRecortado(QWidget* padre = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
