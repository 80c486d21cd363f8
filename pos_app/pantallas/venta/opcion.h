#pragma once

#include <QAbstractButton>

namespace pos::app {

// A choice of a list dialog: an optional mark at the left, a title with an optional subtitle, an optional text at the
// right. Arrows move between the choices, Enter takes the one with the keyboard. Inside: "titulo", "subtitulo",
// "derecha".
class Opcion : public QAbstractButton {
    Q_OBJECT
public:
    Opcion(const QString& nombre, const QString& titulo, const QString& subtitulo, const QString& derecha,
           QWidget* marca = nullptr);
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
