/*
 * Shows a product's current photo and passes on the user's wish to change it, without changing it
 * itself. A click runs elegir, which hands a chosen or removed picture to m_alCambiar; m_foto
 * stays as it was until the owner answers with ponerFoto, which stores the bytes and redraws.
 * dibujar paints both the preview and the button from m_foto, so the two follow the same state.
 */
#include "pantallas/productos/selector_foto.h"

#include "dialogos/foto_producto.h"
#include "dialogos/miniatura_producto.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

namespace pos::app {

namespace {

constexpr int kLado = 72;
constexpr qreal kRadioSelector = 6;

} // namespace

SelectorFoto::SelectorFoto(EstadoApp& estado, std::optional<QByteArray> foto,
                           std::function<void(std::optional<QByteArray>)> alCambiar, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_foto(std::move(foto)), m_alCambiar(std::move(alCambiar)),
      m_vista(new QLabel(this)), m_boton(new QPushButton(this)) {
    setObjectName(QStringLiteral("selectorFoto"));
    m_vista->setObjectName(QStringLiteral("vistaFoto"));
    m_vista->setFixedSize(kLado, kLado);
    m_boton->setObjectName(QStringLiteral("elegirFoto"));
    m_boton->setFlat(true);
    m_boton->setAutoDefault(false);
    m_boton->setCursor(Qt::PointingHandCursor);
    m_boton->setIconSize(QSize(22, 22));
    m_boton->setMinimumHeight(40);
    connect(m_boton, &QPushButton::clicked, this, [this] { elegir(); });

    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(16);
    capa->addWidget(m_vista);
    capa->addWidget(m_boton, 0, Qt::AlignVCenter);
    capa->addStretch();
    // Colours are baked into the preview and the button's icon, so a theme change has to draw them
    // again. Nothing else in the constructor sets the button's text.
    seguirTema(this, [this] { dibujar(); });
}

void SelectorFoto::ponerFoto(std::optional<QByteArray> foto) {
    m_foto = std::move(foto);
    dibujar();
}

void SelectorFoto::elegir() {
    QPointer<SelectorFoto> yo(this);
    // Removal has its own callback, because an empty result below means that nothing was chosen
    // and is ignored. The guarded pointer covers a row destroyed while the picker is open.
    auto elegida = obtenerFoto(
        this, m_estado,
        [yo] {
            if (yo && yo->m_alCambiar) {
                yo->m_alCambiar(std::nullopt);
            }
        },
        conFoto());
    entregar(
        elegida, this,
        [this](std::optional<QByteArray> bytes) {
            if (bytes && m_alCambiar) {
                m_alCambiar(std::move(bytes));
            }
        },
        [this](std::exception_ptr error) { mostrarMensaje(this, mensajeError(error)); });
}

void SelectorFoto::dibujar() {
    const QPalette& paleta = palette();
    const qreal escala = devicePixelRatioF();
    // The pixmap has device pixels but is painted in 72-unit coordinates: at a ratio of 1.5 it is
    // 108 pixels wide.
    QPixmap lienzo(QSize(kLado, kLado) * escala);
    lienzo.setDevicePixelRatio(escala);
    lienzo.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(0, 0, kLado, kLado), kRadioSelector, kRadioSelector);
        // No photo and bytes that give no image both lead to the placeholder, while the button's
        // text depends only on whether there are bytes.
        const QImage imagen = m_foto ? decodificarMiniatura(*m_foto, qCeil(kLado * escala)) : QImage();
        if (!imagen.isNull()) {
            p.setClipPath(forma);
            p.drawImage(QRectF(0, 0, kLado, kLado), imagen);
        } else {
            p.fillPath(forma, colorSuperficieTenue(paleta));
            icono(Icono::imagen, colorSobreSuperficieTenue(paleta)).paint(&p, QRect(22, 22, 28, 28));
        }
    }
    m_vista->setPixmap(lienzo);
    m_boton->setText(m_foto ? QStringLiteral("Cambiar foto") : QStringLiteral("Agregar foto (opcional)"));
    m_boton->setIcon(icono(m_foto ? Icono::camara : Icono::fotoMas, colorPrimario(paleta)));
}

} // namespace pos::app
