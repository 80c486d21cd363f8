/*
 * Lays out and paints one row of a list that is itself a button. The constructor stacks the title
 * over the detail in a horizontal layout, and later calls add widgets before or after those texts.
 * The texts and the leading widget let mouse events through, so a press on them is a press on the
 * row, while widgets added at the end keep their own clicks. The detail's text and highlight are
 * set together by ponerDetalle, and its colour is worked out apart so that it can be renewed
 * alone.
 */
#include "pantallas/compras/renglon_lista.h"

#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace pos::app {

namespace {

// The least height of a row: a comfortable target for a finger or the mouse.
constexpr int kAltoMinimo = 56;

// A one-line title whose name is cut with "…" so that the suffix after it always shows whole. text() is the whole
// title.
class TituloConSufijo : public QLabel {
public:
    TituloConSufijo(const QString& nombre, const QString& sufijo, QWidget* padre)
        : QLabel(nombre + sufijo, padre), m_nombre(nombre), m_sufijo(sufijo) {
        // Ignored makes the layout disregard the width of the text, so a long name is cut in
        // paintEvent instead of pushing the row wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()}; }
    QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_sufijo) + fontMetrics().averageCharWidth() * 4,
                fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect zona = contentsRect();
        // The suffix is measured first and the name gets the rest: in 300 px with a suffix of 90
        // px, the name is cut to 210 px. The floor of 0 covers a row narrower than its suffix.
        const int resto = std::max(0, zona.width() - fontMetrics().horizontalAdvance(m_sufijo));
        p.drawText(zona, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(m_nombre, Qt::ElideRight, resto) + m_sufijo);
    }

private:
    QString m_nombre;
    QString m_sufijo;
};

} // namespace

RenglonLista::RenglonLista(const QString& titulo, const QString& sufijo, int lineasTitulo, QWidget* padre)
    : QAbstractButton(padre), m_capa(new QHBoxLayout(this)), m_textos(new QVBoxLayout),
      m_detalle(new EtiquetaAjustada(0, this)) {
    setObjectName(QStringLiteral("renglon"));
    // The label shows the title; the button's own text repeats it because that is what Qt gives to
    // accessibility tools.
    setText(titulo + sufijo);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Has Qt repaint the row when the mouse enters or leaves, which paintEvent needs since it
    // reads underMouse().
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts give a row the height its wrapped texts ask for, never below this.
    setMinimumHeight(kAltoMinimo);

    QLabel* etiqueta = nullptr;
    // A suffix wins over wrapping: with lineasTitulo at 2 and a suffix given, the title still
    // takes one line.
    if (lineasTitulo > 1 && sufijo.isEmpty()) {
        etiqueta = new EtiquetaAjustada(lineasTitulo, this);
        etiqueta->setText(titulo);
    } else {
        etiqueta = new TituloConSufijo(titulo, sufijo, this);
    }
    etiqueta->setObjectName(QStringLiteral("titulo"));
    etiqueta->setFont(fuenteEscalada(etiqueta, 1.05, true));
    m_titulo = etiqueta;

    // The detail wraps at any width: a long text makes the row taller, never the window wider.
    m_detalle->setObjectName(QStringLiteral("detalle"));
    m_detalle->setFont(fuenteEscalada(m_detalle, 0.88));
    m_detalle->hide();
    seguirTema(m_detalle, [this] { colorearDetalle(); });

    for (QWidget* w : {m_titulo, static_cast<QWidget*>(m_detalle)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_textos->setSpacing(2);
    m_textos->addWidget(m_titulo);
    m_textos->addWidget(m_detalle);
    m_capa->setContentsMargins(16, 8, 12, 8);
    m_capa->setSpacing(12);
    m_capa->addLayout(m_textos, 1);
    // Short texts stand in the middle of a taller row.
    m_capa->setAlignment(m_textos, Qt::AlignVCenter);
}

QString RenglonLista::titulo() const {
    // The cast holds because the constructor stores a QLabel in m_titulo on both branches. With a
    // suffix, the text includes it.
    return static_cast<QLabel*>(m_titulo)->text();
}

QString RenglonLista::detalle() const {
    return m_detalle->text();
}

void RenglonLista::ponerDetalle(const QString& detalle, bool resaltado) {
    m_detalle->setText(detalle);
    m_detalle->setVisible(!detalle.isEmpty());
    m_resaltado = resaltado;
    colorearDetalle();
}

// Depends on m_resaltado and on the application's palette at the moment of the call, so it has to
// run again when either changes.
void RenglonLista::colorearDetalle() {
    const QPalette app = QApplication::palette();
    colorearTexto(m_detalle, m_resaltado ? colorError(app) : colorTextoSecundario(app));
}

// Inserts at index 0, so a second widget would stand to the left of the first.
void RenglonLista::ponerInicio(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_capa->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void RenglonLista::agregarAlFinal(QWidget* widget) {
    // A widget that is not a button, such as an amount, is placed without key handling.
    if (auto* boton = qobject_cast<QAbstractButton*>(widget)) {
        flechasDeFila(this, boton);
    }
    m_capa->addWidget(widget, 0, Qt::AlignVCenter);
}

QPushButton* RenglonLista::agregarBoton(const QString& nombre, const QString& texto) {
    auto* boton = new QPushButton(texto, this);
    boton->setObjectName(nombre);
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(36);
    // Outside a dialog this only makes Enter press the button that has the keyboard.
    boton->setAutoDefault(true);
    agregarAlFinal(boton);
    return boton;
}

void RenglonLista::sangrar(int pixeles) {
    const QMargins m = m_capa->contentsMargins();
    // Counts from the fixed 16 px and not from the current margin, so calls do not add up:
    // sangrar(24) gives 40 however often it is called, and sangrar(0) undoes it.
    m_capa->setContentsMargins(16 + pixeles, m.top(), m.right(), m.bottom());
}

QSize RenglonLista::sizeHint() const {
    return {320, std::max(kAltoMinimo, layout()->sizeHint().height())};
}

QSize RenglonLista::minimumSizeHint() const {
    // The width of 0 lets the row shrink with its list; the height keeps the same floor as
    // sizeHint, so a layout that needs 40 px still gets 56.
    return {0, std::max(kAltoMinimo, layout()->minimumSize().height())};
}

void RenglonLista::keyPressEvent(QKeyEvent* evento) {
    // Keys that teclaDeFila does not take go on to the base class, where Space presses the button.
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonLista::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Midlight));
    // The separator starts 16 px in, level with the texts of a row that is not indented.
    p.drawLine(rect().bottomLeft() + QPoint(16, 0), rect().bottomRight());
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown()});
}

} // namespace pos::app
