/*
 * Offers two dialogs over a base catalogue: one finds an entry, the other turns an entry into a
 * product with its price and taxes. A common base class builds the title, the scrolled content and
 * the row of buttons, and keeps the dialog sized and centred over the window it covers. Database
 * work goes out through EstadoApp::bd and its answers come back through entregar. Each opener
 * returns a future at once and fulfils it from the dialog's finished signal, so a dialog must
 * store its result before it calls accept(). The search opener passes a chosen entry on to the
 * register dialog, whose answer becomes its own.
 */
#include "comun/alta_catalogo_base.h"

#include "comun/campos.h"
#include "comun/casilla.h"
#include "comun/estilo.h"
#include "comun/formato.h"
#include "comun/iconos.h"
#include "comun/mensajes.h"
#include "estado.h"
#include "tema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// Room between the dialog and the window's edges.
constexpr int kMargenVentana = 12;
// The search dialog's content is this tall; the register dialog's follows what it holds.
constexpr int kAltoBusqueda = 420;
// The largest picture of an entry in the register dialog.
constexpr QSize kFotoMaxima(200, 128);

// The credit goes into the scrolled content of both dialogs, in secondary colour and at nine
// tenths of the normal font size; adding it to the content layout moves it under that widget.
QLabel* lineaAtribucion(QWidget* padre) {
    auto* etiqueta = new QLabel(atribucionCatalogoBase(), padre);
    etiqueta->setObjectName(QStringLiteral("atribucion"));
    hacerTextoSecundario(etiqueta);
    etiqueta->setFont(fuenteEscalada(etiqueta, 0.9));
    return etiqueta;
}

} // namespace

QString atribucionCatalogoBase() {
    return QStringLiteral("Catálogo base con datos de Open Food Facts (https://world.openfoodfacts.org), licencia "
                          "ODbL; fotos de sus colaboradores, licencia CC BY-SA.");
}

// ---- DialogoCatalogo ----

DialogoCatalogo::DialogoCatalogo(QWidget* padre, const QString& nombre, const QString& titulo, int anchoContenido)
    : QDialog(padre), m_anchoContenido(anchoContenido), m_ventana(padre ? padre->window() : nullptr) {
    setObjectName(nombre);
    // The openers create the dialog with new and never delete it: closing does. Results can be
    // read in a finished handler, but a pointer kept beyond that dangles.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    // With a parent only its window is blocked; without one there is nothing to attach to, so the
    // whole application is.
    setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);

    auto* cabeza = new QLabel(titulo, this);
    cabeza->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(cabeza, 1.3);

    // Created without a parent because setWidget() below hands it to the scroll area.
    auto* interior = new QWidget;
    interior->setObjectName(QStringLiteral("contenido"));
    m_contenido = new QVBoxLayout(interior);
    m_contenido->setContentsMargins(0, 0, 0, 0);
    m_contenido->setSpacing(12);
    m_desplazamiento = new QScrollArea(this);
    m_desplazamiento->setObjectName(QStringLiteral("desplazamiento"));
    m_desplazamiento->setWidget(interior);
    // The content follows the width of the viewport, so wrapped labels reflow and no horizontal
    // scroll bar is needed.
    m_desplazamiento->setWidgetResizable(true);
    m_desplazamiento->setFrameShape(QFrame::NoFrame);
    m_desplazamiento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_botones = nuevaCajaBotones(this);
    // Its own message bar: a message for the window it covers shows above it, and above its buttons.
    m_botones->setProperty(kPropiedadPie, true);
    new BarraMensajes(this);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 20, 24, 16);
    capa->setSpacing(12);
    capa->addWidget(cabeza);
    // Only the scroll area stretches: when height is short the content scrolls, while title and
    // buttons stay in sight.
    capa->addWidget(m_desplazamiento, 1);
    capa->addWidget(m_botones);

    if (m_ventana) {
        m_ventana->installEventFilter(this);
    }
    // Content that grows (the summary line, a message, the picture) makes the dialog taller while it fits.
    interior->installEventFilter(this);
}

