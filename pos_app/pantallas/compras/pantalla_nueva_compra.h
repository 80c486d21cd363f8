#pragma once

#include "pantallas/compras/renglon_compra.h"
#include "servicios/compras.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pos::app {

class BarraCabecera;
class Campo;
class CasillaAjustable;
class EleccionSegmentada;
class EstadoApp;
class ListaPestana;
class RenglonLista;

// "Nueva compra", a page over the purchases screen: the supplier (with "Nuevo proveedor"), "Factura o remisión", the
// capture "Escanea o escribe el producto" (an exact barcode, the base catalogue, else a name; each capture a line of
// its own, edited in its dialog), the lines with their amounts, "Contado" or "Crédito", "Pagar con el efectivo de la
// caja" (a cash purchase with an open shift, for a user who moves cash) and the totals. "Registrar compra" registers
// it whole and closes the page, handing the purchase over (registrada); a refusal shows under the capture and keeps
// everything captured. A message that no longer holds goes: "Elige el proveedor" once one is chosen, a capture's "No
// se encontró" once a line is added. Codes that arrive while a capture is still being looked up or edited wait their
// turn.
class PantallaNuevaCompra : public QWidget {
    Q_OBJECT
public:
    // One line for each product given, in order: what it lacks to reach its minimum at its last cost.
    PantallaNuevaCompra(EstadoApp& estado, std::vector<PorSurtir> productos = {}, QWidget* padre = nullptr);

    // Reads the active suppliers and selects, first that applies: `elegir`, the one selected before, the only one.
    void cargarProveedores(std::optional<QString> elegir = std::nullopt);
    // Turns a text of the capture into a new line.
    void capturar(const QString& texto);
    // Opens the dialog of the line at that place.
    void editar(int indice);
    // Creates a supplier and selects it.
    void nuevoProveedor();
    // Checks the purchase and registers it.
    void guardar();

    const std::vector<RenglonCompra>& lineas() const { return m_lineas; }
    QList<RenglonLista*> renglones() const { return m_renglones; }
    // The id of the supplier selected, or none.
    std::optional<QString> proveedor() const;
    QString mensaje() const;
    bool pagoDeCaja() const { return m_pagoDeCaja; }
    bool ocupada() const { return m_ocupada; }
    // Whether a capture is being looked up or edited (or waits).
    bool capturando() const { return m_capturando; }

signals:
    // Registered: the page closes after this.
    void registrada(const db::Compra& compra);
    void proveedoresLeidos();
    // A capture ended, with a line or without one.
    void capturaTerminada();
    // "Registrar compra" was refused (its message shows).
    void rechazada();

protected:
    void showEvent(QShowEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    struct Hallazgo;
    void armarDatos();
    QWidget* armarPie();
    void seguirCaptura(const QString& texto, Hallazgo hallazgo);
    void agregarProducto(std::optional<db::Producto> producto);
    void terminarCaptura();
    // Shows the message under the capture. `vigente`, when given, tells whether what it says still holds: the message
    // goes once it does not (revisarMensaje). Without it, the message stays until the next one.
    void ponerMensaje(const QString& texto, std::function<bool()> vigente = {});
    void revisarMensaje();
    // Holds until a line is added: what a capture that added none says.
    std::function<bool()> hastaOtraLinea();
    void rechazar(const QString& mensaje, std::function<bool()> vigente = {});
    void redibujar(std::optional<int> enfocar = std::nullopt);
    void actualizarCaja();
    void acomodar();
    void elegirForma(const QString& forma);

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QComboBox* m_proveedores;
    Campo* m_factura;
    QBoxLayout* m_capaDatos;
    QLineEdit* m_captura;
    QLabel* m_mensaje;
    ListaPestana* m_lista;
    EleccionSegmentada* m_forma;
    CasillaAjustable* m_caja;
    QLabel* m_subtotales;
    QLabel* m_total;
    QPushButton* m_registrar;

    std::vector<RenglonCompra> m_lineas;
    QList<RenglonLista*> m_renglones;
    bool m_pagoDeCaja = false;
    bool m_ocupada = false;
    bool m_capturando = false;
    QStringList m_enEspera;
    bool m_mostrada = false;
    std::function<bool()> m_mensajeVigente;
    int m_agregadas = 0; // lines added so far
};

} // namespace pos::app
