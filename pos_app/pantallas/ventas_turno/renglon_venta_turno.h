#pragma once

#include "servicios/ventas.h"

#include <QAbstractButton>

namespace pos::app {

// A sale's row text: "A-12 · $32.00".
QString tituloVentaTurno(const db::Venta& venta);
// Under it: "Cancelada: " and the reason for a cancelled sale; otherwise its local time "2026-12-14 23:30".
QString detalleVentaTurno(const db::Venta& venta);

// One sale of the shift: the title, the line under it and, when it may be cancelled, "Cancelar" at the right. A tap
// on the row opens its ticket. Inside: "titulo", "detalle", "cancelar".
class RenglonVentaTurno : public QAbstractButton {
    Q_OBJECT
public:
    RenglonVentaTurno(const db::Venta& venta, bool puedeCancelar, QWidget* padre = nullptr);
    const db::Venta& venta() const { return m_venta; }
    QSize sizeHint() const override;

signals:
    void cancelar();

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    db::Venta m_venta;
};

} // namespace pos::app