// The role places the button in the box and tells the main action from the others; what a click
// does is connected by the caller on the returned button.
QPushButton* DialogoCatalogo::agregarBoton(const QString& nombre, const QString& texto, bool principal) {
    auto* boton = m_botones->addButton(texto, principal ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
    boton->setObjectName(nombre);
    boton->setMinimumSize(112, 36);
    // Buttons in a QDialog are auto-default unless told otherwise. Left so, Enter in the search
    // field would press "Cerrar" instead of moving to the results.
    boton->setAutoDefault(false);
    boton->setDefault(principal);
    return boton;
}

// Watches two objects: the covered window, whose moves and resizes are followed at once, and the
// content, whose layout requests are answered a little later. Nothing is done while hidden, since
// showEvent() fits the dialog anyway. The events are only observed and go on to the base class.
bool DialogoCatalogo::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_ventana && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move) && isVisible()) {
        ajustarAVentana();
    } else if (objeto == m_desplazamiento->widget() && evento->type() == QEvent::LayoutRequest && isVisible() &&
               !m_ajustePendiente) {
        // One flag merges a burst of layout requests into a single adjustment. The queued call
        // runs after the content has handled its own request, so the measured size is the new one;
        // with this as context, the call is dropped if the dialog is destroyed first.
        m_ajustePendiente = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_ajustePendiente = false;
                ajustarAVentana();
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(objeto, evento);
}

// The first fit waits until here because derived constructors add their content after the base
// constructor has run.
void DialogoCatalogo::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    ajustarAVentana();
}

// The size the content asks for, cut to the window (or the screen), centred over it; what does not fit scrolls.
void DialogoCatalogo::ajustarAVentana() {
    QWidget* interior = m_desplazamiento->widget();
    const QMargins margenes = layout()->contentsMargins();
    // The scroll bar's width is reserved even while it is hidden, so its appearance does not
    // squeeze the content below the width asked for.
    const int barra = m_desplazamiento->verticalScrollBar()->sizeHint().width();
    const int extraAncho = margenes.left() + margenes.right() + barra;
    // All three are rectangles in screen coordinates, as move() needs for a top-level dialog.
    const QRect zona = m_ventana  ? m_ventana->geometry()
                       : screen() ? screen()->availableGeometry()
                                  : QRect(0, 0, 1280, 720);
    // The window frame (title bar) of the dialog, once it has one.
    const QSize marco = frameGeometry().size() - geometry().size();
    // For a content width of 420, side margins of 24 each and a 16-pixel bar, the dialog asks for
    // 484. Over a frameless window 800 wide it gets that; over one 400 wide it is cut to 376,
    // which leaves 312 for the content.
    const int ancho = std::min(m_anchoContenido + extraAncho, zona.width() - 2 * kMargenVentana - marco.width());
    const int anchoInterior = std::max(1, ancho - extraAncho);
    // Wrapped labels get taller as they get narrower, so the height is asked for the width just
    // settled; -1 means the content has no such dependency and its size hint serves.
    int altoInterior = interior->hasHeightForWidth() ? interior->heightForWidth(anchoInterior) : -1;
    if (altoInterior < 0) {
        altoInterior = interior->sizeHint().height();
    }
    // A floor, not a fixed height: it gives the search dialog room for its list before there are
    // hits.
    altoInterior = std::max(altoInterior, m_altoContenido);
    // Everything outside the scroll area: outer margins, the title (item 0), the buttons and the
    // two gaps between three rows. A row added to the constructor's layout must be added here too.
    const int resto = margenes.top() + margenes.bottom() + layout()->spacing() * 2 +
                      layout()->itemAt(0)->sizeHint().height() + m_botones->sizeHint().height();
    const int alto = std::min(altoInterior + resto, zona.height() - 2 * kMargenVentana - marco.height());
    // A very small window makes the limits negative (20 wide gives 20 - 24 = -4), hence the floor
    // of one pixel.
    const QSize tamano(std::max(ancho, 1), std::max(alto, 1));
    resize(tamano);
    // Centred by the size asked for: a shown window takes its new size later (the window system answers when it
    // can), so width() and height() may still be the old ones here.
    move(zona.x() + std::max(0, (zona.width() - tamano.width() - marco.width()) / 2),
         zona.y() + std::max(0, (zona.height() - tamano.height() - marco.height()) / 2));
}

// ---- DialogoBuscarCatalogo ----

