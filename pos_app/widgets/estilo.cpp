#include "widgets/estilo.h"

#include "tema.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace pos::app {

namespace {

// The order of a dialog's buttons on every platform, the one the dialogs laid out by hand use too: other actions,
// then "Cancelar", then the dialog's action at the right.
class EstiloCajaBotones : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* opcion, const QWidget* widget,
                  QStyleHintReturn* retorno) const override {
        if (hint == SH_DialogButtonLayout) {
            return QDialogButtonBox::GnomeLayout;
        }
        return QProxyStyle::styleHint(hint, opcion, widget, retorno);
    }
};

// Measures every button of the row as it is readied to show, whoever added it.
class MedidorBotones : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::ChildPolished) {
            if (auto* boton = qobject_cast<QPushButton*>(static_cast<QChildEvent*>(evento)->child())) {
                medirBotonDialogo(boton);
            }
        }
        return QObject::eventFilter(objeto, evento);
    }
};

} // namespace

void medirBotonDialogo(QPushButton* boton) {
    boton->setMinimumSize(std::max(kAnchoBotonDialogo, boton->sizeHint().width() + 16), kAltoBotonDialogo);
}

QDialogButtonBox* nuevaCajaBotones(QWidget* padre) {
    static QPointer<QStyle> estilo;
    if (!estilo) {
        estilo = new EstiloCajaBotones;
        estilo->setParent(QApplication::instance());
    }
    auto* caja = new QDialogButtonBox(padre);
    caja->setStyle(estilo);
    caja->installEventFilter(new MedidorBotones(caja));
    return caja;
}

BotonesGuardar nuevosBotonesGuardar(QDialog* dialogo, std::function<void()> guardar) {
    BotonesGuardar b{.caja = nuevaCajaBotones(dialogo), .cancelar = nullptr, .guardar = nullptr};
    b.cancelar = b.caja->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    b.cancelar->setObjectName(QStringLiteral("cancelar"));
    b.guardar = b.caja->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole);
    b.guardar->setObjectName(QStringLiteral("guardar"));
    b.guardar->setDefault(true);
    hacerBotonPrincipal(b.guardar);
    QObject::connect(b.cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(b.guardar, &QPushButton::clicked, dialogo, std::move(guardar));
    return b;
}

bool paletaOscura(const QPalette& paleta) {
    return paleta.color(QPalette::Window).lightness() < 128;
}

QColor colorError(const QPalette& paleta) {
    return paletaOscura(paleta) ? QColor(255, 180, 171) : QColor(186, 26, 26);
}

QColor colorPrimario(const QPalette& paleta) {
    return paleta.color(QPalette::Active, QPalette::Highlight);
}

QColor colorSuperficieTenue(const QPalette& paleta) {
    const QColor primario = colorPrimario(paleta).toHsl();
    return paletaOscura(paleta) ? QColor::fromHsl(primario.hslHue(), 90, 60)
                                : QColor::fromHsl(primario.hslHue(), 160, 225);
}

QColor colorSobreSuperficieTenue(const QPalette& paleta) {
    const QColor primario = colorPrimario(paleta).toHsl();
    return paletaOscura(paleta) ? QColor::fromHsl(primario.hslHue(), 160, 225)
                                : QColor::fromHsl(primario.hslHue(), 200, 35);
}

QColor colorTextoSecundario(const QPalette& paleta) {
    const QColor texto = paleta.color(QPalette::WindowText);
    const QColor fondo = paleta.color(QPalette::Window);
    // Two thirds of the way from the background to the text: readable, yet quieter than the text.
    return QColor((texto.red() * 2 + fondo.red()) / 3, (texto.green() * 2 + fondo.green()) / 3,
                  (texto.blue() * 2 + fondo.blue()) / 3);
}

