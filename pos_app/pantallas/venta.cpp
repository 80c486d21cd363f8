/*
 * Runs the till's sale screen: what is typed, scanned or tapped becomes lines of m_venta. Text
 * from the capture field goes to a look-up on the database thread, and the answer leads, through
 * price, weight or amount dialogs where needed, to a new line. Changes to the sale end in
 * redibujar, which rebuilds the rows and queues a check of the promotions. Work that outlasts a
 * call holds a token from paso, which tells when a waiting charge may go on. Dialogs return at
 * once and deliver their result when they finish.
 */
#include "pantallas/venta.h"

#include "bascula/etiquetas.h"
#include "dialogos/alta_catalogo_base.h"
#include "dialogos/buscar_producto.h"
#include "dialogos/dialogo_peso.h"
#include "dialogos/elegir_variante.h"
#include "dialogos/miniatura_producto.h"
#include "dominio/dinero.h"
#include "estado.h"
#include "tema.h"
#include "widgets/adaptable.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/teclado.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

#include <atomic>
#include <set>

namespace pos::app {

namespace {

// The patterns of the capture field, on ASCII digits.
const QRegularExpression& patronCaptura() {
    // Needs something after the asterisk: "3*750" gives "3" and "750", while "3*" does not match.
    // More than three decimals do not match either, since quantities are kept in thousandths. The
    // expression is static, so it is compiled once.
    static const QRegularExpression p(QStringLiteral("^([0-9]+(?:\\.[0-9]{1,3})?)\\*(.+)$"));
    return p;
}
const QRegularExpression& patronPrefijo() {
    // The same quantity, but nothing has to follow the asterisk, so it also matches while the rest
    // is still being typed.
    static const QRegularExpression p(QStringLiteral("^([0-9]+(?:\\.[0-9]{1,3})?)\\*"));
    return p;
}
const QRegularExpression& patronCodigoBase() {
    // Eight to fourteen digits and nothing else; other texts are not looked up in the base
    // catalogue.
    static const QRegularExpression p(QStringLiteral("^[0-9]{8,14}$"));
    return p;
}
const QRegularExpression& patronNoNumerico() {
    // Finds one character that cannot belong to a number or a prefix: something other than digits,
    // blanks, dots and asterisks.
    static const QRegularExpression p(QStringLiteral("[^0-9\\s.*]"));
    return p;
}

constexpr int kLadoMiniatura = 40;
constexpr int kEsperaPresion = 600; // a long press, in milliseconds

// Without a session the answer is no, so callers need no separate test for it.
bool puede(const EstadoApp& estado, Permiso permiso) {
    return estado.sesion() && estado.sesion()->puede(permiso);
}

// The quantity of the prefix the field's text starts with, if any.
std::optional<qint64> cantidadDelPrefijo(const QString& textoCampo) {
    // The quantity comes back in thousandths: "3*le" gives 3000. Text without a prefix gives no
    // value, which callers treat differently from a quantity of zero.
    const auto m = patronPrefijo().match(textoCampo.trimmed());
    return m.hasMatch() ? cantidadAMilesimas(m.captured(1)) : std::nullopt;
}

QString entreComillas(const QString& texto) {
    return QLatin1Char('"') + texto + QLatin1Char('"');
}

QString noEstaEnTuCatalogo(const db::EntradaCatalogoBase& entrada) {
    return entreComillas(ServicioCatalogoBase::nombreSugerido(entrada)) +
           QStringLiteral(" no está en tu catálogo: pide a un encargado que lo dé de alta");
}

// The pictures the shared set lacks: a minus, and a cross (takes the customer off the sale).
enum class Dibujo { menos, cruz };

QIcon iconoPropio(Dibujo cual, const QColor& color) {
    QIcon resultado;
    // Drawn once at normal and once at double density. The device pixel ratio keeps the painter in
    // a 24 by 24 space, so the same coordinates serve both sizes.
    for (const int escala : {1, 2}) {
        QPixmap imagen(24 * escala, 24 * escala);
        imagen.setDevicePixelRatio(escala);
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (cual == Dibujo::menos) {
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
        } else {
            p.drawLine(QPointF(7, 7), QPointF(17, 17));
            p.drawLine(QPointF(17, 7), QPointF(7, 17));
        }
        // The painter must end before the pixmap is handed to the icon, because it still has the
        // pixmap open for drawing.
        p.end();
        resultado.addPixmap(imagen);
    }
    return resultado;
}

QLabel* etiqueta(const QString& nombre, const QString& texto = {}) {
    auto* l = new QLabel(texto);
    l->setObjectName(nombre);
    return l;
}

// A text that may run long (a name, the status line): it wraps anywhere and never widens the window.
QLabel* ajustada(const QString& nombre, const QString& texto = {}, int maxLineas = 0) {
    auto* l = new EtiquetaAjustada(maxLineas);
    l->setObjectName(nombre);
    l->setText(texto);
    return l;
}

// A small dialog of the sale screen: a title, its content, the buttons at the bottom right. It deletes itself when
// it closes; none of its buttons reacts to Enter by itself (each field says what Enter does).
class DialogoVenta : public QDialog {
public:
    DialogoVenta(QWidget* padre, const QString& nombre, const QString& titulo) : QDialog(padre) {
        setObjectName(nombre);
        setWindowTitle(titulo);
        // The dialog is gone some time after it closes. That is why the callers keep their results
        // in shared pointers captured by the handlers, and not in the dialog.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* encabezado = new QLabel(titulo);
        encabezado->setObjectName(QStringLiteral("titulo"));
        hacerTitulo(encabezado, 1.3);
        m_contenido = new QVBoxLayout;
        m_contenido->setSpacing(12);
        m_botones = new QHBoxLayout;
        // The stretch comes first, so buttons added later gather at the right in the order they
        // were asked for.
        m_botones->addStretch();
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(20, 16, 20, 16);
        capa->setSpacing(16);
        capa->addWidget(encabezado);
        capa->addLayout(m_contenido, 1);
        capa->addLayout(m_botones);
        const QWidget* ventana = padre ? padre->window() : nullptr;
        // Wants 400 pixels but fits a smaller window: a parent window 350 wide gives 326, and one
        // 290 wide gives the floor of 280. Without a parent it is 400.
        setMinimumWidth(ventana ? std::min(400, std::max(280, ventana->width() - 24)) : 400);
    }

