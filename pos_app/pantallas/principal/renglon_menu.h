#pragma once

#include "pantallas/principal/entrada_mas.h"

#include <QAbstractButton>
#include <QLabel>

namespace pos::app {

// One row of the "Más" menu: the picture, the title with the subtitle under it, and a chevron. A click, Space or
// Enter chooses it; Up and Down move the keyboard to the previous or next row. Inside: "titulo", "subtitulo".
class RenglonMenu : public QAbstractButton {
    Q_OBJECT
public:
    RenglonMenu(const EntradaMas& entrada, QWidget* padre = nullptr);
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void pintarIconos();

    Icono m_icono;
    QLabel* m_imagen;
    QLabel* m_chevron;
};

} // namespace pos::app
