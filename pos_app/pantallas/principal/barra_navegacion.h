#pragma once

#include "pantallas/principal/destino.h"

#include <QList>
#include <QWidget>

namespace pos::app {

// The destinations of the sections: a rail down the left side of a wide window, or a bar along the bottom of a
// narrow one.
class BarraNavegacion : public QWidget {
    Q_OBJECT
public:
    BarraNavegacion(Qt::Orientation orientacion, QWidget* padre = nullptr);

    void ponerSecciones(const QList<Seccion>& secciones);
    void ponerElegida(int indice);
    QStringList nombres() const;
    QList<Destino*> destinos() const { return m_destinos; }

signals:
    void elegida(int indice);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    Qt::Orientation m_orientacion;
    QList<Destino*> m_destinos;
};

} // namespace pos::app
