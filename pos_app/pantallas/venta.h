#pragma once

#include "catalogo/catalogo_base.h"
#include "dominio/venta_en_captura.h"
#include "pantallas/venta_acciones.h"
#include "servicios/clientes.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class Campo;
class CampoDinero;
class EstadoApp;
struct Servicios;

// How long the suggestions wait after the last key, and how many they show at most.
inline constexpr int kEsperaSugerencias = 150;
inline constexpr int kMaxSugerencias = 8;
// The status line while F12 waits for a product still being looked up.
inline const QString kEsperandoCaptura = QStringLiteral("Agregando el producto capturado; el cobro sigue en seguida");

// The quantity prefix typed before a code or a name ("3*", "1.5*"), at the start of the text; none without one.
// `resto` is what follows it, trimmed.
struct Prefijo {
    std::optional<qint64> cantidad;
    QString resto;
};
Prefijo leerCaptura(const QString& texto);
// The text the suggestions search: the field's text without its first quantity prefix, trimmed.
QString textoDeBusqueda(const QString& texto);
// Whether that text asks for suggestions: 2 characters or more, one of them neither a digit, a blank, "." nor "*".
bool buscaSugerencias(const QString& busqueda);

// The lots the chooser offers: those of the product that expire today or later (`hoy`, YYYY-MM-DD), by expiry,
// that still have stock, each with its stock. Runs on the database thread.
struct LoteVigente {
    db::Lote lote;
    qint64 existencia = 0;
};
std::vector<LoteVigente> lotesVigentes(Servicios& servicios, const QString& productoId, const QString& hoy);

// One line of the sale on screen: the name, the detail under it, the amount and the line's buttons ("elegirLote",
// "pesarDeNuevo", "unaMenos", "unaMas", "quitar"); on a narrow window in two rows. A long press (or the context menu
// of the mouse) asks for the line's discount. The buttons never take the keyboard from the capture field.
class RenglonVenta : public QWidget {
    Q_OBJECT
public:
    RenglonVenta(const VentaEnCaptura& venta, int posicion, bool compacto, QWidget* padre = nullptr);
    int posicion() const { return m_posicion; }

signals:
    void accion(int posicion, const QString& cual);

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;

private:
    int m_posicion;
    QTimer m_presion;
};

