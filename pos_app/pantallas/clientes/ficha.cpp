/*
 * Shows an icon beside a text and paints a rounded outline around both, in the palette's Mid
 * colour and without a fill.
 */
#include "pantallas/clientes/ficha.h"

#include "widgets/estilo.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pos::app {

Ficha::Ficha(const QString& nombre, Icono cual, const QString& texto) {
    setObjectName(nombre);
    auto* imagen = new QLabel(this);
    imagen->setFixedSize(18, 18);
    auto* etiqueta = new QLabel(texto, this);
    etiqueta->setObjectName(QStringLiteral("texto"));
    seguirTema(imagen, [imagen, cual] {
        imagen->setPixmap(icono(cual, colorPrimario(imagen->palette())).pixmap(QSize(18, 18)));
    });
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(10, 4, 12, 4);
    capa->setSpacing(6);
    capa->addWidget(imagen);
    capa->addWidget(etiqueta);
}

void Ficha::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on whole pixels: a 100 by 30 widget draws a
    // 99 by 29 outline, crisp and not cut at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace pos::app
