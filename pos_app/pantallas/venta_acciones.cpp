/*
 * Provides the dialogs that a sale screen opens beside the sale itself: a sheet of shortcut cards,
 * a price check, a cash entry or withdrawal, and the prescription form. The opening functions
 * share one shape: they create a promise, show the dialog without blocking, and complete the
 * promise from the dialog's finished signal. The caller therefore carries on from the returned
 * future. A screen that may vanish meanwhile is held in a QPointer and checked before a message is
 * shown on it. Database work goes through estado.bd and comes back through entregar.
 */
#include "pantallas/venta_acciones.h"

#include "dialogos/miniatura_producto.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "estado.h"
#include "widgets/adaptable.h"
#include "widgets/campos.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// The sheet is as wide as the window, up to this.
constexpr int kAnchoMaximoHoja = 640;
// The preferred card size. Its height is also the minimum height, while the width may shrink to
// 72.
constexpr QSize kTarjeta(136, 92);
constexpr int kIconoTarjeta = 28;

// Builds the exception without throwing it, so a missing session can take the same failure path as
// a database error.
std::exception_ptr sinSesion() {
    return std::make_exception_ptr(ErrorEstado(QStringLiteral("Inicia sesión primero")));
}

// The QPointer turns null when the screen is destroyed, so a result that arrives late is dropped
// quietly, as it is for a hidden screen.
void avisar(const QPointer<QWidget>& pantalla, const QString& texto) {
    if (pantalla && pantalla->isVisible()) {
        mostrarMensaje(pantalla, texto);
    }
}

// The future ends when `futuro` does, however it ends.
void alTerminar(QFuture<void> futuro, std::function<void()> hecho) {
    // A continuation that takes the QFuture itself runs after a result and after an exception, but
    // a cancelled future skips it, hence the onCanceled branch. The exception is not looked at
    // here: only the end of the work matters.
    futuro.then(QtFuture::Launch::Sync, [hecho](QFuture<void>) { hecho(); }).onCanceled([hecho] { hecho(); });
}

} // namespace

// ---- "Accesos rápidos" ----

std::vector<AccesoRapido> entradasAccesosRapidos(const std::optional<Sesion>& sesion, bool hayLineas,
                                                 bool hayUltimaVenta, const AccionesVenta& acciones) {
    // With no session every permission counts as denied.
    const auto puede = [&](Permiso permiso) { return sesion && sesion->puede(permiso); };
    // A false condition yields an empty function. That emptiness is what marks an entry as
    // unavailable: TarjetaAcceso reads it to disable the card.
    const auto si = [](bool condicion, std::function<QFuture<void>()> accion) {
        return condicion ? std::move(accion) : std::function<QFuture<void>()>();
    };
    // The empty case is tested before wrapping because a lambda around an empty function would
    // itself count as callable, and the card would look available. The flag tells the two entries
    // apart: false for cash in, true for cash out.
    const auto movimiento = [&](bool retiro) -> std::function<QFuture<void>()> {
        if (!acciones.movimientoCaja) {
            return {};
        }
        return [f = acciones.movimientoCaja, retiro] { return f(retiro); };
    };
    // The order here is the order of the cards. Entries passed without si depend solely on whether
    // the caller supplied the action; the discount needs both the permission and at least one line
    // in the sale.
    return {
        {QStringLiteral("ventaRapida"), QStringLiteral("Venta rápida"), Icono::carrito, acciones.ventaRapida},
        {QStringLiteral("verificarPrecio"), QStringLiteral("Verificador de precios"), Icono::etiqueta,
         acciones.verificarPrecio},
        {QStringLiteral("asignarCliente"), QStringLiteral("Asignar cliente"), Icono::personaMas,
         acciones.elegirCliente},
        {QStringLiteral("entradaEfectivo"), QStringLiteral("Entrada de efectivo"), Icono::entrada,
         si(puede(Permiso::movimientoCaja), movimiento(false))},
        {QStringLiteral("salidaEfectivo"), QStringLiteral("Salida de efectivo"), Icono::salir,
         si(puede(Permiso::movimientoCaja), movimiento(true))},
        {QStringLiteral("descuentoGeneral"), QStringLiteral("Descuento a toda la venta"), Icono::porcentaje,
         si(puede(Permiso::aplicarDescuento) && hayLineas, acciones.descuentoGeneral)},
        {QStringLiteral("compartirTicket"), QStringLiteral("Compartir último ticket"), Icono::compartir,
         si(hayUltimaVenta, acciones.compartirTicket)},
        {QStringLiteral("abrirCajon"), QStringLiteral("Abrir cajón"), Icono::cajon,
         si(puede(Permiso::abrirCajon), acciones.abrirCajon)},
        {QStringLiteral("ventasTurno"), QStringLiteral("Ventas del turno"), Icono::recibo, acciones.ventasTurno},
    };
}

