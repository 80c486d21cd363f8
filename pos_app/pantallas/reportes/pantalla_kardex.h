#pragma once

#include "reportes/reportes.h"

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace pos::app {

class BarraCabecera;
class CargadorReporte;
class ContenidoLista;
class EstadoApp;

// "Kárdex: " and the product's name, a page over the reports screen: the product's stock movements, newest first,
// each with its kind, its local time and, in a monospace column, the signed quantity and the balance after it.
// Read again after every change the state announces. Exports "kardex". Esc or the back action closes it. Once the
// movements show, the keyboard is on the newest one (on the back arrow when there are none).
class PantallaKardex : public QWidget {
    Q_OBJECT
public:
    PantallaKardex(EstadoApp& estado, db::Producto producto, QWidget* padre = nullptr);

    CargadorReporte* cargador() const { return m_cargador; }
    ContenidoLista* contenido() const { return m_contenido; }

private:
    void cargar();
    void mostrar(const std::vector<RenglonKardex>& renglones);
    void ponerTeclado();

    EstadoApp& m_estado;
    db::Producto m_producto;
    BarraCabecera* m_cabecera;
    QAbstractButton* m_atras;
    ContenidoLista* m_contenido;
    CargadorReporte* m_cargador;
    std::vector<RenglonKardex> m_renglones; // as the report gives them, oldest first
};

// The movement's quantity and the balance after it as the kárdex shows them: "+2   saldo 5", "-1.5   saldo 3.5".
QString cantidadYSaldo(const RenglonKardex& renglon);
// A stored movement type as the kárdex names it ("venta": "Venta"); a code it does not know, as stored.
QString tipoKardex(const QString& tipo);

} // namespace pos::app