    QVBoxLayout* contenido() const { return m_contenido; }
    // Makes the button and adds it to the bottom row; connecting it is left to the caller. Both
    // default flags are turned off because a QDialog would otherwise press a button on Enter.
    QPushButton* boton(const QString& nombre, const QString& texto, bool principal) {
        auto* b = new QPushButton(texto);
        b->setObjectName(nombre);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(40);
        b->setMinimumWidth(b->sizeHint().width() + 16);
        if (principal) {
            hacerBotonPrincipal(b);
        }
        m_botones->addWidget(b);
        return b;
    }
    // Opens the dialog over the screen, the keyboard in `foco`.
    void abrir(QWidget* foco = nullptr) {
        // open() makes the dialog modal to its window and returns at once. The caller goes on
        // running, so whatever depends on the answer belongs in a handler of finished.
        open();
        activateWindow();
        if (foco) {
            foco->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QVBoxLayout* m_contenido;
    QHBoxLayout* m_botones;
};

// A choice of a list dialog: an optional mark at the left, a title with an optional subtitle, an optional text at the
// right. Inside: "titulo", "subtitulo", "derecha".
class Opcion : public QAbstractButton {
public:
    Opcion(const QString& nombre, const QString& titulo, const QString& subtitulo, const QString& derecha,
           QWidget* marca = nullptr) {
        setObjectName(nombre);
        setText(titulo);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* capa = new QHBoxLayout(this);
        capa->setContentsMargins(12, 8, 12, 8);
        capa->setSpacing(12);
        if (marca) {
            // The mark becomes a child of the choice, and so is deleted with it. It neither takes
            // the mouse nor the keyboard: it shows a state, and the whole row is what gets
            // clicked.
            marca->setParent(this);
            marca->setAttribute(Qt::WA_TransparentForMouseEvents);
            marca->setFocusPolicy(Qt::NoFocus);
            capa->addWidget(marca);
        }
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* t = etiqueta(QStringLiteral("titulo"), titulo);
        t->setWordWrap(true);
        textos->addWidget(t);
        if (!subtitulo.isEmpty()) {
            auto* s = etiqueta(QStringLiteral("subtitulo"), subtitulo);
            s->setWordWrap(true);
            hacerTextoSecundario(s);
            textos->addWidget(s);
        }
        capa->addLayout(textos, 1);
        if (!derecha.isEmpty()) {
            auto* d = etiqueta(QStringLiteral("derecha"), derecha);
            d->setFont(fuenteEscalada(d, 1.0, true));
            capa->addWidget(d);
        }
        // Runs after the layouts are attached, because it is then that the labels become children
        // and can be found. Without it a click on a label would not be certain to reach the
        // button.
        for (QLabel* l : findChildren<QLabel*>()) {
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // QAbstractButton knows nothing of the layout inside, so the size is taken from it, with at
    // least 200 by 48 to leave room for a finger.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(200, 48)); }

protected:
    // Arrows move between the choices, Enter takes the one with the keyboard.
    void keyPressEvent(QKeyEvent* evento) override {
        if (!teclaDeFila(this, evento)) {
            QAbstractButton::keyPressEvent(evento);
        }
    }
    void paintEvent(QPaintEvent*) override {
        // At rest nothing is drawn and the background shows through; the shade appears under the
        // mouse, with the keyboard or while pressed.
        if (!underMouse() && !hasFocus() && !isDown()) {
            return;
        }
        QPainter p(this);
        QColor sombra = palette().color(QPalette::WindowText);
        sombra.setAlphaF(isDown() ? 0.12 : 0.06);
        p.fillRect(rect(), sombra);
    }
};

// The customer chip: a rounded outline, a person and the text.
class Chip : public QAbstractButton {
public:
    Chip() {
        setObjectName(QStringLiteral("cliente"));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Left margin, icon, gap, text and right margin. paintEvent leaves 10 at the right where
        // 14 are counted here, so a chip at its full size has a few pixels to spare and its text
        // is not cut.
        return {12 + 18 + 8 + fontMetrics().horizontalAdvance(text()) + 14, std::max(36, fontMetrics().height() + 14)};
    }
    // Lets the layout squeeze the chip down to 80 pixels; paintEvent then shortens the text with
    // an ellipsis.
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& paleta = palette();
        QColor fondo = paleta.color(QPalette::Base);
        if (underMouse()) {
            // A factor under 100 makes darker() lighten the colour, so the chip stands out under
            // the mouse on dark palettes as well as on light ones.
            fondo = fondo.darker(paletaOscura(paleta) ? 80 : 104);
        }
        p.setPen(QPen(paleta.color(QPalette::Mid), 1));
        p.setBrush(fondo);
        // The outline is one pixel wide and centred on its path, so moving the rectangle in by
        // half a pixel keeps it whole inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        icono(Icono::persona, colorPrimario(paleta)).paint(&p, QRect(12, (height() - 18) / 2, 18, 18));
        p.setPen(paleta.color(QPalette::WindowText));
        const QRect zona(12 + 18 + 8, 0, width() - 12 - 18 - 8 - 10, height());
        p.drawText(zona, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, zona.width()));
    }
};

QToolButton* botonIcono(const QString& nombre, const QString& ayuda, std::function<QIcon(const QColor&)> dibujo) {
    auto* b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(ayuda);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the capture field
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(22, 22));
    b->setMinimumSize(36, 36);
    // The icon is made from the palette inside the function given to seguirTema, so a redraw picks
    // up the colour of that moment and not the one at construction.
    seguirTema(b, [b, dibujo = std::move(dibujo)] { b->setIcon(dibujo(b->palette().color(QPalette::WindowText))); });
    return b;
}

std::function<QIcon(const QColor&)> deIcono(Icono cual) {
    return [cual](const QColor& c) { return icono(cual, c); };
}

std::function<QIcon(const QColor&)> dePropio(Dibujo cual) {
    return [cual](const QColor& c) { return iconoPropio(cual, c); };
}

// What the look-ups of one capture found, on the database thread.
struct Hallazgo {
    // The type says which of the other fields count: encontrado for a product or a label, with
    // cantidadEtiqueta for the label; plu for an unknown PLU; entrada for the base catalogue;
    // productos for a search.
    enum Tipo { producto, etiqueta, pluDesconocido, catalogoBase, busqueda } tipo = busqueda;
    std::optional<db::Producto> encontrado;
    qint64 cantidadEtiqueta = 0;
    QString plu;
    std::optional<db::EntradaCatalogoBase> entrada;
    std::vector<db::Producto> productos;
};

// Tries the sources from the most exact to the loosest and stops at the first that answers: a
// product's own code, a scale label, the base catalogue, then a search by text. The order matters,
// since a product whose code also looks like a label is taken as the product.
Hallazgo buscarCaptura(Servicios& s, const QString& codigo, const FormatoEtiqueta& formato) {
    Hallazgo h;
    if (auto p = s.catalogo.buscarPorCodigo(codigo)) {
        h.tipo = Hallazgo::producto;
        h.encontrado = std::move(p);
        return h;
    }
    if (const auto e = leerEtiqueta(codigo, formato)) {
        auto p = s.catalogo.buscarPorPlu(e->plu);
        // The code was a valid label, so an unknown PLU ends the look-up here. Going on to the
        // text search would lose the PLU that the message names.
        if (!p) {
            h.tipo = Hallazgo::pluDesconocido;
            h.plu = e->plu;
            return h;
        }
        h.tipo = Hallazgo::etiqueta;
        // A label carrying an amount is turned into a quantity with the product's price; otherwise
        // its weight is used, or 0 when it has none. This reads p, so it must come before p is
        // moved away.
        h.cantidadEtiqueta = e->importe ? cantidadParaImporte(*e->importe, p->precio) : e->peso.value_or(0);
        h.encontrado = std::move(p);
        return h;
    }
    if (patronCodigoBase().match(codigo).hasMatch()) {
        // A code that the base catalogue does not know falls through to the text search below.
        if (auto entrada = s.catalogoBase.buscar(codigo)) {
            h.tipo = Hallazgo::catalogoBase;
            h.entrada = std::move(entrada);
            return h;
        }
    }
    h.tipo = Hallazgo::busqueda;
    h.productos = s.catalogo.buscar(codigo);
    return h;
}

} // namespace

// ---- Text helpers ----

Prefijo leerCaptura(const QString& texto) {
    // Splits a capture into quantity and code: " 2.5*leche " gives 2500 thousandths and "leche".
    // When the pattern does not match, the whole trimmed text is the code and there is no
    // quantity, so "3*" alone is looked up as it stands.
    const QString t = texto.trimmed();
    const auto m = patronCaptura().match(t);
    if (!m.hasMatch()) {
        return {std::nullopt, t};
    }
    return {cantidadAMilesimas(m.captured(1)), m.captured(2).trimmed()};
}

QString textoDeBusqueda(const QString& texto) {
    QString resto = texto;
    // The pattern is anchored at the start, so the prefix is cut from position 0. For "3*leche"
    // this leaves "leche", and for "3*" an empty text, which starts no search.
    const auto m = patronPrefijo().match(resto);
    if (m.hasMatch()) {
        resto.remove(0, m.capturedLength(0));
    }
    return resto.trimmed();
}

bool buscaSugerencias(const QString& busqueda) {
    // Needs two characters and at least one that is not part of a number: "le" searches, while "l"
    // and "75010" do not. A barcode on its way in from a scanner therefore starts no search.
    return busqueda.size() >= 2 && patronNoNumerico().match(busqueda).hasMatch();
}

std::vector<LoteVigente> lotesVigentes(Servicios& servicios, const QString& productoId, const QString& hoy) {
    std::vector<LoteVigente> lista;
    for (db::Lote& lote : lotesDesde(servicios.datos, productoId, hoy)) {
        // The stock is read before the lot is moved into the list, because the query needs its id.
        // Lots with nothing left are dropped, and the others keep the order in which lotesDesde
        // gave them.
        const qint64 existencia = servicios.inventario.existenciaDe(productoId, lote.id);
        if (existencia > 0) {
            lista.push_back({std::move(lote), existencia});
        }
    }
    return lista;
}

// ---- RenglonVenta ----

RenglonVenta::RenglonVenta(const VentaEnCaptura& venta, int posicion, bool compacto, QWidget* padre)
    : QWidget(padre), m_posicion(posicion) {
    setObjectName(QStringLiteral("renglon"));
    // As tall as its texts need at its width (a long name takes more lines).
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This reference is used only while the row is being built. Afterwards the row knows just its
    // position, so a change in the lines calls for new rows: old ones would speak for the wrong
    // line.
    const Renglon& r = venta.renglones()[static_cast<size_t>(posicion)];

    auto* nombre = ajustada(QStringLiteral("nombre"), r.nombre());
    nombre->setFont(fuenteEscalada(nombre, 1.05, true));
    auto* detalle = ajustada(QStringLiteral("detalle"), venta.detalle(posicion));
    hacerTextoSecundario(detalle);
    auto* importe = etiqueta(QStringLiteral("importe"), formatearPesos(venta.importe(posicion)));
    importe->setFont(fuenteEscalada(importe, 1.1, true));
    importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The texts let the mouse through, so a long press that begins on the name or the amount still
    // reaches the row.
    for (QLabel* l : {nombre, detalle, importe}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QList<QToolButton*> botones;
    // The same word is the object name of the button and the action it sends. accionRenglon
    // compares against these words, so a new button needs a branch there.
    const auto agregarBoton = [&](const QString& cual, const QString& ayuda, std::function<QIcon(const QColor&)> d) {
        auto* b = botonIcono(cual, ayuda, std::move(d));
        connect(b, &QToolButton::clicked, this, [this, cual] { emit accion(m_posicion, cual); });
        botones << b;
    };
    if (r.producto.manejaLotes) {
        agregarBoton(QStringLiteral("elegirLote"), QStringLiteral("Elegir lote"), deIcono(Icono::calendario));
    }
    // Bulk products are weighed again; the rest go up and down by one. A row has one set of
    // buttons or the other.
    if (esGranel(r.producto)) {
        agregarBoton(QStringLiteral("pesarDeNuevo"), QStringLiteral("Pesar de nuevo"), deIcono(Icono::bascula));
    } else {
        agregarBoton(QStringLiteral("unaMenos"), QStringLiteral("Una menos"), dePropio(Dibujo::menos));
        agregarBoton(QStringLiteral("unaMas"), QStringLiteral("Una más"), deIcono(Icono::agregar));
    }
    // Must be added last, since the wide layout takes the last button apart and places it after
    // the amount.
    agregarBoton(QStringLiteral("quitar"), QStringLiteral("Quitar"), deIcono(Icono::borrar));

    if (compacto) {
        auto* arriba = new QHBoxLayout;
        arriba->setSpacing(12);
        arriba->addWidget(nombre, 1);
        arriba->addWidget(importe, 0, Qt::AlignTop);
        auto* abajo = new QHBoxLayout;
        abajo->setSpacing(2);
        abajo->addWidget(detalle, 1);
        for (QToolButton* b : botones) {
            abajo->addWidget(b, 0, Qt::AlignVCenter);
        }
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(12, 8, 8, 6);
        capa->setSpacing(2);
        capa->addLayout(arriba);
        capa->addLayout(abajo);
    } else {
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(nombre);
        textos->addWidget(detalle);
        auto* capa = new QHBoxLayout(this);
        capa->setContentsMargins(16, 8, 12, 8);
        capa->setSpacing(4);
        capa->addLayout(textos, 1);
        // Places the buttons except the last one, which goes to the right of the amount.
        for (int i = 0; i + 1 < botones.size(); ++i) {
            capa->addWidget(botones[i]);
        }
        // Reserves the width of a five-figure amount, so the amounts and the buttons line up from
        // row to row while they stay within it.
        importe->setMinimumWidth(importe->fontMetrics().horizontalAdvance(QStringLiteral("$00,000.00")) + 8);
        capa->addWidget(importe);
        capa->addWidget(botones.last());
    }

    m_presion.setSingleShot(true);
    m_presion.setInterval(kEsperaPresion);
    // Holding the row for 600 milliseconds asks for a discount. The press starts the timer and the
    // release stops it, so a short tap sends nothing.
    connect(&m_presion, &QTimer::timeout, this, [this] { emit accion(m_posicion, QStringLiteral("descuento")); });
}

void RenglonVenta::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        // Other buttons do not start it; the right one has its own way through contextMenuEvent.
        m_presion.start();
    }
    QWidget::mousePressEvent(evento);
}

void RenglonVenta::mouseReleaseEvent(QMouseEvent* evento) {
    m_presion.stop();
    QWidget::mouseReleaseEvent(evento);
}

void RenglonVenta::contextMenuEvent(QContextMenuEvent* evento) {
    // The mouse's way of a long press.
    m_presion.stop();
    // Accepted so that the event does not travel on to the parent widgets.
    evento->accept();
    emit accion(m_posicion, QStringLiteral("descuento"));
}

// ---- Sugerencia ----

Sugerencia::Sugerencia(EstadoApp& estado, const db::Producto& producto, QWidget* padre) : QAbstractButton(padre) {
    setObjectName(QStringLiteral("sugerencia"));
    setText(producto.nombre);
    setAttribute(Qt::WA_Hover);
    // Tapping a suggestion leaves the keyboard in the capture field, so the next scan lands there.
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
    // A free price is tested first, because such a product may well have a price of 0 and would
    // otherwise read "Sin precio".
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
    // Covers the thumbnail as well as the labels, so the whole suggestion behaves as one button.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

Sugerencia::Sugerencia(const db::EntradaCatalogoBase& entrada, QWidget* padre) : QAbstractButton(padre) {
    setObjectName(QStringLiteral("sugerenciaCatalogo"));
    const QString nombreSugerido = ServicioCatalogoBase::nombreSugerido(entrada);
    setText(nombreSugerido);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto* mundo = new QLabel(this);
    mundo->setFixedSize(kLadoMiniatura, kLadoMiniatura);
    mundo->setAlignment(Qt::AlignCenter);
    auto* mas = new QLabel(this);
    mas->setFixedSize(24, 24);
    // Both pictures depend on palette colours, so they are drawn inside the function handed to
    // seguirTema.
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
    // At least 52 pixels tall: the thumbnail of 40 plus the margins of 6 above and below it.
    return layout()->sizeHint().expandedTo(QSize(240, kLadoMiniatura + 12));
}

void Sugerencia::paintEvent(QPaintEvent*) {
    if (!underMouse() && !isDown()) {
        return;
    }
    QPainter p(this);
    QColor sombra = palette().color(QPalette::WindowText);
    sombra.setAlphaF(isDown() ? 0.12 : 0.06);
    p.fillRect(rect(), sombra);
}

// ---- PantallaVenta ----

namespace {

// Counts a step of the screen that runs on (a capture, a look-up) while a copy of it lives: the continuations of
// the step hold copies, so the count goes down once the last of them is gone, wherever that happens. A step that
// can still change the sale is counted in `pendientes` too; when the last of those ends, `alTerminar` is asked to run
// on the user-interface thread.
struct Paso {
    Paso(std::shared_ptr<std::atomic<int>> c, std::shared_ptr<std::atomic<int>> p, std::function<void()> alVaciar)
        : contador(std::move(c)), pendientes(std::move(p)), alTerminar(std::move(alVaciar)) {
        // Counted in the constructor, before the work starts, so there is no moment in which a
        // step runs without being counted.
        ++*contador;
        if (pendientes) {
            ++*pendientes;
        }
    }
    ~Paso() {
        --*contador;
        // The decrement is atomic and gives the new value, so of several steps ending at once on
        // different threads just one sees the zero and asks for alTerminar.
        if (pendientes && --*pendientes == 0) {
            if (auto* app = QCoreApplication::instance()) {
                // The last copy may be released on another thread, so the call is queued on the
                // application object instead of made here. The function is moved because this
                // object is about to go. Without an application, as when the program closes,
                // nothing is queued.
                QMetaObject::invokeMethod(app, std::move(alTerminar), Qt::QueuedConnection);
            }
        }
    }
    // A copy would lower the counters twice for one rise. Steps are shared through a shared_ptr
    // instead, as paso returns them.
    Paso(const Paso&) = delete;
    Paso& operator=(const Paso&) = delete;
    std::shared_ptr<std::atomic<int>> contador;
    std::shared_ptr<std::atomic<int>> pendientes;
    std::function<void()> alTerminar;
};

} // namespace

// Builds the widgets once and connects them; what depends on the sale is left to redibujar. The
// order at the end matters: m_compacto has to be known before acomodar lays out the bottom, and
// redibujar then sets the texts and the visibility for that layout.
PantallaVenta::PantallaVenta(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)),
      m_captura(new Campo(QStringLiteral("captura"), QStringLiteral("Código de barras o nombre"))),
      m_filaAviso(new QWidget), m_textoAviso(ajustada(QStringLiteral("aviso"), QString(), 3)), m_zona(new QWidget),
      m_vacio(etiqueta(QStringLiteral("vacio"), QStringLiteral("Escanea o escribe un producto para empezar"))),
      m_desplazable(new QScrollArea), m_panelSugerencias(new QFrame), m_pie(new QWidget),
      m_quitarCliente(
          botonIcono(QStringLiteral("quitarCliente"), QStringLiteral("Quitar cliente"), dePropio(Dibujo::cruz))),
      m_adicional(etiqueta(QStringLiteral("adicional"))), m_montoAdicional(etiqueta(QStringLiteral("montoAdicional"))),
      m_etiquetaTotal(etiqueta(QStringLiteral("etiquetaTotal"), QStringLiteral("Total"))),
      m_total(etiqueta(QStringLiteral("total"))), m_botonCobrar(new QPushButton), m_accesosPie(new QPushButton),
      m_botonTicket(new QToolButton) {
    setObjectName(QStringLiteral("venta"));

    // The top bar's two icon buttons: the shift's sales and the quick actions.
    const auto accionCabecera = [this](const QString& nombre, const QString& texto, Icono cual) {
        auto* b = qobject_cast<QToolButton*>(m_cabecera->agregarAccion(nombre, texto, QIcon()));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setToolTip(texto);
        b->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the capture field
        b->setIconSize(QSize(22, 22));
        b->setMinimumWidth(40);
        seguirTema(b, [b, cual] { b->setIcon(icono(cual, b->palette().color(QPalette::WindowText))); });
        return b;
    };
    connect(accionCabecera(QStringLiteral("botonVentasTurno"), QStringLiteral("Ventas del turno"), Icono::recibo),
            &QToolButton::clicked, this, [this] { abrir(); });
    connect(accionCabecera(QStringLiteral("botonAccesos"), QStringLiteral("Accesos rápidos"), Icono::rayo),
            &QToolButton::clicked, this, [this] { accesosRapidos(); });

    // The capture field: a search icon before the text, the scan button after it.
    m_captura->ponerAyuda(QStringLiteral("3*código agrega varias piezas"));
    QLineEdit* edicion = m_captura->edicion();
    edicion->setMinimumHeight(44);
    edicion->setFont(fuenteEscalada(edicion, 1.1));
    auto* lupa = edicion->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(edicion,
               [edicion, lupa] { lupa->setIcon(icono(Icono::buscar, colorTextoSecundario(edicion->palette()))); });
    // Clearing the field from the code fires this too, so escribiendo also receives the empty text
    // and stops a pending search.
    connect(edicion, &QLineEdit::textChanged, this, [this](const QString& texto) { escribiendo(texto); });
    // Enter and the scan button both go through capturar, so a typed code and a scanned one follow
    // the same rules.
    connect(edicion, &QLineEdit::returnPressed, this, [this] { capturar(m_captura->edicion()->text()); });
    auto* escanear = new BotonEscanear([this](const QString& codigo) { capturar(codigo); });
    auto* filaCaptura = new QHBoxLayout;
    filaCaptura->setContentsMargins(16, 4, 16, 4);
    filaCaptura->addWidget(m_captura, 1);
    filaCaptura->addWidget(escanear);

    // The status line.
    m_filaAviso->setObjectName(QStringLiteral("filaAviso"));
    m_filaAviso->setAutoFillBackground(true);
    // Starts from the row's own palette and replaces two roles with colours worked out from the
    // application's palette, so the other roles stay as they are.
    seguirTema(m_filaAviso, [this] {
        QPalette p = m_filaAviso->palette();
        p.setColor(QPalette::Window, colorSuperficieTenue(QApplication::palette()));
        p.setColor(QPalette::WindowText, colorSobreSuperficieTenue(QApplication::palette()));
        m_filaAviso->setPalette(p);
    });
    // A long capture ("No se encontró" and 10,000 characters) wraps, then ends in "…": never wider than the window.
    // Beside it, once a sale was recorded here, "Ticket " + its folio.
    auto* ticket = static_cast<QToolButton*>(m_botonTicket);
    ticket->setObjectName(QStringLiteral("ticket"));
    ticket->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ticket->setAutoRaise(true);
    ticket->setFocusPolicy(Qt::NoFocus);
    ticket->setCursor(Qt::PointingHandCursor);
    ticket->setIconSize(QSize(20, 20));
    ticket->setMinimumHeight(32);
    seguirTema(ticket, [ticket] {
        const QColor color = colorPrimario(QApplication::palette());
        ticket->setIcon(icono(Icono::recibo, color));
        QPalette p = ticket->palette();
        p.setColor(QPalette::ButtonText, color);
        ticket->setPalette(p);
    });
    ticket->hide();
    connect(ticket, &QToolButton::clicked, this, [this] { verTicket(); });
    auto* capaAviso = new QHBoxLayout(m_filaAviso);
    capaAviso->setContentsMargins(16, 4, 8, 4);
    capaAviso->addWidget(m_textoAviso, 1);
    capaAviso->addWidget(ticket, 0, Qt::AlignVCenter);
    m_filaAviso->hide();

    // The lines, or the hint while there are none; the suggestions float over their top.
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    m_vacio->setMargin(24);
    hacerTextoSecundario(m_vacio);
    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, 0);
    m_capaFilas->setSpacing(0);
    // This stretch stays the last item of the layout. redibujar inserts the rows before it, which
    // keeps a short sale at the top.
    m_capaFilas->addStretch();
    m_desplazable->setObjectName(QStringLiteral("renglones"));
    m_desplazable->setFrameShape(QFrame::NoFrame);
    m_desplazable->setWidgetResizable(true);
    // The rows must fit the width, so long names wrap instead of making the list scroll sideways.
    m_desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_desplazable->setFocusPolicy(Qt::NoFocus);
    m_desplazable->setWidget(filas);
    m_desplazable->viewport()->setAutoFillBackground(false);
    filas->setAutoFillBackground(false);
    m_zona->setObjectName(QStringLiteral("zonaRenglones"));
    auto* capaZona = new QVBoxLayout(m_zona);
    capaZona->setContentsMargins(0, 0, 0, 0);
    // The hint and the list share the same place; redibujar shows one and hides the other
    // according to whether the sale is empty.
    capaZona->addWidget(m_vacio, 1);
    capaZona->addWidget(m_desplazable, 1);
    // The suggestions panel is placed by hand, so the screen has to hear when the zone changes
    // size.
    m_zona->installEventFilter(this);

