/*
 * Draws the program's icons as vector paths on a grid of 24 by 24 units, with y growing downwards,
 * and hands them out as QIcons. icono() stores the picture, colour and form in an engine. When Qt
 * asks that engine for the icon, pintar has dibujo build the paths through the function of the
 * icon's group, scales the grid to the box, and strokes or fills them. Paths are built anew for
 * each painting and nothing is shared between icons.
 */
#include "widgets/iconos.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace pos::app {

namespace {

// In grid units, so it scales with the icon: an icon 48 pixels wide gets lines of 3.6 pixels.
constexpr qreal kGrosor = 1.8;

// One picture: the closed shapes (outlined, or filled in the filled form) and the lines drawn over them (cut out of
// the filled shapes).
struct Dibujo {
    QPainterPath formas;
    // Not only open lines: a circle put here is cut out as a ring in the filled form, and its
    // inside stays filled.
    QPainterPath lineas;
};

// Takes two opposite corners, not a corner and a size.
void rectangulo(QPainterPath& p, qreal x0, qreal y0, qreal x1, qreal y1, qreal radio = 1.5) {
    p.addRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), radio, radio);
}

// Each call starts a subpath of its own with moveTo, so several lines can share one path without
// being joined. The list needs at least one point, because the first is read unconditionally.
void linea(QPainterPath& p, std::initializer_list<QPointF> puntos) {
    auto it = puntos.begin();
    p.moveTo(*it);
    for (++it; it != puntos.end(); ++it) {
        p.lineTo(*it);
    }
}

// A closed outline through the points.
void poligono(QPainterPath& p, std::initializer_list<QPointF> puntos) {
    QPainterPath contorno;
    contorno.addPolygon(QPolygonF(QList<QPointF>(puntos)));
    // Adds the side from the last point back to the first, so callers don't repeat the first
    // point.
    contorno.closeSubpath();
    p.addPath(contorno);
}

void circulo(QPainterPath& p, qreal x, qreal y, qreal r) {
    p.addEllipse(QPointF(x, y), r, r);
}

// The cloud outline the cloud icons share.
QPainterPath contornoNube() {
    QPainterPath nube;
    nube.moveTo(7, 19);
    nube.cubicTo(3.5, 19, 2, 16.5, 2.5, 14.5);
    nube.cubicTo(3, 12.5, 5, 11.2, 7, 11.5);
    nube.cubicTo(7.5, 7.5, 10.5, 5, 14, 5.5);
    nube.cubicTo(17.5, 6, 19.5, 9, 19.2, 11.8);
    nube.cubicTo(21.2, 12.2, 22.2, 14, 21.8, 16);
    nube.cubicTo(21.4, 18, 19.8, 19, 18, 19);
    nube.closeSubpath();
    return nube;
}

// The pictures of the store links: clouds, the server, a link, a key and an upload.
void dibujoEnlace(Icono cual, Dibujo& d) {
    auto& f = d.formas;
    auto& l = d.lineas;
    switch (cual) {
    case Icono::nube:
        f.addPath(contornoNube());
        break;
    case Icono::nubeListo:
        f.addPath(contornoNube());
        linea(l, {{8.5, 13.5}, {11, 16}, {15.5, 11.5}});
        break;
    case Icono::nubeTachada:
        f.addPath(contornoNube());
        linea(l, {{3, 3}, {21, 21}});
        break;
    case Icono::servidor:
        rectangulo(f, 3.5, 4, 20.5, 10.5);
        rectangulo(f, 3.5, 13.5, 20.5, 20);
        linea(l, {{7, 7.25}, {9, 7.25}});
        linea(l, {{7, 16.75}, {9, 16.75}});
        break;
    case Icono::enlace:
        // Both links span 11 units and overlap between x = 10.5 and x = 13.5, which makes them
        // look joined.
        f.addRoundedRect(QRectF(2.5, 8.5, 11, 7), 3.5, 3.5);
        f.addRoundedRect(QRectF(10.5, 8.5, 11, 7), 3.5, 3.5);
        break;
    case Icono::llave:
        circulo(f, 7.5, 12, 4);
        // The shaft starts at x = 11.5, the right edge of the ring: centre 7.5 plus radius 4.
        linea(l, {{11.5, 12}, {21, 12}, {21, 15.5}});
        linea(l, {{17.5, 12}, {17.5, 15}});
        break;
    case Icono::subir:
        // There is no closed shape here, so pintar draws this picture the same way in both forms.
        linea(l, {{12, 15}, {12, 3.5}});
        linea(l, {{7.5, 8}, {12, 3.5}, {16.5, 8}});
        linea(l, {{4, 14}, {4, 20}, {20, 20}, {20, 14}});
        break;
    default:
        break;
    }
}