// Availability is fixed when the card is built, from whether the entry carries an action. It
// decides the cursor, the focus policy and the enabled state together.
TarjetaAcceso::TarjetaAcceso(const AccesoRapido& acceso, QWidget* padre)
    : QAbstractButton(padre), m_icono(acceso.icono), m_disponible(static_cast<bool>(acceso.accion)) {
    setObjectName(acceso.nombre);
    setText(acceso.etiqueta);
    setToolTip(acceso.etiqueta);
    setCursor(m_disponible ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_disponible ? Qt::StrongFocus : Qt::NoFocus);
    // Inert: neither taps nor keys reach it.
    setEnabled(m_disponible);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TarjetaAcceso::sizeHint() const {
    return kTarjeta;
}

QSize TarjetaAcceso::minimumSizeHint() const {
    return {72, kTarjeta.height()};
}

// Paints the whole card by hand: background, focus ring, icon, then the label. The opacity is set
// first, so it applies to everything drawn after it.
void TarjetaAcceso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacidad());
    // Drawn with the active colours in either state: only the opacity tells an unavailable entry.
    const QPalette paleta = QApplication::palette();
    QColor fondo = colorSuperficieTenue(paleta);
    if (isDown()) {
        fondo = fondo.darker(115);
    } else if (underMouse() && m_disponible) {
        fondo = fondo.darker(106);
    }
    QPainterPath forma;
    // The shape is inset by 1 pixel because the focus pen is 2 wide and centred on the path: the
    // outer half of the stroke then still falls inside the widget.
    forma.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    p.fillPath(forma, fondo);
    if (hasFocus()) {
        p.setPen(QPen(colorPrimario(paleta), 2));
        p.drawPath(forma);
    }
    const QRect zonaIcono((width() - kIconoTarjeta) / 2, 14, kIconoTarjeta, kIconoTarjeta);
    icono(m_icono, colorPrimario(paleta)).paint(&p, zonaIcono);

    // The label on at most two lines, centred; what does not fit ends in "…".
    p.setPen(colorSobreSuperficieTenue(paleta));
    const QFontMetrics medidas(font());
    // On a card 136 by 92 the icon covers rows 14 to 41, as QRect::bottom() is the last row
    // inside. The text then starts at 49, is 39 high and 124 wide, and leaves 4 pixels below it.
    const QRect zonaTexto(6, zonaIcono.bottom() + 8, width() - 12, height() - zonaIcono.bottom() - 12);
    QTextLayout disposicion(text(), font());
    disposicion.beginLayout();
    QStringList lineas;
    int inicio = 0;
    // QTextLayout finds the line breaks. The loop stops after two lines, or earlier when the text
    // runs out and createLine returns an invalid line.
    while (lineas.size() < 2) {
        QTextLine linea = disposicion.createLine();
        if (!linea.isValid()) {
            break;
        }
        linea.setLineWidth(zonaTexto.width());
        // After the loop this holds where the last line begins, which the test for leftover text
        // below relies on.
        inicio = linea.textStart();
        lineas << text().mid(linea.textStart(), linea.textLength()).trimmed();
    }
    disposicion.endLayout();
    // Checks whether text remains after the second line. "Descuento a toda la venta" has 25
    // characters: if line two starts at 12 and holds "toda la", 12 + 7 = 19 is short of 25. The
    // whole rest from 12 is then elided to the width, so the cut shows as "…".
    if (lineas.size() == 2 && inicio + lineas[1].size() < text().trimmed().size()) {
        lineas[1] = medidas.elidedText(text().mid(inicio), Qt::ElideRight, zonaTexto.width());
    }
    for (int i = 0; i < lineas.size(); ++i) {
        const QRect renglon(zonaTexto.left(), zonaTexto.top() + i * medidas.height(), zonaTexto.width(),
                            medidas.height());
        p.drawText(renglon, Qt::AlignHCenter | Qt::AlignTop, lineas[i]);
    }
}

