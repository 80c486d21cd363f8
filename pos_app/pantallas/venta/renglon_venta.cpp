/*
 * Shows one line of the sale and turns its buttons, keys, long presses and context menu into a
 * single signal, accion, carrying the line's number and an action name. The widget does not change
 * the sale: it asks, and mostrar copies the texts in from the VentaEnCaptura it is given. Action
 * names double as the buttons' object names, which lets tieneAccion tell whether a key applies to
 * this line. The constructor fixes the buttons and the layout but leaves the labels empty until
 * mostrar is called.
 */
#include "pantallas/venta/renglon_venta.h"

#include "dominio/dinero.h"
#include "pantallas/venta/piezas_venta.h"
#include "widgets/estilo.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace pos::app {

namespace {

constexpr int kEsperaPresion = 600; // a long press, in milliseconds

void ponerTexto(QLabel* etiqueta, const QString& texto) {
    if (etiqueta->text() != texto) {
        etiqueta->setText(texto);
    }
}

// The narrow form: name and amount on the first row, the detail and every button on the second.
void acomodarCompacto(QWidget* fila, QLabel* nombre, QLabel* detalle, QLabel* importe,
                      const QList<QToolButton*>& botones) {
    auto* arriba = new QHBoxLayout;
    arriba->setSpacing(12);
    arriba->addWidget(nombre, 1);
    arriba->addWidget(importe, 0, Qt::AlignTop);
    auto* abajo = new QHBoxLayout;
    abajo->setSpacing(2);
    abajo->addWidget(detalle, 1);
    for (QToolButton* b : botones) {
        abajo->addWidget(b, 0, Qt::AlignVCenter);
    }
    auto* capa = new QVBoxLayout(fila);
    capa->setContentsMargins(12, 8, 8, 6);
    capa->setSpacing(2);
    // The inner layouts belong to no widget until they join capa. At that point the labels and
    // buttons become children of fila, where findChild can reach them.
    capa->addLayout(arriba);
    capa->addLayout(abajo);
}

// The wide form: the name as title, the detail as subtitle, and at the right the buttons but "Quitar", the amount,
// and "Quitar".
void acomodarAncho(QWidget* fila, QLabel* nombre, QLabel* detalle, QLabel* importe,
                   const QList<QToolButton*>& botones) {
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(nombre);
    textos->addWidget(detalle);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(16, 8, 12, 8);
    capa->setSpacing(4);
    capa->addLayout(textos, 1);
    // Leaves out the last button, so "quitar" has to be last in the list. With elegirLote,
    // unaMenos, unaMas and quitar, the first three come before the amount.
    for (int i = 0; i + 1 < botones.size(); ++i) {
        capa->addWidget(botones[i]);
    }
    // The sample amount gives the amounts of different rows a common least width, so their buttons
    // stay in line. It is measured in the label's current font, which is why the constructor sets
    // the font before laying out.
    importe->setMinimumWidth(importe->fontMetrics().horizontalAdvance(QStringLiteral("$00,000.00")) + 8);
    capa->addWidget(importe);
    capa->addWidget(botones.last());
}

} // namespace

std::optional<QString> accionDeTecla(const QKeyEvent& tecla) {
    // Keys on the number pad carry an extra modifier; without dropping it, the pad's Delete would
    // fail the comparison with NoModifier.
    const Qt::KeyboardModifiers modificadores = tecla.modifiers() & ~Qt::KeypadModifier;
    const int k = tecla.key();
    if ((k == Qt::Key_Menu && modificadores == Qt::NoModifier) ||
        (k == Qt::Key_F10 && modificadores == Qt::ShiftModifier)) {
        return QStringLiteral("descuento");
    }
    if (k == Qt::Key_Delete && modificadores == Qt::NoModifier) {
        return QStringLiteral("quitar");
    }
    if (k == Qt::Key_L && modificadores == Qt::ControlModifier) {
        return QStringLiteral("elegirLote");
    }
    // By the character: + and * take Shift on most keyboards, and the number pad has all three.
    if (!(modificadores & ~Qt::ShiftModifier)) {
        // Reached with Shift or no modifier at all: Ctrl and + together give no action.
        const QString texto = tecla.text();
        if (texto == QStringLiteral("+")) {
            return QStringLiteral("unaMas");
        }
        if (texto == QStringLiteral("-")) {
            return QStringLiteral("unaMenos");
        }
        if (texto == QStringLiteral("*")) {
            return QStringLiteral("pesarDeNuevo");
        }
    }
    return std::nullopt;
}