// The drawings of ventas, clientes, productos, inventario, mas, salir, chevron, atras, adelante.
void dibujar1(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::ventas:
        rectangulo(f, 3, 11, 21, 20);
        rectangulo(f, 6, 3.5, 15, 8.5, 1);
        linea(l, {{10.5, 8.5}, {10.5, 11}});
        linea(l, {{7, 14.5}, {9, 14.5}});
        linea(l, {{11, 14.5}, {13, 14.5}});
        linea(l, {{15, 14.5}, {17, 14.5}});
        linea(l, {{7, 17}, {17, 17}});
        break;
    case Icono::clientes: {
        circulo(f, 9, 8, 3.2);
        circulo(f, 16.5, 9, 2.6);
        QPainterPath cuerpo;
        cuerpo.moveTo(2.5, 20);
        cuerpo.cubicTo(2.5, 14, 15.5, 14, 15.5, 20);
        cuerpo.closeSubpath();
        f.addPath(cuerpo);
        QPainterPath otro;
        // The second body is only the part seen beside the first: its inner edge curves from
        // (14.5, 15.2) down to (17, 20), so the two outlines don't cross.
        otro.moveTo(17, 20);
        otro.lineTo(21.5, 20);
        otro.cubicTo(21.5, 15.5, 17.5, 14.2, 14.5, 15.2);
        otro.cubicTo(16.2, 16.3, 17, 18, 17, 20);
        otro.closeSubpath();
        f.addPath(otro);
        break;
    }
    case Icono::productos:
        rectangulo(f, 2.5, 4, 21.5, 8.5, 1);
        rectangulo(f, 4, 8.5, 20, 20.5, 1);
        linea(l, {{9.5, 12.5}, {14.5, 12.5}});
        break;
    case Icono::inventario: {
        QPainterPath casa;
        casa.moveTo(3, 9.5);
        casa.lineTo(12, 4);
        casa.lineTo(21, 9.5);
        casa.lineTo(21, 20.5);
        casa.lineTo(3, 20.5);
        casa.closeSubpath();
        f.addPath(casa);
        // The frame is open at the bottom because it ends on the base of the building, also at y =
        // 20.5.
        linea(l, {{7, 20.5}, {7, 12.5}, {17, 12.5}, {17, 20.5}});
        linea(l, {{7, 15.5}, {17, 15.5}});
        linea(l, {{7, 18}, {17, 18}});
        break;
    }
    case Icono::mas:
        circulo(f, 5, 12, 2);
        circulo(f, 12, 12, 2);
        circulo(f, 19, 12, 2);
        break;
    case Icono::salir:
        linea(l, {{11, 4}, {5, 4}, {5, 20}, {11, 20}});
        linea(l, {{10, 12}, {20, 12}});
        linea(l, {{16, 8}, {20, 12}, {16, 16}});
        break;
    case Icono::chevron:
        linea(l, {{9, 6}, {15, 12}, {9, 18}});
        break;
    case Icono::atras:
        linea(l, {{20, 12}, {4.5, 12}});
        linea(l, {{10.5, 6}, {4.5, 12}, {10.5, 18}});
        break;
    case Icono::adelante:
        linea(l, {{4, 12}, {19.5, 12}});
        linea(l, {{13.5, 6}, {19.5, 12}, {13.5, 18}});
        break;
    default:
        break;
    }
}