// Enter is handled here because QAbstractButton does not press on it by itself; Space still goes
// to the base class. The arrows follow the focus chain, not the grid: Down goes to the next card
// that takes focus, not to the one in the row below.
void TarjetaAcceso::keyPressEvent(QKeyEvent* evento) {
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        animateClick();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    default:
        QAbstractButton::keyPressEvent(evento);
    }
}

// Takes over the entries and builds one card for each. The parent's window, when there is one,
// supplies the area the sheet covers and is watched for changes of size and position.
HojaAccesosRapidos::HojaAccesosRapidos(std::vector<AccesoRapido> accesos, QWidget* padre)
    : QDialog(padre), m_accesos(std::move(accesos)), m_ventana(padre ? padre->window() : nullptr) {
    setObjectName(QStringLiteral("accesosRapidos"));
    // The sheet deletes itself once closed, so whatever is needed later must be copied out while
    // finished is being handled.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Accesos rápidos"));
    // A popup: a tap outside it or Esc dismisses it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);

    auto* asa = new QWidget(this);
    asa->setObjectName(QStringLiteral("asa"));
    asa->setFixedSize(32, 4);
    seguirTema(asa, [asa] {
        QPalette p = asa->palette();
        p.setColor(QPalette::Window, colorTextoSecundario(QApplication::palette()));
        asa->setPalette(p);
    });
    // A plain child QWidget does not fill itself with its Window colour unless asked; without this
    // the handle would not be seen.
    asa->setAutoFillBackground(true);

    auto* titulo = new QLabel(QStringLiteral("Accesos rápidos"), this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fuenteEscalada(titulo, 1.2, true));

    auto* tarjetas = new QWidget(this);
    tarjetas->setObjectName(QStringLiteral("tarjetas"));
    m_rejilla = new QGridLayout(tarjetas);
    m_rejilla->setContentsMargins(0, 0, 0, 0);
    m_rejilla->setSpacing(10);
    for (const auto& acceso : m_accesos) {
        auto* tarjeta = new TarjetaAcceso(acceso, tarjetas);
        // Points into m_accesos, not into the moved-from argument. The vector must not grow or be
        // reassigned while the sheet lives, or these pointers would dangle.
        const AccesoRapido* propio = &acceso;
        connect(tarjeta, &QAbstractButton::clicked, this, [this, propio] {
            // Set before accept(), because accept() emits finished at once and the handler there
            // asks for the chosen entry.
            m_elegido = propio;
            accept();
        });
        m_tarjetas << tarjeta;
    }

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(16, 10, 16, 20);
    capa->setSpacing(12);
    capa->addWidget(asa, 0, Qt::AlignHCenter);
    capa->addWidget(titulo);
    capa->addWidget(tarjetas);

    if (m_ventana) {
        m_ventana->installEventFilter(this);
    }
    acomodar();
}

// Arranges the cards in 2 columns when the window is compact and in 4 otherwise, also when there
// is no window. Nothing is touched while the count stays the same, so it can be called on each
// resize.
void HojaAccesosRapidos::acomodar() {
    const int columnas = m_ventana && esCompacto(m_ventana) ? 2 : 4;
    if (columnas == m_columnas) {
        return;
    }
    m_columnas = columnas;
    for (auto* tarjeta : m_tarjetas) {
        // removeWidget takes the card out of the layout only; the card stays alive as a child of
        // its container and is added again below.
        m_rejilla->removeWidget(tarjeta);
    }
    for (int i = 0; i < m_tarjetas.size(); ++i) {
        // Row and column come from the index: card 5 goes to row 1, column 1 with four columns,
        // and to row 2, column 1 with two.
        m_rejilla->addWidget(m_tarjetas[i], i / m_columnas, i % m_columnas);
    }
    // All four columns are set, not just those in use: after going from 4 to 2, columns 2 and 3
    // would otherwise keep their stretch and take up width while empty.
    for (int c = 0; c < 4; ++c) {
        m_rejilla->setColumnStretch(c, c < m_columnas ? 1 : 0);
    }
}

