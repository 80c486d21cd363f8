#include "pantallas/venta/panel_sugerencias.h"

#include "pantallas/venta/sugerencia.h"
#include "widgets/estilo.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QScrollArea>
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
    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capa = new QVBoxLayout(filas);
    m_capa->setContentsMargins(0, 4, 0, 4);
    m_capa->setSpacing(0);
    m_desplazamiento = new QScrollArea(this);
    m_desplazamiento->setObjectName(QStringLiteral("desplazamiento"));
    m_desplazamiento->setFrameShape(QFrame::NoFrame);
    m_desplazamiento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_desplazamiento->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the capture field
    m_desplazamiento->setWidgetResizable(true);
    m_desplazamiento->setWidget(filas);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_desplazamiento);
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
    m_marcada = -1;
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
    // Shown at once: a row added to a card already on screen would show only when the event loop comes round, and
    // until then the card's layout counts it as nothing, so the card was placed as thin as its margins.
    for (Sugerencia* s : std::as_const(m_botones)) {
        s->show();
    }
    setVisible(!m_botones.isEmpty());
    colocar();
}

void PanelSugerencias::colocar() {
    if (m_botones.isEmpty()) {
        return;
    }
    const QWidget* zona = parentWidget();
    const int ancho = std::max(0, zona->width() - 24);
    // The rows' height at the width they get inside the outline: a name that wraps takes its second line there.
    QWidget* filas = m_desplazamiento->widget();
    const int marco = 2 * frameWidth();
    int altoFilas = filas->hasHeightForWidth() ? filas->heightForWidth(std::max(1, ancho - marco)) : -1;
    if (altoFilas < 0) {
        altoFilas = filas->sizeHint().height();
    }
    const int alto = std::min(zona->height(), altoFilas + marco);
    setGeometry(12, 0, ancho, alto);
    raise();
}

void PanelSugerencias::marcar(int indice) {
    m_marcada = indice >= 0 && indice < m_botones.size() ? indice : -1;
    for (int i = 0; i < m_botones.size(); ++i) {
        m_botones[i]->ponerMarcada(m_verMarca && i == m_marcada);
    }
    if (m_marcada >= 0) {
        m_desplazamiento->ensureWidgetVisible(m_botones[m_marcada], 0, 0);
    }
}

void PanelSugerencias::verMarca(bool ver) {
    m_verMarca = ver;
    marcar(m_marcada);
}

bool PanelSugerencias::elegirMarcada() {
    if (m_marcada < 0) {
        return false;
    }
    m_botones[m_marcada]->click();
    return true;
}

} // namespace pos::app
