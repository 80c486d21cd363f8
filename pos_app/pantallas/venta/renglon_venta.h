#pragma once

#include "dominio/venta_en_captura.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;

namespace pos::app {

// What a key asks of a line: Supr "quitar", + "unaMas", - "unaMenos", * "pesarDeNuevo", Ctrl+L "elegirLote", and the
// menu key or Shift+F10 "descuento" (what the long press opens); none for any other key.
std::optional<QString> accionDeTecla(const QKeyEvent& tecla);

// One line of the sale on screen, kept for its line (by the line's number): the name, the detail under it, the amount
// and the line's buttons ("elegirLote", "pesarDeNuevo", "unaMenos", "unaMas", "quitar", by the product); on a narrow
// window in two rows. A long press (or the mouse's context menu) asks for the line's discount. Tab reaches its buttons
// (a click leaves the keyboard where it was), and the keys of accionDeTecla work on the row whose button has the
// keyboard. The line chosen from the capture field is ringed. Inside: "nombre", "detalle", "importe".
class RenglonVenta : public QWidget {
    Q_OBJECT
public:
    RenglonVenta(const Renglon& renglon, bool compacto, QWidget* padre = nullptr);

    quint64 clave() const { return m_clave; }
    // Where its line is in the sale now.
    int posicion() const { return m_posicion; }
    // The line's texts as the sale has them now, at `posicion`; a text that did not change is not set again.
    void mostrar(const VentaEnCaptura& venta, int posicion);
    // Whether the line offers that action (a button of it, or "descuento", which every line has).
    bool tieneAccion(const QString& cual) const;
    // Ringed as the line the capture field's keys act on.
    void ponerElegido(bool elegido);
    bool elegido() const { return m_elegido; }

signals:
    // A button or the long press: the line's number and what to do.
    void accion(quint64 clave, const QString& cual);

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    quint64 m_clave;
    int m_posicion = 0;
    bool m_elegido = false;
    QLabel* m_nombre;
    QLabel* m_detalle;
    QLabel* m_importe;
    QTimer m_presion;
};

} // namespace pos::app