// Sets the sheet against the bottom edge of the window, centred. acomodar must run first, since
// the number of columns decides the height measured below. As a popup is a top-level window, the
// zone is in global coordinates.
void HojaAccesosRapidos::colocar() {
    acomodar();
    const QRect zona = m_ventana  ? QRect(m_ventana->mapToGlobal(QPoint(0, 0)), m_ventana->size())
                       : screen() ? screen()->availableGeometry()
                                  : QRect(0, 0, 1280, 720);
    // In a window 1000 wide the sheet takes 640 and starts 180 from its left edge; in one 400 wide
    // it takes all 400.
    const int ancho = std::min(zona.width(), kAnchoMaximoHoja);
    const int alto =
        std::min(zona.height(), layout()->totalHeightForWidth(ancho) > 0 ? layout()->totalHeightForWidth(ancho)
                                                                         : layout()->totalSizeHint().height());
    setGeometry(zona.x() + (zona.width() - ancho) / 2, zona.y() + zona.height() - alto, ancho, alto);
}

bool HojaAccesosRapidos::event(QEvent* evento) {
    // A popup hands the keys it does not take to the shortcuts of the screen under it (Esc would empty the sale, F12
    // charge it): the sheet keeps every key for itself; Esc closes it.
    if (evento->type() == QEvent::ShortcutOverride) {
        // Accepting the override tells Qt to deliver the key as an ordinary key press instead of
        // matching it against shortcuts, so the cards and the dialog still receive it.
        evento->accept();
        return true;
    }
    return QDialog::event(evento);
}

bool HojaAccesosRapidos::eventFilter(QObject* objeto, QEvent* evento) {
    // Follows the window only while the sheet is visible; before that, showEvent does the placing.
    // The event is passed on, so the window still handles its own resize or move.
    if (objeto == m_ventana && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move) && isVisible()) {
        colocar();
    }
    return QDialog::eventFilter(objeto, evento);
}

void HojaAccesosRapidos::paintEvent(QPaintEvent*) {
    // A raised surface over the screen: the base colour, with a line along its top edge.
    QPainter p(this);
    const QPalette paleta = QApplication::palette();
    p.fillRect(rect(), paleta.color(QPalette::Base));
    p.setPen(QPen(paleta.color(QPalette::Mid), 1));
    p.drawLine(rect().topLeft(), rect().topRight());
    // The sides get a line as well; the bottom has none, since the sheet rests there on the edge
    // of its zone.
    p.drawLine(rect().topLeft(), rect().bottomLeft());
    p.drawLine(rect().topRight(), rect().bottomRight());
}

// The base class goes first because QDialog may choose a position of its own on showing, which
// colocar then replaces. Focus goes to the first usable card so that the keyboard works at once.
void HojaAccesosRapidos::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    colocar();
    for (auto* tarjeta : m_tarjetas) {
        if (tarjeta->disponible()) {
            tarjeta->setFocus();
            break;
        }
    }
}

