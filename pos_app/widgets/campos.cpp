#include "widgets/campos.h"

#include "dominio/dinero.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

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

std::optional<QString> requerido(const QString& texto) {
    if (texto.trimmed().isEmpty()) {
        return QStringLiteral("Obligatorio");
    }
    return std::nullopt;
}

Campo::Campo(const QString& nombre, const QString& etiqueta, QWidget* padre)
    : QWidget(padre), m_etiqueta(new QLabel(etiqueta, this)), m_edicion(new CampoTexto(this)),
      m_ayuda(new QLabel(this)), m_error(new QLabel(this)) {
    setObjectName(nombre);
    m_etiqueta->setObjectName(QStringLiteral("etiqueta"));
    m_etiqueta->setWordWrap(true);
    m_etiqueta->setBuddy(m_edicion);
    m_edicion->setObjectName(QStringLiteral("edicion"));
    m_edicion->setMinimumHeight(36);
    m_ayuda->setObjectName(QStringLiteral("ayuda"));
    hacerTextoSecundario(m_ayuda);
    m_error->setObjectName(QStringLiteral("error"));
    hacerTextoError(m_error);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    capa->addWidget(m_etiqueta);
    capa->addWidget(m_edicion);
    capa->addWidget(m_ayuda);
    capa->addWidget(m_error);
    setFocusProxy(m_edicion);
    connect(m_edicion, &QLineEdit::textEdited, this, [this] { ponerError(std::nullopt); });
    actualizarLineas();
}

QString Campo::texto() const {
    return m_edicion->text();
}

void Campo::ponerTexto(const QString& texto) {
    m_edicion->setText(texto);
}

void Campo::ponerAyuda(const QString& ayuda) {
    m_ayuda->setText(ayuda);
    actualizarLineas();
}

void Campo::ponerError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    actualizarLineas();
}

std::optional<QString> Campo::error() const {
    if (m_error->text().isEmpty()) {
        return std::nullopt;
    }
    return m_error->text();
}

bool Campo::validar() {
    const auto mensaje = m_regla ? m_regla(texto()) : std::nullopt;
    ponerError(mensaje);
    return !mensaje;
}

void Campo::actualizarLineas() {
    const bool hayError = !m_error->text().isEmpty();
    m_error->setVisible(hayError);
    m_ayuda->setVisible(!hayError && !m_ayuda->text().isEmpty());
}

CampoDinero::CampoDinero(const QString& nombre, const QString& etiqueta, QWidget* padre)
    : Campo(nombre, etiqueta, padre) {
    edicion()->ponerPrefijo(QStringLiteral("$ "));
    edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

std::optional<qint64> CampoDinero::centavos() const {
    return pesosACentavos(texto());
}

bool CampoDinero::pasaDelMaximo() const {
    if (const auto c = centavos()) {
        return *c > kMaximoImporte;
    }
    // Not read: still an amount when only its size (past 64 bits) is wrong.
    QString limpio = texto();
    limpio.remove(QRegularExpression(QStringLiteral("[$,\\s]")));
    static const QRegularExpression forma(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    return forma.match(limpio).hasMatch();
}

} // namespace pos::app
