/*
 * Holds the small pieces the report screens share: percentage and date texts, a card with a
 * figure, an empty-report notice, the export button and the header line. The functions that build
 * widgets set object names on them, so that they can be found from outside. Colours that depend on
 * the theme are applied through seguirTema() or the shared style helpers. A widget made without a
 * parent belongs to the caller until it is placed in a layout or given one.
 */
#include "pantallas/reportes/partes_reporte.h"

#include "dominio/dinero.h"
#include "dominio/fechas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// An arrow down into a tray, drawn as lines on a 24-unit grid at the sizes a button asks for.
QIcon iconoDescargar(const QColor& color) {
    QIcon icono;
    // 20 is the icon size the export button asks for; 40 and 60 keep the lines sharp on screens
    // with two or three times the pixels.
    for (const int lado : {20, 40, 60}) {
        QPixmap imagen(lado, lado);
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on the units are those of the grid, the pen's width included: at 40 pixels,
        // 1.8 becomes 3.
        p.scale(lado / 24.0, lado / 24.0);
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath trazo;
        trazo.moveTo(12, 4);
        trazo.lineTo(12, 15);
        trazo.moveTo(7.5, 10.5);
        trazo.lineTo(12, 15);
        trazo.lineTo(16.5, 10.5);
        trazo.moveTo(4.5, 15.5);
        trazo.lineTo(4.5, 19.5);
        trazo.lineTo(19.5, 19.5);
        trazo.lineTo(19.5, 15.5);
        p.drawPath(trazo);
        // The painter must let go of the pixmap before it is copied into the icon.
        p.end();
        icono.addPixmap(imagen);
    }
    return icono;
}

} // namespace

QString pct(qint64 puntosBase) {
    // Hundredths of a percent become tenths: 1234 gives 123, shown as "12.3 %".
    const qint64 decimas = dividirRedondeando(puntosBase, 10);
    const qint64 absoluto = decimas < 0 ? -decimas : decimas;
    // The sign is written apart because the whole part can be zero: -50 gives -5 tenths, and -5 /
    // 10 alone would lose the minus of "-0.5 %".
    return (decimas < 0 ? QStringLiteral("-") : QString()) + QString::number(absoluto / 10) + QLatin1Char('.') +
           QString::number(absoluto % 10) + QStringLiteral(" %");
}

QString fechaHoraLocalTexto(const QString& iso) {
    const auto instante = leerFechaHoraIso(iso);
    // A text that cannot be read as a date is shown as it came instead of being left blank.
    return instante ? fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : iso;
}

Dato::Dato(const QString& nombre, const QString& titulo, QWidget* padre)
    : Tarjeta(padre), m_valor(new QLabel(this)), m_detalle(new QLabel(this)) {
    setObjectName(nombre);
    auto* textoTitulo = new QLabel(titulo, this);
    textoTitulo->setObjectName(QStringLiteral("titulo"));
    hacerTextoSecundario(textoTitulo);
    m_valor->setObjectName(QStringLiteral("valor"));
    m_valor->setFont(fuenteEscalada(m_valor, 1.6, true));
    m_detalle->setObjectName(QStringLiteral("detalle"));
    hacerTextoSecundario(m_detalle);
    // Stays hidden until poner() brings a detail.
    m_detalle->hide();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(16, 12, 16, 12);
    capa->setSpacing(2);
    capa->addWidget(textoTitulo);
    capa->addWidget(m_valor);
    capa->addWidget(m_detalle);
    capa->addStretch();
    setMinimumWidth(180);
    // Fixed height: the card keeps the height of its contents and does not stretch with the row it
    // sits in.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Dato::poner(const QString& valor, const std::optional<QString>& detalle) {
    m_valor->setText(valor);
    m_detalle->setText(detalle.value_or(QString()));
    // No detail hides the line, while an empty one keeps it visible and holding its height.
    m_detalle->setVisible(detalle.has_value());
}

QLabel* nuevoAviso(const QString& texto) {
    auto* aviso = new QLabel(texto);
    aviso->setObjectName(QStringLiteral("vacio"));
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setWordWrap(true);
    aviso->setMargin(24);
    hacerTextoSecundario(aviso);
    return aviso;
}

QPushButton* nuevoBotonExportar(QWidget* padre) {
    auto* boton = new QPushButton(QStringLiteral("Exportar CSV"), padre);
    boton->setObjectName(QStringLiteral("exportar"));
    boton->setFlat(true);
    // Enter on the button exports, as Space does (outside a dialog a button answers Enter only when auto-default).
    boton->setAutoDefault(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(36);
    boton->setIconSize(QSize(20, 20));
    seguirTema(boton, [boton] {
        // Read from the palette on each run, so the text and the icon keep the same colour when
        // the theme changes.
        const QColor color = colorPrimario(boton->palette());
        QPalette p = boton->palette();
        p.setColor(QPalette::ButtonText, color);
        boton->setPalette(p);
        boton->setIcon(iconoDescargar(color));
    });
    return boton;
}

// Returns the line and hands back its two labels through `texto` and `pista`; the line is their
// parent, so those pointers last only as long as it does.
QWidget* nuevoEncabezado(QLabel*& texto, QLabel*& pista, QWidget* derecha, int margen) {
    auto* linea = new QWidget;
    texto = new QLabel(linea);
    texto->setObjectName(QStringLiteral("encabezado"));
    texto->setWordWrap(true);
    texto->setFont(fuenteEscalada(texto, 1.0, true));
    pista = new QLabel(linea);
    pista->setObjectName(QStringLiteral("pista"));
    pista->setWordWrap(true);
    hacerTextoSecundario(pista);
    pista->hide();
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(texto);
    textos->addWidget(pista);
    auto* capa = new QHBoxLayout(linea);
    // The right side gets 8 less than the margin, but never below zero: 16 gives 8, and 4 gives 0.
    capa->setContentsMargins(margen, 8, std::max(0, margen - 8), 4);
    capa->setSpacing(8);
    // The texts take the spare width, so `derecha` keeps its own size and long headers wrap.
    capa->addLayout(textos, 1);
    if (derecha) {
        capa->addWidget(derecha, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return linea;
}

} // namespace pos::app
