#include "tema.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>

namespace pos::app {

namespace {

// Where a palette colour comes from: a tone of the seed's hue with its whole saturation (primario), a faint tint
// (neutro) or a little more (variante); the seed itself; white or black.
enum class Fuente { primario, neutro, variante, semilla, blanco, negro };

struct Tono {
    Fuente fuente;
    int tono = 0; // 0 (black) to 100 (white), HSL lightness
};

// One role of the palette with its light and its dark colour; QPalette::All sets every group, the later Disabled
// rows then replace the greyed-out ones.
struct RolPaleta {
    QPalette::ColorGroup grupo;
    QPalette::ColorRole rol;
    Tono claro;
    Tono oscuro;
};

using F = Fuente;
using P = QPalette;
constexpr RolPaleta kRoles[] = {
    {P::All, P::Window, {F::neutro, 98}, {F::neutro, 7}},
    {P::All, P::WindowText, {F::neutro, 10}, {F::neutro, 90}},
    {P::All, P::Base, {F::blanco}, {F::neutro, 11}},
    {P::All, P::AlternateBase, {F::neutro, 95}, {F::neutro, 14}},
    {P::All, P::Text, {F::neutro, 10}, {F::neutro, 90}},
    {P::All, P::PlaceholderText, {F::variante, 45}, {F::variante, 60}},
    {P::All, P::Button, {F::variante, 93}, {F::variante, 18}},
    {P::All, P::ButtonText, {F::neutro, 10}, {F::neutro, 90}},
    {P::All, P::BrightText, {F::blanco}, {F::blanco}},
    {P::All, P::Highlight, {F::semilla}, {F::primario, 72}},
    {P::All, P::HighlightedText, {F::blanco}, {F::primario, 12}},
    {P::All, P::Link, {F::semilla}, {F::primario, 78}},
    {P::All, P::LinkVisited, {F::primario, 30}, {F::primario, 70}},
    {P::All, P::ToolTipBase, {F::neutro, 20}, {F::neutro, 90}},
    {P::All, P::ToolTipText, {F::neutro, 95}, {F::neutro, 15}},
    {P::All, P::Light, {F::blanco}, {F::variante, 30}},
    {P::All, P::Midlight, {F::variante, 88}, {F::variante, 24}},
    {P::All, P::Mid, {F::variante, 75}, {F::variante, 16}},
    {P::All, P::Dark, {F::variante, 55}, {F::neutro, 5}},
    {P::All, P::Shadow, {F::neutro, 20}, {F::negro}},
    {P::Disabled, P::WindowText, {F::variante, 62}, {F::variante, 42}},
    {P::Disabled, P::Text, {F::variante, 62}, {F::variante, 42}},
    {P::Disabled, P::ButtonText, {F::variante, 62}, {F::variante, 42}},
    {P::Disabled, P::Button, {F::neutro, 92}, {F::neutro, 13}},
    {P::Disabled, P::Base, {F::neutro, 96}, {F::neutro, 9}},
    {P::Disabled, P::Highlight, {F::variante, 75}, {F::variante, 30}},
};

QColor color(const QColor& semilla, Tono t) {
    // The share of the seed's saturation each source keeps.
    double croma = 1.0;
    switch (t.fuente) {
    case Fuente::semilla:
        return semilla;
    case Fuente::blanco:
        return QColor(Qt::white);
    case Fuente::negro:
        return QColor(Qt::black);
    case Fuente::neutro:
        croma = 0.06;
        break;
    case Fuente::variante:
        croma = 0.14;
        break;
    case Fuente::primario:
        break;
    }
    const QColor hsl = semilla.toHsl();
    const int saturacion = std::clamp(static_cast<int>(hsl.hslSaturation() * croma + 0.5), 0, 255);
    return QColor::fromHsl(hsl.hslHue(), saturacion, std::clamp(t.tono * 255 / 100, 0, 255));
}

const QString kNombreAnillo = QStringLiteral("anilloDeArea");

// The ring of a scrolled area with the keyboard: a text of many lines, or a page's or a dialog's content that holds
// no stop of its own (the arrows then scroll it). What the area itself draws is covered by its viewport but for the
// frame's single pixel, if it has a frame at all, so the ring is drawn by a see-through widget laid over the whole
// area while the area has the keyboard.
class AnilloDeArea : public QWidget {
public:
    explicit AnilloDeArea(QAbstractScrollArea* area) : QWidget(area), m_area(area) {
        setObjectName(kNombreAnillo);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        switch (evento->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
        case QEvent::Resize:
        case QEvent::Show:
            ajustar();
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter pintor(this);
        // A field's corners, or a wider round for a whole content.
        const bool campo = qobject_cast<QPlainTextEdit*>(m_area) || qobject_cast<QTextEdit*>(m_area);
        pintarFoco(&pintor, QRectF(rect()), m_area->palette().color(QPalette::Highlight), campo ? 3 : 4);
    }

private:
    void ajustar() {
        const bool ver = m_area->hasFocus() && m_area->isEnabled();
        if (ver) {
            setGeometry(m_area->rect());
            raise(); // over the viewport and the scroll bars
        }
        setVisible(ver);
    }

    QAbstractScrollArea* m_area;
};

// Fusion, with the till's rules for every widget. A label's text is shown as written: names and texts typed by
// people or sent by a peer ("<b>Eva</b>", a server's message) would otherwise be drawn as markup; a label that is
// meant to hold markup says so with setTextFormat(Qt::RichText) and keeps it. Whatever has the keyboard is always in
// sight, ringed by pintarFoco: Fusion marks it only after Tab moved it, never on a flat button, round a tick box's
// text or a list's current item only in a faint see-through shade, and a field by a thin line, so that a till driven
// by keys would not show where Enter or Space lands. A button marked kPropiedadBotonLleno is filled with exactly its
// colour.
class EstiloCaja : public QProxyStyle {
public:
    EstiloCaja() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* etiqueta = qobject_cast<QLabel*>(widget); etiqueta && etiqueta->textFormat() == Qt::AutoText) {
            etiqueta->setTextFormat(Qt::PlainText);
        }
        // A list or a table marks its current item instead.
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        if (area && !qobject_cast<QAbstractItemView*>(area) &&
            !area->findChild<QWidget*>(kNombreAnillo, Qt::FindDirectChildrenOnly)) {
            new AnilloDeArea(area);
        }
    }

    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
                       const QWidget* widget) const override {
        if (elemento == PE_PanelButtonCommand && widget && widget->property(kPropiedadBotonLleno).toBool() &&
            (opcion->state & State_Enabled)) {
            pintarBotonLleno(opcion, pintor);
            return;
        }
        if (elemento == PE_FrameFocusRect) {
            marcoDeFoco(opcion, pintor);
            return;
        }
        QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
        if ((elemento == PE_IndicatorCheckBox || elemento == PE_IndicatorRadioButton) &&
            (opcion->state & State_Enabled)) {
            bordeDeCasilla(elemento == PE_IndicatorRadioButton, opcion, pintor);
        }
        if (elemento == PE_FrameLineEdit) {
            anilloDeCampo(opcion, pintor);
        }
    }
    void drawControl(ControlElement elemento, const QStyleOption* opcion, QPainter* pintor,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(elemento, opcion, pintor, widget);
        if (elemento == CE_PushButton) {
            anillo(opcion, pintor);
        } else if (elemento == CE_TabBarTabLabel && (opcion->state & State_HasFocus)) {
            // The tab with the keyboard: the toolkit frames it in its own faint shade, not through this style.
            const int dentro = 1 + pixelMetric(PM_DefaultFrameWidth, opcion, widget);
            const QRect pestana = opcion->rect;
            QStyleOption marco(*opcion);
            marco.rect = QRect(pestana.left() + 1 + dentro, pestana.top() + dentro, pestana.width() - 1 - 2 * dentro,
                               pestana.height() - 2 * dentro);
            marcoDeFoco(&marco, pintor);
        }
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* opcion, QPainter* pintor,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, opcion, pintor, widget);
        if (control == CC_ToolButton) {
            anillo(opcion, pintor);
        } else if (control == CC_ComboBox || control == CC_SpinBox) {
            anilloDeCampo(opcion, pintor);
        }
    }

