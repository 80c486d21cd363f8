#pragma once

#include "pantallas/ventas_turno/renglon_venta_turno.h"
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
class ListaConVacio;
class EstadoApp;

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
    QAbstractButton* m_atras = nullptr;
    ListaConVacio* m_lista;
    QList<RenglonVentaTurno*> m_renglones;
    std::vector<db::Venta> m_ventas;
    bool m_leida = false;
};

// Opens the shift's sales over the window of `desde`.
void abrirVentasTurno(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