DialogoBuscarCatalogo::DialogoBuscarCatalogo(EstadoApp& estado, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("buscarCatalogoBase"), QStringLiteral("Catálogo base"), 480),
      m_estado(estado) {
    // Read when the dialog is shown, so setting it after the base constructor is early enough.
    m_altoContenido = kAltoBusqueda;
    m_busqueda = new Campo(QStringLiteral("busqueda"), QStringLiteral("Nombre, marca o código"));
    m_busqueda->edicion()->addAction(icono(Icono::buscar, colorTextoSecundario(palette())), QLineEdit::LeadingPosition);
    m_lista = new QListWidget;
    m_lista->setObjectName(QStringLiteral("resultados"));
    m_lista->setMinimumHeight(120);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);

    contenido()->addWidget(m_busqueda);
    contenido()->addWidget(m_lista, 1);
    contenido()->addWidget(lineaAtribucion(this));
    // The only button rejects; the dialog is accepted by choosing a row.
    connect(agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), false), &QPushButton::clicked, this,
            &QDialog::reject);

    connect(m_busqueda->edicion(), &QLineEdit::textChanged, this, &DialogoBuscarCatalogo::buscar);
    // Click and keyboard activation lead to the same place. The row number is also the index into
    // m_resultados.
    connect(m_lista, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { elegir(m_lista->row(item)); });
    connect(m_lista, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { elegir(m_lista->row(item)); });
    // Down from the field moves into the list, so the keyboard alone can choose.
    connect(m_busqueda->edicion(), &QLineEdit::returnPressed, this, [this] {
        // With hits, Enter selects the first row and focuses the list, where a further Enter can
        // activate it; without hits the field keeps the focus.
        if (m_lista->count() > 0) {
            m_lista->setCurrentRow(0);
            m_lista->setFocus();
        }
    });
    m_busqueda->setFocus();
}

// The task captures the text by value and nothing of the dialog, because it runs on another thread
// and may outlive it.
void DialogoBuscarCatalogo::buscar(const QString& texto) {
    // One search a change, in order on the database thread: the last one to arrive is the last text's.
    auto encontradas = m_estado.bd([texto](Servicios& s) {
        // The text is tried as a code first, whatever its length; a match is then the only result.
        if (auto entrada = s.catalogoBase.buscar(texto)) {
            return std::vector<db::EntradaCatalogoBase>{*entrada};
        }
        // Spaces do not count towards the three characters: " le " has four but only two after
        // trimming, so it yields an empty list, which also clears earlier hits.
        if (texto.trimmed().size() >= 3) {
            return s.catalogoBase.buscarTexto(texto);
        }
        return std::vector<db::EntradaCatalogoBase>{};
    });
    entregar(
        encontradas, this, [this](std::vector<db::EntradaCatalogoBase> entradas) { mostrar(std::move(entradas)); },
        [](std::exception_ptr) {}); // a failed search leaves the hits as they were
}

// Vector and list are replaced together and in the same order, which elegir() relies on to turn a
// row into an entry.
void DialogoBuscarCatalogo::mostrar(std::vector<db::EntradaCatalogoBase> entradas) {
    m_resultados = std::move(entradas);
    m_lista->clear();
    for (const auto& e : m_resultados) {
        agregarResultado(m_lista, ServicioCatalogoBase::nombreSugerido(e),
                         e.codigo + (e.marca ? QStringLiteral(" · ") + *e.marca : QString()));
    }
}

void DialogoBuscarCatalogo::elegir(int fila) {
    // QListWidget::row() gives -1 for an item that is not in the list.
    if (fila < 0 || fila >= static_cast<int>(m_resultados.size())) {
        return;
    }
    // Stored before accept(), which emits finished, where the opener reads it.
    m_elegida = m_resultados[static_cast<size_t>(fila)];
    accept();
}

// ---- DialogoAltaCatalogo ----

namespace {

// The entry's suggested VAT code when it is one the till knows; the store's default otherwise.
QString ivaInicial(const db::EntradaCatalogoBase& entrada, const PreferenciasNegocio& preferencias) {
    for (const TasaIva tasa : tasasIva) {
        if (codigo(tasa) == entrada.ivaSugerido) {
            return entrada.ivaSugerido;
        }
    }
    // The store's preference is checked against the same rates, so a code that matches none of
    // them falls through to the general rate.
    for (const TasaIva tasa : tasasIva) {
        if (codigo(tasa) == preferencias.ivaPorOmision) {
            return preferencias.ivaPorOmision;
        }
    }
    return codigo(TasaIva::general);
}

} // namespace