    m_panelSugerencias->setObjectName(QStringLiteral("sugerencias"));
    // A child of the zone, but not part of its layout: it can lie over the rows without pushing
    // them down. colocarSugerencias gives it its place and size.
    m_panelSugerencias->setParent(m_zona);
    m_panelSugerencias->setAutoFillBackground(true);
    // A card over the lines: an outline and a soft shadow set it apart from the rows under it.
    m_panelSugerencias->setFrameShape(QFrame::Box);
    m_panelSugerencias->setFrameShadow(QFrame::Plain);
    m_panelSugerencias->setForegroundRole(QPalette::Mid);
    auto* sombra = new QGraphicsDropShadowEffect(m_panelSugerencias);
    sombra->setBlurRadius(18);
    sombra->setOffset(0, 4);
    sombra->setColor(QColor(0, 0, 0, 70));
    m_panelSugerencias->setGraphicsEffect(sombra);
    seguirTema(m_panelSugerencias, [this] {
        QPalette p = m_panelSugerencias->palette();
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
        m_panelSugerencias->setPalette(p);
    });
    m_capaSugerencias = new QVBoxLayout(m_panelSugerencias);
    m_capaSugerencias->setContentsMargins(1, 4, 1, 4);
    m_capaSugerencias->setSpacing(0);
    m_panelSugerencias->hide();