QColor colorSobreError(const QPalette& paleta) {
    return paletaOscura(paleta) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor colorFondoInverso(const QPalette& paleta) {
    return paletaOscura(paleta) ? QColor(0xE3, 0xE2, 0xE6) : QColor(0x2F, 0x30, 0x33);
}

QColor colorTextoInverso(const QPalette& paleta) {
    return paletaOscura(paleta) ? QColor(0x2F, 0x30, 0x33) : QColor(0xF1, 0xF0, 0xF4);
}

QColor colorAccionInversa(const QPalette& paleta) {
    // The seed's blue is a shade too light on the light bar: a deeper one of its hue.
    return paletaOscura(paleta) ? QColor(0x10, 0x54, 0xA8) : QColor(0xA8, 0xC8, 0xFF);
}

QFont fuenteEscalada(const QWidget* widget, double escala, bool negrita) {
    QFont fuente = widget->font();
    if (fuente.pointSizeF() > 0) {
        fuente.setPointSizeF(fuente.pointSizeF() * escala);
    } else {
        fuente.setPixelSize(qRound(fuente.pixelSize() * escala));
    }
    fuente.setBold(negrita);
    return fuente;
}

namespace {

// Runs `aplicar` again once the application's palette changed. The widget hears of it as a palette change of its
// own (the new palette reaches it by inheritance); the application-wide notice is not sent to every widget in every
// run (top-level windows, a loop not started by exec), so both are watched, and the palette's key tells a new
// application palette from the widget's own palette being set by `aplicar` itself.
class SeguidorTema : public QObject {
public:
    SeguidorTema(QWidget* widget, std::function<void()> aplicar)
        : QObject(widget), m_aplicar(std::move(aplicar)), m_clave(QApplication::palette().cacheKey()) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if ((evento->type() == QEvent::ApplicationPaletteChange || evento->type() == QEvent::PaletteChange) &&
            QApplication::palette().cacheKey() != m_clave && !m_pendiente) {
            // After the widget took the new palette, so that `aplicar` may read it.
            m_pendiente = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_pendiente = false;
                    m_clave = QApplication::palette().cacheKey();
                    m_aplicar();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_aplicar;
    qint64 m_clave;
    bool m_pendiente = false;
};

// The label's text colour, from the application's palette (the label's own holds the colour set before).
void colorear(QLabel* etiqueta, QColor (*color)(const QPalette&)) {
    seguirTema(etiqueta, [etiqueta, color] { colorearTexto(etiqueta, color(QApplication::palette())); });
}

} // namespace

void seguirTema(QWidget* widget, std::function<void()> aplicar) {
    aplicar();
    new SeguidorTema(widget, std::move(aplicar));
}

void hacerBotonPrincipal(QPushButton* boton) {
    boton->setFont(fuenteEscalada(boton, 1.0, true));
    boton->setProperty(kPropiedadBotonLleno, true);
    seguirTema(boton, [boton] {
        const QPalette app = QApplication::palette();
        QPalette p = boton->palette();
        // Disabled, it looks like any disabled button.
        for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(grupo, QPalette::Button, colorPrimario(app));
            p.setColor(grupo, QPalette::ButtonText, app.color(QPalette::HighlightedText));
        }
        boton->setPalette(p);
    });
}

void hacerTextoSecundario(QLabel* etiqueta) {
    etiqueta->setFont(fuenteEscalada(etiqueta, 0.88));
    etiqueta->setWordWrap(true);
    colorear(etiqueta, &colorTextoSecundario);
}

void hacerTextoError(QLabel* etiqueta) {
    etiqueta->setFont(fuenteEscalada(etiqueta, 0.88));
    etiqueta->setWordWrap(true);
    colorear(etiqueta, &colorError);
}

void colorearTexto(QLabel* etiqueta, const QColor& color) {
    QPalette p = etiqueta->palette();
    p.setColor(QPalette::WindowText, color);
    etiqueta->setPalette(p);
    etiqueta->setForegroundRole(QPalette::WindowText);
}

void pintarFila(QPainter* pintor, const QRect& zona, const QPalette& paleta, const EstadoFila& estado) {
    if (estado.encima || estado.marcada || estado.pulsada) {
        QColor sombra = paleta.color(QPalette::WindowText);
        sombra.setAlphaF(estado.pulsada ? 0.12 : estado.marcada ? 0.09 : 0.05);
        pintor->fillRect(zona, sombra);
    }
    if (estado.foco) {
        pintarFoco(pintor, QRectF(zona).adjusted(2, 2, -2, -2), paleta.color(QPalette::Highlight), 6);
    }
}

void pintarFila(QPainter* pintor, const QWidget* fila, EstadoFila estado) {
    if (!fila->isEnabled()) {
        return;
    }
    estado.foco = estado.foco || fila->hasFocus();
    pintarFila(pintor, fila->rect(), fila->palette(), estado);
}

void Tarjeta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Midlight));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

namespace {

// A hit's detail in the secondary colour, but on the hit chosen in the colour of text on its surface, where the
// secondary one does not read.
void colorearResultados(QListWidget* lista) {
    const QPalette app = QApplication::palette();
    for (int i = 0; i < lista->count(); ++i) {
        QListWidgetItem* item = lista->item(i);
        QWidget* fila = lista->itemWidget(item);
        if (auto* detalle = fila ? fila->findChild<QLabel*>(QStringLiteral("detalle")) : nullptr) {
            colorearTexto(detalle, item->isSelected() ? colorSobreSuperficieTenue(app) : colorTextoSecundario(app));
        }
    }
}

} // namespace

void agregarResultado(QListWidget* lista, const QString& nombre, const QString& detalle) {
    // A hit is labels in the window's own colours, not the list's text: the hit chosen is marked with the light accent
    // surface they read on, never with the selection colour meant for text drawn in its own opposite colour.
    const char* marcada = "listaDeResultados";
    if (!lista->property(marcada).toBool()) {
        lista->setProperty(marcada, true);
        seguirTema(lista, [lista] {
            const QPalette app = QApplication::palette();
            QPalette p = lista->palette();
            for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
                p.setColor(grupo, QPalette::Highlight, colorSuperficieTenue(app));
                p.setColor(grupo, QPalette::HighlightedText, colorSobreSuperficieTenue(app));
            }
            lista->setPalette(p);
            colorearResultados(lista);
        });
        QObject::connect(lista, &QListWidget::itemSelectionChanged, lista, [lista] { colorearResultados(lista); });
    }
    auto* fila = new QWidget;
    fila->setObjectName(QStringLiteral("resultado"));
    auto* textoNombre = new QLabel(nombre, fila);
    textoNombre->setObjectName(QStringLiteral("nombre"));
    textoNombre->setWordWrap(true);
    auto* textoDetalle = new QLabel(detalle, fila);
    textoDetalle->setObjectName(QStringLiteral("detalle"));
    textoDetalle->setFont(fuenteEscalada(textoDetalle, 0.88));
    textoDetalle->setWordWrap(true);
    colorearTexto(textoDetalle, colorTextoSecundario(QApplication::palette()));
    auto* capa = new QVBoxLayout(fila);
    capa->setContentsMargins(12, 8, 12, 8);
    capa->setSpacing(2);
    capa->addWidget(textoNombre);
    capa->addWidget(textoDetalle);
    auto* item = new QListWidgetItem(lista);
    // As tall as the row is at the list's width: a name that fits on one line leaves no gap under it.
    const int ancho = lista->viewport()->width();
    QSize tamano = fila->sizeHint();
    if (ancho > 0 && fila->hasHeightForWidth()) {
        tamano.setHeight(fila->heightForWidth(ancho));
    }
    item->setSizeHint(tamano);
    lista->setItemWidget(item, fila);
}

} // namespace pos::app
