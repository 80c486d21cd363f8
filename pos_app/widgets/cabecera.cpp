/*
 * Lays out a header bar as one horizontal row: an optional back arrow, a column with title and
 * subtitle, then the action buttons. The constructor builds only the text column; the arrow and
 * the actions are added on request and handed back with no click action, so the caller connects
 * them.
 */
#include "widgets/cabecera.h"

#include "widgets/estilo.h"
#include "widgets/iconos.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pos::app {

BarraCabecera::BarraCabecera(QWidget* padre)
    : QWidget(padre), m_capa(new QHBoxLayout(this)), m_titulo(new TextoRecortado(this)),
      m_subtitulo(new TextoRecortado(this)) {
    setObjectName(QStringLiteral("cabecera"));
    m_titulo->setObjectName(QStringLiteral("titulo"));
    m_titulo->setFont(fuenteEscalada(m_titulo, 1.35, true));
    m_titulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_subtitulo->setObjectName(QStringLiteral("subtitulo"));
    m_subtitulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hacerTextoSecundario(m_subtitulo);
    // Set after the secondary style, so the subtitle keeps to one line whatever that style
    // chooses.
    m_subtitulo->setWordWrap(false);
    m_subtitulo->hide();
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    textos->addWidget(m_titulo);
    textos->addWidget(m_subtitulo);
    m_capa->setContentsMargins(16, 8, 8, 8);
    m_capa->setSpacing(8);
    // The stretch of 1 gives the texts the spare width, which pushes the actions to the right
    // edge.
    m_capa->addLayout(textos, 1);
    setMinimumHeight(56);
}

void BarraCabecera::ponerTitulo(const QString& titulo) {
    m_titulo->setText(titulo);
    // The title may be cut on screen, so the tooltip carries it whole.
    m_titulo->setToolTip(titulo);
}

void BarraCabecera::ponerSubtitulo(const QString& subtitulo) {
    m_subtitulo->setText(subtitulo);
    m_subtitulo->setVisible(!subtitulo.isEmpty());
}

QAbstractButton* BarraCabecera::ponerAtras() {
    auto* atras = new QToolButton(this);
    atras->setObjectName(QStringLiteral("atras"));
    atras->setToolTip(QStringLiteral("Atrás"));
    atras->setAutoRaise(true);
    atras->setIconSize(QSize(24, 24));
    seguirTema(atras, [atras] { atras->setIcon(icono(Icono::atras, atras->palette().color(QPalette::WindowText))); });
    // Index 0 puts the arrow before the texts even if actions were added earlier. The left margin
    // then shrinks from 16 to 4. Each call inserts another arrow.
    m_capa->insertWidget(0, atras);
    m_capa->setContentsMargins(4, 8, 8, 8);
    return atras;
}

QAbstractButton* BarraCabecera::agregarAccion(const QString& nombre, const QString& texto, const QIcon& icono) {
    auto* accion = new QToolButton(this);
    accion->setObjectName(nombre);
    accion->setText(texto);
    accion->setIcon(icono);
    accion->setIconSize(QSize(20, 20));
    accion->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    accion->setAutoRaise(true);
    accion->setCursor(Qt::PointingHandCursor);
    accion->setMinimumHeight(40);
    m_capa->addWidget(accion);
    return accion;
}

} // namespace pos::app