// The drawings of listo, recibo, efectivo, camion, grafica, etiqueta, cajon.
void dibujar2(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::listo:
        linea(l, {{4.5, 12.5}, {9.5, 17.5}, {19.5, 7}});
        break;
    case Icono::recibo: {
        QPainterPath hoja;
        hoja.moveTo(5, 3);
        hoja.lineTo(19, 3);
        hoja.lineTo(19, 21);
        // Cuts the torn lower edge from right to left in four teeth of 3.5, the sheet's whole
        // width of 14. The first goes through (17.25, 19.5) to (15.5, 21) and the last ends at x =
        // 5, from where closing the path draws the left side.
        for (int i = 0; i < 4; ++i) {
            hoja.lineTo(19 - 3.5 * i - 1.75, 19.5);
            hoja.lineTo(19 - 3.5 * (i + 1), 21);
        }
        hoja.closeSubpath();
        f.addPath(hoja);
        linea(l, {{8.5, 8}, {15.5, 8}});
        linea(l, {{8.5, 11.5}, {15.5, 11.5}});
        linea(l, {{8.5, 15}, {12.5, 15}});
        break;
    }
    case Icono::efectivo:
        rectangulo(f, 2, 6, 22, 18, 1.5);
        // Goes with the lines so that it still shows as a ring cut into the filled note.
        circulo(l, 12, 12, 2.8);
        linea(l, {{5.5, 9.5}, {5.5, 9.5}});
        linea(l, {{18.5, 14.5}, {18.5, 14.5}});
        break;
    case Icono::camion:
        // The box and the cab share the edge at x = 14.5, and both stand on y = 16.5. The wheels,
        // centred at y = 18, reach down to 20.
        rectangulo(f, 2, 6, 14.5, 16.5, 1);
        {
            QPainterPath cabina;
            cabina.moveTo(14.5, 9.5);
            cabina.lineTo(18.5, 9.5);
            cabina.lineTo(22, 13);
            cabina.lineTo(22, 16.5);
            cabina.lineTo(14.5, 16.5);
            cabina.closeSubpath();
            f.addPath(cabina);
        }
        circulo(f, 6.5, 18, 2);
        circulo(f, 17.5, 18, 2);
        break;
    case Icono::grafica:
        rectangulo(f, 4, 12, 8, 20, 1);
        rectangulo(f, 10, 5, 14, 20, 1);
        rectangulo(f, 16, 9, 20, 20, 1);
        break;
    case Icono::etiqueta: {
        QPainterPath t;
        t.moveTo(3, 3.5);
        t.lineTo(11.5, 3.5);
        t.lineTo(20.5, 12.5);
        t.lineTo(12.5, 20.5);
        t.lineTo(3.5, 11.5);
        t.closeSubpath();
        f.addPath(t);
        // With a line of 1.8 this radius gives a ring from 0.4 to 2.2 units, so the filled tag
        // keeps a small dot inside its hole.
        circulo(l, 7.5, 8, 1.3);
        break;
    }
    case Icono::cajon:
        rectangulo(f, 3, 4, 21, 20, 1.5);
        linea(l, {{3, 12}, {21, 12}});
        linea(l, {{9.5, 15.5}, {14.5, 15.5}});
        linea(l, {{9.5, 8}, {14.5, 8}});
        break;
    default:
        break;
    }
}

