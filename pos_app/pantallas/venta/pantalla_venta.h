#pragma once

#include "catalogo/catalogo_base.h"
#include "dominio/venta_en_captura.h"
#include "pantallas/venta/accesos_rapidos.h"
#include "pantallas/venta/captura.h"
#include "pantallas/venta/pasos.h"
#include "servicios/clientes.h"
#include "servicios/ventas.h"

#include <QFuture>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace pos::app {

class BarraCabecera;
class EstadoApp;
class ListaRenglones;
class PanelCaptura;
class PieVenta;
class RenglonVenta;
class Sugerencia;

// The status line while F12 waits for a product still being looked up.
inline const QString kEsperandoCaptura = QStringLiteral("Agregando el producto capturado; el cobro sigue en seguida");

// The sale screen, the "Ventas" section: the capture field, the status line, the lines with the suggestions over
// them, the customer chip, the extra tax, the total and "Cobrar". It keeps the sale being captured and nothing else;
// no line is stored until the sale is charged. A change of the sale or a notice of the state updates what changed in
// place: the rows of the lines stay as they are unless their line changed.
//
// F12 and "Cobrar" charge the sale while there are lines; F3 and the chip choose the customer, Shift+F3 and the
// chip's cross take it off; the top bar's lightning (and, on a narrow window, the button beside "Cobrar") opens the
// quick actions.
//
// Every key of the screen is in venta_teclas.cpp, with the map of them beside it: the suggestions and the lines by
// keys from the capture field, Esc, a held key, and where a scan goes. Tab reaches every button of the screen, the
// top bar's and "Ticket" included, in the screen's order; whatever they do, the keyboard is back in the capture field
// once it is done. While the sale has lines, the hint under the capture field names the keys that choose one.
class PantallaVenta : public QWidget {
    Q_OBJECT
public:
    explicit PantallaVenta(EstadoApp& estado, QWidget* padre = nullptr);

    const VentaEnCaptura& venta() const { return m_venta; }
    QLineEdit* campoCaptura() const;
    const std::optional<QString>& aviso() const { return m_aviso; }
    const std::vector<db::Producto>& sugerenciasProductos() const;
    const std::vector<db::EntradaCatalogoBase>& sugerenciasCatalogo() const;
    QList<Sugerencia*> sugerencias() const;
    QList<RenglonVenta*> filas() const;
    // Captures, look-ups and promotion requests still running (a capture waiting for a dialog included), printing too.
    int enCurso() const { return m_pasos.enCurso(); }
    // Of those, the ones that may still change the sale (all but printing, sharing and suggestions).
    int pendientes() const { return m_pasos.pendientes(); }
    // F12 was pressed while a product was still on its way: the charge opens once it is on a line.
    bool cobroEnEspera() const { return m_cobroEnEspera; }

    // The total to charge and the extra tax in it, with the extra tax of the state.
    qint64 total() const;
    qint64 totalAdicional() const;

    // The capture pipeline: the field's submit and a scanned code.
    void capturar(const QString& texto);
    // Every change of the field's text: schedules or clears the suggestions.
    void escribiendo(const QString& texto);
    void elegirSugerencia(const db::Producto& producto);
    void elegirDelCatalogo(const db::EntradaCatalogoBase& entrada);
    // A product chosen by capture, suggestion or another screen, with the quantity typed, if any.
    void agregarElegido(const db::Producto& producto, std::optional<qint64> cantidad);
    // Adds or merges a line; refuses a quantity of 0 or less with "Cantidad inválida".
    void agregar(const db::Producto& producto, qint64 cantidad);
    // The free-price line's dialog ("Venta rápida" for the quick-sale product).
    void agregarPrecioLibre(const db::Producto& producto, qint64 cantidad);
    void elegirLote(int posicion);
    void descuento(int posicion);
    // The discount on the whole sale (from the quick actions).
    void descuentoGeneral();
    // The status line; none hides it.
    void avisar(const std::optional<QString>& mensaje);
    // Removes every line (Esc with no line chosen).
    void quitarTodo();
    // After something worked (a line button, a discount, a lot, a customer), and on leaving the screen (another
    // section, a page over it): the status line no longer shows an old refusal ("No se encontró" a product that may
    // exist by the time the cashier is back); the report of the last sale stays. Redraws.
    void quitarFallo();

    // The customer shown on the chip and its available credit, set together.
    void ponerCliente(std::optional<db::Cliente> cliente, qint64 disponible);
    const std::optional<db::Cliente>& cliente() const { return m_cliente; }
    // The status row, where the last sale's ticket button goes.
    QWidget* filaAviso() const { return m_filaAviso; }
    // The bottom area, beside "Cobrar".
    QWidget* pie() const;
    // Gives the keyboard back to the capture field (after a dialog or a page).
    void enfocarCaptura();
    // A key no widget took: a letter or a digit goes on to the capture field, which takes the keyboard; whether it
    // went. The main screen hands on the keys of its rail while this screen is shown.
    bool llevarACaptura(QKeyEvent* evento);
    // The chip's cross and Shift+F3: the sale goes on without a customer.
    void quitarCliente();