// Shows the sheet and runs the chosen action after it closes. The future ends when that action
// does, or right away when nothing was chosen.
QFuture<void> abrirAccesosRapidos(QWidget* desde, std::vector<AccesoRapido> accesos) {
    auto promesa = nuevaPromesa<void>();
    auto* hoja = new HojaAccesosRapidos(std::move(accesos), desde);
    QPointer<QWidget> pantalla(desde);
    QObject::connect(hoja, &QDialog::finished, hoja, [promesa, hoja, pantalla](int resultado) {
        const AccesoRapido* elegido = resultado == QDialog::Accepted ? hoja->elegido() : nullptr;
        // Dismissing the sheet leaves no entry, and a hidden screen cancels the choice. A null
        // screen passes this test, which lets the sheet work without a parent.
        if (!elegido || !elegido->accion || (pantalla && !pantalla->isVisible())) {
            cumplir(*promesa);
            return;
        }
        // Once the sheet has gone, so that what the action opens stands over the screen.
        auto accion = elegido->accion;
        // The action is copied because the entry belongs to the sheet, which may be deleted before
        // the queued call runs. For the same reason the call is posted to the application object
        // and not to the sheet.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promesa, pantalla, accion] {
                // Tested again because the screen may have been hidden between the closing of the
                // sheet and this queued call.
                if (pantalla && !pantalla->isVisible()) {
                    cumplir(*promesa);
                    return;
                }
                alTerminar(accion(), [promesa] {
                    // Completes the promise at most once, even if both branches of alTerminar were
                    // to reach this point.
                    if (!promesa->future().isFinished()) {
                        cumplir(*promesa);
                    }
                });
            },
            Qt::QueuedConnection);
    });
    hoja->show();
    return promesa->future();
}

// ---- "Verificador de precios" ----

DialogoVerificadorPrecios::DialogoVerificadorPrecios(EstadoApp& estado, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("verificadorPrecios"), QStringLiteral("Verificador de precios"), 420),
      m_estado(estado) {
    m_codigo = new Campo(QStringLiteral("codigo"), QStringLiteral("Escanea o escribe"));
    // The scanner hands its code directly to buscar, the same entry point that Enter uses with the
    // typed text.
    auto* escanear = new BotonEscanear([this](const QString& codigo) { buscar(codigo); });
    auto* filaCodigo = new QHBoxLayout;
    filaCodigo->setContentsMargins(0, 0, 0, 0);
    filaCodigo->addWidget(m_codigo, 1);
    filaCodigo->addWidget(escanear, 0, Qt::AlignBottom);

    m_mensaje = new QLabel(this);
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    m_mensaje->setWordWrap(true);
    m_mensaje->hide();

    // The product's card: the photo (once there is a product), its name, price and stock.
    m_ficha = new QWidget(this);
    m_ficha->setObjectName(QStringLiteral("producto"));
    m_filaFicha = new QHBoxLayout(m_ficha);
    m_filaFicha->setContentsMargins(0, 4, 0, 0);
    m_filaFicha->setSpacing(14);
    auto* datos = new QVBoxLayout;
    datos->setSpacing(4);
    m_nombre = new QLabel(m_ficha);
    m_nombre->setObjectName(QStringLiteral("nombre"));
    m_nombre->setWordWrap(true);
    m_nombre->setFont(fuenteEscalada(m_nombre, 1.1, true));
    m_precio = new QLabel(m_ficha);
    m_precio->setObjectName(QStringLiteral("precio"));
    m_precio->setFont(fuenteEscalada(m_precio, 1.8, true));
    m_existencia = new QLabel(m_ficha);
    m_existencia->setObjectName(QStringLiteral("existencia"));
    hacerTextoSecundario(m_existencia);
    datos->addWidget(m_nombre);
    datos->addWidget(m_precio);
    datos->addWidget(m_existencia);
    m_filaFicha->addLayout(datos, 1);
    m_ficha->hide();

    contenido()->addLayout(filaCodigo);
    contenido()->addWidget(m_mensaje);
    contenido()->addWidget(m_ficha);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // Not the default button: Enter belongs to the field, where the next scan arrives.
    m_agregar = botones()->addButton(QStringLiteral("Agregar a la venta"), QDialogButtonBox::ActionRole);
    m_agregar->setObjectName(QStringLiteral("agregar"));
    m_agregar->setMinimumSize(112, 36);
    m_agregar->setAutoDefault(false);
    hacerBotonPrincipal(m_agregar);
    m_agregar->hide();
    connect(m_agregar, &QPushButton::clicked, this, &QDialog::accept);

    connect(m_codigo->edicion(), &QLineEdit::returnPressed, this, [this] { buscar(m_codigo->texto()); });
    m_codigo->edicion()->setFocus();
}