    // The bottom: the customer chip, the extra tax, the total and "Cobrar".
    m_pie->setObjectName(QStringLiteral("pie"));
    auto* chip = new Chip;
    // The bottom's layout changes with the width and may leave some of them out: the bottom owns them all. The chip
    // with its remove button, and "Total" with the amount, stay together in every layout.
    m_grupoCliente = new QWidget(m_pie);
    m_grupoCliente->setObjectName(QStringLiteral("grupoCliente"));
    m_grupoCliente->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* capaCliente = new QHBoxLayout(m_grupoCliente);
    capaCliente->setContentsMargins(0, 0, 0, 0);
    capaCliente->setSpacing(4);
    capaCliente->addWidget(chip);
    capaCliente->addWidget(m_quitarCliente);
    capaCliente->addStretch();
    m_grupoTotal = new QWidget(m_pie);
    m_grupoTotal->setObjectName(QStringLiteral("grupoTotal"));
    auto* capaTotal = new QHBoxLayout(m_grupoTotal);
    capaTotal->setContentsMargins(0, 0, 0, 0);
    capaTotal->setSpacing(12);
    capaTotal->addWidget(m_etiquetaTotal);
    capaTotal->addStretch();
    capaTotal->addWidget(m_total);
    for (QWidget* w : std::initializer_list<QWidget*>{m_adicional, m_montoAdicional, m_botonCobrar, m_accesosPie}) {
        w->setParent(m_pie);
    }
    m_chipBoton = chip;
    connect(chip, &QAbstractButton::clicked, this, [this] { elegirCliente(); });
    // The old credit figure is passed along unchanged; without a customer redibujar does not show
    // it.
    connect(m_quitarCliente, &QToolButton::clicked, this, [this] { ponerCliente(std::nullopt, m_disponible); });
    m_adicional->setWordWrap(true);
    m_montoAdicional->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_etiquetaTotal->setFont(fuenteEscalada(m_etiquetaTotal, 1.3));
    m_total->setFont(fuenteEscalada(m_total, 1.8, true));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_botonCobrar->setObjectName(QStringLiteral("cobrar"));
    m_botonCobrar->setMinimumHeight(48);
    m_botonCobrar->setIconSize(QSize(22, 22));
    m_botonCobrar->setFocusPolicy(Qt::NoFocus);
    m_botonCobrar->setCursor(Qt::PointingHandCursor);
    m_botonCobrar->setAutoDefault(false);
    hacerBotonPrincipal(m_botonCobrar);
    seguirTema(m_botonCobrar, [this] {
        // Its own colour for each state: the text's colour on the filled button, the faded text's when disabled.
        const QPalette paleta = QApplication::palette();
        QIcon dibujo;
        const QIcon activo = icono(Icono::efectivo, paleta.color(QPalette::HighlightedText));
        const QIcon inactivo = icono(Icono::efectivo, paleta.color(QPalette::Disabled, QPalette::ButtonText));
        // Two sizes of each picture, so the icon also has enough pixels on a screen of double
        // density.
        for (const int lado : {22, 44}) {
            dibujo.addPixmap(activo.pixmap(lado, lado), QIcon::Normal);
            dibujo.addPixmap(inactivo.pixmap(lado, lado), QIcon::Disabled);
        }
        m_botonCobrar->setIcon(dibujo);
    });
    connect(m_botonCobrar, &QPushButton::clicked, this, [this] { cobrar(); });
    // On a narrow window the quick actions also sit beside "Cobrar", as a filled button.
    m_accesosPie->setObjectName(QStringLiteral("botonAccesosPie"));
    m_accesosPie->setToolTip(QStringLiteral("Accesos rápidos"));
    m_accesosPie->setFixedSize(48, 48);
    m_accesosPie->setIconSize(QSize(22, 22));
    m_accesosPie->setFocusPolicy(Qt::NoFocus);
    m_accesosPie->setCursor(Qt::PointingHandCursor);
    m_accesosPie->setAutoDefault(false);
    hacerBotonPrincipal(m_accesosPie);
    seguirTema(m_accesosPie, [this] {
        m_accesosPie->setIcon(icono(Icono::rayo, QApplication::palette().color(QPalette::HighlightedText), true));
    });
    connect(m_accesosPie, &QPushButton::clicked, this, [this] { accesosRapidos(); });

    auto* divisor = new QFrame;
    divisor->setFrameShape(QFrame::HLine);
    divisor->setFrameShadow(QFrame::Plain);
    divisor->setForegroundRole(QPalette::Midlight);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addLayout(filaCaptura);
    capa->addWidget(m_filaAviso);
    capa->addSpacing(6);
    capa->addWidget(m_zona, 1);
    capa->addWidget(divisor);
    capa->addWidget(m_pie);
    // Giving the focus to the screen gives it to the capture field.
    setFocusProxy(edicion);

    // The keys work wherever the keyboard is inside the screen, not inside the dialogs it opens.
    const auto tecla = [this](QKeySequence secuencia, std::function<void()> hacer) {
        auto* atajo = new QShortcut(secuencia, this);
        atajo->setContext(Qt::WidgetWithChildrenShortcut);
        connect(atajo, &QShortcut::activated, this, std::move(hacer));
    };
    tecla(QKeySequence(Qt::Key_F12), [this] { cobrar(); });
    tecla(QKeySequence(Qt::Key_F3), [this] { elegirCliente(); });
    tecla(QKeySequence(Qt::Key_Escape), [this] { quitarTodo(); });

    // Single shot, and escribiendo restarts it with every change, so the search runs once the
    // typing pauses and not for every letter.
    m_temporizador.setSingleShot(true);
    m_temporizador.setInterval(kEsperaSugerencias);
    // The field is read when the time is up, not when the timer was set. The raw text goes along
    // so that the answer can be compared with what the field holds by then.
    connect(&m_temporizador, &QTimer::timeout, this,
            [this] { buscarSugerencias(m_captura->edicion()->text(), textoDeBusqueda(m_captura->edicion()->text())); });

    // A change in the application's state, such as the extra tax or the user, can alter almost
    // anything shown here, so the whole screen is drawn again.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { redibujar(); });
    m_compacto = esCompacto(this);
    acomodar();
    redibujar();
}

PantallaVenta::~PantallaVenta() {
    m_temporizador.stop();
}

// Gives a token that counts as one running step until its last copy is gone. With false the step
// counts as running but not as pending, which is meant for work that cannot alter the sale.
// Otherwise it also holds back a waiting charge until it ends.
std::shared_ptr<void> PantallaVenta::paso(bool cambiaLaVenta) {
    if (!cambiaLaVenta) {
        return std::make_shared<Paso>(m_enCurso, nullptr, nullptr);
    }
    // The closing call is queued and may run after the screen has been destroyed, so it goes
    // through a guarded pointer.
    QPointer<PantallaVenta> yo(this);
    return std::make_shared<Paso>(m_enCurso, m_pendientes, [yo] {
        if (yo) {
            yo->cobrarSiEspera();
        }
    });
}

bool PantallaVenta::vigente() const {
    // A step resumes only on a live screen (the delivery drops it otherwise) with somebody logged in.
    return m_estado.sesion().has_value();
}

QLineEdit* PantallaVenta::campoCaptura() const {
    return m_captura->edicion();
}

// Not stored: it is worked out from the lines and the extra tax in force at the moment of asking.
qint64 PantallaVenta::total() const {
    return m_venta.total(m_estado.impuestoAdicional());
}

qint64 PantallaVenta::totalAdicional() const {
    return m_venta.totalAdicional(m_estado.impuestoAdicional());
}

void PantallaVenta::enfocarCaptura() {
    m_captura->edicion()->setFocus(Qt::OtherFocusReason);
}

// Called without a message it clears the status line and leaves a waiting charge alone. agregar
// relies on this and passes its result straight on, whether there was an error or not.
void PantallaVenta::avisar(const std::optional<QString>& mensaje) {
    // Any message (a capture that found nothing, say) calls off a charge that waited: the cashier reads it first.
    if (mensaje) {
        m_cobroEnEspera = false;
    }
    m_aviso = mensaje;
    redibujar();
}