// The drawings of ajustes, imagen, galeria, borrar, buscar, persona, personaMas, empresa.
void dibujar3(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::ajustes: {
        QPainterPath rueda;
        const int dientes = 8;
        for (int i = 0; i < dientes * 4; ++i) {
            // Each tooth: two points on the outer circle, two on the inner one.
            const qreal angulo = (i / (dientes * 4.0)) * 2 * std::numbers::pi - std::numbers::pi / (dientes * 4.0);
            const qreal radio = (i % 4 == 0 || i % 4 == 1) ? 9.5 : 7.2;
            const QPointF punto(12 + radio * std::cos(angulo), 12 + radio * std::sin(angulo));
            if (i == 0) {
                rueda.moveTo(punto);
            } else {
                rueda.lineTo(punto);
            }
        }
        rueda.closeSubpath();
        f.addPath(rueda);
        circulo(l, 12, 12, 2.8);
        break;
    }
    case Icono::imagen:
        rectangulo(f, 3, 4.5, 21, 19.5, 2);
        circulo(l, 8.5, 9.5, 1.6);
        linea(l, {{3.5, 17.5}, {9, 12.5}, {13, 16}, {15.5, 13.5}, {20.5, 18}});
        break;
    case Icono::galeria:
        rectangulo(f, 6.5, 3, 21, 15.5, 2);
        // Only the left and lower edges of a second picture, so it seems to lie behind the first.
        linea(l, {{3, 7.5}, {3, 19}, {3.5, 20.5}, {5, 21}, {16.5, 21}});
        circulo(l, 11, 7.5, 1.4);
        linea(l, {{7, 14}, {11.5, 10}, {14.5, 12.8}, {16.5, 11}, {20.5, 14.5}});
        break;
    case Icono::borrar:
        rectangulo(f, 6, 7, 18, 21, 1.5);
        // The lid is wider than the bin and lies on its top edge at y = 7, where the handle also
        // starts and ends.
        linea(l, {{3.5, 7}, {20.5, 7}});
        linea(l, {{9.5, 7}, {9.5, 4}, {14.5, 4}, {14.5, 7}});
        linea(l, {{10, 11}, {10, 17}});
        linea(l, {{14, 11}, {14, 17}});
        break;
    case Icono::buscar:
        circulo(f, 10.5, 10.5, 6.5);
        // The handle starts about 7.1 units from the centre, just past the radius of 6.5; half the
        // line's thickness covers the gap, so it looks attached.
        linea(l, {{15.5, 15.5}, {20.5, 20.5}});
        break;
    case Icono::persona:
    case Icono::personaMas: {
        // With the plus sign the figure moves 2 units left: its body then spans 2.5 to 17.5, and
        // the sign sits at the upper right, centred on (20, 9).
        const qreal x = cual == Icono::persona ? 12 : 10;
        circulo(f, x, 8, 3.5);
        QPainterPath cuerpo;
        cuerpo.moveTo(x - 7.5, 20);
        cuerpo.cubicTo(x - 7.5, 13.5, x + 7.5, 13.5, x + 7.5, 20);
        cuerpo.closeSubpath();
        f.addPath(cuerpo);
        if (cual == Icono::personaMas) {
            linea(l, {{20, 6}, {20, 12}});
            linea(l, {{17, 9}, {23, 9}});
        }
        break;
    }
    case Icono::empresa:
        // The two buildings share the wall at x = 14; a change to one rectangle has to be matched
        // in the other.
        rectangulo(f, 4, 3.5, 14, 20.5, 1);
        rectangulo(f, 14, 9, 20.5, 20.5, 1);
        linea(l, {{7.5, 7.5}, {10.5, 7.5}});
        linea(l, {{7.5, 11}, {10.5, 11}});
        linea(l, {{7.5, 14.5}, {10.5, 14.5}});
        linea(l, {{16.5, 13}, {18, 13}});
        linea(l, {{16.5, 16.5}, {18, 16.5}});
        break;
    default:
        break;
    }
}