// Looks up a code or name and shows the outcome later, when the database work is done. Blank text
// is ignored and leaves the current product on show.
void DialogoVerificadorPrecios::buscar(const QString& texto) {
    const QString buscado = texto.trimmed();
    if (buscado.isEmpty()) {
        return;
    }
    m_codigo->ponerTexto(QString());
    // Each search takes the next number, and the callbacks compare theirs with the latest. If 4
    // and 5 are both under way, only the answer to 5 is shown, whichever arrives first.
    const quint64 numero = ++m_ultimaBusqueda;
    auto encontrado = m_estado.bd([buscado](Servicios& s) {
        // The code lookup comes first so that an exact match is preferred over a product whose
        // name merely matches the text.
        std::optional<db::Producto> producto = s.catalogo.buscarPorCodigo(buscado);
        if (!producto) {
            if (auto porNombre = s.catalogo.buscar(buscado, 1); !porNombre.empty()) {
                producto = porNombre.front();
            }
        }
        const qint64 existencia = producto ? s.inventario.existencia(producto->id) : 0;
        return std::make_pair(producto, existencia);
    });
    entregar(
        encontrado, this,
        [this, numero, buscado](std::pair<std::optional<db::Producto>, qint64> r) {
            if (numero == m_ultimaBusqueda) {
                mostrar(buscado, std::move(r.first), r.second);
            }
        },
        [this, numero](std::exception_ptr error) {
            if (numero == m_ultimaBusqueda) {
                mostrarFallo(mensajeError(error));
            }
        });
}

void DialogoVerificadorPrecios::mostrarFallo(const QString& mensaje) {
    // The product is forgotten together with its card, so producto() cannot return one that is no
    // longer displayed.
    m_producto.reset();
    m_ficha->hide();
    m_agregar->hide();
    m_mensaje->setText(mensaje);
    m_mensaje->show();
}

void DialogoVerificadorPrecios::mostrar(const QString& texto, std::optional<db::Producto> producto, qint64 existencia) {
    if (!producto) {
        mostrarFallo(QStringLiteral("No se encontró \"") + texto + QLatin1Char('"'));
        return;
    }
    // Stored first, as the thumbnail, the labels and the button below are all filled from
    // m_producto.
    m_producto = std::move(producto);
    m_mensaje->hide();
    if (!m_miniatura) {
        m_miniatura = new MiniaturaProducto(m_estado, m_producto->id, 72, m_ficha);
        m_miniatura->setObjectName(QStringLiteral("miniatura"));
        m_filaFicha->insertWidget(0, m_miniatura, 0, Qt::AlignTop);
    } else {
        m_miniatura->mostrarProducto(m_producto->id);
    }
    m_nombre->setText(m_producto->nombre);
    m_precio->setText(m_producto->precio > 0 ? formatearPesos(m_producto->precio) : QStringLiteral("Sin precio"));
    m_existencia->setText(QStringLiteral("Existencia: ") + cantidadConUnidad(existencia, m_producto->unidad));
    m_ficha->show();
    // An open price is enough to sell: precio 0 with precioLibre shows the button, precio 0
    // without it hides the button.
    m_agregar->setVisible(m_producto->precio > 0 || m_producto->precioLibre);
    m_codigo->edicion()->setFocus();
}

// Gives the product on show when the dialog is accepted, and an empty optional when it is closed
// in another way.
QFuture<std::optional<db::Producto>> verificarPrecios(QWidget* desde, EstadoApp& estado) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoVerificadorPrecios(estado, desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->producto() : std::optional<db::Producto>());
    });
    dialogo->open();
    return promesa->future();
}

// ---- Cash entry and withdrawal ----

DialogoMovimientoCaja::DialogoMovimientoCaja(bool retiro, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("movimientoCaja"),
                      retiro ? QStringLiteral("Salida de efectivo") : QStringLiteral("Entrada de efectivo"), 360) {
    m_monto = new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto"));
    m_motivo = new Campo(QStringLiteral("motivo"), QStringLiteral("Motivo"));
    limitarAColumna<db::MovimientosCajaTable>(m_motivo, "motivo");
    contenido()->addWidget(m_monto);
    contenido()->addWidget(m_motivo);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    auto* registrar = agregarBoton(QStringLiteral("registrar"), QStringLiteral("Registrar"), true);
    hacerBotonPrincipal(registrar);
    connect(registrar, &QPushButton::clicked, this, &QDialog::accept);
    m_monto->edicion()->setFocus();
}

