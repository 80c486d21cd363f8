/*
 * Shows a searchable, filterable list of customers with a button floating over it. A change of
 * text or filter, or a notice from the state, ends in cargar, which reads the rows in a database
 * task and delivers them to mostrar or mostrarVacio. Loads are numbered through m_carga so that a
 * late reply cannot overwrite a newer one. The button belongs to no layout, so whatever changes
 * the size, the rows or the scroll bar has to call colocarBoton.
 */
#include "pantallas/clientes/pantalla_clientes.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/clientes/dialogo_cliente.h"
#include "pantallas/clientes/pantalla_cuenta_cliente.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "pantallas/clientes/selector_cliente.h"
#include "widgets/cabecera.h"
#include "widgets/entregar.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/lista_con_vacio.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace pos::app {

namespace {

// Room left under the last row for the floating button: its height and its margins.
constexpr int kMargenBotonClientes = 16;
// With a margin of 16 above and below the button, the list reserves 48 + 2 × 16 = 80 pixels after
// its last row.
constexpr int kAltoBotonClientes = 48;

} // namespace

PantallaClientes::PantallaClientes(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_buscar(new QLineEdit),
      m_filtro(new EleccionSegmentada(QStringLiteral("filtro"))),
      m_lista(new ListaConVacio(QStringLiteral("lista"), QString(), true)),
      m_nuevo(new QPushButton(QStringLiteral("Nuevo cliente"), this)) {
    setObjectName(QStringLiteral("clientes"));
    armarCabecera();
    armarBusqueda();
    // The end of the list leaves room for the floating button, so that it never hides the last row.
    m_lista->capaFilas()->setContentsMargins(0, 0, 0, kAltoBotonClientes + 2 * kMargenBotonClientes);
    // The scroll bar may come or go when the range changes, and the button's right margin depends
    // on it.
    connect(m_lista->desplazable()->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { colocarBoton(); });

    auto* controles = new QWidget;
    auto* capaControles = new QVBoxLayout(controles);
    capaControles->setContentsMargins(16, 4, 16, 8);
    capaControles->setSpacing(8);
    capaControles->addWidget(m_buscar);
    capaControles->addWidget(m_filtro);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(controles);
    capa->addWidget(m_lista, 1);
    armarNuevo();
    // The keyboard starts in the search, where a scanned or typed name goes; Down goes on to the customers.
    setFocusProxy(m_buscar);
    marcarCampoCaptura(m_buscar);
    campoSobreLista(m_buscar, m_lista);

    connect(&m_estado, &EstadoApp::cambio, this, [this] {
        actualizarPermisos();
        cargar(false);
    });
    // Permissions come first, so the button is already shown or hidden while the first load is
    // pending.
    actualizarPermisos();
    cargar(true);
}

// "Clientes", with "Buscar cliente": the chooser, and the account of the customer chosen.
void PantallaClientes::armarCabecera() {
    m_cabecera->ponerTitulo(QStringLiteral("Clientes"));
    auto* elegir = m_cabecera->agregarAccion(QStringLiteral("buscarCliente"), QString(), QIcon());
    elegir->setToolTip(QStringLiteral("Buscar cliente"));
    seguirTema(elegir,
               [elegir] { elegir->setIcon(icono(Icono::buscar, elegir->palette().color(QPalette::WindowText))); });
    connect(elegir, &QAbstractButton::clicked, this, [this] {
        elegirCliente(this, m_estado, [this](std::optional<db::Cliente> cliente) {
            if (cliente) {
                abrirCuenta(cliente->id);
            }
        });
    });
}

// The search field and the filters "Todos" and "Con saldo"; typing selects "Todos".
void PantallaClientes::armarBusqueda() {
    m_buscar->setObjectName(QStringLiteral("buscar"));
    campoDeBusqueda(m_buscar);
    m_buscar->setPlaceholderText(QStringLiteral("Nombre, teléfono o correo"));
    m_buscar->setClearButtonEnabled(true);
    m_buscar->setMinimumHeight(40);
    ponerIcono(m_buscar, Icono::buscar);
    connect(m_buscar, &QLineEdit::textChanged, this, [this] {
        m_filtro->elegir(QStringLiteral("todos"));
        recargar();
    });
    m_filtro->agregar(QStringLiteral("todos"), QStringLiteral("Todos"));
    m_filtro->agregar(QStringLiteral("conSaldo"), QStringLiteral("Con saldo"));
    // Chosen before the connection below, so this initial choice cannot start a load; the
    // constructor starts the first one once everything is built.
    m_filtro->elegir(QStringLiteral("todos"));
    connect(m_filtro, &EleccionSegmentada::elegido, this, [this] { recargar(); });
}

// The floating "Nuevo cliente" over the bottom right of the list.
void PantallaClientes::armarNuevo() {
    m_nuevo->setObjectName(QStringLiteral("nuevoCliente"));
    m_nuevo->setMinimumHeight(kAltoBotonClientes);
    m_nuevo->setIconSize(QSize(22, 22));
    m_nuevo->setCursor(Qt::PointingHandCursor);
    m_nuevo->setAutoDefault(false);
    hacerBotonPrincipal(m_nuevo);
    seguirTema(m_nuevo, [this] {
        m_nuevo->setIcon(icono(Icono::personaMas, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(m_nuevo, &QPushButton::clicked, this, [this] {
        mostrarDialogoCliente(this, m_estado, std::nullopt, [this](std::optional<db::Cliente> cliente) {
            if (cliente) {
                recargar();
            }
        });
    });
    // The list joined this widget after the button was created and so is stacked above it; raising
    // the button here, once the layout is filled, puts it back on top.
    m_nuevo->raise();
}

void PantallaClientes::actualizarPermisos() {
    m_nuevo->setVisible(puede(m_estado, Permiso::clientes));
    colocarBoton();
}

void PantallaClientes::recargar() {
    cargar(true);
}

void PantallaClientes::cargar(bool desdeCero) {
    // Each load keeps its own number. If loads 4 and 5 overlap, m_carga is 5 and the reply to 4 is
    // dropped without emitting cargada, leaving m_cargando true for load 5.
    const int carga = ++m_carga;
    m_cargando = true;
    if (desdeCero) {
        qDeleteAll(m_renglones);
        m_renglones.clear();
        m_lista->mostrarProgreso();
    }
    // The filter and the text are copied here because the task runs on the database thread, where
    // widgets must not be touched.
    const bool soloConSaldo = m_filtro->valor() == QStringLiteral("conSaldo");
    const QString texto = m_buscar->text();
    entregar(
        m_estado.bd([soloConSaldo, texto](Servicios& s) { return filasClientes(s.clientes, soloConSaldo, texto); }),
        this,
        [this, carga, soloConSaldo](std::vector<FilaCliente> filas) {
            if (carga != m_carga) {
                return; // a newer load started meanwhile
            }
            m_cargando = false;
            if (filas.empty()) {
                // soloConSaldo is the filter this load was started with, so the message matches
                // the rows that were asked for.
                mostrarVacio(soloConSaldo ? QStringLiteral("Ningún cliente debe")
                                          : QStringLiteral("Sin clientes. Da de alta uno con «Nuevo cliente»."));
            } else {
                mostrar(filas);
            }
            emit cargada();
        },
        [this, carga](std::exception_ptr error) {
            if (carga != m_carga) {
                return;
            }
            m_cargando = false;
            // A failed reload also replaces rows that were still on screen, so old balances are
            // not left looking current.
            mostrarVacio(QStringLiteral("No se pudo leer la lista de clientes: ") + mensajeError(error));
            emit cargada();
        });
}

// The rows are dropped here as well because a load started with cargar(false) leaves them in place
// until its reply.
void PantallaClientes::mostrarVacio(const QString& texto) {
    qDeleteAll(m_renglones);
    m_renglones.clear();
    m_lista->mostrarVacio(texto);
    colocarBoton();
}

void PantallaClientes::mostrar(const std::vector<FilaCliente>& filas) {
    // Read before the rows go, since deleting them can shrink the scroll range and move the bar.
    const int posicion = m_lista->desplazable()->verticalScrollBar()->value();
    qDeleteAll(m_renglones);
    m_renglones.clear();
    for (const FilaCliente& fila : filas) {
        auto* renglon = new RenglonCliente(fila);
        // The click handler needs its own copy of the id: fila refers to a vector that is gone
        // once the load's callback returns.
        const QString id = fila.cliente.id;
        connect(renglon, &QAbstractButton::clicked, this, [this, id] { abrirCuenta(id); });
        m_lista->insertarFila(m_lista->cantidadFilas(), renglon);
        m_renglones.append(renglon);
    }
    m_lista->mostrarFilas();
    // Sizes the content now instead of at the next layout pass, so the scroll bar has its new
    // range before the old position is set.
    m_lista->desplazable()->widget()->adjustSize();
    m_lista->desplazable()->verticalScrollBar()->setValue(posicion);
    colocarBoton();
}

// The reload hangs on the page's destruction, not on a particular button, so it happens however
// the page is closed.
void PantallaClientes::abrirCuenta(const QString& clienteId) {
    auto* cuenta = new PantallaCuentaCliente(m_estado, clienteId);
    // Back from the account, the list reads again: a payment or an edit may have changed it.
    connect(cuenta, &QObject::destroyed, this, [this] { recargar(); });
    abrirPagina(this, cuenta);
}

// Places the button by hand at the bottom right. It reads the current size of the screen and the
// state of the scroll bar, so it can be called at any time and as often as needed.
void PantallaClientes::colocarBoton() {
    // The size hint gains 24 pixels in width and is at least 48 high: a hint of 130 by 36 becomes
    // 154 by 48.
    const QSize tamano = (m_nuevo->sizeHint() + QSize(24, 0)).expandedTo(QSize(0, kAltoBotonClientes));
    // Clear of the list's scroll bar, when it shows.
    const QScrollBar* barra = m_lista->desplazable()->verticalScrollBar();
    const bool conBarra = m_lista->muestraFilas() && barra->isVisible();
    const int derecha = kMargenBotonClientes + (conBarra ? barra->width() : 0);
    // On a 400 by 600 screen that button stands at x = 400 - 154 - 16 = 230 and y = 600 - 48 - 16
    // = 536; a visible bar 14 wide moves it to x = 216.
    m_nuevo->setGeometry(width() - tamano.width() - derecha, height() - tamano.height() - kMargenBotonClientes,
                         tamano.width(), tamano.height());
    m_nuevo->raise();
}

void PantallaClientes::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocarBoton();
}

} // namespace pos::app