private:
    // The face in the button's own colour, a shade darker while pressed (the focus ring comes from anillo).
    static void pintarBotonLleno(const QStyleOption* opcion, QPainter* pintor) {
        const QColor cara = opcion->palette.color(QPalette::Button);
        pintor->save();
        pintor->setRenderHint(QPainter::Antialiasing);
        pintor->setPen(QPen(cara.darker(125), 1));
        pintor->setBrush((opcion->state & (State_Sunken | State_On)) ? cara.darker(115) : cara);
        pintor->drawRoundedRect(QRectF(opcion->rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        pintor->restore();
    }
    // The edge of a tick box or a choice in the colour of a field's example text: Fusion draws it a shade darker than
    // the window, which on the dark theme's near-black is black on black, and an empty box could not be seen at all.
    static void bordeDeCasilla(bool redonda, const QStyleOption* opcion, QPainter* pintor) {
        pintor->save();
        pintor->setRenderHint(QPainter::Antialiasing, redonda);
        pintor->setPen(QPen(opcion->palette.color(QPalette::PlaceholderText), 1));
        pintor->setBrush(Qt::NoBrush);
        const QRectF borde = QRectF(opcion->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (redonda) {
            pintor->drawEllipse(borde);
        } else {
            pintor->drawRect(borde);
        }
        pintor->restore();
    }
    // A ring inside the button in the accent colour; on a button filled with the accent (the main action), in the
    // colour of its text and further in, with the face around it: at the face's edge it would be drawn against the
    // window's own light colour and go unseen.
    static void anillo(const QStyleOption* opcion, QPainter* pintor) {
        if (!opcion || !pintor || !(opcion->state & State_HasFocus)) {
            return;
        }
        const QPalette& paleta = opcion->palette;
        const bool lleno = paleta.color(QPalette::ButtonText) == paleta.color(QPalette::HighlightedText);
        const qreal dentro = lleno ? 3 : 1;
        pintarFoco(pintor, QRectF(opcion->rect).adjusted(dentro, dentro, -dentro, -dentro),
                   paleta.color(lleno ? QPalette::HighlightedText : QPalette::Highlight));
    }
    // A field with the keyboard (a line, a list of choices, a date): the ring over its outline.
    static void anilloDeCampo(const QStyleOption* opcion, QPainter* pintor) {
        if (opcion && pintor && (opcion->state & State_HasFocus) && (opcion->state & State_Enabled)) {
            pintarFoco(pintor, QRectF(opcion->rect), opcion->palette.color(QPalette::Highlight), 3);
        }
    }
    // What Qt marks with a focus frame, ringed on the frame's own rectangle: the current item of a list or a table (on
    // a chosen item, filled with the selection colour, in the colour of its text), the text of a tick box or a choice
    // with some room round it, a tab.
    static void marcoDeFoco(const QStyleOption* opcion, QPainter* pintor) {
        if (!opcion || !pintor) {
            return;
        }
        const QPalette& paleta = opcion->palette;
        const QRectF borde(opcion->rect);
        bool sobreSeleccion = false;
        if (const auto* foco = qstyleoption_cast<const QStyleOptionFocusRect*>(opcion)) {
            for (const auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                sobreSeleccion = sobreSeleccion || foco->backgroundColor == paleta.color(grupo, QPalette::Highlight);
            }
        }
        pintarFoco(pintor, borde, paleta.color(sobreSeleccion ? QPalette::HighlightedText : QPalette::Highlight));
    }
};

} // namespace

void pintarFoco(QPainter* pintor, const QRectF& borde, const QColor& color, qreal radio) {
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing, true);
    pintor->setPen(QPen(color, kGrosorFoco));
    pintor->setBrush(Qt::NoBrush);
    const qreal medio = kGrosorFoco / 2;
    pintor->drawRoundedRect(borde.adjusted(medio, medio, -medio, -medio), radio, radio);
    pintor->restore();
}

QPalette paletaDesdeSemilla(QColor semilla, bool oscura) {
    QPalette p;
    for (const RolPaleta& r : kRoles) {
        p.setColor(r.grupo, r.rol, color(semilla, oscura ? r.oscuro : r.claro));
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

void hacerTitulo(QLabel* etiqueta, qreal escala) {
    QFont fuente = etiqueta->font();
    fuente.setPointSizeF(fuente.pointSizeF() * escala);
    fuente.setBold(true);
    etiqueta->setFont(fuente);
    etiqueta->setWordWrap(true);
}

QStyle* nuevoEstiloCaja() {
    return new EstiloCaja;
}

void aplicarPaleta(bool oscura) {
    sistemaOscuro(); // the system's own palette is read before ours replaces it
    if (!dynamic_cast<EstiloCaja*>(QApplication::style())) {
        QApplication::setStyle(new EstiloCaja);
    }
    QApplication::setPalette(paletaDesdeSemilla(QColor::fromRgb(kColorSemilla), oscura));
}

} // namespace pos::app
