/*
 * Builds one clickable menu row as a button whose visible parts are child labels in a layout. The
 * mouse passes through those labels to the button, and paintEvent hands the row itself to
 * pintarFila with the hover and pressed state. The two pictures are pixmaps coloured from the
 * palette, so pintarIconos has to run again when the theme or the enabled state changes.
 */
#include "pantallas/principal/renglon_menu.h"

#include "widgets/estilo.h"
#include "widgets/teclado.h"
#include "widgets/texto_recortado.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

RenglonMenu::RenglonMenu(const EntradaMas& entrada, QWidget* padre)
    : QAbstractButton(padre), m_icono(entrada.icono), m_imagen(new QLabel(this)), m_chevron(new QLabel(this)) {
    setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    setObjectName(QStringLiteral("entrada_") + entrada.id);
    // The label below shows the title; the button's own text is what accessibility tools read as
    // its name.
    setText(entrada.titulo);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title in one line, cut with "…" on a narrow window; the subtitle (a status such as the last sync's error)
    // wraps, so that it is read whole, and the row grows with it.
    auto* titulo = new TextoRecortado(this);
    titulo->setText(entrada.titulo);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fuenteEscalada(titulo, 1.05, true));
    auto* subtitulo = new QLabel(entrada.subtitulo, this);
    subtitulo->setObjectName(QStringLiteral("subtitulo"));
    hacerTextoSecundario(subtitulo);
    setMinimumHeight(64);
    m_imagen->setFixedSize(24, 24);
    m_chevron->setFixedSize(20, 20);
    // The labels lie over the button, so the mouse is let through them: a press on the title or
    // the chevron has to count as a press on the row.
    for (QWidget* w : {static_cast<QWidget*>(titulo), static_cast<QWidget*>(subtitulo), static_cast<QWidget*>(m_imagen),
                       static_cast<QWidget*>(m_chevron)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(titulo);
    textos->addWidget(subtitulo);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 10, 12, 10);
    capa->setSpacing(16);
    capa->addWidget(m_imagen);
    capa->addLayout(textos, 1);
    capa->addWidget(m_chevron);
    seguirTema(this, [this] { pintarIconos(); });
}

// A label keeps a finished pixmap, so the colour, the screen's scale and the disabled look are
// fixed at the moment of this call.
void RenglonMenu::pintarIconos() {
    m_imagen->setPixmap(icono(m_icono, colorPrimario(palette()))
                            .pixmap(QSize(24, 24), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
    m_chevron->setPixmap(
        icono(Icono::chevron, colorTextoSecundario(palette()))
            .pixmap(QSize(20, 20), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

// A subtitle that wraps at a width of 320 asks for more height, with 64 as the floor: a layout
// needing 50 gives 64, one needing 90 gives 90.
QSize RenglonMenu::sizeHint() const {
    return {320, std::max(64, layout()->totalHeightForWidth(320))};
}

void RenglonMenu::changeEvent(QEvent* evento) {
    QAbstractButton::changeEvent(evento);
    if (evento->type() == QEvent::EnabledChange) {
        pintarIconos();
    }
}

// The base class gets just the keys teclaDeFila did not take, so one press is not handled twice.
void RenglonMenu::keyPressEvent(QKeyEvent* evento) {
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown()});
}

} // namespace pos::app
