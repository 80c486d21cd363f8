/*
 * Builds one clickable row of the user list from child widgets laid over a button that paints only
 * the row's own state. The constructor decides once, from `conBaja`, whether the row ends in a
 * working button or in a mere pencil; m_baja stays null in the second case, and the mouse and key
 * handling depend on that. What the user does leaves the row as one of two signals, the inherited
 * clicked or darDeBaja, and the owner acts on it.
 */
#include "pantallas/ajustes/renglon_usuario.h"

#include "pantallas/principal/insignia.h"
#include "pantallas/principal/pantalla_mas.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/teclado.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace pos::app {

RenglonUsuario::RenglonUsuario(const Usuario& usuario, bool propio, bool conBaja, QWidget* padre)
    : QAbstractButton(padre), m_usuario(usuario) {
    setObjectName(QStringLiteral("renglonUsuario"));
    // Not painted, as a label shows the name; Qt's accessibility takes a button's name from this
    // text.
    setText(usuario.nombre);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* insignia = new Insignia(20, this);
    insignia->setFont(fuenteEscalada(this, 1.0, true)); // the row's size, not the badge's large one
    insignia->setText(iniciales(usuario.nombre));
    auto* nombre = new QLabel(usuario.nombre + (propio ? QStringLiteral(" (tú)") : QString()), this);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(fuenteEscalada(nombre, 1.05, true));
    nombre->setWordWrap(true);
    auto* rol = new QLabel(etiquetaRol(usuario.rol), this);
    rol->setObjectName(QStringLiteral("rol"));
    hacerTextoSecundario(rol);
    QWidget* fin = nullptr;
    if (conBaja) {
        m_baja = new QToolButton(this);
        m_baja->setObjectName(QStringLiteral("darDeBaja"));
        m_baja->setToolTip(QStringLiteral("Dar de baja"));
        m_baja->setAutoRaise(true);
        m_baja->setIconSize(QSize(22, 22));
        m_baja->setCursor(Qt::PointingHandCursor);
        m_baja->setFocusPolicy(Qt::TabFocus);
        seguirTema(m_baja, [this] { m_baja->setIcon(icono(Icono::borrar, colorError(m_baja->palette()))); });
        connect(m_baja, &QToolButton::clicked, this, &RenglonUsuario::darDeBaja);
        flechasDeFila(this, m_baja);
        fin = m_baja;
    } else {
        auto* lapiz = new QLabel(this);
        lapiz->setObjectName(QStringLiteral("lapiz"));
        lapiz->setFixedSize(22, 22);
        seguirTema(lapiz, [lapiz] {
            lapiz->setPixmap(icono(Icono::editar, colorTextoSecundario(lapiz->palette())).pixmap(QSize(22, 22)));
        });
        fin = lapiz;
    }
    // A child that took the mouse would keep clicks from the row. The retire button must take its
    // own, so of the two endings only the pencil is treated the same way below.
    for (QWidget* w : {static_cast<QWidget*>(insignia), static_cast<QWidget*>(nombre), static_cast<QWidget*>(rol)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!m_baja) {
        fin->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(nombre);
    textos->addWidget(rol);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 8, 12, 8);
    capa->setSpacing(16);
    capa->addWidget(insignia);
    capa->addLayout(textos, 1);
    capa->addWidget(fin);
}

QSize RenglonUsuario::sizeHint() const {
    // The layout's hint includes its margins, 16 in height: contents of 40 give 56, raised to 60,
    // while contents of 60 give 76.
    return {300, std::max(60, layout()->sizeHint().height())};
}

void RenglonUsuario::enterEvent(QEnterEvent* evento) {
    m_encima = true;
    update();
    QAbstractButton::enterEvent(evento);
}

void RenglonUsuario::leaveEvent(QEvent* evento) {
    m_encima = false;
    update();
    QAbstractButton::leaveEvent(evento);
}

void RenglonUsuario::keyPressEvent(QKeyEvent* evento) {
    // The mask ignores the keypad flag, so Delete counts from either block of keys while
    // Ctrl+Delete does not. click() takes the same path as the mouse, signal included.
    if (m_baja && evento->key() == Qt::Key_Delete && !(evento->modifiers() & ~Qt::KeypadModifier)) {
        m_baja->click();
        return;
    }
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonUsuario::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarFila(&p, this, {.encima = m_encima, .pulsada = isDown()});
}

} // namespace pos::app
