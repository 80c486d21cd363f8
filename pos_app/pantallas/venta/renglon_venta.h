#pragma once

#include "dominio/venta_en_captura.h"

#include <QTimer>
#include <QWidget>

class QLabel;

namespace pos::app {

// One line of the sale on screen, kept for its line (by the line's number): the name, the detail under it, the amount
// and the line's buttons ("elegirLote", "pesarDeNuevo", "unaMenos", "unaMas", "quitar", by the product); on a narrow
// window in two rows. A long press (or the mouse's context menu) asks for the line's discount. The buttons never take
// the keyboard from the capture field. Inside: "nombre", "detalle", "importe".
class RenglonVenta : public QWidget {
    Q_OBJECT
public:
    RenglonVenta(const Renglon& renglon, bool compacto, QWidget* padre = nullptr);

    quint64 clave() const { return m_clave; }
    // Where its line is in the sale now.
    int posicion() const { return m_posicion; }
    // The line's texts as the sale has them now, at `posicion`; a text that did not change is not set again.
    void mostrar(const VentaEnCaptura& venta, int posicion);

signals:
    // A button or the long press: the line's number and what to do.
    void accion(quint64 clave, const QString& cual);

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;

private:
    quint64 m_clave;
    int m_posicion = 0;
    QLabel* m_nombre;
    QLabel* m_detalle;
    QLabel* m_importe;
    QTimer m_presion;
};

} // namespace pos::app
