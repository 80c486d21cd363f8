#pragma once

#include "servicios/promociones.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class EstadoApp;
class InterruptorPedido;

// The rule of a promotion in a few words: "3×2" (a package at 100 %), "Cada 2, 1 con 50 % de descuento",
// "Desde 12: $10.00 c/u", "10 % de descuento". A percentage is written whole, a stored one that is not a whole
// percentage (only a synced row can hold one) rounded half away from zero.
QString describirPromocion(const db::Promocion& promocion);
// The line under a promotion's name: its rule, then "del 2025-03-01 al fin" when it has dates, then "días 1,5" when
// it has week days, joined by " · ".
QString detallePromocion(const db::Promocion& promocion);

// One promotion of the list: its name, the line of detallePromocion and its switch. Inside: "nombre", "detalle",
// "activo".
class RenglonPromocion : public QWidget {
    Q_OBJECT
public:
    explicit RenglonPromocion(const db::Promocion& promocion, QWidget* padre = nullptr);
    const db::Promocion& promocion() const { return m_promocion; }
    InterruptorPedido* interruptor() const { return m_interruptor; }
    QString detalle() const;

private:
    db::Promocion m_promocion;
    QLabel* m_detalle;
    InterruptorPedido* m_interruptor;
};

// "Promociones", a page over the main screen: every promotion of the store by name, each with its switch, read
// again after every change of the promotions (a switch moves only once the stored value is read back) and after
// every change the state announces. "Nueva promoción" opens the dialog. Up and Down move between the switches.
// Inside: "vacio" ("Sin promociones"), "lista", "nuevaPromocion".
class PantallaPromociones : public QWidget {
    Q_OBJECT
public:
    explicit PantallaPromociones(EstadoApp& estado, QWidget* padre = nullptr);

    QList<RenglonPromocion*> renglones() const { return m_renglones; }
    // The centred text shown instead of rows; empty while rows show.
    QString textoVacio() const;
    // The list has been read at least once.
    bool leida() const { return m_leida; }
    void nuevaPromocion();
    void activar(const QString& id, bool activo);

signals:
    // A new list was drawn.
    void actualizada();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void consultar();
    void mostrar(const std::vector<db::Promocion>& promociones);
    void colocarBoton();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QStackedWidget* m_zona;
    QLabel* m_vacio;
    QVBoxLayout* m_capaFilas;
    QPushButton* m_nueva;
    QList<RenglonPromocion*> m_renglones;
    QPointer<QObject> m_consulta;
    bool m_leida = false;
};

// Opens the promotions over the window of `desde`.
void abrirPromociones(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