// The drawings of telefono, correo, lugar, notas, credito, calendario, agregar, editar.
void dibujar4(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::telefono: {
        QPainterPath auricular;
        auricular.moveTo(5, 4);
        auricular.lineTo(9, 4);
        auricular.lineTo(10.5, 8.5);
        auricular.lineTo(8.5, 10);
        auricular.cubicTo(9.5, 12.5, 11.5, 14.5, 14, 15.5);
        auricular.lineTo(15.5, 13.5);
        auricular.lineTo(20, 15);
        auricular.lineTo(20, 19);
        // The inner curve ends at the starting point (5, 4), so closing the path adds no further
        // side.
        auricular.cubicTo(11, 20, 4, 13, 5, 4);
        auricular.closeSubpath();
        f.addPath(auricular);
        break;
    }
    case Icono::correo:
        rectangulo(f, 3, 5.5, 21, 18.5, 1.5);
        linea(l, {{3.5, 7}, {12, 13}, {20.5, 7}});
        break;
    case Icono::lugar: {
        QPainterPath pin;
        // Starts at the tip and goes round clockwise. The control points mirror each other about x
        // = 12, so a change on one side needs its twin on the other. The pin is widest at y = 9.5,
        // the height of its hole.
        pin.moveTo(12, 21.5);
        pin.cubicTo(6, 15, 5, 12, 5, 9.5);
        pin.cubicTo(5, 5.5, 8, 2.5, 12, 2.5);
        pin.cubicTo(16, 2.5, 19, 5.5, 19, 9.5);
        pin.cubicTo(19, 12, 18, 15, 12, 21.5);
        pin.closeSubpath();
        f.addPath(pin);
        circulo(l, 12, 9.5, 2.5);
        break;
    }
    case Icono::notas:
        rectangulo(f, 4.5, 3, 19.5, 21, 1.5);
        linea(l, {{8, 8}, {16, 8}});
        linea(l, {{8, 12}, {16, 12}});
        linea(l, {{8, 16}, {13, 16}});
        break;
    case Icono::credito:
        rectangulo(f, 2.5, 5, 21.5, 19, 2);
        // The stripe runs from edge to edge of the card, so in the filled form it cuts the card in
        // two parts.
        linea(l, {{2.5, 9.5}, {21.5, 9.5}});
        linea(l, {{6, 15}, {10, 15}});
        break;
    case Icono::calendario:
        rectangulo(f, 3.5, 5, 20.5, 20.5, 1.5);
        linea(l, {{3.5, 10}, {20.5, 10}});
        linea(l, {{8, 3}, {8, 7}});
        linea(l, {{16, 3}, {16, 7}});
        break;
    case Icono::agregar:
        linea(l, {{12, 5}, {12, 19}});
        linea(l, {{5, 12}, {19, 12}});
        break;
    case Icono::editar: {
        QPainterPath lapiz;
        lapiz.moveTo(4, 20);
        lapiz.lineTo(5, 15.5);
        lapiz.lineTo(15.5, 5);
        lapiz.lineTo(19, 8.5);
        lapiz.lineTo(8.5, 19);
        lapiz.closeSubpath();
        f.addPath(lapiz);
        // Crosses the pencil near its upper end, parallel to the end's own edge.
        linea(l, {{13, 7.5}, {16.5, 11}});
        break;
    }
    default:
        break;
    }
}

