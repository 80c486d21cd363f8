#include "pantallas/venta/tarjeta_acceso.h"

#include "tema.h"
#include "widgets/estilo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <optional>

namespace pos::app {

namespace {

constexpr QSize kTarjeta(136, 92);
constexpr int kIconoTarjeta = 28;

// The available card an arrow leads to from `desde`, by where the cards are drawn: Down and Up to the nearest one
// below or above in the same column, Left and Right to the nearest one along the same row; dimmed cards are passed
// over. None when there is none that way: an arrow never leads across.
TarjetaAcceso* vecina(const TarjetaAcceso* desde, int tecla) {
    const QRect de = desde->geometry();
    TarjetaAcceso* mejor = nullptr;
    int distanciaMejor = 0;
    for (auto* otra : desde->parentWidget()->findChildren<TarjetaAcceso*>(Qt::FindDirectChildrenOnly)) {
        const QRect a = otra->geometry();
        if (otra == desde || !otra->disponible() || otra->isHidden()) {
            continue;
        }
        const int dx = a.center().x() - de.center().x();
        const int dy = a.center().y() - de.center().y();
        const bool mismaFila = a.center().y() >= de.top() && a.center().y() <= de.bottom();
        const bool mismaColumna = a.center().x() >= de.left() && a.center().x() <= de.right();
        std::optional<int> distancia; // along the arrow
        switch (tecla) {
        case Qt::Key_Down:
            if (mismaColumna && a.center().y() > de.bottom()) {
                distancia = dy;
            }
            break;
        case Qt::Key_Up:
            if (mismaColumna && a.center().y() < de.top()) {
                distancia = -dy;
            }
            break;
        case Qt::Key_Right:
            if (mismaFila && a.center().x() > de.right()) {
                distancia = dx;
            }
            break;
        case Qt::Key_Left:
            if (mismaFila && a.center().x() < de.left()) {
                distancia = -dx;
            }
            break;
        default:
            break;
        }
        if (distancia && (!mejor || *distancia < distanciaMejor)) {
            mejor = otra;
            distanciaMejor = *distancia;
        }
    }
    return mejor;
}

} // namespace

TarjetaAcceso::TarjetaAcceso(const AccesoRapido& acceso, QWidget* padre)
    : QAbstractButton(padre), m_icono(acceso.icono), m_disponible(static_cast<bool>(acceso.accion)) {
    setObjectName(acceso.nombre);
    setText(acceso.etiqueta);
    setToolTip(acceso.etiqueta);
    setCursor(m_disponible ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_disponible ? Qt::StrongFocus : Qt::NoFocus);
    // Inert: neither taps nor keys reach it.
    setEnabled(m_disponible);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TarjetaAcceso::sizeHint() const {
    return kTarjeta;
}

QSize TarjetaAcceso::minimumSizeHint() const {
    return {72, kTarjeta.height()};
}

void TarjetaAcceso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacidad());
    // Drawn with the active colours in either state: only the opacity tells an unavailable entry.
    const QPalette paleta = QApplication::palette();
    QColor fondo = colorSuperficieTenue(paleta);
    if (isDown()) {
        fondo = fondo.darker(115);
    } else if (underMouse() && m_disponible) {
        fondo = fondo.darker(106);
    }
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    p.fillPath(forma, fondo);
    if (hasFocus()) {
        pintarFoco(&p, QRectF(rect()), colorPrimario(paleta), 12);
    }
    const QRect zonaIcono((width() - kIconoTarjeta) / 2, 14, kIconoTarjeta, kIconoTarjeta);
    icono(m_icono, colorPrimario(paleta)).paint(&p, zonaIcono);

    // The label on at most two lines, centred; what does not fit ends in "…".
    p.setPen(colorSobreSuperficieTenue(paleta));
    const QFontMetrics medidas(font());
    const QRect zonaTexto(6, zonaIcono.bottom() + 8, width() - 12, height() - zonaIcono.bottom() - 12);
    QTextLayout disposicion(text(), font());
    disposicion.beginLayout();
    QStringList lineas;
    int inicio = 0;
    while (lineas.size() < 2) {
        QTextLine linea = disposicion.createLine();
        if (!linea.isValid()) {
            break;
        }
        linea.setLineWidth(zonaTexto.width());
        inicio = linea.textStart();
        lineas << text().mid(linea.textStart(), linea.textLength()).trimmed();
    }
    disposicion.endLayout();
    if (lineas.size() == 2 && inicio + lineas[1].size() < text().trimmed().size()) {
        lineas[1] = medidas.elidedText(text().mid(inicio), Qt::ElideRight, zonaTexto.width());
    }
    for (int i = 0; i < lineas.size(); ++i) {
        const QRect renglon(zonaTexto.left(), zonaTexto.top() + i * medidas.height(), zonaTexto.width(),
                            medidas.height());
        p.drawText(renglon, Qt::AlignHCenter | Qt::AlignTop, lineas[i]);
    }
}

void TarjetaAcceso::keyPressEvent(QKeyEvent* evento) {
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        animateClick();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (TarjetaAcceso* siguiente = vecina(this, evento->key())) {
            siguiente->setFocus(Qt::OtherFocusReason);
        }
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(evento);
}

} // namespace pos::app
