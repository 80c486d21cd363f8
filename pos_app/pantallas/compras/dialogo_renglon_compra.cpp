/*
 * Edits one purchase line in a dialog and hands the changed line back through a callback. The
 * constructor fills the fields from the line and wires Enter from field to field. Acceptance then
 * reads the fields into a copy, recomputes its amounts and stores the copy as the result before
 * closing. A refused value shows a message and leaves the dialog open with no result. Closing in
 * any way fires `finished`, where editarRenglon passes the result on, so a cancelled dialog yields
 * none.
 */
#include "pantallas/compras/dialogo_renglon_compra.h"

#include "dominio/dinero.h"
#include "pantallas/clientes/pantalla_cuenta_cliente.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

// The base class takes the title from `renglon` before the line is moved into m_renglon. The
// initializers after that must read m_renglon, as the unit in the quantity's label does, and this
// relies on m_renglon being declared before the fields.
DialogoRenglonCompra::DialogoRenglonCompra(RenglonCompra renglon, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoRenglonCompra"), renglon.producto.nombre, 400),
      m_renglon(std::move(renglon)),
      m_cantidad(new Campo(QStringLiteral("cantidad"),
                           QStringLiteral("Cantidad (") + m_renglon.producto.unidad + QLatin1Char(')'))),
      m_costo(new CampoDinero(QStringLiteral("costo"), QStringLiteral("Costo unitario sin IVA"))),
      m_mensaje(new QLabel) {
    enterAvanzaHastaElUltimo(this);
    m_cantidad->ponerTexto(formatearCantidad(m_renglon.cantidad));
    m_cantidad->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Selected whole, so that the first key typed replaces the quantity instead of adding to it.
    m_cantidad->edicion()->selectAll();
    m_costo->ponerTexto(textoPesos(m_renglon.costo));
    // A product whose cost is 0 gets no hint.
    if (m_renglon.producto.costo >= 1) {
        m_costo->ponerAyuda(QStringLiteral("Último costo: ") + formatearPesos(m_renglon.producto.costo));
    }
    contenido()->addWidget(m_cantidad);
    contenido()->addWidget(m_costo);
    // Enter walks the fields in order and accepts from the last one that matters.
    connect(m_cantidad->edicion(), &QLineEdit::returnPressed, this,
            [this] { m_costo->edicion()->setFocus(Qt::TabFocusReason); });
    // The two batch fields exist only for a product with batches; otherwise their pointers stay
    // null. Enter on the cost is wired in one branch or the other, so it either moves on to the
    // lot or accepts, never both.
    if (m_renglon.producto.manejaLotes) {
        m_lote = new Campo(QStringLiteral("lote"), QStringLiteral("Lote"));
        limitarAColumna<db::LotesTable>(m_lote, "codigo");
        m_lote->aceptarCodigos(); // a lot number may be scanned from the box
        m_lote->ponerTexto(m_renglon.lote.value_or(QString()));
        m_caducidad = new Campo(QStringLiteral("caducidad"), QStringLiteral("Caducidad (AAAA-MM-DD)"));
        m_caducidad->ponerTexto(m_renglon.caducidad.value_or(QString()));
        contenido()->addWidget(m_lote);
        contenido()->addWidget(m_caducidad);
        connect(m_costo->edicion(), &QLineEdit::returnPressed, this,
                [this] { m_lote->edicion()->setFocus(Qt::TabFocusReason); });
        connect(m_lote->edicion(), &QLineEdit::returnPressed, this,
                [this] { m_caducidad->edicion()->setFocus(Qt::TabFocusReason); });
        connect(m_caducidad->edicion(), &QLineEdit::returnPressed, this, [this] { aceptar(); });
    } else {
        connect(m_costo->edicion(), &QLineEdit::returnPressed, this, [this] { aceptar(); });
    }
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    hacerTextoError(m_mensaje);
    m_mensaje->hide();
    contenido()->addWidget(m_mensaje);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    m_aceptar = agregarBoton(QStringLiteral("aceptar"), QStringLiteral("Aceptar"), true);
    hacerBotonPrincipal(m_aceptar);
    connect(m_aceptar, &QPushButton::clicked, this, [this] { aceptar(); });
    m_cantidad->edicion()->setFocus();
}

void DialogoRenglonCompra::showEvent(QShowEvent* evento) {
    DialogoCatalogo::showEvent(evento);
    // Enter is handled field by field, never by a default button (the button row makes its first action one as it
    // shows).
    m_aceptar->setDefault(false);
}

// isHidden() looks at the label's own flag, so the text can be read even while the dialog itself
// is not on screen; isVisible() would answer false then.
QString DialogoRenglonCompra::mensaje() const {
    return m_mensaje->isHidden() ? QString() : m_mensaje->text();
}

void DialogoRenglonCompra::avisar(const QString& texto) {
    m_mensaje->setText(texto);
    m_mensaje->show();
}

void DialogoRenglonCompra::aceptar() {
    // Quantities are whole thousandths and costs whole centavos: "1.5" becomes 1500. Text that
    // does not read as a number gives no value, and a quantity of 0 is refused, while a cost of 0
    // passes.
    const auto cantidad = cantidadAMilesimas(m_cantidad->texto());
    const auto costo = m_costo->centavos();
    if (!cantidad || *cantidad <= 0 || !costo) {
        avisar(QStringLiteral("Revisa cantidad y costo"));
        return;
    }
    // Works on a copy, so a refusal further down leaves both m_renglon and m_resultado as they
    // were.
    RenglonCompra r = m_renglon;
    r.cantidad = *cantidad;
    r.costo = *costo;
    // Cleared first, so a product without batches never keeps a lot or expiry that the line came
    // with.
    r.lote.reset();
    r.caducidad.reset();
    // The same condition that created the fields in the constructor; without it m_lote and
    // m_caducidad would be null here.
    if (m_renglon.producto.manejaLotes) {
        const QString lote = m_lote->texto().trimmed();
        const QString caducidad = m_caducidad->texto().trimmed();
        // Only the form of the expiry is checked, not whether the day exists.
        if (lote.isEmpty() || !formaDeCaducidad(caducidad)) {
            avisar(QStringLiteral("Indica el lote y la caducidad (AAAA-MM-DD)"));
            return;
        }
        r.lote = lote;
        r.caducidad = caducidad;
    }
    try {
        r.desglose = desglosar(r.producto, r.cantidad, r.costo);
    } catch (...) {
        // An amount beyond what the till takes: the reason, and the dialog stays.
        avisar(mensajeError(std::current_exception()));
        return;
    }
    // Stored before accept(), which emits `finished` at once: the handler set in editarRenglon
    // reads the result right there.
    m_resultado = std::move(r);
    accept();
}

DialogoRenglonCompra* editarRenglon(QWidget* desde, RenglonCompra renglon,
                                    std::function<void(std::optional<RenglonCompra>)> alTerminar) {
    auto* dialogo = new DialogoRenglonCompra(std::move(renglon), desde);
    // The handler ignores the dialog's result code, since resultado() already tells the two cases
    // apart: it holds a line only after a successful aceptar().
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [dialogo, alTerminar = std::move(alTerminar)] { alTerminar(dialogo->resultado()); });
    dialogo->open();
    return dialogo;
}

} // namespace pos::app
