#include "widgets/escaner.h"

namespace pos::app {

bool esCodigoEscaneado(const QString& texto) {
    const QString limpio = texto.trimmed();
    if (limpio.size() < 8 || limpio.size() > 14) {
        return false;
    }
    for (const QChar c : limpio) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool alRitmoDeEscaner(std::span<const quint64> tiempos) {
    if (tiempos.size() < 2) {
        return false;
    }
    int largas = 0;
    for (std::size_t i = 1; i < tiempos.size(); ++i) {
        if (tiempos[i] < tiempos[i - 1] || tiempos[i] - tiempos[i - 1] > kPausaMaximaReenvio) {
            return false;
        }
        if (tiempos[i] - tiempos[i - 1] > kPausaMaximaEscaner) {
            ++largas;
        }
    }
    const quint64 pausas = tiempos.size() - 1;
    return largas <= 1 && tiempos.back() - tiempos.front() <= kPausaMaximaEscaner * pausas;
}

BotonEscanear::BotonEscanear(std::function<void(const QString&)> conCodigo, bool permitido, QWidget* padre)
    : QToolButton(padre), m_conCodigo(std::move(conCodigo)), m_permitido(permitido) {
    setObjectName(QStringLiteral("botonEscanear"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(0, 0);
    QToolButton::setVisible(false);
}

void BotonEscanear::setVisible(bool) {
    // No camera on the desktop: never shown, whatever the layout asks.
    QToolButton::setVisible(false);
}

} // namespace pos::app
