/*
 * Shows a variant model as a head that folds a body of action buttons and one product row per
 * variant. Data comes in through the constructor or actualizar, and ponerRenglones matches it to
 * the rows already there by product id. The two dialogs that change the model go through
 * cambiarModelo, which writes in a database job and does not need the card to survive; the card
 * takes new values only from the next actualizar. The factory at the end reuses cards across
 * rereads and remembers which models are open by model id.
 */
#include "pantallas/productos/tarjeta_modelo.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/productos/dialogos_modelo.h"
#include "pantallas/productos/renglon_producto.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace pos::app {

namespace {

// The model's dimension names, none when its stored text cannot be read.
QStringList nombresDimensiones(const db::GrupoVariantes& modelo) {
    QStringList nombres;
    try {
        for (const auto& [nombre, opciones] : leerDimensiones(modelo)) {
            nombres << nombre;
        }
    } catch (const std::exception&) {
        // a row that came from elsewhere: the card still shows
    }
    return nombres;
}

// A variant's options in their stored order ("M / Rojo"); its name when they cannot be read.
QString tituloVariante(const db::Producto& variante) {
    // Text that reads well but holds no options also falls back to the name, so a row is not left
    // with an empty title for that reason.
    try {
        const QString texto = textoVariante(leerAtributos(variante));
        return texto.isEmpty() ? variante.nombre : texto;
    } catch (const std::exception&) {
        return variante.nombre;
    }
}

// The variants in their model's order (its combinations as created, the first dimension slowest), not by name;
// as given when the model's dimensions cannot be read.
std::vector<ProductoConExistencia> enOrdenDelModelo(const db::GrupoVariantes& modelo,
                                                    std::vector<ProductoConExistencia> variantes) {
    try {
        const OrdenVariantes orden(modelo);
        // The sort is stable, so variants with the same position keep the order in which they
        // came. The list is a copy, and the caller's stays untouched.
        std::stable_sort(variantes.begin(), variantes.end(),
                         [&](const ProductoConExistencia& a, const ProductoConExistencia& b) {
                             return orden.posicion(a.producto) < orden.posicion(b.producto);
                         });
    } catch (const std::exception&) {
        // a row that came from elsewhere: the card still shows
    }
    return variantes;
}

// Runs a change of the model from one of its dialogs. It depends on the model only, not on the card, which a
// reread of the list may replace meanwhile: a refusal shows on the message bar of `ventana`, and the card, while it
// lives, tells that the change ended.
template <class F>
void cambiarModelo(EstadoApp& estado, QWidget* ventana, QPointer<TarjetaModeloProductos> tarjeta, F cambio) {
    // Shared by the paths with no session, with success and with a refusal, so whoever waits for
    // terminado hears of each of them. The guarded pointer turns null when the card is destroyed,
    // and then nothing is emitted.
    const auto terminar = [tarjeta] {
        if (tarjeta) {
            emit tarjeta->terminado();
        }
    };
    // Without a session nothing is written and no message is shown; the change only counts as
    // ended.
    const auto& sesion = estado.sesion();
    if (!sesion) {
        terminar();
        return;
    }
    QPointer<QWidget> donde(ventana);
    // The job takes its own copy of the session and of the change, so it holds no reference to the
    // state's session or to the dialog. The window is the receiver rather than the card, which may
    // be gone by the time the answer comes.
    entregar(estado.bd([sesion = *sesion, cambio](Servicios& s) { cambio(s, sesion); }), ventana, terminar,
             [donde, terminar](std::exception_ptr error) {
                 if (donde) {
                     mostrarMensaje(donde, mensajeError(error));
                 }
                 terminar();
             });
}

} // namespace

// ---- CabezaTarjeta ----