void PantallaVenta::quitarFallo() {
    // What the status line says of the last sale (its folio, the change, a printing failure) stays; an old refusal
    // goes once something worked.
    if (m_aviso && m_aviso != m_avisoDeVenta) {
        m_aviso.reset();
    }
    // Drawn even when there was no message to remove, because the callers have just changed a line
    // and count on this to show it.
    redibujar();
}

// Empties the lines and calls off a waiting charge. The customer and the status line are left as
// they were.
void PantallaVenta::quitarTodo() {
    m_cobroEnEspera = false;
    m_venta.limpiar();
    redibujar();
}

// Sets the customer and the credit left together, so the chip does not pair one customer with the
// figure of another.
void PantallaVenta::ponerCliente(std::optional<db::Cliente> cliente, qint64 disponible) {
    m_cliente = std::move(cliente);
    m_disponible = disponible;
    redibujar();
}

// ---- Drawing ----

void PantallaVenta::redibujar() {
    // Draws the screen from the sale, the customer, the message and the last ticket, without
    // asking what changed. The rows are thrown away and made anew because they know their line by
    // position, so methods that alter this state finish by coming here.
    const bool compacto = m_compacto;
    const auto& sesion = m_estado.sesion();
    m_cabecera->ponerTitulo(compacto || !sesion
                                ? QStringLiteral("Venta")
                                : m_estado.nombreNegocio() + QStringLiteral(" · ") + sesion->usuario.nombre);

    m_textoAviso->setText(m_aviso.value_or(QString()));
    m_filaAviso->setVisible(m_aviso.has_value());
    m_botonTicket->setVisible(m_ultimaVenta.has_value());
    if (m_ultimaVenta) {
        m_botonTicket->setText(QStringLiteral("Ticket ") + m_ultimaVenta->folio());
    }

    // The lines, drawn again from the sale; the scroll position stays.
    const int posicion = m_desplazable->verticalScrollBar()->value();
    // A row may be the one whose button is being handled: it goes later.
    for (QWidget* w : std::as_const(m_piezasFilas)) {
        m_capaFilas->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    // m_piezasFilas holds the rows and the dividers between them, for removal; m_filas holds the
    // rows alone.
    m_piezasFilas.clear();
    m_filas.clear();
    for (int i = 0; i < m_venta.cantidadRenglones(); ++i) {
        if (i > 0) {
            auto* linea = new QFrame;
            linea->setFrameShape(QFrame::HLine);
            linea->setFrameShadow(QFrame::Plain);
            linea->setForegroundRole(QPalette::Midlight);
            // Inserted just before the final stretch, which must remain last.
            m_capaFilas->insertWidget(m_capaFilas->count() - 1, linea);
            m_piezasFilas.append(linea);
        }
        auto* fila = new RenglonVenta(m_venta, i, compacto);
        connect(fila, &RenglonVenta::accion, this, [this](int pos, const QString& cual) { accionRenglon(pos, cual); });
        m_capaFilas->insertWidget(m_capaFilas->count() - 1, fila);
        m_filas.append(fila);
        m_piezasFilas.append(fila);
    }
    m_vacio->setVisible(m_venta.vacia());
    m_desplazable->setVisible(!m_venta.vacia());
    m_desplazable->verticalScrollBar()->setValue(posicion);

    // The customer chip.
    QString textoChip;
    if (!m_cliente) {
        textoChip = compacto ? QStringLiteral("Sin cliente") : QStringLiteral("Sin cliente (F3)");
    } else {
        textoChip = m_cliente->nombre;
        // The credit left appears for customers who have a limit. It is shown as zero when they
        // have gone past it, so -500 reads as nothing left.
        if (m_cliente->limiteCredito >= 1) {
            textoChip += QStringLiteral(" · disponible ") + formatearPesos(std::max<qint64>(0, m_disponible));
        }
    }
    m_chipBoton->setText(textoChip);
    m_chipBoton->updateGeometry();
    m_quitarCliente->setVisible(m_cliente.has_value());

    // The extra tax, the total, "Cobrar".
    const ImpuestoAdicional& impuesto = m_estado.impuestoAdicional();
    const qint64 adicional = m_venta.totalAdicional(impuesto);
    const bool conAdicional = adicional > 0;
    // The narrow layout has a label for the text and another for the amount; the wide one puts
    // both in a single text and leaves the second label hidden.
    if (compacto) {
        m_adicional->setText(impuesto.etiqueta());
        m_adicional->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_montoAdicional->setText(formatearPesos(adicional));
    } else {
        m_adicional->setText(impuesto.etiqueta() + QStringLiteral(": ") + formatearPesos(adicional));
        m_adicional->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_adicional->setVisible(conAdicional);
    m_montoAdicional->setVisible(conAdicional && compacto);
    m_total->setText(formatearPesos(m_venta.total(impuesto)));
    m_botonCobrar->setText(compacto ? QStringLiteral("Cobrar") : QStringLiteral("Cobrar (F12)"));
    m_botonCobrar->setEnabled(!m_venta.vacia());

    // Once drawn, the promotions are asked again if the lines changed.
    if (!m_revisionPendiente) {
        // Several redraws in a row lead to a single check, made when control returns to the event
        // loop. The flag is lowered before the check runs, so a redraw caused by it can ask for
        // another.
        m_revisionPendiente = true;
        QTimer::singleShot(0, this, [this] {
            m_revisionPendiente = false;
            revisarPromociones();
        });
    }
    emit redibujada();
}

// Rebuilds the bottom for the current width. Deleting the layout does not delete the widgets,
// which belong to m_pie, and it is needed because a widget takes no second layout while it has
// one. Follow it with redibujar, which sets the texts and decides the visibility of the tax
// labels.
void PantallaVenta::acomodar() {
    // The bottom area: one column on a narrow window. On a wide one, under the extra tax, one row that wraps when the
    // window is too narrow for it: the chip (elided first, never the total), then "Total" with the amount and
    // "Cobrar" at the right. Nothing in it sets the window's width beyond what its widest piece needs.
    delete m_pie->layout();
    const bool compacto = m_compacto;
    auto* capaCliente = static_cast<QHBoxLayout*>(m_grupoCliente->layout());
    // Items 0 and 2 are the chip and the trailing stretch. On a narrow window the chip takes the
    // free width; on a wide one the stretch does.
    capaCliente->setStretch(0, compacto ? 1 : 0);
    capaCliente->setStretch(2, compacto ? 0 : 1);
    // "Total" beside its amount on a wide window (the chip takes what is left); at both ends of its row on a narrow
    // one.
    m_grupoTotal->setSizePolicy(compacto ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Preferred);
    if (compacto) {
        auto* capa = new QVBoxLayout(m_pie);
        capa->setContentsMargins(12, 8, 12, 12);
        capa->setSpacing(6);
        capa->addWidget(m_grupoCliente);
        auto* filaAdicional = new QHBoxLayout;
        filaAdicional->addWidget(m_adicional, 1);
        filaAdicional->addWidget(m_montoAdicional);
        capa->addLayout(filaAdicional);
        capa->addWidget(m_grupoTotal);
        auto* filaCobrar = new QHBoxLayout;
        filaCobrar->setSpacing(8);
        filaCobrar->addWidget(m_botonCobrar, 1);
        filaCobrar->addWidget(m_accesosPie);
        capa->addLayout(filaCobrar);
        // Undoes the 180 pixels set by the wide layout, which would otherwise remain after the
        // window has been narrowed.
        m_botonCobrar->setMinimumWidth(0);
    } else {
        auto* capa = new QVBoxLayout(m_pie);
        capa->setContentsMargins(16, 8, 16, 12);
        capa->setSpacing(4);
        capa->addWidget(m_adicional);
        auto* fila = new DisposicionFlujo(nullptr, 12, 8);
        fila->alinearADerecha(true);
        fila->addWidget(m_grupoCliente);
        fila->addWidget(m_grupoTotal);
        m_botonCobrar->setMinimumWidth(180);
        fila->addWidget(m_botonCobrar);
        capa->addLayout(fila);
    }
    // On a wide window this button is in no layout, so it has to be hidden or it would stay where
    // it last was.
    m_accesosPie->setVisible(compacto);
}

void PantallaVenta::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    const bool compacto = esCompacto(this);
    // The rows and the bottom are rebuilt when the window passes from wide to narrow or back.
    // Within the same form, the layouts follow the new size by themselves.
    if (compacto != m_compacto) {
        m_compacto = compacto;
        acomodar();
        redibujar();
    }
    colocarSugerencias();
}

void PantallaVenta::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Asked again when the screen appears, in case the form changed since it was last worked out.
    const bool compacto = esCompacto(this);
    if (compacto != m_compacto) {
        m_compacto = compacto;
        acomodar();
        redibujar();
    }
    enfocarCaptura();
}

bool PantallaVenta::eventFilter(QObject* objeto, QEvent* evento) {
    // The zone can change height while the window does not, for example when the status line
    // appears above it. The panel has to follow in that case too.
    if (objeto == m_zona && evento->type() == QEvent::Resize) {
        colocarSugerencias();
    }
    return QWidget::eventFilter(objeto, evento);
}

// ---- Suggestions ----

void PantallaVenta::escribiendo(const QString& texto) {
    // Stops the previous wait first, so a text that no longer deserves a search does not start one
    // late.
    m_temporizador.stop();
    if (buscaSugerencias(textoDeBusqueda(texto))) {
        m_temporizador.start();
        return;
    }
    // Tested first to save a redraw for every digit typed when there are no suggestions to remove.
    if (!m_sugProductos.empty() || !m_sugCatalogo.empty()) {
        limpiarSugerencias();
    }
}