// The drawings of bascula, impresora, carrito, entrada, porcentaje, compartir, quitar, candado, rayo.
void dibujar5(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::bascula:
        rectangulo(f, 4, 13, 20, 20.5, 1.5);
        linea(l, {{12, 13}, {12, 8}});
        linea(l, {{4.5, 8}, {19.5, 8}});
        linea(l, {{9, 17}, {15, 17}});
        break;
    case Icono::impresora:
        rectangulo(f, 3, 9, 21, 17, 1.5);
        rectangulo(f, 7, 3.5, 17, 9, 0.5);
        // The lower sheet starts at y = 14, inside the body, and ends 3.5 units below it, as if
        // coming out; the upper one stops at the body's top, y = 9.
        rectangulo(f, 7, 14, 17, 20.5, 0.5);
        linea(l, {{17.5, 11.5}, {18, 11.5}});
        break;
    case Icono::carrito:
        // One stroke for the handle, the basket's back and floor, its front, and the rim back to x
        // = 6.
        linea(l, {{2.5, 4}, {5, 4}, {7.5, 16}, {18.5, 16}, {20.5, 8}, {6, 8}});
        circulo(f, 9, 19.5, 1.5);
        circulo(f, 17, 19.5, 1.5);
        linea(l, {{10, 12}, {16, 12}});
        linea(l, {{13.5, 10}, {16, 12}, {13.5, 14}});
        break;
    case Icono::entrada:
        linea(l, {{13, 4}, {19.5, 4}, {19.5, 20}, {13, 20}});
        linea(l, {{3.5, 12}, {14, 12}});
        linea(l, {{10.5, 8.5}, {14, 12}, {10.5, 15.5}});
        break;
    case Icono::porcentaje:
        circulo(f, 7.5, 7.5, 2.5);
        circulo(f, 16.5, 16.5, 2.5);
        linea(l, {{18.5, 5.5}, {5.5, 18.5}});
        break;
    case Icono::compartir:
        circulo(f, 17.5, 5.5, 2.5);
        circulo(f, 6.5, 12, 2.5);
        circulo(f, 17.5, 18.5, 2.5);
        linea(l, {{8.7, 10.7}, {15.3, 6.8}});
        linea(l, {{8.7, 13.3}, {15.3, 17.2}});
        break;
    case Icono::quitar:
        // The same bar as the horizontal one of agregar, so the two match when shown side by side.
        linea(l, {{5, 12}, {19, 12}});
        break;
    case Icono::candado: {
        rectangulo(f, 5, 10.5, 19, 20.5);
        QPainterPath arco;
        arco.moveTo(8, 10.5);
        arco.lineTo(8, 7.5);
        // Angles grow counterclockwise in Qt, so a sweep of -180 from 180 degrees goes from (8,
        // 7.5) over the top to (16, 7.5). The straight pieces on both sides reach the body at y =
        // 10.5.
        arco.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        arco.lineTo(16, 10.5);
        l.addPath(arco);
        linea(l, {{12, 14.5}, {12, 16.5}});
        break;
    }
    case Icono::rayo: {
        QPainterPath rayo;
        rayo.moveTo(13.5, 2.5);
        rayo.lineTo(5, 13.5);
        rayo.lineTo(11.5, 13.5);
        rayo.lineTo(10.5, 21.5);
        rayo.lineTo(19, 10.5);
        rayo.lineTo(12.5, 10.5);
        rayo.closeSubpath();
        f.addPath(rayo);
        break;
    }
    default:
        break;
    }
}

// The drawings of guardar, carpeta, respaldo, restaurar. The last two consist of lines alone, so
// they look the same filled or not.
void dibujar6(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::guardar:
        poligono(f, {{4, 4}, {16.5, 4}, {20, 7.5}, {20, 20}, {4, 20}});
        linea(l, {{8, 4}, {8, 8.5}, {15, 8.5}, {15, 4}});
        linea(l, {{7.5, 20}, {7.5, 14}, {16.5, 14}, {16.5, 20}});
        break;
    case Icono::carpeta:
        poligono(f, {{3, 6}, {9.5, 6}, {11.5, 8.5}, {21, 8.5}, {21, 19.5}, {3, 19.5}});
        linea(l, {{3, 11.5}, {21, 11.5}});
        break;
    case Icono::respaldo:
        linea(l, {{3.5, 14}, {3.5, 20}, {20.5, 20}, {20.5, 14}});
        linea(l, {{12, 3.5}, {12, 15}});
        linea(l, {{7.5, 10.5}, {12, 15}, {16.5, 10.5}});
        break;
    case Icono::restaurar: {
        QPainterPath arco;
        // Moves to the start of the arc first; arcTo alone would draw a line to it from the
        // origin. Going clockwise 300 degrees from 160 leaves a gap of 60 on the left, and the
        // arrowhead sits at the arc's starting end.
        arco.arcMoveTo(QRectF(4, 4, 16, 16), 160);
        arco.arcTo(QRectF(4, 4, 16, 16), 160, -300);
        l.addPath(arco);
        linea(l, {{3.2, 7.5}, {4.5, 10.8}, {7.8, 9.6}});
        linea(l, {{12, 8}, {12, 12}, {14.8, 13.8}});
        break;
    }
    default:
        break;
    }
}