CabezaTarjeta::CabezaTarjeta(const QString& titulo, const QString& subtitulo, QWidget* padre)
    : QAbstractButton(padre), m_titulo(new EtiquetaAjustada(2, this)), m_subtitulo(new EtiquetaAjustada(2, this)),
      m_flecha(new QLabel(this)) {
    setObjectName(QStringLiteral("cabeza"));
    // paintEvent does not draw this text, since the title label shows it; it gives the button a
    // name for assistive tools. ponerTextos has to keep the two equal.
    setText(titulo);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the head when the pointer enters or leaves, which paintEvent needs because
    // it reads underMouse().
    setAttribute(Qt::WA_Hover);
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Fixed);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
    auto* imagen = new QLabel(this);
    imagen->setFixedSize(40, 40);
    imagen->setAlignment(Qt::AlignCenter);
    m_titulo->setObjectName(QStringLiteral("titulo"));
    m_titulo->setText(titulo);
    m_titulo->setFont(fuenteEscalada(m_titulo, 1.05, true));
    m_subtitulo->setObjectName(QStringLiteral("subtitulo"));
    m_subtitulo->setText(subtitulo);
    hacerTextoSecundario(m_subtitulo);
    m_flecha->setFixedSize(20, 20);
    disponerRenglon(this, imagen, m_titulo, m_subtitulo, m_flecha);
    // Both pictures are pixmaps in a fixed colour, so a new theme needs new ones. Passing
    // m_abierta back in redraws the arrow without turning it.
    seguirTema(this, [this, imagen] {
        imagen->setPixmap(icono(Icono::etiqueta, colorPrimario(palette())).pixmap(QSize(28, 28)));
        ponerAbierta(m_abierta);
    });
}

void CabezaTarjeta::ponerTextos(const QString& titulo, const QString& subtitulo) {
    setText(titulo);
    m_titulo->setText(titulo);
    m_subtitulo->setText(subtitulo);
}

QString CabezaTarjeta::subtitulo() const {
    return m_subtitulo->text();
}

// Only redraws the arrow and remembers the state for the next theme change; showing or hiding the
// body is up to the card, which has to call both.
void CabezaTarjeta::ponerAbierta(bool abierta) {
    m_abierta = abierta;
    // The arrow points down while the card is open.
    QPixmap flecha = icono(Icono::chevron, colorTextoSecundario(palette())).pixmap(QSize(20, 20));
    if (abierta) {
        // The icon points right, and a quarter turn clockwise makes it point down. It is square,
        // so the turn keeps its 20 by 20 size.
        flecha = flecha.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
    }
    m_flecha->setPixmap(flecha);
}

QSize CabezaTarjeta::sizeHint() const {
    // The height depends on the width, so the hint needs a believable one: at 500 it gives the
    // height for 500, but at 30 it uses 320 instead, as so narrow a head would wrap its texts into
    // a far too tall one.
    return {320, heightForWidth(width() > 40 ? width() : 320)};
}

int CabezaTarjeta::heightForWidth(int ancho) const {
    // Needs the layout that the constructor sets up through disponerRenglon. Short texts still get
    // 64 pixels; longer ones that wrap raise the height above that.
    return std::max(64, layout()->totalHeightForWidth(ancho));
}

// Enter and the arrows are handled here; Space is left to QAbstractButton, which presses and
// releases the button with it.
void CabezaTarjeta::keyPressEvent(QKeyEvent* evento) {
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        focusNextPrevChild(evento->key() == Qt::Key_Down);
        return;
    default:
        QAbstractButton::keyPressEvent(evento);
    }
}

void CabezaTarjeta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarFila(&p, this, {.encima = underMouse(), .pulsada = isDown()});
}

// ---- TarjetaModeloProductos ----

QString subtituloModelo(const db::GrupoVariantes& modelo, const std::vector<ProductoConExistencia>& variantes) {
    qint64 existencia = 0;
    for (const auto& v : variantes) {
        existencia += v.existencia;
    }
    return QStringLiteral("%1 variantes · ").arg(variantes.size()) +
           nombresDimensiones(modelo).join(QStringLiteral(" y ")) + QStringLiteral(" · existencia ") +
           formatearCantidad(existencia);
}

