#pragma once

#include "pantallas/principal/seccion.h"

#include <QAbstractButton>

namespace pos::app {

// One destination of the navigation: the picture over a rounded mark while chosen, the label under it.
class Destino : public QAbstractButton {
    Q_OBJECT
public:
    Destino(const Seccion& seccion, QWidget* padre = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    Icono m_icono;
};

} // namespace pos::app
