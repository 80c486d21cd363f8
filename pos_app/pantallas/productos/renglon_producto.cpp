/*
 * Shows one product as a clickable row. The product, its stock and a kit's count are kept in
 * members, and mostrar turns them into texts, icon and colours whenever one of them or the theme
 * changes. A kit's count is not handed in: pedirKits asks the database, and the answer arrives
 * later and shows the row again. The height follows from the width, since title and subtitle can
 * wrap, so the size methods and resizeEvent work together.
 */
#include "pantallas/productos/renglon_producto.h"

#include "dialogos/miniatura_producto.h"
#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/productos/editar_producto.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/teclado.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::app {

void disponerRenglon(QWidget* fila, QWidget* inicio, QLabel* titulo, QLabel* subtitulo, QWidget* fin) {
    // Mouse events pass through the four parts, so press, release and hover belong to the row
    // wherever the pointer is. None of them may be null.
    for (QWidget* w : {inicio, static_cast<QWidget*>(titulo), static_cast<QWidget*>(subtitulo), fin}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    // This stretch and the one after the subtitle share the spare height, which keeps the texts
    // centred beside a taller start or end.
    textos->addStretch(1);
    textos->addWidget(titulo);
    textos->addWidget(subtitulo);
    textos->addStretch(1);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(16, 8, 16, 8);
    capa->setSpacing(16);
    capa->addWidget(inicio);
    capa->addLayout(textos, 1);
    capa->addWidget(fin);
}

namespace {

constexpr int kLadoMiniaturaProducto = 40;
constexpr int kAltoMinimoProducto = 60;

} // namespace

// A nombreMostrado takes the place of the product's name in the title, and actualizar leaves it as
// it is.
RenglonProducto::RenglonProducto(EstadoApp& estado, const db::Producto& producto, qint64 existencia,
                                 std::optional<QString> nombreMostrado, QWidget* padre)
    : QAbstractButton(padre), m_estado(estado), m_producto(producto), m_existencia(existencia),
      m_nombreMostrado(std::move(nombreMostrado)), m_inicio(new QStackedWidget(this)),
      m_miniatura(new MiniaturaProducto(estado, producto.id, kLadoMiniaturaProducto)), m_iconoKit(new QLabel),
      m_titulo(new EtiquetaAjustada(2, this)), m_subtitulo(new EtiquetaAjustada(2, this)), m_precio(new QLabel(this)) {
    setObjectName(QStringLiteral("renglonProducto"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Fixed);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);

    m_inicio->setFixedSize(kLadoMiniaturaProducto, kLadoMiniaturaProducto);
    m_inicio->addWidget(m_miniatura);
    m_inicio->addWidget(m_iconoKit);
    m_iconoKit->setObjectName(QStringLiteral("iconoKit"));
    m_iconoKit->setAlignment(Qt::AlignCenter);
    seguirTema(m_iconoKit, [this] {
        m_iconoKit->setPixmap(icono(Icono::kit, colorTextoSecundario(palette())).pixmap(QSize(28, 28)));
    });

    m_titulo->setObjectName(QStringLiteral("titulo"));
    m_titulo->setFont(fuenteEscalada(m_titulo, 1.05, true));
    m_subtitulo->setObjectName(QStringLiteral("subtitulo"));
    hacerTextoSecundario(m_subtitulo);
    m_precio->setObjectName(QStringLiteral("precio"));
    m_precio->setFont(fuenteEscalada(m_precio, 1.05, true));
    m_precio->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    disponerRenglon(this, m_inicio, m_titulo, m_subtitulo, m_precio);

    // Reads m_producto at the click, so after actualizar it edits the product shown now.
    connect(this, &QAbstractButton::clicked, this, [this] { editarProducto(this, m_estado, m_producto); });
    // A kit's count depends on its components' stock: asked again after every change.
    connect(&m_estado, &EstadoApp::cambio, this, [this] {
        // Tested at each change and not when connecting, because actualizar can turn an ordinary
        // row into a kit's.
        if (m_producto.esKit) {
            pedirKits();
        }
    });
    seguirTema(this, [this] { mostrar(); });
    if (m_producto.esKit) {
        pedirKits();
    }
}

void RenglonProducto::actualizar(const db::Producto& producto, qint64 existencia) {
    // Must be worked out before m_producto is overwritten. It is true when the row becomes a kit
    // or passes to another one, whose count must not start from the old number. The same kit
    // keeps, say, its 5 on screen until the new answer comes.
    const bool otroKit = producto.esKit && (!m_producto.esKit || producto.id != m_producto.id);
    m_producto = producto;
    m_existencia = existencia;
    if (m_miniatura->productoId() != producto.id) {
        m_miniatura->mostrarProducto(producto.id);
    }
    if (otroKit) {
        m_kits = 0;
    }
    mostrar();
    if (producto.esKit) {
        pedirKits();
    }
}

void RenglonProducto::pedirKits() {
    // Answers may arrive late, so each request takes a number and only the latest counts: with 1
    // and 2 under way, the answer to 1 finds m_pedidoKits at 2 and is dropped.
    const quint64 pedido = ++m_pedidoKits;
    entregar(
        m_estado.bd([id = m_producto.id](Servicios& s) { return s.kits.existencia(id); }), this,
        [this, pedido](qint64 kits) {
            if (pedido == m_pedidoKits) {
                m_kits = kits;
                mostrar();
            }
        },
        [](std::exception_ptr) {}); // the count shown stays
}

// Rewrites all the row's texts from the members, so it can be called at any time and as often as
// needed.
void RenglonProducto::mostrar() {
    const db::Producto& p = m_producto;
    m_inicio->setCurrentWidget(p.esKit ? static_cast<QWidget*>(m_iconoKit) : m_miniatura);
    m_titulo->setText(m_nombreMostrado.value_or(p.nombre));
    QStringList partes;
    if (p.esKit) {
        partes << QStringLiteral("Kit · alcanza para ") + formatearCantidad(m_kits);
    } else {
        if (p.categoria) {
            partes << *p.categoria;
        }
        // A product in "Bebidas" without code or stock control, and retired, reads "Bebidas · Sin
        // código · Sin inventario · DADO DE BAJA".
        partes << p.codigoBarras.value_or(QStringLiteral("Sin código"));
        partes << (p.sinInventario ? QStringLiteral("Sin inventario")
                                   : QStringLiteral("Existencia: ") + cantidadConUnidad(m_existencia, p.unidad));
    }
    if (!p.activo) {
        partes << QStringLiteral("DADO DE BAJA");
    }
    m_subtitulo->setText(partes.join(QStringLiteral(" · ")));

    // A free price wins over a missing one: such a product with price 0 shows "Precio libre" in
    // the normal colour, not "Sin precio" in the error colour.
    const bool sinPrecio = !p.precioLibre && p.precio < 1;
    if (p.precioLibre) {
        m_precio->setText(QStringLiteral("Precio libre"));
    } else if (sinPrecio) {
        m_precio->setText(QStringLiteral("Sin precio"));
    } else {
        m_precio->setText(formatearPesos(p.precio));
    }
    colorearTexto(m_precio, sinPrecio ? colorError(palette()) : palette().color(QPalette::WindowText));
    // Keeps the button's own text equal to the title shown by the label.
    setText(m_titulo->text());
}

QString RenglonProducto::titulo() const {
    return m_titulo->text();
}

QString RenglonProducto::subtitulo() const {
    return m_subtitulo->text();
}

QString RenglonProducto::precio() const {
    return m_precio->text();
}

QSize RenglonProducto::sizeHint() const {
    // The height the row takes at the width it has (a new row: a usual one).
    return {320, heightForWidth(width() > kLadoMiniaturaProducto ? width() : 320)};
}

void RenglonProducto::resizeEvent(QResizeEvent* evento) {
    QAbstractButton::resizeEvent(evento);
    // Only a new width can wrap the texts differently. The layout is asked again just when the
    // height no longer fits, and the resize that follows keeps the width, so this does not go
    // round in circles.
    if (evento->oldSize().width() != width() && heightForWidth(width()) != height()) {
        updateGeometry();
    }
}

int RenglonProducto::heightForWidth(int ancho) const {
    // Contents that need 48 pixels still get 60; those that need 84 get 84. The layout must exist
    // by now, which disponerRenglon sees to in the constructor.
    return std::max(kAltoMinimoProducto, layout()->totalHeightForWidth(ancho));
}

void RenglonProducto::enterEvent(QEnterEvent* evento) {
    m_encima = true;
    update();
    QAbstractButton::enterEvent(evento);
}

void RenglonProducto::leaveEvent(QEvent* evento) {
    m_encima = false;
    update();
    QAbstractButton::leaveEvent(evento);
}

void RenglonProducto::keyPressEvent(QKeyEvent* evento) {
    // teclaDeFila goes first; the keys it does not take, such as Space, keep their usual effect on
    // a button.
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

void RenglonProducto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Paints only the row itself; the labels are child widgets and draw themselves on top.
    pintarFila(&p, this, {.encima = m_encima, .pulsada = isDown()});
}

} // namespace pos::app