TarjetaModeloProductos::TarjetaModeloProductos(EstadoApp& estado, const db::GrupoVariantes& modelo,
                                               const std::vector<ProductoConExistencia>& variantes, bool abierta,
                                               QWidget* padre)
    : QWidget(padre), m_estado(estado), m_modelo(modelo),
      m_cabeza(new CabezaTarjeta(modelo.nombre, subtituloModelo(modelo, variantes))), m_cuerpo(new QWidget) {
    setObjectName(QStringLiteral("tarjetaModelo"));
    m_cuerpo->setObjectName(QStringLiteral("cuerpo"));
    auto* acciones = new QWidget;
    auto* flujo = new DisposicionFlujo(acciones);
    flujo->setContentsMargins(16, 0, 16, 4);
    // Buttons appear in the order of these calls. The card is the receiver of each connection, so
    // the handlers go away with it.
    const auto boton = [&](const QString& nombre, const QString& texto, auto hacer) {
        auto* b = new QPushButton(texto);
        b->setObjectName(nombre);
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, hacer);
        flujo->addWidget(b);
    };
    boton(QStringLiteral("tabla"), QStringLiteral("Tabla de existencias"), [this] { tabla(); });
    boton(QStringLiteral("precioModelo"), QStringLiteral("Precio de todo el modelo"), [this] { precio(); });
    boton(QStringLiteral("agregarOpcion"), QStringLiteral("Agregar opción"), [this] { agregarOpcion(); });
    // The actions must be the first item of this layout before ponerRenglones runs, because it
    // inserts the rows from index 1.
    m_capaCuerpo = new QVBoxLayout(m_cuerpo);
    m_capaCuerpo->setContentsMargins(24, 0, 0, 8);
    m_capaCuerpo->setSpacing(0);
    m_capaCuerpo->addWidget(acciones);
    ponerRenglones(variantes);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabeza);
    capa->addWidget(m_cuerpo);
    connect(m_cabeza, &QAbstractButton::clicked, this, [this] { abrir(!this->abierta()); });
    setFocusProxy(m_cabeza);
    // Set directly instead of through abrir, so that building a card does not emit abiertaCambio
    // as if the user had opened or closed it.
    m_cuerpo->setVisible(abierta);
    m_cabeza->ponerAbierta(abierta);
}

void TarjetaModeloProductos::actualizar(const db::GrupoVariantes& modelo,
                                        const std::vector<ProductoConExistencia>& variantes) {
    // The model is stored first because ponerRenglones sorts the variants by m_modelo.
    m_modelo = modelo;
    m_cabeza->ponerTextos(modelo.nombre, subtituloModelo(modelo, variantes));
    ponerRenglones(variantes);
}

// Reconciles the rows with the new list. With rows A, B, C and the variants C, A, D, the rows of C
// and A are updated and reused, D gets a new row, B is left over and deleted, and the body ends up
// showing C, A, D.
void TarjetaModeloProductos::ponerRenglones(const std::vector<ProductoConExistencia>& variantes) {
    // A variant keeps its row (and the keyboard, when the row has it); rows go and come with their variants.
    QHash<QString, RenglonProducto*> previos;
    for (RenglonProducto* r : renglones()) {
        previos.insert(r->producto().id, r);
    }
    QList<RenglonProducto*> orden;
    for (const auto& v : enOrdenDelModelo(m_modelo, variantes)) {
        // take also removes the entry, so what is left in previos after the loop is the rows whose
        // variant is gone. An unknown id gives a null pointer, hence a new row.
        RenglonProducto* renglon = previos.take(v.producto.id);
        if (renglon) {
            renglon->actualizar(v.producto, v.existencia);
        } else {
            renglon = new RenglonProducto(m_estado, v.producto, v.existencia, tituloVariante(v.producto));
        }
        orden.append(renglon);
    }
    for (RenglonProducto* sobra : std::as_const(previos)) {
        // Deleted at once rather than later, so that renglones() no longer finds it among the
        // body's children.
        delete sobra;
    }
    // All kept rows leave the layout before any goes back; otherwise those still in their old
    // places would shift the indexes used below. They remain children of the body meanwhile, so
    // they keep the keyboard.
    for (RenglonProducto* r : std::as_const(orden)) {
        m_capaCuerpo->removeWidget(r);
    }
    for (qsizetype i = 0; i < orden.size(); ++i) {
        m_capaCuerpo->insertWidget(static_cast<int>(1 + i), orden[i]);
        // The children's order follows too: the list walks a card's rows in that order.
        orden[i]->raise();
    }
}

bool TarjetaModeloProductos::abierta() const {
    // Asks for the body's own hidden flag: isVisible() would also be false for an open card whose
    // page or window is not showing.
    return !m_cuerpo->isHidden();
}

// The signal goes out last, when abierta() already gives the new state. It is emitted even if the
// state was the same as before.
void TarjetaModeloProductos::abrir(bool abierta) {
    m_cuerpo->setVisible(abierta);
    m_cabeza->ponerAbierta(abierta);
    emit abiertaCambio(abierta);
}