// The calculator receives functions, not values, so it reads m_iva and m_ieps as they stand at
// each calculation. The 800 is the 8 % of the checkbox in hundredths of a percent, and darDeAlta()
// must send the same figure. ivaInicial() reads m_entrada, not the parameter, which has been moved
// from by then.
DialogoAltaCatalogo::DialogoAltaCatalogo(EstadoApp& estado, db::EntradaCatalogoBase entrada, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("altaCatalogoBase"), QStringLiteral("Producto nuevo"), 420),
      m_estado(estado), m_entrada(std::move(entrada)), m_iva(ivaInicial(m_entrada, estado.preferencias())),
      m_calculadora([this] { return tasaIvaDesdeCodigo(m_iva); }, [this] { return m_ieps ? 800 : 0; },
                    OpcionesCalculadora{.gananciaPb = estado.preferencias().gananciaPb}) {
    m_foto = new QLabel;
    m_foto->setObjectName(QStringLiteral("foto"));
    m_foto->setAlignment(Qt::AlignCenter);
    // Hidden until mostrarFoto() has a picture, so it leaves no gap.
    m_foto->hide();

    QString lineaCodigo = QStringLiteral("Código ") + m_entrada.codigo;
    // Brand and category are optional; with both, the line reads "Código … · brand · category".
    for (const auto& parte : {m_entrada.marca, m_entrada.categoria}) {
        if (parte) {
            lineaCodigo += QStringLiteral(" · ") + *parte;
        }
    }
    auto* codigoEntrada = new QLabel(lineaCodigo);
    codigoEntrada->setObjectName(QStringLiteral("codigo"));
    codigoEntrada->setWordWrap(true);

    m_nombre = new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"));
    limitarAColumna<db::ProductosTable>(m_nombre, "nombre");
    m_nombre->ponerTexto(ServicioCatalogoBase::nombreSugerido(m_entrada));

    auto* etiquetaIva = new QLabel(QStringLiteral("IVA (sugerido; revísalo)"));
    etiquetaIva->setObjectName(QStringLiteral("etiquetaIva"));
    m_listaIva = new QComboBox;
    m_listaIva->setObjectName(QStringLiteral("iva"));
    m_listaIva->setMinimumHeight(36);
    for (const TasaIva tasa : tasasIva) {
        m_listaIva->addItem(etiqueta(tasa), codigo(tasa));
    }
    // The item is found by the code stored as its data, not by its label. Selecting it before the
    // signal is connected avoids a needless recalculation.
    m_listaIva->setCurrentIndex(m_listaIva->findData(m_iva));
    etiquetaIva->setBuddy(m_listaIva);

    m_casillaIeps = new CasillaAjustable(QStringLiteral("Lleva IEPS 8 % (alimentos de alta densidad calórica)"));
    m_casillaIeps->setObjectName(QStringLiteral("ieps"));

    m_campos = new CamposPrecio(m_calculadora);
    m_mensaje = new QLabel;
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    hacerTextoError(m_mensaje);
    m_mensaje->hide();

    auto* capaIva = new QVBoxLayout;
    capaIva->setSpacing(4);
    capaIva->addWidget(etiquetaIva);
    capaIva->addWidget(m_listaIva);
    contenido()->addWidget(m_foto);
    contenido()->addWidget(codigoEntrada);
    contenido()->addWidget(m_nombre);
    contenido()->addLayout(capaIva);
    contenido()->addWidget(m_casillaIeps);
    contenido()->addWidget(m_campos);
    contenido()->addWidget(m_mensaje);
    contenido()->addWidget(lineaAtribucion(this));
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // This button does not close the dialog by itself: darDeAlta() accepts only once the product
    // has been saved.
    connect(agregarBoton(QStringLiteral("darDeAlta"), QStringLiteral("Dar de alta"), true), &QPushButton::clicked, this,
            &DialogoAltaCatalogo::darDeAlta);

    connect(m_listaIva, &QComboBox::currentIndexChanged, this, [this] {
        // The new rate must be stored before recalculating, because the calculator fetches it from
        // m_iva; the checkbox below follows the same order with m_ieps.
        m_iva = m_listaIva->currentData().toString();
        recalcular();
    });
    connect(m_casillaIeps, &QCheckBox::toggled, this, [this](bool marcada) {
        m_ieps = marcada;
        recalcular();
    });

    // The picture comes through the state's capped downloader, and only while photo downloads are on.
    entregar(
        m_estado.fotoDeCatalogo(m_entrada), this,
        [this](std::optional<QByteArray> bytes) {
            // No picture or a failed download simply leaves the label hidden; registering does not
            // depend on it.
            if (bytes) {
                mostrarFoto(*bytes);
            }
        },
        [](std::exception_ptr) {});
    m_campos->campoCosto()->setFocus();
}

void DialogoAltaCatalogo::recalcular() {
    // The calculator goes first, since the fields are refreshed from its figures.
    m_calculadora.desdeGanancia();
    m_campos->actualizar();
}

