#include "widgets/texto_ticket.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pos::app {

namespace {

constexpr double kPuntos = 13.0;
constexpr double kInterlineado = 1.25;

// What a ticket holds: letters narrow and wide, digits, signs, accents, the rules of its lines.
const QString kMuestra = QStringLiteral("iIl1W M0.$,:-=*áÑü");

// Whether every character of the sample takes the same advance in this font: what the paper's columns need. (The
// font's own fixed-pitch flag is not asked: some monospace fonts do not set it.)
bool esMonoespaciada(const QFont& fuente) {
    const QFontMetricsF medidas(fuente);
    const double ancho = medidas.horizontalAdvance(kMuestra.at(0));
    if (ancho <= 0) {
        return false;
    }
    return std::all_of(kMuestra.begin(), kMuestra.end(),
                       [&](QChar c) { return std::abs(medidas.horizontalAdvance(c) - ancho) < 0.01; });
}

QFont conTamano(QFont fuente) {
    fuente.setStyleHint(QFont::Monospace);
    fuente.setFixedPitch(true);
    fuente.setPointSizeF(kPuntos);
    return fuente;
}

// The system's fixed font when its characters measure alike, else the first installed family whose do; the
// system's fixed font when none does. Chosen once.
QFont fuenteDeTicket() {
    static const QString familia = [] {
        const QFont sistema = conTamano(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        if (esMonoespaciada(sistema)) {
            return QString();
        }
        QStringList candidatas = QFontDatabase::families();
        std::stable_partition(candidatas.begin(), candidatas.end(),
                              [](const QString& f) { return QFontDatabase::isFixedPitch(f); });
        for (const QString& f : std::as_const(candidatas)) {
            if (esMonoespaciada(conTamano(QFont(f)))) {
                return f;
            }
        }
        return QString();
    }();
    return conTamano(familia.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(familia));
}

} // namespace

TextoTicket::TextoTicket(const QString& texto, QWidget* padre) : QWidget(padre), m_texto(texto) {
    setObjectName(QStringLiteral("textoTicket"));
    m_lineas = m_texto.split(QLatin1Char('\n'));
    // A text that ends its last line with a line feed has no empty line after it.
    if (m_lineas.size() > 1 && m_lineas.last().isEmpty()) {
        m_lineas.removeLast();
    }
    m_fuente = fuenteDeTicket();
    m_altoLinea = kInterlineado * QFontInfo(m_fuente).pixelSize();
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

QSizeF TextoTicket::tamanoNatural() const {
    const QFontMetricsF medidas(m_fuente);
    double ancho = 0;
    for (const auto& linea : m_lineas) {
        ancho = std::max(ancho, medidas.horizontalAdvance(linea));
    }
    return {std::ceil(ancho), std::ceil(m_altoLinea * m_lineas.size())};
}

double TextoTicket::escalaPara(const QSizeF& espacio) const {
    const QSizeF natural = tamanoNatural();
    double escala = 1.0;
    if (natural.width() > 0 && espacio.width() < natural.width()) {
        escala = std::min(escala, espacio.width() / natural.width());
    }
    if (natural.height() > 0 && espacio.height() < natural.height()) {
        escala = std::min(escala, espacio.height() / natural.height());
    }
    return std::max(escala, 0.0);
}

double TextoTicket::escala() const {
    return escalaPara(QSizeF(size()));
}

QSize TextoTicket::sizeHint() const {
    return tamanoNatural().toSize();
}

QSize TextoTicket::minimumSizeHint() const {
    return {1, 1};
}

int TextoTicket::heightForWidth(int ancho) const {
    const QSizeF natural = tamanoNatural();
    const double escala = natural.width() > ancho && natural.width() > 0 ? ancho / natural.width() : 1.0;
    return static_cast<int>(std::ceil(natural.height() * escala));
}

void TextoTicket::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double escala = this->escala();
    p.scale(escala, escala);
    p.setFont(m_fuente);
    p.setPen(Qt::black);
    const QFontMetricsF medidas(m_fuente);
    // Each line is centred in its line height, as the paper spaces them.
    const double arriba = (m_altoLinea - medidas.height()) / 2 + medidas.ascent();
    for (int i = 0; i < m_lineas.size(); ++i) {
        p.drawText(QPointF(0, i * m_altoLinea + arriba), m_lineas[i]);
    }
}

} // namespace pos::app