// One suggestion over the lines: a product of the catalogue (thumbnail, name, code, price) or an entry of the base
// catalogue ("Del catálogo: toca para darlo de alta"). Never takes the keyboard.
class Sugerencia : public QAbstractButton {
    Q_OBJECT
public:
    Sugerencia(EstadoApp& estado, const db::Producto& producto, QWidget* padre = nullptr);
    Sugerencia(const db::EntradaCatalogoBase& entrada, QWidget* padre = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

// The sale screen, the "Ventas" section: the capture field, the status line, the lines with the suggestions over
// them, the customer chip, the extra tax, the total and "Cobrar". It keeps the sale being captured and nothing else;
// no line is stored until the sale is charged.
//
// F12 and "Cobrar" charge the sale while there are lines; F3 and the chip choose the customer; the top bar's
// lightning (and, on a narrow window, the button beside "Cobrar") opens the quick actions. Esc removes every line and
// nothing else.
class PantallaVenta : public QWidget {
    Q_OBJECT
public:
    explicit PantallaVenta(EstadoApp& estado, QWidget* padre = nullptr);
    ~PantallaVenta() override;

    const VentaEnCaptura& venta() const { return m_venta; }
    QLineEdit* campoCaptura() const;
    const std::optional<QString>& aviso() const { return m_aviso; }
    const std::vector<db::Producto>& sugerenciasProductos() const { return m_sugProductos; }
    const std::vector<db::EntradaCatalogoBase>& sugerenciasCatalogo() const { return m_sugCatalogo; }
    QList<Sugerencia*> sugerencias() const { return m_botonesSugerencia; }
    QList<RenglonVenta*> filas() const { return m_filas; }
    // Captures, look-ups and promotion requests still running (a capture waiting for a dialog included), printing too.
    int enCurso() const { return m_enCurso->load(); }
    // Of those, the ones that may still change the sale (all but printing, sharing and suggestions).
    int pendientes() const { return m_pendientes->load(); }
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
    // Esc.
    void quitarTodo();
    // After something worked (a line button, a discount, a lot, a customer): the status line no longer shows an old
    // refusal; the report of the last sale stays. Redraws.
    void quitarFallo();

    // The customer shown on the chip and its available credit, set together.
    void ponerCliente(std::optional<db::Cliente> cliente, qint64 disponible);
    const std::optional<db::Cliente>& cliente() const { return m_cliente; }
    // The status row, where the last sale's ticket button goes.
    QWidget* filaAviso() const { return m_filaAviso; }
    // The bottom area, beside "Cobrar".
    QWidget* pie() const { return m_pie; }
    // Gives the keyboard back to the capture field (after a dialog or a page).
    void enfocarCaptura();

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
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void redibujar();
    void acomodar();
    void colocarSugerencias();
    void mostrarSugerencias();
    void limpiarSugerencias();
    void buscarSugerencias(const QString& textoCampo, const QString& busqueda);
    void revisarPromociones();
    void accionRenglon(int posicion, const QString& cual);
    void pesarDeNuevo(int posicion);
    void conPrecio(const db::Producto& producto, std::function<void(db::Producto)> seguir);
    void elegirEntre(std::vector<db::Producto> productos, std::function<void(std::optional<db::Producto>)> seguir);
    // The steps of charging after the payment dialog; `cobrados` are the lines charged (number, quantity).
    void venderRegistrada(const VentaRegistrada& registrada, const std::vector<std::pair<quint64, qint64>>& cobrados);
    // The charge that waited for a capture, once nothing is pending.
    void cobrarSiEspera();
    std::vector<AccesoRapido> entradasAccesos();
    // A step that runs on: counted in enCurso while a copy of the token lives, and in pendientes unless it cannot
    // change the sale (printing, sharing, suggestions).
    std::shared_ptr<void> paso(bool cambiaLaVenta = true);
    // Whether a step resumed after a query or a dialog may go on.
    bool vigente() const;

    EstadoApp& m_estado;
    VentaEnCaptura m_venta;
    std::optional<QString> m_aviso;
    std::vector<db::Producto> m_sugProductos;
    std::vector<db::EntradaCatalogoBase> m_sugCatalogo;
    QTimer m_temporizador;
    std::optional<db::Cliente> m_cliente;
    qint64 m_disponible = 0;
    std::optional<VentaRegistrada> m_ultimaVenta;
    std::optional<QString> m_avisoDeVenta; // the status line's report of the last sale
    bool m_cobrando = false;               // from F12 until the payment dialog closed
    bool m_cobroEnEspera = false;
    std::shared_ptr<std::atomic<int>> m_enCurso = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_pendientes = std::make_shared<std::atomic<int>>(0);
    bool m_compacto = false;
    bool m_revisionPendiente = false;

    BarraCabecera* m_cabecera;
    Campo* m_captura;
    QWidget* m_filaAviso;
    QLabel* m_textoAviso;
    QWidget* m_zona;
    QLabel* m_vacio;
    QScrollArea* m_desplazable;
    QVBoxLayout* m_capaFilas;
    QList<RenglonVenta*> m_filas;
    QList<QWidget*> m_piezasFilas; // the rows and the dividers between them
    QFrame* m_panelSugerencias;
    QVBoxLayout* m_capaSugerencias;
    QList<Sugerencia*> m_botonesSugerencia;
    QWidget* m_pie;
    QWidget* m_grupoCliente; // the chip and its remove button
    QWidget* m_grupoTotal;   // "Total" and the amount
    QAbstractButton* m_chipBoton = nullptr;
    QToolButton* m_quitarCliente;
    QLabel* m_adicional;
    QLabel* m_montoAdicional;
    QLabel* m_etiquetaTotal;
    QLabel* m_total;
    QPushButton* m_botonCobrar;
    QPushButton* m_accesosPie; // beside "Cobrar" on a narrow window
    QAbstractButton* m_botonTicket;
};

} // namespace pos::app
