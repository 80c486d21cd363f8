/*
 * Takes a quantity for one product, typed or read from the scale, and gives it back in
 * thousandths. The text of the field is the single source: a change to it runs redibujar(), which
 * works out the amount again, and aceptar() parses it once more before it fills m_resultado. While
 * a reading is under way, m_ocupado blocks both a second reading and acceptance. pedirPeso() wraps
 * the dialog in a future that is fulfilled when the dialog finishes.
 */
#include "dialogos/dialogo_peso.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

constexpr int kAnchoContenido = 360;

} // namespace

// The order of construction matters: the base reads the title from the parameter first, then
// m_producto takes the product by move, and m_porPeso and m_conBascula are worked out from the
// member, since the parameter has been emptied by then.
DialogoPeso::DialogoPeso(EstadoApp& estado, ProductoEnVenta producto, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoPeso"), producto.nombre, kAnchoContenido), m_estado(estado),
      m_producto(std::move(producto)), m_porPeso(m_producto.unidad == QLatin1String("kg")),
      m_conBascula(m_porPeso && estado.configBascula().hayBascula()) {
    auto* precio = new QLabel(formatearPesos(m_producto.precio) + QStringLiteral(" por ") + m_producto.unidad, this);
    precio->setObjectName(QStringLiteral("precio"));
    hacerTextoSecundario(precio);

    m_campo = new Campo(QStringLiteral("cantidad"), m_porPeso ? QStringLiteral("Peso") : QStringLiteral("Cantidad"));
    m_campo->edicion()->ponerSufijo(m_producto.unidad);
    m_campo->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    m_importe = new QLabel(this);
    m_importe->setObjectName(QStringLiteral("importe"));
    m_importe->setFont(fuenteEscalada(m_importe, 1.4, true));

    m_mensaje = new QLabel(this);
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    m_mensaje->setWordWrap(true);

    contenido()->addWidget(precio);
    contenido()->addWidget(m_campo);
    contenido()->addWidget(m_importe);
    contenido()->addWidget(m_mensaje);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    if (m_conBascula) {
        m_leer = botones()->addButton(QStringLiteral("Leer báscula"), QDialogButtonBox::ActionRole);
        m_leer->setObjectName(QStringLiteral("leerBascula"));
        m_leer->setIcon(icono(Icono::bascula, palette().color(QPalette::ButtonText)));
        // Keeps this button from becoming the default one when it has the focus, so that Enter
        // still goes to "Agregar".
        m_leer->setAutoDefault(false);
        connect(m_leer, &QPushButton::clicked, this, &DialogoPeso::leerBascula);
    }
    // "Agregar" is the default button: Enter in the field presses it, and does nothing while it is disabled.
    m_agregar = agregarBoton(QStringLiteral("agregar"), QStringLiteral("Agregar"), true);
    hacerBotonPrincipal(m_agregar);
    connect(m_agregar, &QPushButton::clicked, this, &DialogoPeso::aceptar);

    connect(m_campo->edicion(), &QLineEdit::textChanged, this, &DialogoPeso::redibujar);
    ponerMensaje(std::nullopt);
    redibujar();
    m_campo->edicion()->setFocus();
}

void DialogoPeso::showEvent(QShowEvent* evento) {
    DialogoCatalogo::showEvent(evento);
    m_campo->edicion()->setFocus();
    // m_leidoAlAbrir limits the automatic reading to the first show: a dialog hidden and shown
    // again keeps what the field holds.
    if (m_conBascula && !m_leidoAlAbrir) {
        m_leidoAlAbrir = true;
        // After the first paint, so the dialog shows before the port is opened.
        QMetaObject::invokeMethod(this, &DialogoPeso::leerBascula, Qt::QueuedConnection);
    }
}

std::optional<qint64> DialogoPeso::cantidadEscrita() const {
    // A comma is the decimal mark many people type: "1,25" is 1.25 here.
    QString texto = m_campo->texto();
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    // The result is in thousandths: "1,25" has become "1.25" by now and gives 1250.
    return cantidadAMilesimas(texto);
}

std::optional<qint64> DialogoPeso::importeEscrito() const {
    const auto cantidad = cantidadEscrita();
    if (!cantidad || *cantidad < 1 || *cantidad > kMaximaCantidad) {
        return std::nullopt;
    }
    try {
        return importePorCantidad(m_producto.precio, *cantidad);
    } catch (const ErrorArgumento&) {
        return std::nullopt; // beyond the till's range: no amount to show
    }
}

void DialogoPeso::redibujar() {
    // A scanner typing a barcode into the field gives a huge quantity: no amount then, never a failure.
    const auto importe = importeEscrito();
    m_importe->setVisible(importe.has_value());
    if (importe) {
        m_importe->setText(QStringLiteral("Importe: ") + formatearPesos(*importe));
    }
    if (m_leer) {
        m_leer->setEnabled(!m_ocupado);
    }
    // Depends only on m_ocupado and not on the text: a click with a wrong quantity still reaches
    // aceptar(), which tells why it is refused.
    m_agregar->setEnabled(!m_ocupado);
}

void DialogoPeso::ponerMensaje(const std::optional<QString>& mensaje) {
    m_mensaje->setText(mensaje.value_or(QString()));
    m_mensaje->setVisible(mensaje.has_value());
}

void DialogoPeso::aceptar() {
    if (m_ocupado) {
        return;
    }
    const auto cantidad = cantidadEscrita();
    // The first reason that applies wins: "0" stops at the first test and a quantity over
    // kMaximaCantidad at the second. importeEscrito() is asked last because its empty answer can
    // then only mean an amount beyond the range.
    const std::optional<QString> rechazo = !cantidad || *cantidad < 1
                                               ? QStringLiteral("Escribe una cantidad mayor a cero")
                                           : *cantidad > kMaximaCantidad ? mensajeCantidadFueraDeRango()
                                           : !importeEscrito()           ? mensajeImporteFueraDeRango()
                                                                         : std::optional<QString>();
    if (rechazo) {
        ponerMensaje(rechazo);
        m_campo->edicion()->setFocus();
        return;
    }
    m_resultado = *cantidad;
    accept();
}

void DialogoPeso::leerBascula() {
    // m_conBascula is tested too because this method is public and can be called on a dialog that
    // has no scale.
    if (!m_conBascula || m_ocupado) {
        return;
    }
    m_ocupado = true;
    // What the field said of the text it held (a scan it refused) is about what the reading replaces.
    m_campo->ponerError(std::nullopt);
    ponerMensaje(QStringLiteral("Leyendo báscula…"));
    redibujar();
    // A dialog closed meanwhile is gone: entregar then drops the answer.
    entregar(
        m_estado.leerPeso(), this,
        [this](LecturaPeso lectura) {
            // Cleared before redibujar(), which enables the buttons from this flag; in the other
            // order they would stay disabled.
            m_ocupado = false;
            m_campo->ponerTexto(formatearCantidad(lectura.cantidad));
            // A reading of 0 is no failure: the field shows it and the message asks for the
            // product, while aceptar() would refuse it for being less than 1.
            ponerMensaje(lectura.cantidad == 0 ? std::optional(QStringLiteral("La báscula marca 0: coloca el producto"))
                                               : std::nullopt);
            redibujar();
            m_campo->edicion()->setFocus();
            // With the whole text selected, typing replaces the reading instead of adding digits
            // to it.
            m_campo->edicion()->selectAll();
        },
        [this](std::exception_ptr error) {
            // The field keeps the text it had, and with the flag cleared a quantity can be typed
            // and accepted without the scale.
            m_ocupado = false;
            ponerMensaje(mensajeError(error) + QStringLiteral(". Puedes escribir el peso."));
            redibujar();
            m_campo->edicion()->setFocus();
        });
}

QFuture<std::optional<std::int64_t>> pedirPeso(QWidget* desde, EstadoApp& estado, const ProductoEnVenta& producto) {
    auto promesa = nuevaPromesa<std::optional<std::int64_t>>();
    auto* dialogo = new DialogoPeso(estado, producto, desde);
    // The dialog is both sender and context, so the raw pointer in the function is valid whenever
    // it runs.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? std::optional<std::int64_t>(dialogo->resultado())
                                                         : std::optional<std::int64_t>());
    });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