void PantallaVenta::buscarSugerencias(const QString& textoCampo, const QString& busqueda) {
    using Listas = std::pair<std::vector<db::Producto>, std::vector<db::EntradaCatalogoBase>>;
    // The job takes its own copy of the search text and touches no member, since it runs on the
    // database thread.
    auto futuro = m_estado.bd([busqueda](Servicios& s) {
        Listas listas;
        listas.first = s.catalogo.buscar(busqueda, kMaxSugerencias);
        // The shop's own products come first and the base catalogue fills the places left. When
        // the products take them all, the second search is not made.
        const int libres = kMaxSugerencias - static_cast<int>(listas.first.size());
        if (libres > 0) {
            // Asks for up to 12 entries, because some may be dropped below for being in the shop's
            // catalogue already.
            for (db::EntradaCatalogoBase& e : s.catalogoBase.buscarTexto(busqueda, 12)) {
                if (static_cast<int>(listas.second.size()) >= libres) {
                    break;
                }
                // An entry whose code already belongs to a product is skipped: offering to
                // register it would repeat the product.
                if (!esCodigoDeProducto(s.datos, e.codigo)) {
                    listas.second.push_back(std::move(e));
                }
            }
        }
        return listas;
    });
    // The tokens are taken with false: suggestions do not change the sale, so a waiting charge
    // need not wait for them.
    entregar(
        futuro, this,
        [this, textoCampo, token = paso(false)](Listas listas) {
            // Only while the field still holds the text that started the search: a capture has cleared it.
            if (m_captura->edicion()->text() != textoCampo) {
                return;
            }
            m_sugProductos = std::move(listas.first);
            m_sugCatalogo = std::move(listas.second);
            mostrarSugerencias();
        },
        [token = paso(false)](std::exception_ptr) {
            // A failed search leaves the suggestions as they were.
        });
}

void PantallaVenta::limpiarSugerencias() {
    m_sugProductos.clear();
    m_sugCatalogo.clear();
    mostrarSugerencias();
}

// Replaces the buttons with new ones for the two lists, products first. The panel hides when both
// are empty, so clearing the lists and calling this is how limpiarSugerencias closes it.
void PantallaVenta::mostrarSugerencias() {
    for (Sugerencia* s : std::as_const(m_botonesSugerencia)) {
        m_capaSugerencias->removeWidget(s);
        s->hide();
        s->deleteLater(); // it may be the one being tapped
    }
    m_botonesSugerencia.clear();
    for (const db::Producto& p : m_sugProductos) {
        auto* s = new Sugerencia(m_estado, p, m_panelSugerencias);
        // The product is captured by value. The handler clears m_sugProductos while it runs, so a
        // reference into that list would be left hanging.
        connect(s, &QAbstractButton::clicked, this, [this, p] { elegirSugerencia(p); });
        m_capaSugerencias->addWidget(s);
        m_botonesSugerencia.append(s);
    }
    for (const db::EntradaCatalogoBase& e : m_sugCatalogo) {
        auto* s = new Sugerencia(e, m_panelSugerencias);
        connect(s, &QAbstractButton::clicked, this, [this, e] { elegirDelCatalogo(e); });
        m_capaSugerencias->addWidget(s);
        m_botonesSugerencia.append(s);
    }
    m_panelSugerencias->setVisible(!m_botonesSugerencia.isEmpty());
    colocarSugerencias();
    emit redibujada();
}

void PantallaVenta::colocarSugerencias() {
    // An empty panel is hidden and has no size worth working out.
    if (m_botonesSugerencia.isEmpty()) {
        return;
    }
    const int alto = std::min(m_zona->height(), m_panelSugerencias->sizeHint().height());
    // Leaves 12 pixels free at each side, hence the 24 taken off the width, and is no taller than
    // the zone. It is raised because rows may have been created after it.
    m_panelSugerencias->setGeometry(12, 0, std::max(0, m_zona->width() - 24), alto);
    m_panelSugerencias->raise();
}

void PantallaVenta::elegirSugerencia(const db::Producto& producto) {
    // The quantity has to be read before the field is cleared: choosing a suggestion after typing
    // "3*le" adds three.
    const auto cantidad = cantidadDelPrefijo(m_captura->edicion()->text());
    m_temporizador.stop();
    m_captura->edicion()->clear();
    limpiarSugerencias();
    enfocarCaptura();
    agregarElegido(producto, cantidad);
}

void PantallaVenta::elegirDelCatalogo(const db::EntradaCatalogoBase& entrada) {
    // Read before clearing, so the typed quantity survives the registration dialog and is used
    // when the new product is added.
    const auto cantidad = cantidadDelPrefijo(m_captura->edicion()->text());
    m_temporizador.stop();
    m_captura->edicion()->clear();
    limpiarSugerencias();
    // A user who may not edit the catalogue gets a message instead of the dialog, and the sale
    // does not change.
    if (!puede(m_estado, Permiso::administrarCatalogo)) {
        enfocarCaptura();
        avisar(noEstaEnTuCatalogo(entrada));
        return;
    }
    entregar(
        altaDesdeCatalogoBase(this, m_estado, entrada), this,
        [this, cantidad, token = paso()](std::optional<db::Producto> producto) {
            enfocarCaptura();
            // There is no product when the registration ended without one. The session is tested
            // as well, since the user may have logged out meanwhile.
            if (producto && vigente()) {
                agregarElegido(*producto, cantidad);
            }
        },
        [this, token = paso()](std::exception_ptr error) {
            enfocarCaptura();
            avisar(mensajeError(error));
        });
}

// ---- Capture ----

void PantallaVenta::capturar(const QString& texto) {
    // Takes one capture, typed or scanned. The field is emptied before the look-up starts, so the
    // next code can be entered while this one is still being searched. That also makes a late
    // answer with suggestions useless, because the field no longer holds its text.
    const QString t = texto.trimmed();
    m_temporizador.stop();
    if (!m_sugProductos.empty() || !m_sugCatalogo.empty()) {
        limpiarSugerencias();
    }
    m_captura->edicion()->clear();
    enfocarCaptura();
    if (t.isEmpty()) {
        return;
    }
    const Prefijo prefijo = leerCaptura(t);
    const std::optional<qint64> cantidad = prefijo.cantidad;
    const QString codigo = prefijo.resto;
    // Copied here, on the interface thread, so the look-up does not touch the screen's state from
    // the database thread.
    const FormatoEtiqueta formato = m_estado.configBascula().etiquetas;
    entregar(
        m_estado.bd([codigo, formato](Servicios& s) { return buscarCaptura(s, codigo, formato); }), this,
        [this, codigo, cantidad, token = paso()](Hallazgo h) {
            // The answer arrives later, and a session may have ended in between; nothing is added
            // then.
            if (!vigente()) {
                return;
            }
            switch (h.tipo) {
            case Hallazgo::producto:
                agregarElegido(*h.encontrado, cantidad);
                return;
            case Hallazgo::etiqueta:
                // A label carries its own quantity and never opens a dialog.
                agregar(*h.encontrado, h.cantidadEtiqueta);
                return;
            case Hallazgo::pluDesconocido:
                avisar(QStringLiteral("La etiqueta es del PLU ") + h.plu +
                       QStringLiteral(", que no está en el catálogo"));
                return;
            case Hallazgo::catalogoBase:
                if (!puede(m_estado, Permiso::administrarCatalogo)) {
                    avisar(noEstaEnTuCatalogo(*h.entrada));
                    return;
                }
                // The handlers keep the token of the capture, so it counts as one pending step
                // until the registration is over.
                entregar(
                    altaDesdeCatalogoBase(this, m_estado, *h.entrada), this,
                    [this, cantidad, token](std::optional<db::Producto> producto) {
                        enfocarCaptura();
                        if (producto && vigente()) {
                            agregarElegido(*producto, cantidad);
                        }
                    },
                    [this, token](std::exception_ptr error) {
                        enfocarCaptura();
                        avisar(mensajeError(error));
                    });
                return;
            // Leaves the switch; the list of products found is dealt with below.
            case Hallazgo::busqueda:
                break;
            }
            if (h.productos.empty()) {
                avisar(QStringLiteral("No se encontró ") + entreComillas(codigo));
                return;
            }
            if (h.productos.size() == 1) {
                agregarElegido(h.productos.front(), cantidad);
                return;
            }
            // Collects the different models among the results. One value that is present means
            // that they are all variants of the same model. Products without a model give a single
            // empty value, and a mixture gives two or more; both cases go to the plain list.
            std::set<std::optional<QString>> modelos;
            for (const db::Producto& p : h.productos) {
                modelos.insert(p.grupoId);
            }
            // Shared by the two ways of choosing. It holds the token, so the capture stays pending
            // while either dialog is open.
            const auto seguir = [this, cantidad, token](std::optional<db::Producto> producto) {
                enfocarCaptura();
                if (producto && vigente()) {
                    agregarElegido(*producto, cantidad);
                }
            };
            if (modelos.size() == 1 && modelos.begin()->has_value()) {
                // The variants are asked for by model, so the dialog does not depend on which of
                // them the search returned.
                entregar(elegirVariante(this, m_estado, **modelos.begin()), this, seguir,
                         [this, token](std::exception_ptr error) {
                             enfocarCaptura();
                             avisar(mensajeError(error));
                         });
                return;
            }
            elegirEntre(std::move(h.productos), seguir);
        },
        [this, token = paso()](std::exception_ptr error) {
            // A failed look-up (a price label of a product without price, a barcode two products share) adds
            // nothing and says why.
            if (vigente()) {
                avisar(mensajeError(error));
            }
        });
}

void PantallaVenta::elegirEntre(std::vector<db::Producto> productos,
                                std::function<void(std::optional<db::Producto>)> seguir) {
    auto* dialogo =
        new DialogoVenta(this, QStringLiteral("dialogoElegirProducto"), QStringLiteral("Elige el producto"));
    // Shared by the choices and the closing handler, because this function returns long before the
    // user decides. It stays empty unless a choice is clicked.
    auto elegido = std::make_shared<std::optional<db::Producto>>();
    QAbstractButton* primera = nullptr;
    auto* lista = new QWidget;
    auto* capaLista = new QVBoxLayout(lista);
    capaLista->setContentsMargins(0, 0, 0, 0);
    capaLista->setSpacing(0);
    for (const db::Producto& p : productos) {
        auto* opcion = new Opcion(QStringLiteral("opcion"), p.nombre, QString(), formatearPesos(p.precio));
        connect(opcion, &QAbstractButton::clicked, dialogo, [dialogo, elegido, p] {
            *elegido = p;
            dialogo->accept();
        });
        capaLista->addWidget(opcion);
        if (!primera) {
            primera = opcion;
        }
    }
    capaLista->addStretch();
    auto* desplazable = new QScrollArea;
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(lista);
    // As tall as its choices need, up to 360 pixels; beyond that the list scrolls.
    desplazable->setMinimumHeight(std::min(360, lista->sizeHint().height() + 4));
    dialogo->contenido()->addWidget(desplazable);
    connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked,
            dialogo, &QDialog::reject);
    // finished comes after accept and after reject alike, so seguir also runs on a cancel, with no
    // product. The callers need that to give the keyboard back to the capture field.
    connect(dialogo, &QDialog::finished, this, [elegido, seguir = std::move(seguir)] { seguir(*elegido); });
    // The first product has the keyboard: Enter takes it, the arrows move, Esc closes with none.
    dialogo->abrir(primera);
}

