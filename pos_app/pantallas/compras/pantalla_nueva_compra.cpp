/*
 * Builds the page where a purchase is captured and drives it until it is registered. A captured
 * text is looked up on the database thread, may pass through a choice or registration dialog, and
 * ends in the line dialog, whose accepted result joins m_lineas. The list and the totals are
 * redrawn from that vector, so every change to it has to be followed by redibujar. One capture
 * runs at a time: m_capturando marks it, later texts wait in m_enEspera, and terminarCaptura
 * starts the next. guardar checks supplier, lines, lots and session in that order before handing
 * copies of the data to the purchases service.
 */
#include "pantallas/compras/pantalla_nueva_compra.h"

#include "dialogos/alta_catalogo_base.h"
#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/compras/dialogo_elegir_producto.h"
#include "pantallas/compras/dialogo_proveedor.h"
#include "pantallas/compras/dialogo_renglon_compra.h"
#include "pantallas/compras/lista_pestana.h"
#include "pantallas/compras/renglon_lista.h"
#include "widgets/adaptable.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace pos::app {

namespace {

// These two texts are the keys of the payment segments and also the value guardar passes to the
// service as the form of payment, so changing one changes what gets registered.
const QString kContado = QStringLiteral("contado");
const QString kCredito = QStringLiteral("credito");

// "No se encontró "xyz"".
QString noEncontrado(const QString& texto) {
    return QStringLiteral("No se encontró \"") + texto + QLatin1Char('"');
}

// The label is created without a parent; the layout it is added to gives it one. The buddy ties it
// to its field, which is how assistive tools can name the field.
QLabel* rotulo(const QString& texto, QWidget* para) {
    auto* etiqueta = new QLabel(texto);
    etiqueta->setObjectName(QStringLiteral("etiqueta"));
    etiqueta->setBuddy(para);
    return etiqueta;
}

} // namespace

// What a capture's text is, read at once on the database thread: the product with exactly that barcode; else the
// base catalogue's entry for the code and the products whose name or category holds the text.
struct PantallaNuevaCompra::Hallazgo {
    std::optional<db::Producto> porCodigo;
    // Filled only when no product has the code. This entry and porTexto can both hold something:
    // the entry is offered first, and the text matches are kept in case its dialog is cancelled.
    std::optional<db::EntradaCatalogoBase> entrada;
    std::vector<db::Producto> porTexto;
};

