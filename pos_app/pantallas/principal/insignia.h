#pragma once

#include <QLabel>

namespace pos::app {

// A circle with a person's initials.
class Insignia : public QLabel {
    Q_OBJECT
public:
    explicit Insignia(int radio, QWidget* padre = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