QString TarjetaModeloProductos::subtitulo() const {
    return m_cabeza->subtitulo();
}

QList<RenglonProducto*> TarjetaModeloProductos::renglones() const {
    // Returns the rows in the order of the body's children, which ponerRenglones keeps equal to
    // the order on screen.
    return m_cuerpo->findChildren<RenglonProducto*>(Qt::FindDirectChildrenOnly);
}

void TarjetaModeloProductos::fallo(std::exception_ptr error) {
    mostrarMensaje(this, mensajeError(error));
    emit terminado();
}

void TarjetaModeloProductos::tabla() {
    // The job gets a copy of the id and does not touch the card. Only a failure emits terminado,
    // through fallo, as reading the table changes nothing.
    entregar(
        m_estado.bd([id = m_modelo.id](Servicios& s) { return s.variantes.tablaExistencias(id); }), this,
        [this](const TablaExistencias& t) {
            // The answer may come after the user has moved to another page; the dialog then does
            // not open over it.
            if (isVisible()) {
                (new DialogoTablaExistencias(m_modelo.nombre, t, window()))->open();
            }
        },
        [this](std::exception_ptr error) { fallo(error); });
}

void TarjetaModeloProductos::precio() {
    auto* dialogo = new DialogoPrecioModelo(m_modelo.nombre, window());
    QPointer<TarjetaModeloProductos> yo(this);
    // The dialog is the receiver, so accepting it still works after a reread has deleted the card.
    // For the same reason the id is copied, and estado refers to the application state itself, not
    // to the card's member.
    connect(dialogo, &QDialog::accepted, dialogo, [dialogo, yo, &estado = m_estado, id = m_modelo.id] {
        const std::optional<qint64> monto = dialogo->campo()->centavos();
        if (!monto) {
            if (yo) {
                emit yo->terminado();
            }
            return; // no amount: nothing changes
        }
        cambiarModelo(estado, dialogo->parentWidget(), yo, [id, monto = *monto](Servicios& s, const Sesion& sesion) {
            s.variantes.cambiarPrecio(sesion, id, monto);
        });
    });
    dialogo->open();
}

void TarjetaModeloProductos::agregarOpcion() {
    auto* dialogo = new DialogoAgregarOpcion(nombresDimensiones(m_modelo), window());
    QPointer<TarjetaModeloProductos> yo(this);
    connect(dialogo, &QDialog::accepted, dialogo, [dialogo, yo, &estado = m_estado, id = m_modelo.id] {
        // The dimension and the option are read here, while the dialog exists, and travel to the
        // job as copies.
        cambiarModelo(
            estado, dialogo->parentWidget(), yo,
            [id, dimension = dialogo->dimension(), opcion = dialogo->opcion()](Servicios& s, const Sesion& sesion) {
                s.variantes.agregarValor(sesion, id, dimension, opcion);
            });
    });
    dialogo->open();
}

TarjetaModelo fabricaTarjetasModelo() {
    // One set of open model ids per factory, shared by the factory and the connections of its
    // cards. It therefore outlives each card, and a card built again for an id in the set starts
    // open.
    auto abiertas = std::make_shared<QSet<QString>>();
    return [abiertas](EstadoApp& estado, const db::GrupoVariantes& modelo,
                      const std::vector<ProductoConExistencia>& variantes, QWidget* anterior) -> QWidget* {
        // A null or different widget fails the cast and a new card is made. A reused card must
        // belong to the same model, because the connection made below keeps recording under the id
        // it was created with.
        if (auto* previa = qobject_cast<TarjetaModeloProductos*>(anterior)) {
            previa->actualizar(modelo, variantes);
            return previa;
        }
        // Returned without a parent, so the caller has to place it in a widget that will own it.
        auto* tarjeta = new TarjetaModeloProductos(estado, modelo, variantes, abiertas->contains(modelo.id));
        QObject::connect(tarjeta, &TarjetaModeloProductos::abiertaCambio, tarjeta,
                         [abiertas, id = modelo.id](bool abierta) {
                             if (abierta) {
                                 abiertas->insert(id);
                             } else {
                                 abiertas->remove(id);
                             }
                         });
        return tarjeta;
    };
}

} // namespace pos::app
