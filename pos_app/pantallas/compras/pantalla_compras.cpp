/*
 * Runs the purchases screen: four tabs of rows read from the database, with one button floating
 * over them. Each load starts one read per tab; the answer becomes row widgets, and the tab's
 * ListaPestana shows them only if no newer read of that tab has started. Row buttons ask for an
 * amount or a reason in a dialog, send the change to the service and reload once it succeeds. A
 * change in the application's state also reloads, but keeps the present rows on screen until the
 * new ones arrive.
 */
#include "pantallas/compras/pantalla_compras.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/compras/dialogo_proveedor.h"
#include "pantallas/compras/dialogo_texto.h"
#include "pantallas/compras/lista_pestana.h"
#include "pantallas/compras/pantalla_nueva_compra.h"
#include "pantallas/compras/renglon_lista.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The floating button: its height and its distance from the edges; the lists leave that room under their last row.
constexpr int kAltoBotonCompras = 48;
// Used both to place the button and to size the room under the lists: 48 + 2 * 16 = 80 pixels, so
// the last row can scroll clear of the button with a margin above and below it.
constexpr int kMargenBotonCompras = 16;
// How far the open purchases of a supplier stand in from the supplier's row.
constexpr int kSangria = 24;

// A button that stands as the first row of a list.
QWidget* filaBoton(const QString& nombre, const QString& texto, Icono cual, QPushButton** boton) {
    // The button is a child of the row and goes away with it. The caller gets it through `boton`
    // only to connect its click.
    auto* fila = new QWidget;
    fila->setObjectName(nombre + QStringLiteral("Fila"));
    auto* b = new QPushButton(texto, fila);
    b->setObjectName(nombre);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setIconSize(QSize(20, 20));
    b->setAutoDefault(true); // Enter presses it when it has the keyboard
    // The icon is painted in a colour taken from the palette, so it is set through seguirTema and
    // not just once.
    seguirTema(b, [b, cual] { b->setIcon(icono(cual, colorPrimario(b->palette()))); });
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(16, 8, 16, 8);
    capa->addWidget(b);
    capa->addStretch();
    *boton = b;
    return fila;
}

bool cancelada(const db::Compra& compra) {
    return compra.estado == db::codigo(db::EstadoCompra::cancelada);
}

} // namespace

