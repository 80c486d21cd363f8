#include "pantallas/venta/panel_sugerencias.h"

#include "pantallas/venta/sugerencia.h"
#include "widgets/estilo.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

PanelSugerencias::PanelSugerencias(EstadoApp& estado, QWidget* zona) : QFrame(zona), m_estado(estado) {
    setObjectName(QStringLiteral("sugerencias"));
    setAutoFillBackground(true);
    // A card over the lines: an outline and a soft shadow set it apart from the rows under it.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setForegroundRole(QPalette::Mid);
    auto* sombra = new QGraphicsDropShadowEffect(this);
    sombra->setBlurRadius(18);
    sombra->setOffset(0, 4);
    sombra->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(sombra);
    seguirTema(this, [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
        setPalette(p);
    });
    m_capa = new QVBoxLayout(this);
    m_capa->setContentsMargins(1, 4, 1, 4);
    m_capa->setSpacing(0);
    hide();
}

void PanelSugerencias::mostrar(const std::vector<db::Producto>& productos,
                               const std::vector<db::EntradaCatalogoBase>& entradas) {
    for (Sugerencia* s : std::as_const(m_botones)) {
        m_capa->removeWidget(s);
        s->hide();
        s->deleteLater(); // it may be the one being tapped
    }
    m_botones.clear();
    for (const db::Producto& p : productos) {
        auto* s = new Sugerencia(m_estado, p, this);
        connect(s, &QAbstractButton::clicked, this, [this, p] { emit productoElegido(p); });
        m_capa->addWidget(s);
        m_botones.append(s);
    }
    for (const db::EntradaCatalogoBase& e : entradas) {
        auto* s = new Sugerencia(e, this);
        connect(s, &QAbstractButton::clicked, this, [this, e] { emit entradaElegida(e); });
        m_capa->addWidget(s);
        m_botones.append(s);
    }
    setVisible(!m_botones.isEmpty());
    colocar();
}

void PanelSugerencias::colocar() {
    if (m_botones.isEmpty()) {
        return;
    }
    const QWidget* zona = parentWidget();
    const int alto = std::min(zona->height(), sizeHint().height());
    setGeometry(12, 0, std::max(0, zona->width() - 24), alto);
    raise();
}

} // namespace pos::app