// The drawings of kit, limpiar, camara, fotoMas.
void dibujar7(Icono cual, QPainterPath& f, QPainterPath& l) {
    switch (cual) {
    case Icono::kit:
        rectangulo(f, 3, 7.5, 21, 11.5, 1);
        rectangulo(f, 4.5, 11.5, 19.5, 21, 1);
        linea(l, {{12, 7.5}, {12, 21}});
        // Each loop of the bow starts and ends at the knot (12, 7.5), and the second mirrors the
        // first about x = 12.
        linea(l, {{12, 7.5}, {9.5, 4}, {7, 4.5}, {7.5, 7}, {12, 7.5}});
        linea(l, {{12, 7.5}, {14.5, 4}, {17, 4.5}, {16.5, 7}, {12, 7.5}});
        break;
    case Icono::limpiar: {
        linea(l, {{20, 3}, {13, 11}});
        QPainterPath cepillo;
        cepillo.moveTo(11, 9.5);
        cepillo.lineTo(15.5, 13.5);
        cepillo.lineTo(11.5, 21);
        cepillo.lineTo(3.5, 14);
        cepillo.closeSubpath();
        f.addPath(cepillo);
        linea(l, {{7.5, 17.5}, {10.5, 14.5}});
        break;
    }
    case Icono::camara:
        rectangulo(f, 2.5, 7, 21.5, 19.5, 2);
        linea(l, {{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}});
        circulo(l, 12, 13, 3.5);
        break;
    case Icono::fotoMas:
        // The frame stops at (13, 4.5) and (19, 11), leaving its upper right corner open for the
        // plus sign.
        linea(l, {{13, 4.5}, {5, 4.5}, {3, 6.5}, {3, 17.5}, {5, 19.5}, {17, 19.5}, {19, 17.5}, {19, 11}});
        linea(l, {{3.5, 16.5}, {8, 12.5}, {11.5, 15.5}, {13.5, 13.5}, {18.5, 17.5}});
        linea(l, {{19, 2.5}, {19, 8.5}});
        linea(l, {{16, 5.5}, {22, 5.5}});
        break;
    default:
        break;
    }
}

// Sends each icon to the function that draws its group. A new icon needs a case both here and in
// that function: with either one missing, the paths stay empty and pintar draws nothing.
Dibujo dibujo(Icono cual) {
    Dibujo d;
    switch (cual) {
    case Icono::ventas:
    case Icono::clientes:
    case Icono::productos:
    case Icono::inventario:
    case Icono::mas:
    case Icono::salir:
    case Icono::chevron:
    case Icono::atras:
    case Icono::adelante:
        dibujar1(cual, d.formas, d.lineas);
        break;
    case Icono::listo:
    case Icono::recibo:
    case Icono::efectivo:
    case Icono::camion:
    case Icono::grafica:
    case Icono::etiqueta:
    case Icono::cajon:
        dibujar2(cual, d.formas, d.lineas);
        break;
    case Icono::ajustes:
    case Icono::imagen:
    case Icono::galeria:
    case Icono::borrar:
    case Icono::buscar:
    case Icono::persona:
    case Icono::personaMas:
    case Icono::empresa:
        dibujar3(cual, d.formas, d.lineas);
        break;
    case Icono::telefono:
    case Icono::correo:
    case Icono::lugar:
    case Icono::notas:
    case Icono::credito:
    case Icono::calendario:
    case Icono::agregar:
    case Icono::editar:
        dibujar4(cual, d.formas, d.lineas);
        break;
    case Icono::bascula:
    case Icono::impresora:
    case Icono::carrito:
    case Icono::entrada:
    case Icono::porcentaje:
    case Icono::compartir:
    case Icono::quitar:
    case Icono::candado:
    case Icono::rayo:
        dibujar5(cual, d.formas, d.lineas);
        break;
    case Icono::guardar:
    case Icono::carpeta:
    case Icono::respaldo:
    case Icono::restaurar:
        dibujar6(cual, d.formas, d.lineas);
        break;
    case Icono::nube:
    case Icono::nubeListo:
    case Icono::nubeTachada:
    case Icono::servidor:
    case Icono::enlace:
    case Icono::llave:
    case Icono::subir:
        dibujoEnlace(cual, d);
        break;
    case Icono::kit:
    case Icono::limpiar:
    case Icono::camara:
    case Icono::fotoMas:
        dibujar7(cual, d.formas, d.lineas);
        break;
    }
    return d;
}

