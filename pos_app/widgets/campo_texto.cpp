#include "widgets/campo_texto.h"

#include "widgets/estilo.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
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

void CampoTexto::keyPressEvent(QKeyEvent* evento) {
    if (evento->matches(QKeySequence::Paste)) {
        poner([&] { QLineEdit::keyPressEvent(evento); });
    } else if (evento->matches(QKeySequence::Undo) || evento->matches(QKeySequence::Redo)) {
        con(m_deshaciendo, [&] { QLineEdit::keyPressEvent(evento); });
    } else {
        QLineEdit::keyPressEvent(evento);
    }
}

void CampoTexto::mouseReleaseEvent(QMouseEvent* evento) {
    // The middle button pastes the text selected anywhere (where the system keeps such a selection).
    if (evento->button() == Qt::MiddleButton) {
        poner([&] { QLineEdit::mouseReleaseEvent(evento); });
    } else {
        QLineEdit::mouseReleaseEvent(evento);
    }
}

void CampoTexto::dropEvent(QDropEvent* evento) {
    poner([&] { QLineEdit::dropEvent(evento); });
}

void CampoTexto::contextMenuEvent(QContextMenuEvent* evento) {
    // The line edit's own menu, whose paste puts its text in as Ctrl+V does, and whose undo and redo are theirs.
    QMenu* menu = createStandardContextMenu();
    if (!menu) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* accion : menu->actions()) {
        // The toolkit joins its action to the slot by name.
        if (disconnect(accion, &QAction::triggered, this, &QLineEdit::paste) ||
            disconnect(accion, SIGNAL(triggered()), this, SLOT(paste()))) {
            connect(accion, &QAction::triggered, this, [this] { poner([this] { paste(); }); });
        }
        if (disconnect(accion, &QAction::triggered, this, &QLineEdit::undo) ||
            disconnect(accion, SIGNAL(triggered()), this, SLOT(undo()))) {
            connect(accion, &QAction::triggered, this, [this] { con(m_deshaciendo, [this] { undo(); }); });
        }
        if (disconnect(accion, &QAction::triggered, this, &QLineEdit::redo) ||
            disconnect(accion, SIGNAL(triggered()), this, SLOT(redo()))) {
            connect(accion, &QAction::triggered, this, [this] { con(m_deshaciendo, [this] { redo(); }); });
        }
    }
    menu->popup(evento->globalPos());
}

TextoLargo::TextoLargo(QWidget* padre) : QPlainTextEdit(padre) {}

void TextoLargo::insertFromMimeData(const QMimeData* datos) {
    // Every paste, drop and middle-click paste of the editor comes through here.
    const bool antes = std::exchange(m_poniendo, true);
    QPlainTextEdit::insertFromMimeData(datos);
    m_poniendo = antes;
}

void TextoLargo::keyPressEvent(QKeyEvent* evento) {
    const bool deshacer = evento->matches(QKeySequence::Undo) || evento->matches(QKeySequence::Redo);
    const bool antes = std::exchange(m_deshaciendo, m_deshaciendo || deshacer);
    QPlainTextEdit::keyPressEvent(evento);
    m_deshaciendo = antes;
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