RenglonVenta::RenglonVenta(const Renglon& renglon, bool compacto, QWidget* padre)
    : QWidget(padre), m_clave(renglon.clave), m_nombre(ajustada(QStringLiteral("nombre"))),
      m_detalle(ajustada(QStringLiteral("detalle"))), m_importe(etiqueta(QStringLiteral("importe"))) {
    setObjectName(QStringLiteral("renglon"));
    // As tall as its texts need at its width (a long name takes more lines).
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_nombre->setFont(fuenteEscalada(m_nombre, 1.05, true));
    hacerTextoSecundario(m_detalle);
    m_importe->setFont(fuenteEscalada(m_importe, 1.1, true));
    m_importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_nombre, m_detalle, m_importe}) {
        // Lets a press on a text land on the row, where the long press is timed.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QList<QToolButton*> botones;
    // The same string names the button, the action it emits and the key's action from
    // accionDeTecla. The click handler copies it because it outlives this call.
    const auto agregarBoton = [&](const QString& cual, const QString& ayuda, DibujoIcono d) {
        auto* b = botonIcono(cual, ayuda, std::move(d));
        connect(b, &QToolButton::clicked, this, [this, cual] { emit accion(m_clave, cual); });
        botones << b;
    };
    if (renglon.producto.manejaLotes) {
        agregarBoton(QStringLiteral("elegirLote"), QStringLiteral("Elegir lote (Ctrl+L)"), deIcono(Icono::calendario));
    }
    if (esGranel(renglon.producto)) {
        agregarBoton(QStringLiteral("pesarDeNuevo"), QStringLiteral("Pesar de nuevo (*)"), deIcono(Icono::bascula));
    } else {
        agregarBoton(QStringLiteral("unaMenos"), QStringLiteral("Una menos (-)"), dePropio(DibujoPropio::menos));
        agregarBoton(QStringLiteral("unaMas"), QStringLiteral("Una más (+)"), deIcono(Icono::agregar));
    }
    agregarBoton(QStringLiteral("quitar"), QStringLiteral("Quitar (Supr)"), deIcono(Icono::borrar));
    setToolTip(QStringLiteral("Mantén presionado para el descuento (tecla Menú o Mayús+F10)"));
    if (compacto) {
        acomodarCompacto(this, m_nombre, m_detalle, m_importe, botones);
    } else {
        acomodarAncho(this, m_nombre, m_detalle, m_importe, botones);
    }

    // Single shot: holding on asks for the discount once, not again every 600 ms.
    m_presion.setSingleShot(true);
    m_presion.setInterval(kEsperaPresion);
    connect(&m_presion, &QTimer::timeout, this, [this] { emit accion(m_clave, QStringLiteral("descuento")); });
}

void RenglonVenta::mostrar(const VentaEnCaptura& venta, int posicion) {
    m_posicion = posicion;
    // posicion must be the index of an existing line, from 0 to the number of lines less one.
    ponerTexto(m_nombre, venta.renglones()[static_cast<size_t>(posicion)].nombre());
    ponerTexto(m_detalle, venta.detalle(posicion));
    ponerTexto(m_importe, formatearPesos(venta.importe(posicion)));
}

bool RenglonVenta::tieneAccion(const QString& cual) const {
    return cual == QStringLiteral("descuento") || findChild<QToolButton*>(cual) != nullptr;
}

void RenglonVenta::ponerElegido(bool elegido) {
    if (elegido != m_elegido) {
        m_elegido = elegido;
        update();
    }
}

void RenglonVenta::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        m_presion.start();
    }
    QWidget::mousePressEvent(evento);
}

void RenglonVenta::mouseReleaseEvent(QMouseEvent* evento) {
    // Letting go before the 600 ms are up cancels the request. After the timeout the timer has
    // already stopped and this changes nothing.
    m_presion.stop();
    QWidget::mouseReleaseEvent(evento);
}

void RenglonVenta::contextMenuEvent(QContextMenuEvent* evento) {
    // The mouse's way of a long press.
    m_presion.stop();
    evento->accept();
    emit accion(m_clave, QStringLiteral("descuento"));
}

void RenglonVenta::keyPressEvent(QKeyEvent* evento) {
    // A line's key on one of its buttons acts on this line.
    if (const auto cual = accionDeTecla(*evento); cual && tieneAccion(*cual)) {
        // A press still held would otherwise add its own request for the discount to this action.
        m_presion.stop();
        evento->accept();
        emit accion(m_clave, *cual);
        return;
    }
    // Keys with no action here, such as + on a line sold in bulk, go to the base class, which
    // ignores them so that the parent can have them.
    QWidget::keyPressEvent(evento);
}

void RenglonVenta::paintEvent(QPaintEvent*) {
    if (m_elegido) {
        QPainter p(this);
        pintarFila(&p, this, {.marcada = true, .foco = true});
    }
}

} // namespace pos::app
