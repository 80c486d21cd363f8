#pragma once

#include "pantallas/venta/accesos_rapidos.h"

#include <QAbstractButton>

namespace pos::app {

// A card of the sheet: the icon over the label (at most two lines). Enter or Space chooses it; the arrow keys move
// on the grid as it is drawn, whatever its columns: Down to the card below, Up above, Left and Right along the row.
// An entry without action is drawn at 40 % and ignores taps and keys.
class TarjetaAcceso : public QAbstractButton {
    Q_OBJECT
public:
    TarjetaAcceso(const AccesoRapido& acceso, QWidget* padre = nullptr);

    bool disponible() const { return m_disponible; }
    // The opacity it is drawn at: 1, or 0.4 when unavailable.
    double opacidad() const { return m_disponible ? 1.0 : 0.4; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    Icono m_icono;
    bool m_disponible;
};

} // namespace pos::app