// Returns the text as the field holds it; movimientoCaja turns it into centavos and judges it.
QString DialogoMovimientoCaja::monto() const {
    return m_monto->texto();
}

QString DialogoMovimientoCaja::motivo() const {
    return m_motivo->texto();
}

// Asks for an amount and a reason, then records the movement. The future ends without an error on
// each path, including a failed write, which is reported as a message on the screen.
QFuture<void> movimientoCaja(QWidget* desde, EstadoApp& estado, bool retiro) {
    auto promesa = nuevaPromesa<void>();
    auto* dialogo = new DialogoMovimientoCaja(retiro, desde);
    QPointer<QWidget> pantalla(desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [promesa, dialogo, pantalla, &estado, retiro](int resultado) {
                         const auto monto = pesosACentavos(dialogo->monto());
                         // An amount that does not parse, or is zero or less, ends like a cancel:
                         // nothing is recorded.
                         if (resultado != QDialog::Accepted || !monto || *monto <= 0) {
                             cumplir(*promesa);
                             return;
                         }
                         // Shared by the missing session and the database error: show the message,
                         // then complete the promise.
                         auto fallo = [promesa, pantalla](std::exception_ptr error) {
                             avisar(pantalla, mensajeError(error));
                             cumplir(*promesa);
                         };
                         // Read when the dialog closes, not when it opens, so a session that ended
                         // in between is noticed.
                         const auto sesion = estado.sesion();
                         if (!sesion) {
                             fallo(sinSesion());
                             return;
                         }
                         const qint64 centavos = *monto;
                         entregar(
                             estado.bd([sesion = *sesion, centavos, motivo = dialogo->motivo(), retiro](Servicios& s) {
                                 s.caja.movimiento(sesion, centavos, motivo, retiro);
                             }),
                             &estado,
                             [promesa, pantalla, centavos, retiro] {
                                 avisar(pantalla, (retiro ? QStringLiteral("Salida") : QStringLiteral("Entrada")) +
                                                      QStringLiteral(" de ") + formatearPesos(centavos) +
                                                      QStringLiteral(" registrada"));
                                 cumplir(*promesa);
                             },
                             fallo);
                     });
    dialogo->open();
    return promesa->future();
}

// ---- Prescription ----

FormaReceta formaReceta(const std::vector<ProductoEnVenta>& productos) {
    // The strictest form wins for the whole sale, so antibiotics are looked for first: one
    // antibiotic among three products that merely need a prescription still gives antibiotico. An
    // empty list gives ninguna.
    if (std::ranges::any_of(productos, [](const ProductoEnVenta& p) { return p.antibiotico; })) {
        return FormaReceta::antibiotico;
    }
    if (std::ranges::any_of(productos, [](const ProductoEnVenta& p) { return p.requiereReceta; })) {
        return FormaReceta::simple;
    }
    return FormaReceta::ninguna;
}

