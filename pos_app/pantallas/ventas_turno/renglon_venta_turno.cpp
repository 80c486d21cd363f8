#include "pantallas/ventas_turno/renglon_venta_turno.h"

#include "dominio/dinero.h"
#include "dominio/fechas.h"
#include "widgets/estilo.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace pos::app {

namespace {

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
    return instante ? fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : venta.fecha;
}

RenglonVentaTurno::RenglonVentaTurno(const db::Venta& venta, bool puedeCancelar, QWidget* padre)
    : QAbstractButton(padre), m_venta(venta) {
    setObjectName(QStringLiteral("renglonVenta"));
    setText(tituloVentaTurno(venta));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* titulo = new QLabel(tituloVentaTurno(venta), this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fuenteEscalada(titulo, 1.05, true));
    auto* detalle = new QLabel(detalleVentaTurno(venta), this);
    detalle->setObjectName(QStringLiteral("detalle"));
    detalle->setWordWrap(true);
    if (venta.estado == kCancelada) {
        hacerTextoError(detalle);
    } else {
        hacerTextoSecundario(detalle);
    }
    for (QWidget* w : {static_cast<QWidget*>(titulo), static_cast<QWidget*>(detalle)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(titulo);
    textos->addWidget(detalle);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 8, 12, 8);
    capa->setSpacing(12);
    capa->addLayout(textos, 1);
    if (puedeCancelar && venta.estado == kPagada) {
        auto* boton = new QPushButton(QStringLiteral("Cancelar"), this);
        boton->setObjectName(QStringLiteral("cancelar"));
        boton->setAutoDefault(false);
        boton->setFlat(true);
        boton->setCursor(Qt::PointingHandCursor);
        boton->setMinimumHeight(36);
        seguirTema(boton, [boton] {
            QPalette p = boton->palette();
            p.setColor(QPalette::ButtonText, colorError(p));
            boton->setPalette(p);
        });
        connect(boton, &QPushButton::clicked, this, &RenglonVentaTurno::cancelar);
        capa->addWidget(boton);
    }
}

QSize RenglonVentaTurno::sizeHint() const {
    return {320, std::max(60, layout()->sizeHint().height())};
}

void RenglonVentaTurno::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor linea = palette().color(QPalette::Midlight);
    p.setPen(linea);
    p.drawLine(rect().bottomLeft() + QPoint(16, 0), rect().bottomRight());
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown()});
}

} // namespace pos::app
