/*
 * Lays out one button per section in a strip whose orientation is fixed at construction. A click
 * only emits the section's index. The owner must answer with ponerElegida(), because the buttons
 * are checkable and not exclusive: a click on the chosen one unchecks it until that call sets the
 * marks right.
 */
#include "pantallas/principal/barra_navegacion.h"

#include "widgets/mensajes.h"

#include <QBoxLayout>
#include <QPainter>

namespace pos::app {

namespace {

constexpr int kAnchoRiel = 88;
constexpr int kAltoBarra = 72;

} // namespace

BarraNavegacion::BarraNavegacion(Qt::Orientation orientacion, QWidget* padre)
    : QWidget(padre), m_orientacion(orientacion) {
    auto* capa = new QBoxLayout(orientacion == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    if (orientacion == Qt::Vertical) {
        setObjectName(QStringLiteral("riel"));
        setFixedWidth(kAnchoRiel);
        capa->setContentsMargins(4, 12, 4, 12);
        capa->setSpacing(8);
        // This stretch stays last and holds the destinations at the top of the rail.
        capa->addStretch();
    } else {
        setObjectName(QStringLiteral("barraInferior"));
        setProperty(kPropiedadPie, true); // messages show above it
        setFixedHeight(kAltoBarra);
        capa->setContentsMargins(4, 6, 4, 6);
        capa->setSpacing(0);
    }
}

void BarraNavegacion::ponerSecciones(const QList<Seccion>& secciones) {
    // Deleting a widget also takes it out of the layout, so a rail is left with just its stretch.
    for (Destino* d : std::as_const(m_destinos)) {
        delete d;
    }
    m_destinos.clear();
    auto* capa = static_cast<QBoxLayout*>(layout());
    for (int i = 0; i < secciones.size(); ++i) {
        auto* destino = new Destino(secciones[i], this);
        connect(destino, &QAbstractButton::clicked, this, [this, i] { emit elegida(i); });
        if (m_orientacion == Qt::Vertical) {
            // 88 - 8 = 80, the width left between the two side margins of 4.
            destino->setFixedWidth(kAnchoRiel - 8);
            // Inserting at i puts each destination before the stretch; addWidget() would place it
            // after.
            capa->insertWidget(i, destino);
        } else {
            destino->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            capa->addWidget(destino, 1);
        }
        m_destinos.append(destino);
    }
}

void BarraNavegacion::ponerElegida(int indice) {
    for (int i = 0; i < m_destinos.size(); ++i) {
        // An index outside the list leaves every destination unchecked.
        m_destinos[i]->setChecked(i == indice);
    }
}

QStringList BarraNavegacion::nombres() const {
    QStringList lista;
    for (const Destino* d : m_destinos) {
        lista << d->text();
    }
    return lista;
}

void BarraNavegacion::paintEvent(QPaintEvent*) {
    if (m_orientacion == Qt::Horizontal) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::AlternateBase));
        p.setPen(palette().color(QPalette::Midlight));
        p.drawLine(0, 0, width(), 0);
    }
}

} // namespace pos::app
