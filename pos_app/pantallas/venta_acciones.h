#pragma once

#include "dominio/sesion.h"
#include "dominio/venta_en_captura.h"
#include "servicios/catalogo.h"
#include "servicios/ventas.h"
#include "widgets/dialogo_catalogo.h"
#include "widgets/iconos.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class CampoDinero;
class EstadoApp;
class MiniaturaProducto;

// ---- "Accesos rápidos" ----

// One entry of the sheet: its label, its icon and what it does; without an action it is shown dimmed and inert.
// The action's future ends when what it opened is done.
struct AccesoRapido {
    QString nombre; // the card's object name
    QString etiqueta;
    Icono icono;
    std::function<QFuture<void>()> accion;
};

// What the sale screen does for each entry of the sheet.
struct AccionesVenta {
    std::function<QFuture<void>()> ventaRapida;
    std::function<QFuture<void>()> verificarPrecio;
    std::function<QFuture<void>()> elegirCliente;
    std::function<QFuture<void>(bool retiro)> movimientoCaja;
    std::function<QFuture<void>()> descuentoGeneral;
    std::function<QFuture<void>()> compartirTicket;
    std::function<QFuture<void>()> abrirCajon;
    std::function<QFuture<void>()> ventasTurno;
};

// The nine entries in their order, each with its action only when it may be used now: the cash entries need
// movimientoCaja, the whole-sale discount aplicarDescuento and a line, sharing a sale recorded on this screen, the
// drawer abrirCajon. Without a session only the entries open to anybody keep their action.
std::vector<AccesoRapido> entradasAccesosRapidos(const std::optional<Sesion>& sesion, bool hayLineas,
                                                 bool hayUltimaVenta, const AccionesVenta& acciones);

// A card of the sheet: the icon over the label (at most two lines). Enter or Space chooses it; the arrow keys move
// to the card before or after. An entry without action is drawn at 40 % and ignores taps and keys.
class TarjetaAcceso : public QAbstractButton {
    Q_OBJECT
public:
    TarjetaAcceso(const AccesoRapido& acceso, QWidget* padre = nullptr);

    bool disponible() const { return m_disponible; }
    // The opacity it is drawn at: 1, or 0.4 when unavailable.
    double opacidad() const { return m_disponible ? 1.0 : 0.4; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    Icono m_icono;
    bool m_disponible;
};

// The bottom sheet "Accesos rápidos": a drag handle, the title and the cards in 4 columns on a window 600 pixels
// wide or more, else 2. A tap on an available card closes it with that entry. Inside: "titulo", "tarjetas" (the
// grid), one TarjetaAcceso per entry named after it.
class HojaAccesosRapidos : public QDialog {
    Q_OBJECT
public:
    HojaAccesosRapidos(std::vector<AccesoRapido> accesos, QWidget* padre);

    int columnas() const { return m_columnas; }
    // The entry chosen, once the sheet closed with one.
    const AccesoRapido* elegido() const { return m_elegido; }

protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void colocar();
    void acomodar();

    std::vector<AccesoRapido> m_accesos;
    QPointer<QWidget> m_ventana;
    QGridLayout* m_rejilla;
    QList<TarjetaAcceso*> m_tarjetas;
    int m_columnas = 0;
    const AccesoRapido* m_elegido = nullptr;
};

// Opens the sheet over `desde`; when it closes with an entry and `desde` is still shown, runs that entry's action
// and waits for it. The future ends after that, or when the sheet was dismissed; it never fails.
QFuture<void> abrirAccesosRapidos(QWidget* desde, std::vector<AccesoRapido> accesos);

// ---- "Verificador de precios" ----

// Checks prices one product after another: a code or a name typed (or scanned) in "Escanea o escribe" and submitted
// shows the product with that barcode, else the first by name, with its photo, price and stock; the field is then
// cleared. "Agregar a la venta" shows for a product that has a price or a free price. Inside: "codigo", "mensaje",
// "producto" (with "nombre", "precio", "existencia"), "cerrar", "agregar".
class DialogoVerificadorPrecios : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoVerificadorPrecios(EstadoApp& estado, QWidget* padre);

    const std::optional<db::Producto>& producto() const { return m_producto; }
    // Searches the text as a submit of the field does.
    void buscar(const QString& texto);

private:
    void mostrar(const QString& texto, std::optional<db::Producto> producto, qint64 existencia);
    void mostrarFallo(const QString& mensaje);

    EstadoApp& m_estado;
    Campo* m_codigo;
    QLabel* m_mensaje;
    QWidget* m_ficha;
    QHBoxLayout* m_filaFicha;
    MiniaturaProducto* m_miniatura = nullptr;
    QLabel* m_nombre;
    QLabel* m_precio;
    QLabel* m_existencia;
    QPushButton* m_agregar;
    quint64 m_ultimaBusqueda = 0;
    std::optional<db::Producto> m_producto;
};

// Opens the price check over `desde`. The future gives the product to add to the sale ("Agregar a la venta"), or
// none when it was closed. It never fails.
QFuture<std::optional<db::Producto>> verificarPrecios(QWidget* desde, EstadoApp& estado);

// ---- "Entrada de efectivo" / "Salida de efectivo" ----

// "Monto" (with "$ ") and "Motivo", "Cancelar" and "Registrar" (also Enter). Checks nothing itself.
class DialogoMovimientoCaja : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoMovimientoCaja(bool retiro, QWidget* padre);

    QString monto() const;
    QString motivo() const;

private:
    CampoDinero* m_monto;
    Campo* m_motivo;
};

// Asks for a cash entry or withdrawal and, when "Registrar" was pressed with an amount above 0, records it for the
// logged-in user. The result ("Salida de $50.00 registrada") or the failure ("Indica el motivo") is shown on the
// message bar for 4 seconds; anything else does nothing and shows nothing. The future ends when that is done; it
// never fails.
QFuture<void> movimientoCaja(QWidget* desde, EstadoApp& estado, bool retiro);

// ---- Prescription ----

// Which prescription a sale needs: none, the plain one (a product requires a prescription), or the antibiotics'
// one (an antibiotic among the lines), which also needs the patient.
enum class FormaReceta { ninguna, simple, antibiotico };
FormaReceta formaReceta(const std::vector<ProductoEnVenta>& productos);

// "Receta" or "Receta (antibiótico)": "Médico", "Cédula profesional", "Especialidad (opcional)" and "Paciente" (or
// "Paciente (opcional)"), the error under them, "Cancelar" and "Continuar al cobro". Inside: "aviso" (antibiotics
// only), "medico", "cedula", "especialidad", "paciente", "error", "cancelar", "continuar".
class DialogoReceta : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoReceta(bool antibiotico, QWidget* padre);

    const std::optional<Receta>& receta() const { return m_receta; }
    // What "Continuar al cobro" does: the checks in order, the first failure shown, else closing with the data.
    void continuar();

private:
    bool m_antibiotico;
    Campo* m_medico;
    Campo* m_cedula;
    Campo* m_especialidad;
    Campo* m_paciente;
    QLabel* m_error;
    std::optional<Receta> m_receta;
};

// The prescription a sale needs before charging: with FormaReceta::ninguna an empty Receta (no doctor) at once and
// no dialog; otherwise the dialog's Receta (texts as typed), or none when cancelled. It never fails.
QFuture<std::optional<Receta>> pedirReceta(QWidget* desde, FormaReceta forma);

} // namespace pos::app