void DialogoAltaCatalogo::mostrarFoto(const QByteArray& bytes) {
    const QImage imagen = QImage::fromData(bytes);
    // Bytes that do not decode as an image leave the dialog without a picture.
    if (imagen.isNull()) {
        return;
    }
    const qreal escala = devicePixelRatioF();
    // Fits the picture into 200 × 128 without distorting or enlarging it: 800 × 400 becomes 200 ×
    // 100, while 100 × 50 would scale up to 200 × 100 and is brought back to 100 × 50.
    const QSize lado = imagen.size().scaled(kFotoMaxima, Qt::KeepAspectRatio).boundedTo(imagen.size());
    // The pixmap is sized in device pixels, so 200 × 100 at a scale of 1.5 is 300 × 150; with the
    // ratio set, the painting below keeps to logical units.
    QPixmap foto(lado * escala);
    foto.setDevicePixelRatio(escala);
    // A new pixmap has undefined content, which would show in the corners that the rounded clip
    // leaves unpainted.
    foto.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label receives it.
        QPainter p(&foto);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(lado)), 8, 8);
        p.setClipPath(forma);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(lado)), imagen);
    }
    m_foto->setPixmap(foto);
    m_foto->show();
}

// Without a message the label is emptied and hidden, so it takes no room.
void DialogoAltaCatalogo::mostrarMensaje(const std::optional<QString>& mensaje) {
    m_mensaje->setText(mensaje.value_or(QString()));
    m_mensaje->setVisible(mensaje.has_value());
    if (mensaje) {
        // The label sits below the price fields and may be scrolled out of sight in a short
        // window.
        desplazamiento()->ensureWidgetVisible(m_mensaje);
    }
}

void DialogoAltaCatalogo::darDeAlta() {
    // The button stays enabled; a click while the last one is being saved is the same save.
    if (m_guardando) {
        return;
    }
    // The session is read at each click, and a copy of it travels with the save.
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        mostrarMensaje(QStringLiteral("Inicia sesión primero"));
        return;
    }
    // The price field's own check does not run here: a missing price is the service's "Indica el precio".
    const qint64 precio = m_calculadora.precio().value_or(0);
    // A missing cost is sent as 0, like a missing price, and left for the service to judge.
    const qint64 costo = m_calculadora.costoSinImpuestos().value_or(0);
    const int ieps = m_ieps ? 800 : 0;
    // The values are copies taken at the click: edits made while the save runs do not alter it.
    auto alta = m_estado.bd([sesion = *sesion, entrada = m_entrada, costo, nombre = m_nombre->texto(), precio, ieps,
                             iva = m_iva](Servicios& s) {
        return s.catalogoBase.darDeAlta(sesion, entrada, costo, nombre, precio, ieps, iva);
    });
    // Set before entregar(), whose two callbacks clear it, so a failed save can be tried again.
    m_guardando = true;
    entregar(
        alta, this,
        [this](db::Producto producto) {
            m_guardando = false;
            // A dialog closed during the save has already answered its opener through finished; a
            // late result must not accept it again.
            if (isVisible()) {
                m_producto = std::move(producto);
                accept();
            }
        },
        [this](std::exception_ptr error) {
            m_guardando = false;
            if (isVisible()) {
                mostrarMensaje(mensajeError(error));
            }
        });
}

// ---- Openers ----

QFuture<std::optional<db::Producto>> altaDesdeCatalogoBase(QWidget* padre, EstadoApp& estado,
                                                           const db::EntradaCatalogoBase& entrada) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoAltaCatalogo(estado, entrada, padre);
    // finished comes after accepting and after rejecting alike, so the promise is fulfilled either
    // way, with no product unless the dialog was accepted.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->producto() : std::nullopt);
    });
    // open() returns at once; the caller waits on the future, not here.
    dialogo->open();
    return promesa->future();
}

QFuture<std::optional<db::Producto>> buscarEnCatalogoBase(QWidget* padre, EstadoApp& estado) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoBuscarCatalogo(estado, padre);
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [promesa, dialogo, pantalla = QPointer<QWidget>(padre), &estado](int resultado) {
                         // Copied out, because the search dialog is deleted after closing while
                         // the entry is still needed for the next one.
                         const auto entrada = resultado == QDialog::Accepted ? dialogo->elegida() : std::nullopt;
                         // The QPointer turns null if the screen is destroyed during the search.
                         // In that case, or if it is hidden, or nothing was chosen, the answer is
                         // no product and no second dialog opens.
                         if (!entrada || !pantalla || !pantalla->isVisible()) {
                             cumplir(*promesa, std::optional<db::Producto>());
                             return;
                         }
                         // The register dialog's answer is the answer (none when it is cancelled).
                         altaDesdeCatalogoBase(pantalla, estado, *entrada)
                             .then(QtFuture::Launch::Sync, [promesa](std::optional<db::Producto> producto) {
                                 // With the synchronous launch this runs as soon as the register
                                 // dialog's own promise is fulfilled, on that same thread.
                                 cumplir(*promesa, std::move(producto));
                             });
                     });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
