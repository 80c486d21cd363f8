#include "tema.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace pos::app {

namespace {

// A tone of the seed's hue: `tono` 0 (black) to 100 (white) as HSL lightness, `croma` the share of the seed's
// saturation kept (1 for the accents, a few hundredths for the neutrals).
QColor tono(const QColor& semilla, int tono, double croma) {
    const QColor hsl = semilla.toHsl();
    const int saturacion = std::clamp(static_cast<int>(hsl.hslSaturation() * croma + 0.5), 0, 255);
    return QColor::fromHsl(hsl.hslHue(), saturacion, std::clamp(tono * 255 / 100, 0, 255));
}

} // namespace

QPalette paletaDesdeSemilla(QColor semilla, bool oscura) {
    const auto primario = [&](int t) { return tono(semilla, t, 1.0); };
    const auto neutro = [&](int t) { return tono(semilla, t, 0.06); };
    const auto variante = [&](int t) { return tono(semilla, t, 0.14); };

    QPalette p;
    if (!oscura) {
        p.setColor(QPalette::Window, neutro(98));
        p.setColor(QPalette::WindowText, neutro(10));
        p.setColor(QPalette::Base, QColor(Qt::white));
        p.setColor(QPalette::AlternateBase, neutro(95));
        p.setColor(QPalette::Text, neutro(10));
        p.setColor(QPalette::PlaceholderText, variante(45));
        p.setColor(QPalette::Button, variante(93));
        p.setColor(QPalette::ButtonText, neutro(10));
        p.setColor(QPalette::BrightText, QColor(Qt::white));
        p.setColor(QPalette::Highlight, QColor(semilla));
        p.setColor(QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(QPalette::Link, QColor(semilla));
        p.setColor(QPalette::LinkVisited, primario(30));
        p.setColor(QPalette::ToolTipBase, neutro(20));
        p.setColor(QPalette::ToolTipText, neutro(95));
        p.setColor(QPalette::Light, QColor(Qt::white));
        p.setColor(QPalette::Midlight, variante(88));
        p.setColor(QPalette::Mid, variante(75));
        p.setColor(QPalette::Dark, variante(55));
        p.setColor(QPalette::Shadow, neutro(20));
        p.setColor(QPalette::Disabled, QPalette::WindowText, variante(62));
        p.setColor(QPalette::Disabled, QPalette::Text, variante(62));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, variante(62));
        p.setColor(QPalette::Disabled, QPalette::Button, neutro(92));
        p.setColor(QPalette::Disabled, QPalette::Base, neutro(96));
        p.setColor(QPalette::Disabled, QPalette::Highlight, variante(75));
    } else {
        p.setColor(QPalette::Window, neutro(7));
        p.setColor(QPalette::WindowText, neutro(90));
        p.setColor(QPalette::Base, neutro(11));
        p.setColor(QPalette::AlternateBase, neutro(14));
        p.setColor(QPalette::Text, neutro(90));
        p.setColor(QPalette::PlaceholderText, variante(60));
        p.setColor(QPalette::Button, variante(18));
        p.setColor(QPalette::ButtonText, neutro(90));
        p.setColor(QPalette::BrightText, QColor(Qt::white));
        p.setColor(QPalette::Highlight, primario(72));
        p.setColor(QPalette::HighlightedText, primario(12));
        p.setColor(QPalette::Link, primario(78));
        p.setColor(QPalette::LinkVisited, primario(70));
        p.setColor(QPalette::ToolTipBase, neutro(90));
        p.setColor(QPalette::ToolTipText, neutro(15));
        p.setColor(QPalette::Light, variante(30));
        p.setColor(QPalette::Midlight, variante(24));
        p.setColor(QPalette::Mid, variante(16));
        p.setColor(QPalette::Dark, neutro(5));
        p.setColor(QPalette::Shadow, QColor(Qt::black));
        p.setColor(QPalette::Disabled, QPalette::WindowText, variante(42));
        p.setColor(QPalette::Disabled, QPalette::Text, variante(42));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, variante(42));
        p.setColor(QPalette::Disabled, QPalette::Button, neutro(13));
        p.setColor(QPalette::Disabled, QPalette::Base, neutro(9));
        p.setColor(QPalette::Disabled, QPalette::Highlight, variante(30));
    }
    return p;
}

bool sistemaOscuro() {
    static const bool oscuro = QApplication::palette().color(QPalette::Window).lightness() < 128;
    return oscuro;
}

void aplicarFuente() {
    QFont fuente = QApplication::font();
    if (fuente.pointSizeF() > 0 && fuente.pointSizeF() < 11) {
        fuente.setPointSizeF(11);
        QApplication::setFont(fuente);
    }
}

void aplicarPaleta(bool oscura) {
    sistemaOscuro(); // the system's own palette is read before ours replaces it
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setPalette(paletaDesdeSemilla(QColor::fromRgb(kColorSemilla), oscura));
}

} // namespace pos::app
