#pragma once

#include "servicios/ventas.h"

#include <QAbstractButton>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace pos::app {

// A sale's row text: "A-12 · $32.00".
QString tituloVentaTurno(const db::Venta& venta);
// Under it: "Cancelada: " and the reason for a cancelled sale; otherwise its local time "2026-12-14 23:30".
QString detalleVentaTurno(const db::Venta& venta);

// One sale of the shift: the title, the line under it and, when it may be cancelled, "Cancelar" at the right. A tap
// on the row, or Enter, opens its ticket; Up and Down, on the row or on its "Cancelar", go to the row above or below,
// Tab to its "Cancelar". Inside: "titulo", "detalle", "cancelar".
class RenglonVentaTurno : public QAbstractButton {
    Q_OBJECT
public:
    RenglonVentaTurno(const db::Venta& venta, bool puedeCancelar, QWidget* padre = nullptr);
    const db::Venta& venta() const { return m_venta; }
    // Shows the sale as it is now, in the same row: "Cancelar" comes or goes, and when it goes while it had the
    // keyboard, the keyboard stays on the row.
    void actualizar(const db::Venta& venta, bool puedeCancelar);
    QPushButton* botonCancelar() const { return m_cancelar; }
    QSize sizeHint() const override;

signals:
    void cancelar();

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void colorearDetalle();

    db::Venta m_venta;
    QHBoxLayout* m_capa;
    QLabel* m_titulo;
    QLabel* m_detalle;
    QPushButton* m_cancelar = nullptr;
};

} // namespace pos::app
