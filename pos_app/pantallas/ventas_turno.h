#pragma once

#include "servicios/ventas.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class EstadoApp;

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

// "Ventas del turno", a page over the main screen: the sales of the shift open when the page was built, newest folio
// first, kept current by a watched read of `ventas` (a sale recorded or cancelled meanwhile shows at once). A row
// opens the ticket; "Cancelar" (cancelarVenta, paid sales only) asks for the reason and cancels the sale.
class PantallaVentasTurno : public QWidget {
    Q_OBJECT
public:
    explicit PantallaVentasTurno(EstadoApp& estado, QWidget* padre = nullptr);

    QList<RenglonVentaTurno*> renglones() const { return m_renglones; }
    // Asks for the reason and cancels the sale.
    void cancelar(const db::Venta& venta);
    // The watched read has answered at least once.
    bool leida() const { return m_leida; }

signals:
    // A new list was drawn.
    void actualizada();
    // A cancellation ended (well or not) or was dropped.
    void cancelacionTerminada();

private:
    void mostrar(const std::vector<db::Venta>& ventas);

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QStackedWidget* m_zona;
    QVBoxLayout* m_capaFilas;
    QList<RenglonVentaTurno*> m_renglones;
    std::vector<db::Venta> m_ventas;
    bool m_leida = false;
};

// Opens the shift's sales over the window of `desde`.
void abrirVentasTurno(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