// ---- Lines ----

void PantallaVenta::agregarElegido(const db::Producto& producto, std::optional<qint64> cantidad) {
    // A quantity no line can hold is refused before any question (price, weight, amount).
    if (cantidad) {
        if (auto error = rechazoDeCantidad(*cantidad)) {
            avisar(error);
            return;
        }
    }
    // Goes before the price check: a product of free price may have a price of 0 and must not be
    // sent to the dialog for products without one.
    if (producto.precioLibre) {
        // Quantities are in thousandths, so 1000 is one unit, the amount used when none was typed.
        agregarPrecioLibre(producto, cantidad.value_or(1000));
        return;
    }
    // The rest works with the product handed back, not with the one received, since conPrecio may
    // have just stored a new price for it.
    conPrecio(producto, [this, cantidad](db::Producto conPrecio) {
        // Bulk products are weighed unless a quantity was typed: "0.5*" before the code gives 500
        // and skips the scale.
        if (!cantidad && esGranel(conPrecio)) {
            entregar(
                pedirPeso(this, m_estado, conPrecio), this,
                [this, conPrecio, token = paso()](std::optional<std::int64_t> peso) {
                    enfocarCaptura();
                    // No weight means that the dialog gave none, and then nothing is added.
                    if (peso && vigente()) {
                        agregar(conPrecio, *peso);
                    }
                },
                [this, token = paso()](std::exception_ptr error) {
                    enfocarCaptura();
                    avisar(mensajeError(error));
                });
            return;
        }
        agregar(conPrecio, cantidad.value_or(1000));
    });
}

// The last step for a priced product. The result goes to avisar in both cases: an error is shown,
// and no error clears the old message. Either way the screen is redrawn, which is what makes the
// new line appear.
void PantallaVenta::agregar(const db::Producto& producto, qint64 cantidad) {
    const auto error = m_venta.agregar(producto, cantidad);
    avisar(error);
}

// Calls seguir with a product whose price is above 0. A priced product continues at once, in the
// same call. Otherwise the price is asked for and stored first, and seguir runs after the database
// has answered, or not at all if the user cancels, lacks the permission or the store fails.
void PantallaVenta::conPrecio(const db::Producto& producto, std::function<void(db::Producto)> seguir) {
    if (producto.precio > 0) {
        seguir(producto);
        return;
    }
    if (!puede(m_estado, Permiso::administrarCatalogo)) {
        avisar(producto.nombre + QStringLiteral(" no tiene precio: pide a un encargado que se lo ponga"));
        return;
    }
    auto* dialogo = new DialogoVenta(this, QStringLiteral("dialogoSinPrecio"), QStringLiteral("Producto sin precio"));
    auto* nombre = etiqueta(QStringLiteral("producto"), producto.nombre);
    nombre->setWordWrap(true);
    const QString texto = producto.unidad == QStringLiteral("pieza")
                              ? QStringLiteral("Precio al público con impuestos")
                              : QStringLiteral("Precio por ") + producto.unidad + QStringLiteral(" con impuestos");
    auto* precio = new CampoDinero(QStringLiteral("precio"), texto);
    dialogo->contenido()->addWidget(nombre);
    dialogo->contenido()->addWidget(precio);
    // Filled by aceptar alone, so an empty value in the closing handler means that the dialog was
    // cancelled.
    auto monto = std::make_shared<std::optional<qint64>>();
    connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked,
            dialogo, &QDialog::reject);
    auto* guardar = dialogo->boton(QStringLiteral("guardar"), QStringLiteral("Guardar y agregar"), true);
    const auto aceptar = [dialogo, precio, monto] {
        // Only an amount above 0 closes the dialog; anything else leaves it open as it is.
        const auto centavos = precio->centavos();
        if (centavos && *centavos > 0) {
            *monto = centavos;
            dialogo->accept();
        }
    };
    connect(guardar, &QPushButton::clicked, dialogo, aceptar);
    connect(precio->edicion(), &QLineEdit::returnPressed, dialogo, aceptar);
    // The token is made while the handler is being connected, so the step counts as pending from
    // then until the dialog and its continuations are gone.
    connect(dialogo, &QDialog::finished, this, [this, producto, monto, seguir = std::move(seguir), token = paso()] {
        enfocarCaptura();
        if (!*monto || !vigente()) {
            return;
        }
        // The session and the values are copied, because the update runs on the database thread.
        const Sesion sesion = *m_estado.sesion();
        const QString id = producto.id;
        const qint64 nuevo = **monto;
        entregar(
            m_estado.bd([sesion, id, nuevo](Servicios& s) { return s.catalogo.actualizar(sesion, id, nuevo); }), this,
            [this, seguir, token](db::Producto actualizado) {
                if (vigente()) {
                    seguir(std::move(actualizado));
                }
            },
            [this, token](std::exception_ptr error) {
                // The price was not stored: nothing is added, and the line says why.
                avisar(mensajeError(error));
            });
    });
    dialogo->abrir(precio->edicion());
}

// Asks for the amount, and optionally a text, for a product without a fixed price. It first asks
// the database for the quick sale product, which is needed to choose the title; the dialog opens
// with that answer, and the line is added when it closes.
void PantallaVenta::agregarPrecioLibre(const db::Producto& producto, qint64 cantidad) {
    // Like any line: a quantity of 0 or less, or beyond the till's bound, is refused before any question.
    if (auto error = rechazoDeCantidad(cantidad)) {
        avisar(error);
        return;
    }
    entregar(
        m_estado.bd([](Servicios& s) { return s.catalogo.productoVentaRapida(); }), this,
        [this, producto, cantidad, token = paso()](db::Producto ventaRapida) {
            if (!vigente()) {
                return;
            }
            // The quick sale product gets a general title; others show their own name.
            const bool esVentaRapida = ventaRapida.id == producto.id;
            auto* dialogo = new DialogoVenta(this, QStringLiteral("dialogoPrecioLibre"),
                                             esVentaRapida ? QStringLiteral("Venta rápida") : producto.nombre);
            auto* importe = new CampoDinero(QStringLiteral("importe"), QStringLiteral("Importe con impuestos"));
            auto* concepto =
                new Campo(QStringLiteral("concepto"), QStringLiteral("Concepto (opcional, sale en el ticket)"));
            // The text is stored with the sale line, so the field accepts no more than that column
            // does.
            limitarAColumna<db::VentaLineasTable>(concepto, "descripcion");
            dialogo->contenido()->addWidget(importe);
            dialogo->contenido()->addWidget(concepto);
            auto resultado = std::make_shared<std::optional<std::pair<qint64, QString>>>();
            connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false),
                    &QPushButton::clicked, dialogo, &QDialog::reject);
            auto* agregarBoton = dialogo->boton(QStringLiteral("agregar"), QStringLiteral("Agregar"), true);
            const auto aceptar = [dialogo, importe, concepto, resultado] {
                const auto centavos = importe->centavos();
                // Tested first so that an amount that is too large gets its own message and not
                // the one asking for an amount.
                if (importe->pasaDelMaximo()) {
                    importe->ponerError(mensajeImporteFueraDeRango());
                    return;
                }
                // The smallest amount is one centavo. The dialog stays open with the error under
                // the field, so the text already typed is not lost.
                if (!centavos || *centavos < 1) {
                    importe->ponerError(QStringLiteral("Escribe el importe"));
                    return;
                }
                *resultado = std::make_pair(*centavos, concepto->texto().trimmed());
                dialogo->accept();
            };
            connect(agregarBoton, &QPushButton::clicked, dialogo, aceptar);
            connect(importe->edicion(), &QLineEdit::returnPressed, dialogo, aceptar);
            connect(concepto->edicion(), &QLineEdit::returnPressed, dialogo, aceptar);
            // Here the quantity checked at the start is used with the amount typed. Cancelling
            // leaves resultado empty and adds nothing.
            connect(dialogo, &QDialog::finished, this, [this, producto, cantidad, resultado, token] {
                enfocarCaptura();
                if (!*resultado || !vigente()) {
                    return;
                }
                const auto& [monto, texto] = **resultado;
                // The amount is passed on for products of free price, and an empty text is turned
                // into no text, so the line keeps its usual name. As in agregar, the result goes
                // straight to avisar.
                const auto error = m_venta.agregarPrecioLibre(
                    producto, cantidad, producto.precioLibre ? std::optional<qint64>(monto) : std::nullopt,
                    texto.isEmpty() ? std::nullopt : std::optional<QString>(texto));
                avisar(error);
            });
            dialogo->abrir(importe->edicion());
        },
        [this, token = paso()](std::exception_ptr error) {
            if (vigente()) {
                avisar(mensajeError(error));
            }
        });
}

// Carries out what a row asked for. The quick changes are made here and end in quitarFallo, which
// redraws; weighing, lots and discounts open a dialog and redraw when it is done.
void PantallaVenta::accionRenglon(int posicion, const QString& cual) {
    // The position comes from a row drawn earlier, so it is checked against the lines there are
    // now.
    if (posicion < 0 || posicion >= m_venta.cantidadRenglones()) {
        return;
    }
    if (cual == QStringLiteral("unaMas")) {
        // Adding one can be refused, for instance at the largest quantity, and then the message
        // must stay; quitarFallo would remove it.
        if (const auto error = m_venta.unaMas(posicion)) {
            avisar(error);
            return;
        }
        quitarFallo();
    } else if (cual == QStringLiteral("unaMenos")) {
        m_venta.unaMenos(posicion);
        quitarFallo();
    } else if (cual == QStringLiteral("quitar")) {
        m_venta.quitar(posicion);
        quitarFallo();
    } else if (cual == QStringLiteral("pesarDeNuevo")) {
        pesarDeNuevo(posicion);
    } else if (cual == QStringLiteral("elegirLote")) {
        elegirLote(posicion);
    } else if (cual == QStringLiteral("descuento")) {
        descuento(posicion);
    }
}

