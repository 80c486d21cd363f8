/*
 * Shows one sale as a clickable row and keeps it in step with the sale's current state. The
 * constructor builds the labels and layout once, then calls actualizar, which the page calls again
 * for a row it keeps when a new list arrives. The row holds its own copy of the sale, and the
 * detail's colour is chosen from that copy, so the copy is replaced before recolouring. A click on
 * the button leaves through the cancelar signal; a click elsewhere is the row's own clicked.
 */
#include "pantallas/ventas_turno/renglon_venta_turno.h"

#include "dominio/dinero.h"
#include "dominio/fechas.h"
#include "widgets/estilo.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace pos::app {

namespace {

// Compared exactly with the sale's state: a sale in neither state shows its date and gets no
// button.
const QString kCancelada = QStringLiteral("cancelada");
const QString kPagada = QStringLiteral("pagada");

} // namespace

QString tituloVentaTurno(const db::Venta& venta) {
    return textoFolio(venta.serie, venta.folio) + QStringLiteral(" · ") + formatearPesos(venta.total);
}

QString detalleVentaTurno(const db::Venta& venta) {
    if (venta.estado == kCancelada) {
        return QStringLiteral("Cancelada: ") + venta.motivoCancelacion.value_or(QString());
    }
    // Stored in UTC; shown in the till's local time.
    const auto instante = leerFechaHoraIso(venta.fecha);
    // A date that cannot be parsed is shown as stored.
    return instante ? fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : venta.fecha;
}

RenglonVentaTurno::RenglonVentaTurno(const db::Venta& venta, bool puedeCancelar, QWidget* padre)
    : QAbstractButton(padre), m_venta(venta), m_capa(new QHBoxLayout(this)), m_titulo(new QLabel(this)),
      m_detalle(new QLabel(this)) {
    setObjectName(QStringLiteral("renglonVenta"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_titulo->setObjectName(QStringLiteral("titulo"));
    m_titulo->setFont(fuenteEscalada(m_titulo, 1.05, true));
    m_detalle->setObjectName(QStringLiteral("detalle"));
    m_detalle->setFont(fuenteEscalada(m_detalle, 0.88));
    m_detalle->setWordWrap(true);
    // In the error colour while the sale is cancelled, the secondary one otherwise; either follows the theme.
    seguirTema(m_detalle, [this] { colorearDetalle(); });
    // The labels let the mouse through, so a press on the text is a press on the row.
    for (QWidget* w : {static_cast<QWidget*>(m_titulo), static_cast<QWidget*>(m_detalle)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(m_titulo);
    textos->addWidget(m_detalle);
    m_capa->setContentsMargins(16, 8, 12, 8);
    m_capa->setSpacing(12);
    m_capa->addLayout(textos, 1);
    actualizar(venta, puedeCancelar);
}

void RenglonVentaTurno::actualizar(const db::Venta& venta, bool puedeCancelar) {
    m_venta = venta;
    // paintEvent does not draw this text; the labels show the title.
    setText(tituloVentaTurno(venta));
    m_titulo->setText(tituloVentaTurno(venta));
    m_detalle->setText(detalleVentaTurno(venta));
    colorearDetalle();
    const bool conBoton = puedeCancelar && venta.estado == kPagada;
    if (conBoton && !m_cancelar) {
        m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        m_cancelar->setObjectName(QStringLiteral("cancelar"));
        m_cancelar->setAutoDefault(false);
        m_cancelar->setFlat(true);
        m_cancelar->setCursor(Qt::PointingHandCursor);
        m_cancelar->setMinimumHeight(36);
        QPushButton* boton = m_cancelar;
        seguirTema(boton, [boton] {
            QPalette p = boton->palette();
            p.setColor(QPalette::ButtonText, colorError(p));
            boton->setPalette(p);
        });
        connect(boton, &QPushButton::clicked, this, &RenglonVentaTurno::cancelar);
        flechasDeFila(this, boton);
        m_capa->addWidget(boton);
    } else if (!conBoton && m_cancelar) {
        // The window's keyboard, also while a dialog over it has it for the moment.
        if (window()->focusWidget() == m_cancelar) {
            // Focus moves before the delete, while the button still exists to hand it over.
            setFocus(Qt::OtherFocusReason);
        }
        // The pointer is cleared too, so a later update can build the button again.
        delete std::exchange(m_cancelar, nullptr);
    }
}

void RenglonVentaTurno::colorearDetalle() {
    // Read from the application's palette, not from the label this method recolours.
    const QPalette app = QApplication::palette();
    colorearTexto(m_detalle, m_venta.estado == kCancelada ? colorError(app) : colorTextoSecundario(app));
}

QSize RenglonVentaTurno::sizeHint() const {
    // The vertical policy is fixed, so this sets the row's height: a layout asking for 48 gets 60,
    // one asking for 75 keeps 75.
    return {320, std::max(60, layout()->sizeHint().height())};
}

void RenglonVentaTurno::keyPressEvent(QKeyEvent* evento) {
    // Row keys go first; the button's own handling sees only what teclaDeFila did not take.
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonVentaTurno::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor linea = palette().color(QPalette::Midlight);
    p.setPen(linea);
    // The separator starts 16 pixels in, level with the layout's left margin.
    p.drawLine(rect().bottomLeft() + QPoint(16, 0), rect().bottomRight());
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown()});
}

} // namespace pos::app
