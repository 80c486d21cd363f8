#pragma once

#include "reportes/reportes.h"

#include <QAbstractButton>

class QPushButton;

namespace pos::app {

// What a batch's row says under its name: "Caduca 2025-03-01 · existencia 2 · faltan 0 días", "… · caducado hace 1
// días", or "… · fecha no válida" for an expiry that cannot be read as a date.
QString detalleCaducidad(const Caducidad& caducidad);
// Whether that line goes in the error colour: expired, under 30 days away, or unreadable.
bool caducidadUrgente(const Caducidad& caducidad);
// Whether the batch may be written off: expired, or its expiry cannot be read.
bool caducidadVencida(const Caducidad& caducidad);

// One batch of the expiries tab: the product and the batch's code, the detail under it and, when `conBaja`, the
// outlined button "Dar de baja" at the right. Up and Down, on the row or on its button, move between rows; Enter on a
// row with the button presses it. Inside: "titulo", "detalle", "darDeBaja".
class RenglonCaducidad : public QAbstractButton {
    Q_OBJECT
public:
    RenglonCaducidad(const Caducidad& caducidad, bool conBaja, QWidget* padre = nullptr);

    const Caducidad& caducidad() const { return m_caducidad; }
    QSize sizeHint() const override;

signals:
    void darDeBaja();

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    Caducidad m_caducidad;
    QPushButton* m_baja = nullptr;
};

} // namespace pos::app
