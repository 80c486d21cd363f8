/*
 * Builds one clickable suggestion row from either a product or a base catalogue entry, in two
 * constructors that end in the same shape: a picture, the texts, and a price or a plus sign at the
 * right. The child widgets show the content, while paintEvent draws only the row's state behind
 * them, so the button's own text is not painted. The children let the mouse through, which leaves
 * clicking and hovering to the row itself. ponerMarcada sets the mark from outside, since the row
 * takes no focus.
 */
#include "pantallas/venta/sugerencia.h"

#include "dialogos/miniatura_producto.h"
#include "dominio/dinero.h"
#include "pantallas/venta/piezas_venta.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pos::app {

namespace {

constexpr int kLadoMiniatura = 40;

// As wide as the list, as tall as its texts take at that width: a button's own policy would hold the row at the width
// and the height of its name on one line, and a name that wraps would be drawn over the line under it.
void medirComoFila(QWidget* fila) {
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    fila->setSizePolicy(politica);
}

} // namespace

Sugerencia::Sugerencia(EstadoApp& estado, const db::Producto& producto, QWidget* padre) : QAbstractButton(padre) {
    setObjectName(QStringLiteral("sugerencia"));
    setText(producto.nombre);
    medirComoFila(this);
    // Makes Qt repaint the row when the pointer enters or leaves; paintEvent reads underMouse()
    // and could otherwise show an old state.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto* miniatura = new MiniaturaProducto(estado, producto.id, kLadoMiniatura, this);
    auto* nombre = ajustada(QStringLiteral("nombre"), producto.nombre, 2);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    textos->addWidget(nombre);
    if (producto.codigoBarras) {
        auto* codigo = etiqueta(QStringLiteral("codigo"), *producto.codigoBarras);
        hacerTextoSecundario(codigo);
        textos->addWidget(codigo);
    }
    // A free price wins over the amount: with precioLibre set and a precio of 0 the row says
    // "Precio libre". Without it, 0 or less gives "Sin precio".
    const QString derecha = producto.precioLibre   ? QStringLiteral("Precio libre")
                            : producto.precio <= 0 ? QStringLiteral("Sin precio")
                                                   : formatearPesos(producto.precio);
    auto* precio = etiqueta(QStringLiteral("precio"), derecha);
    precio->setFont(fuenteEscalada(precio, 1.0, true));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(12, 6, 16, 6);
    capa->setSpacing(12);
    capa->addWidget(miniatura);
    capa->addLayout(textos, 1);
    capa->addWidget(precio);
    // Has to follow the layout calls: the text labels are created without a parent and become
    // children of the row only when laid out, so an earlier search would miss them.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

Sugerencia::Sugerencia(const db::EntradaCatalogoBase& entrada, QWidget* padre) : QAbstractButton(padre) {
    setObjectName(QStringLiteral("sugerenciaCatalogo"));
    const QString nombreSugerido = ServicioCatalogoBase::nombreSugerido(entrada);
    setText(nombreSugerido);
    medirComoFila(this);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto* mundo = new QLabel(this);
    mundo->setFixedSize(kLadoMiniatura, kLadoMiniatura);
    mundo->setAlignment(Qt::AlignCenter);
    auto* mas = new QLabel(this);
    mas->setObjectName(QStringLiteral("agregar"));
    mas->setFixedSize(24, 24);
    // A pixmap keeps the colours it was drawn with, so both are rendered again from the current
    // palette.
    seguirTema(this, [this, mundo, mas] {
        mundo->setPixmap(icono(Icono::buscar, colorTextoSecundario(palette())).pixmap(24, 24));
        mas->setPixmap(icono(Icono::agregar, colorPrimario(palette())).pixmap(24, 24));
    });
    auto* nombre = ajustada(QStringLiteral("nombre"), nombreSugerido, 2);
    auto* subtitulo = etiqueta(QStringLiteral("subtitulo"), QStringLiteral("Del catálogo: toca para darlo de alta"));
    hacerTextoSecundario(subtitulo);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    textos->addWidget(nombre);
    textos->addWidget(subtitulo);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(12, 6, 16, 6);
    capa->setSpacing(12);
    capa->addWidget(mundo);
    capa->addLayout(textos, 1);
    capa->addWidget(mas);
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize Sugerencia::sizeHint() const {
    // The hint is at least 240 by 52: the picture's 40 plus the margins of 6 above and 6 below it.
    // It relies on the layout that both constructors install.
    return layout()->sizeHint().expandedTo(QSize(240, kLadoMiniatura + 12));
}

void Sugerencia::ponerMarcada(bool marcada) {
    if (marcada != m_marcada) {
        m_marcada = marcada;
        update();
    }
}

void Sugerencia::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown(), .foco = m_marcada});
}

} // namespace pos::app
