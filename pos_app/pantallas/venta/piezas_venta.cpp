/*
 * Builds the labels, icons and icon buttons that the sale screen's rows and suggestions share. A
 * button's picture travels as a DibujoIcono, a function from colour to icon, so botonIcono can ask
 * for it again in the palette's current text colour. deIcono and dePropio wrap the two picture
 * sources in that form.
 */
#include "pantallas/venta/piezas_venta.h"

#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace pos::app {

QLabel* etiqueta(const QString& nombre, const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName(nombre);
    return l;
}

QLabel* ajustada(const QString& nombre, const QString& texto, int maxLineas) {
    auto* l = new EtiquetaAjustada(maxLineas);
    l->setObjectName(nombre);
    l->setText(texto);
    return l;
}

QIcon iconoPropio(DibujoPropio cual, const QColor& color) {
    QIcon resultado;
    for (const int escala : {1, 2}) {
        QPixmap imagen(24 * escala, 24 * escala);
        // The device pixel ratio keeps the drawing coordinates at 24 by 24 for both pixmaps: at
        // scale 2 the image has 48 by 48 pixels, yet the same points apply.
        imagen.setDevicePixelRatio(escala);
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (cual == DibujoPropio::menos) {
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
        } else {
            p.drawLine(QPointF(7, 7), QPointF(17, 17));
            p.drawLine(QPointF(17, 7), QPointF(7, 17));
        }
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        resultado.addPixmap(imagen);
    }
    return resultado;
}

DibujoIcono deIcono(Icono cual) {
    return [cual](const QColor& c) { return icono(cual, c); };
}

DibujoIcono dePropio(DibujoPropio cual) {
    return [cual](const QColor& c) { return iconoPropio(cual, c); };
}

QToolButton* botonIcono(const QString& nombre, const QString& ayuda, DibujoIcono dibujo) {
    auto* b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(ayuda);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(22, 22));
    b->setMinimumSize(36, 36);
    seguirTema(b, [b, dibujo = std::move(dibujo)] { b->setIcon(dibujo(b->palette().color(QPalette::WindowText))); });
    return b;
}

} // namespace pos::app