// Paints one icon centred in the box and leaves the painter's state as it found it.
void pintar(QPainter& p, const QRectF& caja, Icono cual, const QColor& color, bool relleno) {
    const Dibujo d = dibujo(cual);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the picture keeps its proportions. A box of 40 by 24 at
    // the origin gives a side of 24, a shift of (8, 0) and a scale of 1. The shift comes before
    // the scaling because it is in the box's units, not the grid's.
    const qreal lado = std::min(caja.width(), caja.height());
    p.translate(caja.center().x() - lado / 2, caja.center().y() - lado / 2);
    p.scale(lado / 24.0, lado / 24.0);
    QPen lapiz(color, kGrosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A picture of lines alone has nothing to fill, so it is stroked even when the filled form is
    // asked for.
    if (relleno && !d.formas.isEmpty()) {
        QPainterPathStroker trazo;
        // Width, caps and joins must match the pen's, so that both forms of an icon reach equally
        // far: 0.9 units beyond the path.
        trazo.setWidth(kGrosor);
        trazo.setCapStyle(Qt::RoundCap);
        trazo.setJoinStyle(Qt::RoundJoin);
        // The shapes grow by half a line, as their outline would, and the lines are cut out of them.
        QPainterPath lleno = d.formas.united(trazo.createStroke(d.formas));
        if (!d.lineas.isEmpty()) {
            // Subtracting only takes area away, so in this form a line shows only where it crosses
            // a shape.
            lleno = lleno.subtracted(trazo.createStroke(d.lineas));
        }
        p.fillPath(lleno, color);
    } else {
        p.setPen(lapiz);
        // Clears whatever brush the caller had set, which would otherwise fill the shapes.
        p.setBrush(Qt::NoBrush);
        p.drawPath(d.formas);
        p.drawPath(d.lineas);
    }
    p.restore();
}

// Keeps what to draw instead of a bitmap, so the icon is drawn afresh at the size asked for and
// stays sharp.
class MotorIcono : public QIconEngine {
public:
    MotorIcono(Icono cual, QColor color, bool relleno) : m_cual(cual), m_color(color), m_relleno(relleno) {}

    void paint(QPainter* p, const QRect& caja, QIcon::Mode modo, QIcon::State) override {
        QColor color = m_color;
        if (modo == QIcon::Disabled) {
            // Scales the colour's own opacity instead of replacing it: a colour at 0.5 becomes
            // 0.19. The other modes all use the plain colour.
            color.setAlphaF(color.alphaF() * 0.38);
        }
        pintar(*p, caja, m_cual, color, m_relleno);
    }

    QPixmap pixmap(const QSize& tamano, QIcon::Mode modo, QIcon::State estado) override {
        QPixmap imagen(tamano);
        // A new pixmap's contents are undefined, so it is cleared before painting; transparent, to
        // let the background show around the icon.
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        paint(&p, QRect(QPoint(0, 0), tamano), modo, estado);
        return imagen;
    }

    // QIcon calls this when it needs an engine of its own; three plain values are all there is to
    // copy.
    QIconEngine* clone() const override { return new MotorIcono(m_cual, m_color, m_relleno); }

private:
    Icono m_cual;
    QColor m_color;
    bool m_relleno;
};

} // namespace

QIcon icono(Icono cual, const QColor& color, bool relleno) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new MotorIcono(cual, color, relleno));
}

} // namespace pos::app
