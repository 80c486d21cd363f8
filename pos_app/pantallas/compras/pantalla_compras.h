#pragma once

#include "pantallas/compras/filas_compras.h"
#include "servicios/compras.h"

#include <QFuture>
#include <QSet>
#include <QWidget>

#include <vector>

class QPushButton;
class QTabWidget;

namespace pos::app {

class BarraCabecera;
class EstadoApp;
class ListaPestana;

// "Compras", a page over the main screen: the tabs "Compras" (the latest 100 purchases, with "Abonar" and
// "Cancelar"), "Por pagar" (what is owed to each supplier, its open purchases under it), "Por surtir" (the products
// below their minimum, all bought at once with "Comprar los N productos") and "Proveedores" ("Nuevo proveedor"), and
// the floating "Nueva compra". Every tab reads again after each notice of the state, keeping its rows until the
// answer, and from scratch after a change made here. The services check the permissions.
class PantallaCompras : public QWidget {
    Q_OBJECT
public:
    explicit PantallaCompras(EstadoApp& estado, QWidget* padre = nullptr);

    // Every tab reads from scratch.
    void recargar();
    // Opens "Nueva compra" with a line for each product given; a purchase registered there is told and read again.
    void nueva(std::vector<PorSurtir> productos = {});
    // Asks for an amount and pays it on account of the purchase; an answer that is no amount does nothing.
    void abonar(const db::Compra& compra, qint64 saldo);
    // Asks for the reason and cancels the purchase.
    void cancelar(const db::Compra& compra);

    bool cargando() const;
    QTabWidget* pestanas() const { return m_pestanas; }
    // The tab "compras", "pagar", "surtir" or "proveedores".
    ListaPestana* lista(const QString& nombre) const;

signals:
    // A read of a tab was shown (or failed).
    void cargada();
    // A payment or a cancellation ended, or its question was answered with nothing to do.
    void terminada();

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void cargar(bool desdeCero);
    // Once the change stored here ends: read everything again, or its failure on the message bar.
    void aplicar(QFuture<void> cambio);
    template <class Leer, class Armar> void leer(ListaPestana* lista, bool desdeCero, Leer leer, Armar armar);
    QList<QWidget*> filasCompras(const std::vector<CompraEnLista>& compras);
    QList<QWidget*> filasPorPagar(const std::vector<SaldoProveedor>& saldos);
    QList<QWidget*> filasPorSurtir(const std::vector<PorSurtir>& productos);
    QList<QWidget*> filasProveedores(const std::vector<db::Proveedor>& proveedores);
    void colocarBoton();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QTabWidget* m_pestanas;
    ListaPestana* m_compras;
    ListaPestana* m_pagar;
    ListaPestana* m_surtir;
    ListaPestana* m_proveedores;
    QPushButton* m_nueva;
    // The suppliers opened in "Por pagar", by id: they stay open when the tab reads again.
    QSet<QString> m_pagarAbiertos;
};

// Opens the purchases page over the window of `desde`.
void abrirCompras(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