DialogoReceta::DialogoReceta(bool antibiotico, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("receta"),
                      antibiotico ? QStringLiteral("Receta (antibiótico)") : QStringLiteral("Receta"), 420),
      m_antibiotico(antibiotico) {
    if (antibiotico) {
        auto* aviso = new QLabel(QStringLiteral("Los antibióticos quedan en el libro de control con estos datos. "
                                                "Retén o sella la receta."),
                                 this);
        aviso->setObjectName(QStringLiteral("aviso"));
        aviso->setWordWrap(true);
        contenido()->addWidget(aviso);
    }
    m_medico = new Campo(QStringLiteral("medico"), QStringLiteral("Médico"));
    m_cedula = new Campo(QStringLiteral("cedula"), QStringLiteral("Cédula profesional"));
    // Only a hint for on-screen keyboards: letters can still be typed or pasted, which is why
    // continuar checks the digits.
    m_cedula->edicion()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_especialidad = new Campo(QStringLiteral("especialidad"), QStringLiteral("Especialidad (opcional)"));
    m_paciente = new Campo(QStringLiteral("paciente"),
                           antibiotico ? QStringLiteral("Paciente") : QStringLiteral("Paciente (opcional)"));
    limitarAColumna<db::VentasTable>(m_medico, "recetaMedico");
    limitarAColumna<db::VentasTable>(m_cedula, "recetaCedula");
    limitarAColumna<db::VentasTable>(m_especialidad, "recetaEspecialidad");
    limitarAColumna<db::VentasTable>(m_paciente, "recetaPaciente");
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    hacerTextoError(m_error);
    m_error->hide();
    for (auto* c : {m_medico, m_cedula, m_especialidad, m_paciente}) {
        contenido()->addWidget(c);
    }
    contenido()->addWidget(m_error);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // Not the default button: Enter moves from field to field and, in the patient's, continues.
    auto* seguir = botones()->addButton(QStringLiteral("Continuar al cobro"), QDialogButtonBox::ActionRole);
    seguir->setObjectName(QStringLiteral("continuar"));
    seguir->setMinimumSize(112, 36);
    seguir->setAutoDefault(false);
    hacerBotonPrincipal(seguir);
    connect(seguir, &QPushButton::clicked, this, &DialogoReceta::continuar);
    const QList<Campo*> orden{m_medico, m_cedula, m_especialidad, m_paciente};
    // Links each field to the next, three links for four fields; the last field is connected to
    // continuar below instead.
    for (int i = 0; i + 1 < orden.size(); ++i) {
        connect(orden[i]->edicion(), &QLineEdit::returnPressed, orden[i + 1]->edicion(),
                qOverload<>(&QWidget::setFocus));
    }
    connect(m_paciente->edicion(), &QLineEdit::returnPressed, this, &DialogoReceta::continuar);
    m_medico->edicion()->setFocus();
}

// Checks the fields from top to bottom and reports the first problem only, moving the focus to the
// field concerned. The dialog is accepted once nothing is wrong.
void DialogoReceta::continuar() {
    // Static, so the pattern is built once. It must match the whole trimmed text: "12345" passes,
    // "1234" and "12345a" do not.
    static const QRegularExpression cedulaValida(QStringLiteral("^[0-9]{5,10}$"));
    std::optional<QString> error;
    Campo* donde = nullptr;
    if (m_medico->texto().trimmed().isEmpty()) {
        error = QStringLiteral("Escribe el nombre del médico");
        donde = m_medico;
    } else if (!cedulaValida.match(m_cedula->texto().trimmed()).hasMatch()) {
        error = QStringLiteral("La cédula profesional debe tener de 5 a 10 dígitos");
        donde = m_cedula;
    } else if (m_antibiotico && m_paciente->texto().trimmed().isEmpty()) {
        // The patient is required just for antibiotics, in line with the "(opcional)" label used
        // in the other form.
        error = QStringLiteral("Para antibióticos escribe el paciente");
        donde = m_paciente;
    }
    if (error) {
        m_error->setText(*error);
        m_error->show();
        // The content can scroll, so the message is brought into view. donde is set in each branch
        // that sets error and is therefore not null here.
        desplazamiento()->ensureWidgetVisible(m_error);
        donde->edicion()->setFocus();
        return;
    }
    // Filled before accept(), whose finished signal makes pedirReceta read it.
    m_receta = Receta{.medico = m_medico->texto(),
                      .cedula = m_cedula->texto(),
                      .especialidad = m_especialidad->texto(),
                      .paciente = m_paciente->texto()};
    accept();
}

QFuture<std::optional<Receta>> pedirReceta(QWidget* desde, FormaReceta forma) {
    if (forma == FormaReceta::ninguna) {
        // No form is needed, so an already finished future returns an empty Receta. That differs
        // from an empty optional, which means the user cancelled: callers must test the optional,
        // not the fields.
        return listo(std::optional<Receta>(Receta{}));
    }
    auto promesa = nuevaPromesa<std::optional<Receta>>();
    auto* dialogo = new DialogoReceta(forma == FormaReceta::antibiotico, desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->receta() : std::optional<Receta>());
    });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
