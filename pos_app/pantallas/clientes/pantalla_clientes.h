#pragma once

#include "pantallas/clientes/renglon_cliente.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace pos::app {

class BarraCabecera;
class EleccionSegmentada;
class EstadoApp;
class ListaConVacio;

// The "Clientes" section: search, the filters "Todos" and "Con saldo", the customers, and "Nuevo cliente" for users
// who manage customers. A row opens the customer's account as a page; the list reads again when it closes.
// Of overlapping loads only the last one started is shown. A notice of the state reads again keeping the rows shown;
// a change made here (filter, text, a new customer, back from an account) drops them behind a progress indicator.
class PantallaClientes : public QWidget {
    Q_OBJECT
public:
    explicit PantallaClientes(EstadoApp& estado, QWidget* padre = nullptr);

    // Reads the list from scratch.
    void recargar();
    bool cargando() const { return m_cargando; }
    QList<RenglonCliente*> renglones() const { return m_renglones; }
    // Opens the account of a customer as a page over the window.
    void abrirCuenta(const QString& clienteId);

signals:
    // A load was shown (rows, an empty list or its failure).
    void cargada();

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void armarCabecera();
    void armarBusqueda();
    void armarNuevo();
    void cargar(bool desdeCero);
    void mostrar(const std::vector<FilaCliente>& filas);
    void mostrarVacio(const QString& texto);
    void colocarBoton();
    void actualizarPermisos();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QLineEdit* m_buscar;
    EleccionSegmentada* m_filtro;
    ListaConVacio* m_lista;
    QPushButton* m_nuevo;
    QList<RenglonCliente*> m_renglones;
    int m_carga = 0; // the last load started
    bool m_cargando = false;
};

} // namespace pos::app