void PantallaVenta::pesarDeNuevo(int posicion) {
    // A copy, because the lines may change while the dialog is open and a reference would not
    // survive that.
    const Renglon r = m_venta.renglones()[static_cast<size_t>(posicion)];
    entregar(
        pedirPeso(this, m_estado, r.producto), this,
        [this, clave = r.clave, token = paso()](std::optional<std::int64_t> peso) {
            enfocarCaptura();
            // The line is looked up again by its key, since its position may have moved. A
            // negative result means that it is no longer in the sale, and the weight is dropped.
            const int donde = m_venta.posicionDe(clave);
            if (!peso || donde < 0) {
                return;
            }
            if (const auto error = m_venta.ponerCantidad(donde, *peso)) {
                avisar(error);
                return;
            }
            quitarFallo();
        },
        [this, token = paso()](std::exception_ptr error) {
            enfocarCaptura();
            avisar(mensajeError(error));
        });
}

void PantallaVenta::elegirLote(int posicion) {
    const Renglon r = m_venta.renglones()[static_cast<size_t>(posicion)];
    // Today comes from the application's clock, taken once, and decides which lots have not
    // expired.
    const QString hoy = fechaIso(m_estado.reloj()());
    const QString productoId = r.producto.id;
    entregar(
        m_estado.bd([productoId, hoy](Servicios& s) { return lotesVigentes(s, productoId, hoy); }), this,
        [this, r, token = paso()](std::vector<LoteVigente> lotes) {
            if (!vigente()) {
                return;
            }
            auto* dialogo =
                new DialogoVenta(this, QStringLiteral("dialogoLote"), QStringLiteral("Lote de ") + r.producto.nombre);
            // What was chosen: none while the dialog is open; an empty lot means "Automático".
            auto eleccion = std::make_shared<std::optional<std::optional<db::Lote>>>();
            QAbstractButton* enfocada = nullptr;
            // Adds one choice to the dialog. It captures by reference and is used only while the
            // dialog is being built; the click handler inside takes its own copies, since it runs
            // later.
            const auto opcion = [&](const QString& nombre, const QString& titulo, const QString& subtitulo,
                                    std::optional<db::Lote> lote, bool marcada) {
                // Serves as a picture of the current choice. The click goes to the whole row, and
                // Opcion keeps the mouse and the keyboard away from this button.
                auto* marca = new QRadioButton;
                marca->setChecked(marcada);
                auto* o = new Opcion(nombre, titulo, subtitulo, QString(), marca);
                connect(o, &QAbstractButton::clicked, dialogo, [dialogo, eleccion, lote] {
                    *eleccion = lote;
                    dialogo->accept();
                });
                dialogo->contenido()->addWidget(o);
                // The first choice gets the keyboard until a marked one replaces it, so Enter
                // confirms what the line already has.
                if (!enfocada || marcada) {
                    enfocada = o; // the line's current choice, "Automático" when none
                }
            };
            opcion(QStringLiteral("automatico"), QStringLiteral("Automático"),
                   QStringLiteral("Primero el que caduca antes"), std::nullopt, !r.lote);
            if (lotes.empty()) {
                auto* ninguno =
                    etiqueta(QStringLiteral("sinLotes"), QStringLiteral("No hay lotes vigentes con existencia"));
                hacerTextoSecundario(ninguno);
                ninguno->setContentsMargins(12, 0, 12, 0);
                dialogo->contenido()->addWidget(ninguno);
            }
            // One choice per lot in stock, marked when its id is that of the line's lot. If the
            // line's lot is no longer in the list, none is marked and the keyboard stays on
            // "Automático".
            for (const LoteVigente& l : lotes) {
                opcion(QStringLiteral("lote_") + l.lote.codigo, QStringLiteral("Lote ") + l.lote.codigo,
                       QStringLiteral("Caduca ") + l.lote.caducidad + QStringLiteral(" · hay ") +
                           formatearCantidad(l.existencia),
                       l.lote, r.lote && r.lote->id == l.lote.id);
            }
            connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false),
                    &QPushButton::clicked, dialogo, &QDialog::reject);
            connect(dialogo, &QDialog::finished, this, [this, clave = r.clave, eleccion, token] {
                enfocarCaptura();
                const int donde = m_venta.posicionDe(clave);
                // Tells a cancel from the automatic choice. After a cancel the outer value is
                // empty and the line keeps its lot; "Automático" fills it with an empty lot, which
                // the call below hands to the line.
                if (!*eleccion || donde < 0) {
                    return;
                }
                m_venta.ponerLote(donde, **eleccion);
                quitarFallo();
            });
            dialogo->abrir(enfocada);
        },
        [this, token = paso()](std::exception_ptr error) {
            if (vigente()) {
                avisar(mensajeError(error));
            }
        });
}

void PantallaVenta::descuento(int posicion) {
    // Checked here because both the long press and the right click arrive without any check of
    // their own.
    if (!puede(m_estado, Permiso::aplicarDescuento)) {
        avisar(QStringLiteral("Tu usuario no puede aplicar descuentos"));
        return;
    }
    // Good only until this function returns. The handlers take the key of the line instead,
    // because a capture still running may add lines while the dialog is open.
    const Renglon& r = m_venta.renglones()[static_cast<size_t>(posicion)];
    auto* dialogo =
        new DialogoVenta(this, QStringLiteral("dialogoDescuento"), QStringLiteral("Descuento a ") + r.nombre());
    auto* monto = new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto del descuento"));
    dialogo->contenido()->addWidget(monto);
    // "Aplicar" closes the dialog with what was typed: none when it is not an amount.
    auto aplicado = std::make_shared<std::optional<std::optional<qint64>>>();
    connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked,
            dialogo, &QDialog::reject);
    // Closes the dialog whatever was typed. The outer value tells that the user applied, the inner
    // one whether it was an amount.
    const auto aplicar = [dialogo, monto, aplicado] {
        *aplicado = monto->centavos();
        dialogo->accept();
    };
    connect(dialogo->boton(QStringLiteral("aplicar"), QStringLiteral("Aplicar"), true), &QPushButton::clicked, dialogo,
            aplicar);
    connect(monto->edicion(), &QLineEdit::returnPressed, dialogo, aplicar);
    connect(dialogo, &QDialog::finished, this, [this, clave = r.clave, aplicado] {
        enfocarCaptura();
        const int donde = m_venta.posicionDe(clave);
        // Three ways to do nothing: the dialog was cancelled, the text was not an amount, or the
        // line has gone. The order matters, since the second test reads inside the value that the
        // first one checks.
        if (!*aplicado || !**aplicado || donde < 0) {
            return;
        }
        // The sale decides whether the discount fits the line. A refusal is shown and the line
        // stays as it was.
        if (const auto error = m_venta.ponerDescuento(donde, ***aplicado)) {
            avisar(error);
            return;
        }
        quitarFallo();
    });
    dialogo->abrir(monto->edicion());
}

// Asks for a percentage and applies it to the whole sale. It needs the same permission as the
// discount of a line, and no line has to be looked up again, because it does not depend on a
// position.
void PantallaVenta::descuentoGeneral() {
    if (!puede(m_estado, Permiso::aplicarDescuento)) {
        avisar(QStringLiteral("Tu usuario no puede aplicar descuentos"));
        return;
    }
    auto* dialogo =
        new DialogoVenta(this, QStringLiteral("dialogoDescuentoGeneral"), QStringLiteral("Descuento a toda la venta"));
    auto* campo = new Campo(QStringLiteral("porcentaje"), QStringLiteral("Porcentaje"));
    campo->edicion()->ponerSufijo(QStringLiteral("%"));
    dialogo->contenido()->addWidget(campo);
    auto porcentaje = std::make_shared<std::optional<Porcentaje>>();
    connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked,
            dialogo, &QDialog::reject);
    const auto aplicar = [dialogo, campo, porcentaje] {
        // Only a number from 0 to 100 closes the dialog; anything else leaves it open as it is.
        if (auto p = leerPorcentaje(campo->texto())) {
            *porcentaje = p;
            dialogo->accept();
        }
    };
    connect(dialogo->boton(QStringLiteral("aplicar"), QStringLiteral("Aplicar"), true), &QPushButton::clicked, dialogo,
            aplicar);
    connect(campo->edicion(), &QLineEdit::returnPressed, dialogo, aplicar);
    connect(dialogo, &QDialog::finished, this, [this, porcentaje] {
        enfocarCaptura();
        // Empty after a cancel. A percentage of 0 is a value like the others and is applied.
        if (*porcentaje) {
            m_venta.descuentoGeneral(**porcentaje);
            quitarFallo();
        }
    });
    dialogo->abrir(campo->edicion());
}

// ---- Promotions ----

void PantallaVenta::revisarPromociones() {
    // Without a request there is nothing new to ask. This is also what ends the cycle: an accepted
    // answer redraws, the redraw comes back here, and the unchanged lines stop it.
    auto items = m_venta.pedirPromociones();
    if (!items) {
        return;
    }
    // Marks the state of the lines that the question is about. It travels with the answer, so the
    // sale can tell an answer to older lines from one that still applies.
    const QString firma = m_venta.firma();
    // With nothing to work out, the empty answer is recorded directly and the database is not
    // asked.
    if (items->empty()) {
        m_venta.recibirPromociones(firma, {});
        return;
    }
    // Counted as a step that can change the sale, so a waiting charge also waits for the
    // promotions. The items are moved into the job, since they are not needed here again.
    entregar(
        m_estado.bd([items = std::move(*items)](Servicios& s) { return s.promociones.calcular(items); }), this,
        [this, firma, token = paso()](std::map<int, DescuentoPromocion> promociones) {
            // Redraws when the sale took the answer; one that it did not take leaves the screen as
            // it is.
            if (m_venta.recibirPromociones(firma, std::move(promociones))) {
                redibujar();
            }
        },
        [token = paso()](std::exception_ptr) {
            // The amounts shown are for display only: without an answer none shows.
        });
}

} // namespace pos::app