// m_nueva is a direct child of the screen and enters no layout, which lets it float over the tabs;
// colocarBoton has to place it by hand. The suppliers' list has no empty-state text because its
// rows include at least the "Nuevo proveedor" button.
PantallaCompras::PantallaCompras(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera), m_pestanas(new QTabWidget),
      m_compras(new ListaPestana(QStringLiteral("compras"), QStringLiteral("Aún no hay compras"),
                                 kAltoBotonCompras + 2 * kMargenBotonCompras)),
      m_pagar(new ListaPestana(QStringLiteral("pagar"), QStringLiteral("No se debe nada a proveedores"),
                               kAltoBotonCompras + 2 * kMargenBotonCompras)),
      m_surtir(new ListaPestana(QStringLiteral("surtir"),
                                QStringLiteral("Nada por surtir (o sin mínimos configurados)"),
                                kAltoBotonCompras + 2 * kMargenBotonCompras)),
      m_proveedores(
          new ListaPestana(QStringLiteral("proveedores"), QString(), kAltoBotonCompras + 2 * kMargenBotonCompras)),
      m_nueva(new QPushButton(QStringLiteral("Nueva compra"), this)) {
    setObjectName(QStringLiteral("pantallaCompras"));
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(QStringLiteral("Compras"));
    QAbstractButton* atras = m_cabecera->ponerAtras();
    connect(atras, &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    escapePulsa(this, atras);

    m_pestanas->setObjectName(QStringLiteral("pestanas"));
    m_pestanas->setDocumentMode(true);
    // On a narrow window the tab bar scrolls instead of cutting its labels.
    m_pestanas->setUsesScrollButtons(true);
    m_pestanas->setElideMode(Qt::ElideNone);
    m_pestanas->addTab(m_compras, QStringLiteral("Compras"));
    m_pestanas->addTab(m_pagar, QStringLiteral("Por pagar"));
    m_pestanas->addTab(m_surtir, QStringLiteral("Por surtir"));
    m_pestanas->addTab(m_proveedores, QStringLiteral("Proveedores"));
    m_pestanas->setCurrentIndex(0);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(m_pestanas, 1);
    // The keyboard starts on the tabs: the arrows change tab, Tab goes on into the rows.
    setFocusProxy(m_pestanas->tabBar());

    m_nueva->setObjectName(QStringLiteral("nuevaCompra"));
    m_nueva->setMinimumHeight(kAltoBotonCompras);
    m_nueva->setIconSize(QSize(22, 22));
    m_nueva->setCursor(Qt::PointingHandCursor);
    m_nueva->setAutoDefault(true);
    hacerBotonPrincipal(m_nueva);
    seguirTema(m_nueva, [this] {
        m_nueva->setIcon(icono(Icono::carrito, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(m_nueva, &QPushButton::clicked, this, [this] { nueva(); });
    // A scroll bar appears or goes as the rows change, and the button keeps clear of it. The range
    // of each list is watched, since any of them may be the tab on view when its answer arrives.
    for (ListaPestana* lista : {m_compras, m_pagar, m_surtir, m_proveedores}) {
        connect(lista->desplazable()->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { colocarBoton(); });
    }
    connect(m_pestanas, &QTabWidget::currentChanged, this, [this] { colocarBoton(); });

    // Rows stay in place during this reload: a state change can come at any moment, and dropping
    // to the progress indicator would blank the tab the user is reading.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { cargar(false); });
    cargar(true);
}

// Finds a tab by the object name given in the constructor ("compras", "pagar", "surtir",
// "proveedores"); another name gives null.
ListaPestana* PantallaCompras::lista(const QString& nombre) const {
    for (ListaPestana* l : {m_compras, m_pagar, m_surtir, m_proveedores}) {
        if (l->objectName() == nombre) {
            return l;
        }
    }
    return nullptr;
}

// True until all four tabs have ended their latest read, so it can still be true when `cargada` is
// emitted for one of them.
bool PantallaCompras::cargando() const {
    return m_compras->cargando() || m_pagar->cargando() || m_surtir->cargando() || m_proveedores->cargando();
}

void PantallaCompras::recargar() {
    cargar(true);
}

// Runs `leer` with the services through m_estado.bd and then calls `armar`, a member function that
// turns the answer into rows. The type of the data is deduced from what `leer` returns, so each
// pair must agree on it. Widgets are built only in the callback, not in `leer`, which should touch
// nothing but the services.
template <class Leer, class Armar>
void PantallaCompras::leer(ListaPestana* lista, bool desdeCero, Leer leer, Armar armar) {
    using Datos = std::invoke_result_t<Leer, Servicios&>;
    // The number is taken before the read starts and compared when it ends. If read 1 is pending
    // when a state change starts read 2, the answer to 1 is dropped without a signal, and only 2
    // fills the tab and emits `cargada`.
    const int lectura = lista->empezar(desdeCero);
    entregar(
        m_estado.bd(std::move(leer)), this,
        [this, lista, lectura, armar](Datos datos) {
            if (!lista->vigente(lectura)) {
                return; // a newer read of the tab started meanwhile
            }
            // The row widgets are made without a parent; mostrar() puts them in the list's layout,
            // and the list deletes them at its next change of rows.
            lista->mostrar((this->*armar)(datos));
            emit cargada();
        },
        [this, lista, lectura](std::exception_ptr) {
            // A failed read is not reported: the tab keeps what it showed.
            if (lista->vigente(lectura)) {
                // With `true`, a tab still on its progress indicator passes to its empty-state
                // text, so a failed first read does not leave it spinning.
                lista->terminar(true);
                emit cargada();
            }
        });
}

// Starts the four reads without waiting for any. Each ends by itself, so one tab may fill, or
// fail, while the others are still loading.
void PantallaCompras::cargar(bool desdeCero) {
    leer(
        m_compras, desdeCero, [](Servicios& s) { return leerCompras(s.compras); }, &PantallaCompras::filasCompras);
    leer(
        m_pagar, desdeCero, [](Servicios& s) { return s.compras.cuentasPorPagar(); }, &PantallaCompras::filasPorPagar);
    leer(
        m_surtir, desdeCero, [](Servicios& s) { return s.compras.porSurtir(); }, &PantallaCompras::filasPorSurtir);
    leer(
        m_proveedores, desdeCero, [](Servicios& s) { return s.compras.proveedores(); },
        &PantallaCompras::filasProveedores);
}

QList<QWidget*> PantallaCompras::filasCompras(const std::vector<CompraEnLista>& compras) {
    QList<QWidget*> filas;
    for (const CompraEnLista& fila : compras) {
        auto* renglon = new RenglonLista(fila.proveedor, sufijoCompra(fila.compra));
        renglon->ponerDetalle(detalleCompra(fila));
        // A cancelled purchase gets no buttons. Any other can be cancelled, and takes a payment
        // only while at least one centavo is owed.
        if (!cancelada(fila.compra)) {
            if (fila.saldo >= 1) {
                connect(renglon->agregarBoton(QStringLiteral("abonar"), QStringLiteral("Abonar")),
                        &QPushButton::clicked, this,
                        [this, compra = fila.compra, saldo = fila.saldo] { abonar(compra, saldo); });
            }
            connect(renglon->agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar")),
                    &QPushButton::clicked, this, [this, compra = fila.compra] { cancelar(compra); });
        }
        filas << renglon;
    }
    return filas;
}

QList<QWidget*> PantallaCompras::filasPorPagar(const std::vector<SaldoProveedor>& saldos) {
    QList<QWidget*> filas;
    for (const SaldoProveedor& saldo : saldos) {
        auto* proveedor = new RenglonLista(saldo.proveedor.nombre, QStringLiteral(" · ") + formatearPesos(saldo.total));
        if (saldo.vencido >= 1) {
            proveedor->ponerDetalle(QStringLiteral("Vencido: ") + formatearPesos(saldo.vencido), true);
        }
        // The arrow is only a sign: clicks pass through it to the supplier's row and it never
        // takes the keyboard. Its direction also holds whether the supplier is expanded, which the
        // click handler below reads.
        auto* flecha = new QToolButton(proveedor);
        flecha->setObjectName(QStringLiteral("flecha"));
        flecha->setAutoRaise(true);
        flecha->setArrowType(Qt::RightArrow);
        flecha->setAttribute(Qt::WA_TransparentForMouseEvents);
        flecha->setFocusPolicy(Qt::NoFocus);
        proveedor->agregarAlFinal(flecha);
        filas << proveedor;
        // A supplier opened before this read stays open.
        const bool abierto = m_pagarAbiertos.contains(saldo.proveedor.id);
        flecha->setArrowType(abierto ? Qt::DownArrow : Qt::RightArrow);
        // The open purchases, shown under the supplier while it is expanded.
        QList<QWidget*> compras;
        // Purchase rows are made even for a collapsed supplier, so expanding only shows widgets
        // and needs no new read.
        for (const CompraConSaldo& c : saldo.compras) {
            auto* compra = new RenglonLista(c.compra.folioProveedor.value_or(QStringLiteral("Sin folio")),
                                            QStringLiteral(" · saldo ") + formatearPesos(c.saldo));
            compra->setObjectName(QStringLiteral("compraPorPagar"));
            compra->sangrar(kSangria);
            compra->ponerDetalle(QStringLiteral("Vence ") + c.compra.vence.value_or(QString()));
            connect(compra->agregarBoton(QStringLiteral("abonar"), QStringLiteral("Abonar")), &QPushButton::clicked,
                    this, [this, c] { abonar(c.compra, c.saldo); });
            // hide() also marks the row as hidden on purpose, the mark ListaPestana::mostrar tests
            // before showing a row. Without it every collapsed supplier would appear expanded
            // after a read.
            if (!abierto) {
                compra->hide(); // parentless here: showing it now would make it a window
            }
            compras << compra;
            filas << compra;
        }
        // Toggles the supplier's own purchases. The id is kept in m_pagarAbiertos because these
        // widgets are replaced at the next read, and the new ones take their state from that set.
        // The captured row pointers belong to the same batch as the supplier's row, and the list
        // drops the batch as a whole.
        connect(proveedor, &QAbstractButton::clicked, this,
                [this, proveedor, flecha, compras, id = saldo.proveedor.id] {
                    const bool abrir = flecha->arrowType() == Qt::RightArrow;
                    flecha->setArrowType(abrir ? Qt::DownArrow : Qt::RightArrow);
                    if (abrir) {
                        m_pagarAbiertos.insert(id);
                    } else {
                        m_pagarAbiertos.remove(id);
                    }
                    for (QWidget* w : compras) {
                        w->setVisible(abrir);
                    }
                    // Placed at once, so that Down right after reaches the first of them.
                    if (QLayout* capa = proveedor->parentWidget() ? proveedor->parentWidget()->layout() : nullptr) {
                        capa->activate();
                    }
                });
    }
    return filas;
}

QList<QWidget*> PantallaCompras::filasPorSurtir(const std::vector<PorSurtir>& productos) {
    QList<QWidget*> filas;
    // No rows at all, not even the button, so that the list shows its empty-state text instead of
    // an offer to buy 0 products.
    if (productos.empty()) {
        return filas;
    }
    QPushButton* comprar = nullptr;
    filas << filaBoton(QStringLiteral("comprarTodos"),
                       QStringLiteral("Comprar los ") + QString::number(productos.size()) +
                           QStringLiteral(" productos"),
                       Icono::carrito, &comprar);
    // The button carries its own copy of the list as read, so the new purchase starts from the
    // very products these rows show.
    connect(comprar, &QPushButton::clicked, this, [this, productos] { nueva(productos); });
    for (const PorSurtir& p : productos) {
        auto* renglon = new RenglonLista(p.producto.nombre);
        renglon->ponerDetalle(detallePorSurtir(p));
        // The shortage is the minimum less the stock, in thousandths: a minimum of 5000 with 2000
        // in stock leaves 3000, shown as 3. The label lets the mouse through, so a click on it
        // reaches the row.
        auto* faltan =
            new QLabel(QStringLiteral("Faltan ") + formatearCantidad(p.producto.stockMinimo - p.existencia), renglon);
        faltan->setObjectName(QStringLiteral("faltan"));
        faltan->setAttribute(Qt::WA_TransparentForMouseEvents);
        renglon->agregarAlFinal(faltan);
        filas << renglon;
    }
    return filas;
}

QList<QWidget*> PantallaCompras::filasProveedores(const std::vector<db::Proveedor>& proveedores) {
    QList<QWidget*> filas;
    QPushButton* nuevo = nullptr;
    filas << filaBoton(QStringLiteral("nuevoProveedor"), QStringLiteral("Nuevo proveedor"), Icono::personaMas, &nuevo);
    connect(nuevo, &QPushButton::clicked, this, [this] {
        // The dialog answers later, when the screen may already be gone; the guarded pointer turns
        // null in that case. A cancelled dialog gives no supplier and so causes no reload.
        QPointer<PantallaCompras> yo(this);
        mostrarDialogoProveedor(this, m_estado, [yo](std::optional<db::Proveedor> proveedor) {
            if (yo && proveedor) {
                yo->recargar();
            }
        });
    });
    for (const db::Proveedor& p : proveedores) {
        auto* renglon = new RenglonLista(p.nombre);
        renglon->ponerDetalle(detalleProveedor(p));
        filas << renglon;
    }
    return filas;
}

// Asks for a payment on one purchase. `saldo` only words the title: the amount typed is not
// compared with it here. The callback keeps the purchase's id rather than the reference, which
// need not outlive this call.
void PantallaCompras::abonar(const db::Compra& compra, qint64 saldo) {
    QPointer<PantallaCompras> yo(this);
    const QString titulo = QStringLiteral("Abono (saldo ") + formatearPesos(saldo) + QLatin1Char(')');
    auto* dialogo =
        pedirTexto(this, titulo, QStringLiteral("Monto en $"), [yo, id = compra.id](std::optional<QString> respuesta) {
            if (!yo) {
                return;
            }
            // Cancelled: nothing happens. An answer is always an amount: the dialog refuses any other text in place.
            const auto monto = pesosACentavos(respuesta.value_or(QString()));
            // The session is taken when the answer comes, not when the dialog opens, so the
            // payment is recorded under whoever is signed in by then. Without a session nothing is
            // sent, but `terminada` is still emitted.
            const auto sesion = yo->m_estado.sesion();
            if (!monto || !sesion) {
                emit yo->terminada();
                return;
            }
            yo->aplicar(yo->m_estado.bd([s = *sesion, id, m = *monto](Servicios& sv) { sv.compras.abonar(s, id, m); }));
        });
    // Set after pedirTexto has opened the dialog, which works because opening does not wait for an
    // answer. "150.50" reads as 15050 centavos and passes; "0" is a number but below one centavo,
    // so it is refused.
    dialogo->campo()->ponerRegla([](const QString& texto) -> std::optional<QString> {
        const auto monto = pesosACentavos(texto);
        if (!monto || *monto < 1) {
            return QStringLiteral("Escribe el monto del abono en pesos, por ejemplo 150.50");
        }
        return std::nullopt;
    });
    dialogo->aceptarConEnter();
}

// The common end of payments and cancellations. Success reloads the tabs from scratch; failure
// shows the reason and leaves the rows alone. Both emit `terminada`, which on success comes when
// the reload has only begun: `cargada` tells when a tab has its new rows.
void PantallaCompras::aplicar(QFuture<void> cambio) {
    entregar(
        std::move(cambio), this,
        [this] {
            recargar();
            emit terminada();
        },
        [this](std::exception_ptr error) {
            mostrarMensaje(this, mensajeError(error));
            emit terminada();
        });
}

// Asks for the reason and then cancels the purchase under the current session. Unlike in abonar,
// no rule is set on the field and Enter is not turned on, so a scanned code ending in Enter cannot
// cancel a purchase.
void PantallaCompras::cancelar(const db::Compra& compra) {
    QPointer<PantallaCompras> yo(this);
    const QString titulo = QStringLiteral("Cancelar compra de ") + formatearPesos(compra.total);
    auto* dialogo =
        pedirTexto(this, titulo, QStringLiteral("Motivo"), [yo, id = compra.id](std::optional<QString> motivo) {
            if (!yo) {
                return;
            }
            const auto sesion = yo->m_estado.sesion();
            if (!motivo || !sesion) {
                emit yo->terminada();
                return;
            }
            // Any answer, an empty one too, goes to the service: it says what is missing.
            yo->aplicar(
                yo->m_estado.bd([s = *sesion, id, m = *motivo](Servicios& sv) { sv.compras.cancelar(s, id, m); }));
        });
    // Ties the field to the column that stores the reason, again on the dialog already open.
    limitarAColumna<db::ComprasTable>(dialogo->campo(), "motivoCancelacion");
}

// Opens the page of a new purchase, started from `productos` when it comes from "Por surtir". The
// tabs reload only if the page reports a purchase as registered; leaving it otherwise changes
// nothing here.
void PantallaCompras::nueva(std::vector<PorSurtir> productos) {
    auto* pagina = new PantallaNuevaCompra(m_estado, std::move(productos));
    connect(pagina, &PantallaNuevaCompra::registrada, this, [this](const db::Compra& compra) {
        mostrarMensaje(this, QStringLiteral("Compra registrada por ") + formatearPesos(compra.total));
        recargar();
    });
    abrirPagina(this, pagina);
}

// Puts the floating button in the bottom right corner. It must run again whenever something it
// measures changes: the screen's size, the current tab or a list's scroll range.
void PantallaCompras::colocarBoton() {
    const QSize tamano = (m_nueva->sizeHint() + QSize(24, 0)).expandedTo(QSize(0, kAltoBotonCompras));
    // Clear of the list's scroll bar, when it shows.
    auto* actual = qobject_cast<ListaPestana*>(m_pestanas->currentWidget());
    const QScrollBar* barra = actual ? actual->desplazable()->verticalScrollBar() : nullptr;
    // The bar counts only while the tab is showing its rows, not its progress indicator or
    // empty-state text.
    const bool conBarra = barra && actual->currentWidget() == actual->desplazable() && barra->isVisible();
    const int derecha = kMargenBotonCompras + (conBarra ? barra->width() : 0);
    // In a screen of 1000 by 700 with a button of 160 by 48 and no bar, the corner falls at x =
    // 1000 - 160 - 16 = 824 and y = 700 - 48 - 16 = 636. A bar 14 pixels wide moves x to 810.
    m_nueva->setGeometry(width() - tamano.width() - derecha, height() - tamano.height() - kMargenBotonCompras,
                         tamano.width(), tamano.height());
    // Raised each time, so that the tabs, which fill the same area, do not cover it.
    m_nueva->raise();
}

void PantallaCompras::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocarBoton();
}

void abrirCompras(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaCompras(estado));
}

} // namespace pos::app
