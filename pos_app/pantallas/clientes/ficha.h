#pragma once

#include "widgets/iconos.h"

#include <QWidget>

namespace pos::app {

// A small rounded tag: an icon and a text. Inside: "texto".
class Ficha : public QWidget {
    Q_OBJECT
public:
    Ficha(const QString& nombre, Icono cual, const QString& texto);

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