    // ---- Charging and the quick actions ----
    // F12 / "Cobrar": the prescription when a line needs one, then the payment dialog; a recorded sale removes the
    // lines it charged and the customer, becomes the last sale, is reported in the status line ("Venta A-1
    // registrada. Cambio: $4.00") and is printed, a failure of the printing step appended to that line. Nothing
    // without lines. While a capture is still looking its product up, the charge waits for it (the status line says
    // so) and opens once nothing is pending; a message in the meantime calls it off.
    void cobrar();
    // F3 / the chip: the customer chooser, then the customer's available credit.
    QFuture<void> elegirCliente();
    // The sheet "Accesos rápidos" and its actions.
    QFuture<void> accesosRapidos();
    QFuture<void> ventaRapida();
    QFuture<void> verificarPrecio();
    QFuture<void> movimientoCaja(bool retiro);
    // Hands the last sale's ticket, as text, to the system's share facility (subject "Ticket " + folio); a failure
    // shows on the message bar.
    QFuture<void> compartirTicket();
    // The shift's sales as a page; ends when the page closes.
    QFuture<void> abrir();
    // The last sale's ticket ("Ticket " + folio in the status row).
    QFuture<void> verTicket();
    // The sale recorded last on this screen.
    const std::optional<VentaRegistrada>& ultimaVenta() const { return m_ultimaVenta; }

signals:
    // Drawn again after a change of the sale.
    void redibujada();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    // ---- Building (pantalla_venta.cpp) ----
    void armarCabecera();
    void armarAviso();
    void conectar();
    void redibujar();
    void acomodarSiCambia();

    // ---- The keys (venta_teclas.cpp) ----
    void armarTeclas();
    // Esc: drops the line chosen, or removes every line when none is.
    void escape();
    // A repeat of a line's key held down, which does nothing; whether the key was one.
    bool teclaSostenida(const QKeyEvent& tecla) const;
    // The keys of the capture field that choose a line and act on it; whether the key was one of them.
    bool teclaDeRenglon(const QKeyEvent& tecla);
    // Whether the capture field's keys are the lines' now: there are lines, and nothing typed nor suggested.
    bool entreRenglones() const;
    // A line's action on the chosen line; whether the key that asked for it is taken (a line is chosen).
    bool enElegida(const QString& cual);
    void moverEleccion(int paso);

    // ---- The capture (venta_captura.cpp) ----
    void usarHallazgo(Hallazgo h, const QString& codigo, std::optional<qint64> cantidad,
                      const std::shared_ptr<void>& token);
    void elegirEntre(std::vector<db::Producto> productos, std::optional<qint64> cantidad,
                     const std::shared_ptr<void>& token);
    void darDeAlta(const db::EntradaCatalogoBase& entrada, std::optional<qint64> cantidad,
                   const std::shared_ptr<void>& token);

    // ---- The lines (venta_renglones.cpp) ----
    void revisarPromociones();
    void accionRenglon(int posicion, const QString& cual);
    void pesarDeNuevo(int posicion);
    void conPrecio(const db::Producto& producto, std::function<void(db::Producto)> seguir);
    void guardarPrecio(const QString& productoId, qint64 precio, std::function<void(db::Producto)> seguir,
                       const std::shared_ptr<void>& token);

    // ---- Charging (venta_cobrar.cpp) ----
    // The steps of charging after the payment dialog; `cobrados` are the lines charged (number, quantity).
    void venderRegistrada(const VentaRegistrada& registrada, const std::vector<std::pair<quint64, qint64>>& cobrados);
    // The charge that waited for a capture, once nothing is pending.
    void cobrarSiEspera();
    std::vector<AccesoRapido> entradasAccesos();

    // A step that runs on: counted in enCurso while a copy of the token lives, and in pendientes unless it cannot
    // change the sale (printing, sharing, suggestions).
    std::shared_ptr<void> paso(bool cambiaLaVenta = true) { return m_pasos.paso(cambiaLaVenta); }
    // Whether a step resumed after a query or a dialog may go on.
    bool vigente() const;

    EstadoApp& m_estado;
    VentaEnCaptura m_venta;
    ContadorPasos m_pasos;
    std::optional<QString> m_aviso;
    std::optional<db::Cliente> m_cliente;
    qint64 m_disponible = 0;
    std::optional<VentaRegistrada> m_ultimaVenta;
    std::optional<QString> m_avisoDeVenta; // the status line's report of the last sale
    bool m_cobrando = false;               // from F12 until the payment dialog closed
    bool m_eligiendoLote = false;          // from "Elegir lote" until its chooser closed: one chooser at a time
    bool m_cobroEnEspera = false;
    bool m_compacto = false;
    bool m_revisionPendiente = false;

    BarraCabecera* m_cabecera;
    ListaRenglones* m_lista;
    PanelCaptura* m_captura;
    QWidget* m_filaAviso;
    QLabel* m_textoAviso;
    QAbstractButton* m_botonTicket;
    PieVenta* m_pie;
};

} // namespace pos::app
