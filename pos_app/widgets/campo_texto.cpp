#include "widgets/campo_texto.h"

#include "widgets/estilo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <utility>

namespace pos::app {

namespace {

// The line edit keeps this much room between its frame and its text, on each side.
constexpr int kMargenTexto = 2;
// And ours, so that the text does not touch the frame.
constexpr int kRelleno = 6;

} // namespace

CampoTexto::CampoTexto(QWidget* padre) : QLineEdit(padre) {
    ajustarMargenes();
}

void CampoTexto::ponerPrefijo(const QString& prefijo) {
    m_prefijo = prefijo;
    ajustarMargenes();
}

void CampoTexto::ponerSufijo(const QString& sufijo) {
    m_sufijo = sufijo;
    ajustarMargenes();
}

void CampoTexto::ajustarMargenes() {
    const QFontMetrics medidas(font());
    const int izquierda = kRelleno + (m_prefijo.isEmpty() ? 0 : medidas.horizontalAdvance(m_prefijo));
    const int derecha = kRelleno + (m_sufijo.isEmpty() ? 0 : medidas.horizontalAdvance(m_sufijo) + kMargenTexto);
    setTextMargins(izquierda, 0, derecha, 0);
    update();
}

void CampoTexto::changeEvent(QEvent* evento) {
    QLineEdit::changeEvent(evento);
    if (evento->type() == QEvent::FontChange) {
        ajustarMargenes();
    }
}

namespace {

// A paste or an undo puts a whole text back at once, as no typing does.
bool pone(const QKeyEvent* evento) {
    return evento->matches(QKeySequence::Paste) || evento->matches(QKeySequence::Undo) ||
           evento->matches(QKeySequence::Redo);
}

} // namespace

void CampoTexto::keyPressEvent(QKeyEvent* evento) {
    const bool antes = std::exchange(m_tecleando, !pone(evento));
    QLineEdit::keyPressEvent(evento);
    m_tecleando = antes;
}

void CampoTexto::inputMethodEvent(QInputMethodEvent* evento) {
    const bool antes = std::exchange(m_tecleando, true);
    QLineEdit::inputMethodEvent(evento);
    m_tecleando = antes;
}

TextoLargo::TextoLargo(QWidget* padre) : QPlainTextEdit(padre) {}

void TextoLargo::keyPressEvent(QKeyEvent* evento) {
    const bool antes = std::exchange(m_tecleando, !pone(evento));
    QPlainTextEdit::keyPressEvent(evento);
    m_tecleando = antes;
}

void TextoLargo::inputMethodEvent(QInputMethodEvent* evento) {
    const bool antes = std::exchange(m_tecleando, true);
    QPlainTextEdit::inputMethodEvent(evento);
    m_tecleando = antes;
}

void CampoTexto::paintEvent(QPaintEvent* evento) {
    // The text is painted by the line edit; the fixed texts around it by us.
    QLineEdit::paintEvent(evento);
    if (m_prefijo.isEmpty() && m_sufijo.isEmpty()) {
        return;
    }
    QStyleOptionFrame opcion;
    initStyleOption(&opcion);
    const QRect contenido = style()->subElementRect(QStyle::SE_LineEditContents, &opcion, this);
    QPainter p(this);
    p.setPen(colorTextoSecundario(palette()));
    p.setFont(font());
    const QRect zona = contenido.adjusted(kMargenTexto + kRelleno, 0, -kMargenTexto - kRelleno, 0);
    if (!m_prefijo.isEmpty()) {
        p.drawText(zona, Qt::AlignLeft | Qt::AlignVCenter, m_prefijo);
    }
    if (!m_sufijo.isEmpty()) {
        p.drawText(zona, Qt::AlignRight | Qt::AlignVCenter, m_sufijo);
    }
}

} // namespace pos::app