// The widgets are all created in the initializer list; armarDatos and armarPie then configure and
// place them. Suppliers are not read here but after the first show.
PantallaNuevaCompra::PantallaNuevaCompra(EstadoApp& estado, std::vector<PorSurtir> productos, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera), m_proveedores(new QComboBox),
      m_factura(new Campo(QStringLiteral("factura"), QStringLiteral("Factura o remisión"))),
      m_capaDatos(new QBoxLayout(QBoxLayout::LeftToRight)), m_captura(new QLineEdit), m_mensaje(new EtiquetaAjustada),
      m_lista(new ListaPestana(QStringLiteral("lineas"), QStringLiteral("Agrega los productos que llegaron"), 0)),
      m_forma(new EleccionSegmentada(QStringLiteral("formaPago"))),
      m_caja(new CasillaAjustable(QStringLiteral("Pagar con el efectivo de la caja"))),
      m_subtotales(new EtiquetaAjustada), m_total(new QLabel),
      m_registrar(new QPushButton(QStringLiteral("Registrar compra"))) {
    setObjectName(QStringLiteral("nuevaCompra"));
    setAutoFillBackground(true);
    // These lines enter without passing through the line dialog and do not count in m_agregadas.
    // Two products give two lines, and one that still lacks its lot is flagged in the list and
    // stopped later by guardar.
    for (const PorSurtir& p : productos) {
        m_lineas.push_back(renglonPorSurtir(p));
    }
    m_cabecera->ponerTitulo(QStringLiteral("Nueva compra"));
    QAbstractButton* atras = m_cabecera->ponerAtras();
    connect(atras, &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    escapePulsa(this, atras);
    armarDatos();

    m_captura->setObjectName(QStringLiteral("captura"));
    m_captura->setPlaceholderText(QStringLiteral("Escanea o escribe el producto"));
    m_captura->setMinimumHeight(44);
    auto* lector = m_captura->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(m_captura,
               [this, lector] { lector->setIcon(icono(Icono::buscar, colorTextoSecundario(m_captura->palette()))); });
    // Each code a scanner ends with Enter is one capture.
    connect(m_captura, &QLineEdit::returnPressed, this, [this] { capturar(m_captura->text()); });
    // Down from the capture goes into the lines, so that the keyboard alone reaches one to edit or remove.
    campoSobreLista(m_captura, m_lista);
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    hacerTextoError(m_mensaje);
    m_mensaje->hide();

    auto* arriba = new QVBoxLayout;
    arriba->setContentsMargins(16, 4, 16, 8);
    arriba->setSpacing(8);
    arriba->addLayout(m_capaDatos);
    arriba->addWidget(m_captura);
    arriba->addWidget(m_mensaje);
    auto* divisor = new QFrame;
    divisor->setFrameShape(QFrame::HLine);
    divisor->setFrameShadow(QFrame::Plain);
    divisor->setForegroundRole(QPalette::Midlight);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addLayout(arriba);
    capa->addWidget(m_lista, 1);
    capa->addWidget(divisor);
    capa->addWidget(armarPie());
    // Giving the page the focus puts the keyboard in the capture, so a scanner can be used at
    // once.
    setFocusProxy(m_captura);
    marcarCampoCaptura(m_captura);

    // Whether the till can pay depends on who is signed in and on the open shift, so a change in
    // either has to evaluate the box again while the page is open.
    for (auto senal : {&EstadoApp::sesionCambio, &EstadoApp::turnoCambio}) {
        connect(&m_estado, senal, this, [this] { actualizarCaja(); });
    }
    // This has to come after armarPie, which selects "Contado": the visibility of the box is
    // worked out from the form of payment chosen.
    actualizarCaja();
    redibujar();
    acomodar();
}

void PantallaNuevaCompra::armarDatos() {
    // The supplier, its "Nuevo proveedor" beside it, and the invoice: side by side, or stacked on a narrow window.
    m_proveedores->setObjectName(QStringLiteral("proveedor"));
    m_proveedores->setMinimumHeight(40);
    // A long name never widens the window: the box takes the width it is given.
    m_proveedores->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_proveedores->setMinimumContentsLength(8);
    m_proveedores->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A supplier chosen answers "Elige el proveedor".
    connect(m_proveedores, &QComboBox::currentIndexChanged, this, [this] { revisarMensaje(); });
    auto* nuevo = new QToolButton;
    nuevo->setObjectName(QStringLiteral("nuevoProveedor"));
    nuevo->setToolTip(QStringLiteral("Nuevo proveedor"));
    nuevo->setAutoRaise(true);
    nuevo->setIconSize(QSize(24, 24));
    nuevo->setMinimumSize(40, 40);
    seguirTema(nuevo, [nuevo] { nuevo->setIcon(icono(Icono::personaMas, colorPrimario(nuevo->palette()))); });
    connect(nuevo, &QToolButton::clicked, this, [this] { nuevoProveedor(); });
    auto* bloqueProveedor = new QWidget;
    auto* capaProveedor = new QVBoxLayout(bloqueProveedor);
    capaProveedor->setContentsMargins(0, 0, 0, 0);
    capaProveedor->setSpacing(4);
    capaProveedor->addWidget(rotulo(QStringLiteral("Proveedor"), m_proveedores));
    auto* filaProveedor = new QHBoxLayout;
    filaProveedor->setSpacing(4);
    filaProveedor->addWidget(m_proveedores, 1);
    filaProveedor->addWidget(nuevo);
    capaProveedor->addLayout(filaProveedor);
    // The spare height goes below the supplier box, so its label stays at the top when the invoice
    // field beside it is taller.
    capaProveedor->addStretch();
    limitarAColumna<db::ComprasTable>(m_factura, "folioProveedor");
    m_factura->aceptarCodigos(); // an invoice's folio may be scanned
    // Enter in the invoice goes on to the capture.
    connect(m_factura->edicion(), &QLineEdit::returnPressed, this, [this] { m_captura->setFocus(Qt::TabFocusReason); });
    m_capaDatos->setSpacing(12);
    // Equal stretch factors: side by side, the supplier and the invoice share the width evenly.
    m_capaDatos->addWidget(bloqueProveedor, 1);
    m_capaDatos->addWidget(m_factura, 1);
}

// Returns the foot without a parent; the page's layout takes it over when the constructor adds it.
QWidget* PantallaNuevaCompra::armarPie() {
    m_forma->agregar(kContado, QStringLiteral("Contado"));
    m_forma->agregar(kCredito, QStringLiteral("Crédito"));
    // Chosen before the signal is connected, so the initial value cannot run elegirForma while the
    // foot is still being built.
    m_forma->elegir(kContado);
    connect(m_forma, &EleccionSegmentada::elegido, this, [this](const QString& forma) { elegirForma(forma); });
    m_caja->setObjectName(QStringLiteral("pagarDeCaja"));
    // Keeps m_pagoDeCaja in step with the box. guardar reads the flag, not the widget.
    connect(m_caja, &QAbstractButton::toggled, this, [this](bool marcada) { m_pagoDeCaja = marcada; });
    auto* opciones = new QWidget;
    auto* flujo = new DisposicionFlujo(opciones, 16, 8);
    flujo->setContentsMargins(0, 0, 0, 0);
    flujo->addWidget(m_forma);
    flujo->addWidget(m_caja);

    m_subtotales->setObjectName(QStringLiteral("subtotales"));
    hacerTextoSecundario(m_subtotales);
    m_total->setObjectName(QStringLiteral("total"));
    m_total->setFont(fuenteEscalada(m_total, 1.4, true));
    m_total->setWordWrap(true);
    m_registrar->setObjectName(QStringLiteral("registrar"));
    m_registrar->setMinimumHeight(44);
    m_registrar->setIconSize(QSize(20, 20));
    m_registrar->setCursor(Qt::PointingHandCursor);
    m_registrar->setAutoDefault(true); // Enter presses it when it has the keyboard
    hacerBotonPrincipal(m_registrar);
    seguirTema(m_registrar, [this] {
        m_registrar->setIcon(icono(Icono::listo, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(m_registrar, &QPushButton::clicked, this, [this] { guardar(); });
    auto* cifras = new QVBoxLayout;
    cifras->setSpacing(2);
    cifras->addWidget(m_subtotales);
    cifras->addWidget(m_total);
    auto* filaTotal = new QHBoxLayout;
    filaTotal->setSpacing(12);
    // The figures take all the width left over and the button keeps its own size, so a long total
    // wraps instead of pushing the button out.
    filaTotal->addLayout(cifras, 1);
    filaTotal->addWidget(m_registrar, 0, Qt::AlignBottom);

    auto* pie = new QWidget;
    pie->setObjectName(QStringLiteral("pie"));
    auto* capaPie = new QVBoxLayout(pie);
    capaPie->setContentsMargins(16, 8, 16, 12);
    capaPie->setSpacing(8);
    capaPie->addWidget(opciones);
    capaPie->addLayout(filaTotal);
    return pie;
}

void PantallaNuevaCompra::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    acomodar();
    // The flag is set before the read is queued, so showing the page again, for example after it
    // was hidden, does not read the suppliers a second time.
    if (!m_mostrada) {
        // The suppliers are read once the page has been drawn.
        m_mostrada = true;
        QMetaObject::invokeMethod(
            this, [this] { cargarProveedores(); }, Qt::QueuedConnection);
    }
}

void PantallaNuevaCompra::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    acomodar();
}

// Only the direction of the layout changes; the widgets and what was typed in them stay. It runs
// on show and on each resize, so the arrangement follows the current width.
void PantallaNuevaCompra::acomodar() {
    m_capaDatos->setDirection(esCompacto(this) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

std::optional<QString> PantallaNuevaCompra::proveedor() const {
    // With nothing selected the combo's index is -1 and currentData gives an invalid QVariant,
    // which becomes "none" here.
    const QVariant id = m_proveedores->currentData();
    return id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
}

QString PantallaNuevaCompra::mensaje() const {
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // page is not on screen, and a message that is set would then read as empty.
    return m_mensaje->isHidden() ? QString() : m_mensaje->text();
}

void PantallaNuevaCompra::ponerMensaje(const QString& texto, std::function<bool()> vigente) {
    m_mensaje->setText(texto);
    m_mensaje->show();
    // The condition is replaced even when the new one is empty, so the condition of an earlier
    // message can never take down this one.
    m_mensajeVigente = std::move(vigente);
}

void PantallaNuevaCompra::revisarMensaje() {
    // An empty condition means the message has no expiry and is left alone. This runs after a
    // supplier change and at the end of redibujar, the two moments when a condition can stop
    // holding.
    if (m_mensajeVigente && !m_mensajeVigente()) {
        m_mensajeVigente = nullptr;
        m_mensaje->hide();
        m_mensaje->clear();
    }
}

std::function<bool()> PantallaNuevaCompra::hastaOtraLinea() {
    // The counter is copied now and compared later. A message set when m_agregadas is 2 holds
    // until it reaches 3. The count never goes down, so removing a line does not dismiss the
    // message, as comparing the size of m_lineas would.
    return [this, agregadas = m_agregadas] { return m_agregadas == agregadas; };
}

void PantallaNuevaCompra::cargarProveedores(std::optional<QString> elegir) {
    entregar(
        m_estado.bd([](Servicios& s) { return s.compras.proveedores(); }), this,
        [this, elegir](std::vector<db::Proveedor> proveedores) {
            // The selection has to be read before clear(), which drops it together with the items.
            const std::optional<QString> antes = proveedor();
            m_proveedores->clear();
            for (const db::Proveedor& p : proveedores) {
                m_proveedores->addItem(p.nombre, p.id);
            }
            int indice = -1;
            // findData gives -1 for an id that is no longer in the list, so the loop falls through
            // to the next candidate. If `elegir` is missing and the earlier supplier is the third
            // item, the index ends as 2.
            for (const auto& candidato : {elegir, antes}) {
                if (indice < 0 && candidato) {
                    indice = m_proveedores->findData(*candidato);
                }
            }
            if (indice < 0 && proveedores.size() == 1) {
                indice = 0;
            }
            // Needed even when the index is -1: a combo box selects the first item added to it by
            // itself, and without this line the user would seem to have chosen that supplier.
            m_proveedores->setCurrentIndex(indice);
            emit proveedoresLeidos();
        },
        [this](std::exception_ptr) { emit proveedoresLeidos(); });
}

void PantallaNuevaCompra::nuevoProveedor() {
    QPointer<PantallaNuevaCompra> yo(this);
    mostrarDialogoProveedor(this, m_estado, [yo](std::optional<db::Proveedor> creado) {
        if (yo && creado) {
            // The list is read again instead of adding the new item by hand, so its order and
            // contents remain those the service gives. The id makes the new supplier win over the
            // earlier selection.
            yo->cargarProveedores(creado->id);
        }
    });
}

void PantallaNuevaCompra::elegirForma(const QString& forma) {
    if (forma == kCredito) {
        // A purchase on credit is never paid out of the till: the tick goes, and stays gone on "Contado" again.
        m_caja->setChecked(false);
        m_pagoDeCaja = false;
    }
    actualizarCaja();
}

void PantallaNuevaCompra::actualizarCaja() {
    const auto& sesion = m_estado.sesion();
    // The box is offered only with all of these: a cash purchase, an open shift, a session, and
    // the permission to move cash.
    const bool visible =
        m_forma->valor() == kContado && m_estado.turno() && sesion && sesion->puede(Permiso::movimientoCaja);
    // A hidden tick must not count, since guardar would send a choice the user cannot see. If the
    // shift closes while the box is ticked, it comes back unticked with the next shift.
    if (!visible) {
        m_caja->setChecked(false);
        m_pagoDeCaja = false;
    }
    m_caja->setVisible(visible);
}

void PantallaNuevaCompra::capturar(const QString& texto) {
    const QString buscado = texto.trimmed();
    // Cleared before anything else, even when the text has to wait, so the next code does not get
    // appended to this one.
    m_captura->clear();
    if (buscado.isEmpty()) {
        return;
    }
    if (m_capturando) {
        m_enEspera << buscado; // its turn comes when the capture under way ends
        return;
    }
    // Set before the lookup starts, because its answer arrives later. With A, B and C scanned
    // quickly, A is looked up while B and C wait, and they are then taken in that order.
    m_capturando = true;
    entregar(
        m_estado.bd([buscado](Servicios& s) {
            Hallazgo h;
            h.porCodigo = s.catalogo.buscarPorCodigo(buscado);
            // An exact barcode settles the capture, so the other two searches are skipped.
            if (!h.porCodigo) {
                h.entrada = s.catalogoBase.buscar(buscado);
                h.porTexto = s.catalogo.buscar(buscado);
            }
            return h;
        }),
        this, [this, buscado](Hallazgo h) { seguirCaptura(buscado, std::move(h)); },
        [this](std::exception_ptr error) {
            // A barcode that two products share, a database failure: nothing is added, and why shows.
            ponerMensaje(mensajeError(error), hastaOtraLinea());
            terminarCaptura();
        });
}

void PantallaNuevaCompra::seguirCaptura(const QString& texto, Hallazgo h) {
    if (!isVisible()) {
        m_capturando = false; // the page is closing: no dialog opens
        return;
    }
    // The exact product goes straight to its line dialog. From here on, each path that continues
    // on a visible page must end in terminarCaptura, or the waiting codes would never be taken.
    if (h.porCodigo) {
        agregarProducto(std::move(h.porCodigo));
        return;
    }
    // The steps below may run after a dialog closes, when the page may already be gone, so they
    // hold this guarded pointer.
    QPointer<PantallaNuevaCompra> yo(this);
    // By name: none says so, one is taken, several are chosen from.
    auto porTexto = [yo, texto](std::vector<db::Producto> productos) {
        if (!yo || !yo->isVisible()) {
            if (yo) {
                yo->m_capturando = false;
            }
            return;
        }
        if (productos.empty()) {
            yo->ponerMensaje(noEncontrado(texto), yo->hastaOtraLinea());
            yo->terminarCaptura();
        } else if (productos.size() == 1) {
            yo->agregarProducto(std::move(productos.front()));
        } else {
            elegirProducto(yo, std::move(productos), [yo](std::optional<db::Producto> elegido) {
                if (yo) {
                    // Closing the chooser without a choice gives an empty value, which
                    // agregarProducto accepts and turns into the end of the capture.
                    yo->agregarProducto(std::move(elegido));
                }
            });
        }
    };
    if (!h.entrada) {
        porTexto(std::move(h.porTexto));
        return;
    }
    // A code of the base catalogue: its register dialog; cancelled, the text search goes on.
    entregar(
        altaDesdeCatalogoBase(this, m_estado, *h.entrada), this,
        [porTexto, productos = std::move(h.porTexto), yo](std::optional<db::Producto> creado) mutable {
            if (creado) {
                yo->agregarProducto(std::move(creado));
            } else {
                // The matches found at the start are handed over now, without another search. They
                // are moved out of the lambda, which is why it is declared mutable.
                porTexto(std::move(productos));
            }
        },
        [this](std::exception_ptr error) {
            ponerMensaje(mensajeError(error), hastaOtraLinea());
            terminarCaptura();
        });
}

// The common last step of a capture that found, created or chose a product. An empty product means
// the choice was cancelled, and the capture ends without a line.
void PantallaNuevaCompra::agregarProducto(std::optional<db::Producto> producto) {
    if (!producto || !isVisible()) {
        terminarCaptura();
        return;
    }
    // The new line opens in its dialog first; only an accepted one joins the purchase, never merged with another.
    QPointer<PantallaNuevaCompra> yo(this);
    editarRenglon(this, nuevoRenglon(*producto, 1000), [yo](std::optional<RenglonCompra> renglon) {
        if (!yo) {
            return;
        }
        if (renglon) {
            yo->m_lineas.push_back(std::move(*renglon));
            // Raised before redibujar, which checks the message on its way out: that check
            // compares this counter, and a "No se encontró" would otherwise stay after the line
            // was added.
            ++yo->m_agregadas;
            yo->redibujar();
        }
        // Runs whether the dialog was accepted or cancelled, so the next waiting code gets its
        // turn in both cases.
        yo->terminarCaptura();
    });
}

void PantallaNuevaCompra::terminarCaptura() {
    // Lowered before the next text is taken; otherwise capturar would see a capture under way and
    // put that text back in the queue.
    m_capturando = false;
    m_captura->setFocus(Qt::OtherFocusReason);
    emit capturaTerminada();
    if (!m_enEspera.isEmpty() && isVisible()) {
        capturar(m_enEspera.takeFirst());
    }
}

void PantallaNuevaCompra::editar(int indice) {
    if (indice < 0 || indice >= static_cast<int>(m_lineas.size())) {
        return;
    }
    QPointer<PantallaNuevaCompra> yo(this);
    // The line is found again by its place when the dialog closes; a line removed meanwhile is not replaced.
    const qsizetype antes = static_cast<qsizetype>(m_lineas.size());
    editarRenglon(this, m_lineas[static_cast<size_t>(indice)],
                  [yo, indice, antes](std::optional<RenglonCompra> renglon) {
                      if (!yo || !renglon || static_cast<qsizetype>(yo->m_lineas.size()) != antes) {
                          return;
                      }
                      // Replaces the line in its place without raising m_agregadas: an edit is not
                      // an added line. The focus returns to the same row once the list is rebuilt.
                      yo->m_lineas[static_cast<size_t>(indice)] = std::move(*renglon);
                      yo->redibujar(indice);
                  });
}

// Rebuilds all the rows from m_lineas. The buttons of a row capture its position by value, so rows
// kept after a removal would point at the wrong lines.
void PantallaNuevaCompra::redibujar(std::optional<int> enfocar) {
    m_renglones.clear();
    for (int i = 0; i < static_cast<int>(m_lineas.size()); ++i) {
        const RenglonCompra& linea = m_lineas[static_cast<size_t>(i)];
        auto* renglon = new RenglonLista(linea.producto.nombre);
        renglon->setObjectName(QStringLiteral("linea"));
        renglon->ponerDetalle(detalleRenglon(linea), faltaLote(linea));
        auto* importe = new QLabel(formatearPesos(linea.desglose.importe), renglon);
        importe->setObjectName(QStringLiteral("importe"));
        importe->setFont(fuenteEscalada(importe, 1.05, true));
        // Lets clicks on the amount pass through to the row, which opens the line's dialog.
        importe->setAttribute(Qt::WA_TransparentForMouseEvents);
        renglon->agregarAlFinal(importe);
        auto* quitar = new QToolButton(renglon);
        quitar->setObjectName(QStringLiteral("quitar"));
        quitar->setToolTip(QStringLiteral("Quitar"));
        quitar->setAutoRaise(true);
        quitar->setIconSize(QSize(20, 20));
        seguirTema(quitar, [quitar] { quitar->setIcon(icono(Icono::borrar, colorError(quitar->palette()))); });
        connect(quitar, &QToolButton::clicked, this, [this, i] {
            m_lineas.erase(m_lineas.begin() + i);
            // The focus goes to the line that took the removed one's place, or to the new last
            // one. With three lines, removing position 0 focuses 0, and removing position 2
            // focuses min(2, 1) = 1.
            redibujar(m_lineas.empty() ? std::nullopt : std::optional<int>(std::min<int>(i, m_lineas.size() - 1)));
            if (m_lineas.empty()) {
                m_captura->setFocus(Qt::OtherFocusReason);
            }
        });
        renglon->agregarAlFinal(quitar);
        connect(renglon, &QAbstractButton::clicked, this, [this, i] { editar(i); });
        m_renglones.append(renglon);
    }
    // The rows shown before go; without lines, the hint shows.
    m_lista->mostrar({m_renglones.begin(), m_renglones.end()});
    const DesgloseLinea totales = sumarRenglones(m_lineas);
    m_subtotales->setText(textoSubtotales(totales));
    m_total->setText(QStringLiteral("Total ") + formatearPesos(totales.importe));
    // Without a position to focus, the keyboard stays where it is; this is the case when a capture
    // adds a line, since terminarCaptura then returns it to the capture field.
    if (enfocar && *enfocar < m_renglones.size()) {
        RenglonLista* renglon = m_renglones[*enfocar];
        renglon->setFocus(Qt::OtherFocusReason);
        m_lista->desplazable()->ensureWidgetVisible(renglon, 0, 0);
    }
    // Last, once the lines are final: "Agrega productos" and the missing lot message depend on
    // m_lineas and may no longer hold.
    revisarMensaje();
}

void PantallaNuevaCompra::rechazar(const QString& mensaje, std::function<bool()> vigente) {
    ponerMensaje(mensaje, std::move(vigente));
    emit rechazada();
}

// The checks stop at the first failure, so one message shows at a time. Each of the first three
// passes the condition under which its message still holds.
void PantallaNuevaCompra::guardar() {
    const auto elegido = proveedor();
    if (!elegido) {
        rechazar(QStringLiteral("Elige el proveedor"), [this] { return !proveedor(); });
        return;
    }
    if (m_lineas.empty()) {
        rechazar(QStringLiteral("Agrega productos"), [this] { return m_lineas.empty(); });
        return;
    }
    for (const RenglonCompra& linea : m_lineas) {
        if (faltaLote(linea)) {
            rechazar(QStringLiteral("Falta el lote de ") + linea.producto.nombre +
                         QStringLiteral(": tócalo para capturarlo"),
                     [this] { return std::ranges::any_of(m_lineas, faltaLote); });
            return;
        }
    }
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        // Given no condition, so this message stays until another one replaces it.
        rechazar(QStringLiteral("Inicia sesión primero"));
        return;
    }
    std::vector<LineaCompra> lineas;
    for (const RenglonCompra& r : m_lineas) {
        // The purchase carries product ids, quantities, costs, lots and expiry dates. The amounts
        // shown on the page are not passed along.
        lineas.push_back({r.producto.id, r.cantidad, r.costo, r.lote, r.caducidad});
    }
    m_ocupada = true;
    // Disabled until the answer arrives, so a second press cannot register the same purchase
    // twice. It is enabled again only after a failure, because success closes the page.
    m_registrar->setEnabled(false);
    // The session, lines, form, folio and tick are copied into the task here, so the database
    // thread does not touch widgets or members of the page.
    entregar(
        m_estado.bd([s = *sesion, proveedorId = *elegido, lineas = std::move(lineas), forma = m_forma->valor(),
                     folio = m_factura->texto(), deCaja = m_pagoDeCaja](Servicios& sv) {
            return sv.compras.registrar(s, proveedorId, lineas, forma, folio, deCaja);
        }),
        this,
        [this](db::Compra compra) {
            m_ocupada = false;
            // Emitted before closing, so whoever listens receives the purchase while the page
            // still exists.
            emit registrada(compra);
            // The page may have been left while the purchase was being stored; it is then not
            // closed a second time.
            if (isVisible()) {
                cerrarPagina(this);
            }
        },
        [this](std::exception_ptr error) {
            // Nothing of the purchase was stored; everything captured stays for another try.
            m_ocupada = false;
            m_registrar->setEnabled(true);
            rechazar(mensajeError(error));
        });
}

} // namespace pos::app
