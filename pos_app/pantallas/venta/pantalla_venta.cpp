#include "pantallas/venta/pantalla_venta.h"

#include "estado/estado.h"
#include "pantallas/venta/lista_renglones.h"
#include "pantallas/venta/panel_captura.h"
#include "pantallas/venta/panel_sugerencias.h"
#include "pantallas/venta/pie_venta.h"
#include "pantallas/venta/piezas_venta.h"
#include "pantallas/venta/renglon_venta.h"
#include "servicios/impuesto_adicional.h"
#include "widgets/adaptable.h"
#include "widgets/cabecera.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace pos::app {

PantallaVenta::PantallaVenta(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_pasos([yo = QPointer<PantallaVenta>(this)] {
          if (yo) {
              yo->cobrarSiEspera();
          }
      }),
      m_cabecera(new BarraCabecera(this)), m_lista(new ListaRenglones),
      m_captura(new PanelCaptura(estado, m_pasos, m_lista)), m_filaAviso(new QWidget),
      m_textoAviso(ajustada(QStringLiteral("aviso"), QString(), 3)), m_botonTicket(new QToolButton),
      m_pie(new PieVenta) {
    setObjectName(QStringLiteral("venta"));
    armarCabecera();
    armarAviso();

    auto* divisor = new QFrame;
    divisor->setFrameShape(QFrame::HLine);
    divisor->setFrameShadow(QFrame::Plain);
    divisor->setForegroundRole(QPalette::Midlight);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(m_captura);
    capa->addWidget(m_filaAviso);
    capa->addSpacing(6);
    capa->addWidget(m_lista, 1);
    capa->addWidget(divisor);
    capa->addWidget(m_pie);
    setFocusProxy(m_captura->edicion());
    marcarCampoCaptura(m_captura->edicion());
    armarTeclas();
    conectar();
    m_compacto = esCompacto(this);
    m_pie->acomodar(m_compacto);
    redibujar();
}

// The top bar's two icon buttons: the shift's sales and the quick actions. Like "Ticket", they are stops of Tab, and
// once the page or the sheet they open closes the keyboard is back in the capture field.
void PantallaVenta::armarCabecera() {
    const auto accionCabecera = [this](const QString& nombre, const QString& texto, Icono cual) {
        auto* b = qobject_cast<QToolButton*>(m_cabecera->agregarAccion(nombre, texto, QIcon()));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setToolTip(texto);
        b->setFocusPolicy(Qt::TabFocus); // Tab reaches it; a click leaves the keyboard in the capture field
        b->setIconSize(QSize(22, 22));
        b->setMinimumWidth(40);
        seguirTema(b, [b, cual] { b->setIcon(icono(cual, b->palette().color(QPalette::WindowText))); });
        return b;
    };
    connect(accionCabecera(QStringLiteral("botonVentasTurno"), QStringLiteral("Ventas del turno"), Icono::recibo),
            &QToolButton::clicked, this, [this] { abrir(); });
    auto* accesos = accionCabecera(QStringLiteral("botonAccesos"), QStringLiteral("Accesos rápidos"), Icono::rayo);
    accesos->setToolTip(QStringLiteral("Accesos rápidos (F2)"));
    connect(accesos, &QToolButton::clicked, this, [this] { accesosRapidos(); });
}

// The status line. A long capture ("No se encontró" and 10,000 characters) wraps, then ends in "…": never wider
// than the window. Beside it, once a sale was recorded here, "Ticket " + its folio.
void PantallaVenta::armarAviso() {
    m_filaAviso->setObjectName(QStringLiteral("filaAviso"));
    m_filaAviso->setAutoFillBackground(true);
    seguirTema(m_filaAviso, [this] {
        QPalette p = m_filaAviso->palette();
        p.setColor(QPalette::Window, colorSuperficieTenue(QApplication::palette()));
        p.setColor(QPalette::WindowText, colorSobreSuperficieTenue(QApplication::palette()));
        m_filaAviso->setPalette(p);
    });
    auto* ticket = static_cast<QToolButton*>(m_botonTicket);
    ticket->setObjectName(QStringLiteral("ticket"));
    ticket->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ticket->setAutoRaise(true);
    ticket->setFocusPolicy(Qt::TabFocus);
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
}

void PantallaVenta::conectar() {
    connect(m_captura, &PanelCaptura::enviado, this, [this](const QString& texto) { capturar(texto); });
    connect(m_captura, &PanelCaptura::sugerenciasCambiadas, this, &PantallaVenta::redibujada);
    connect(m_captura->panelSugerencias(), &PanelSugerencias::productoElegido, this,
            [this](const db::Producto& p) { elegirSugerencia(p); });
    connect(m_captura->panelSugerencias(), &PanelSugerencias::entradaElegida, this,
            [this](const db::EntradaCatalogoBase& e) { elegirDelCatalogo(e); });
    connect(m_lista, &ListaRenglones::accion, this,
            [this](quint64 clave, const QString& cual) { accionRenglon(m_venta.posicionDe(clave), cual); });
    connect(m_pie, &PieVenta::elegirCliente, this, [this] { elegirCliente(); });
    connect(m_pie, &PieVenta::quitarCliente, this, [this] { quitarCliente(); });
    // Typing starts a new capture: the keys act on a chosen line again only once it is chosen anew.
    connect(m_captura->edicion(), &QLineEdit::textChanged, this, [this](const QString& texto) {
        if (!texto.isEmpty()) {
            m_lista->elegir(std::nullopt);
        }
    });
    connect(m_pie, &PieVenta::cobrar, this, [this] { cobrar(); });
    connect(m_pie, &PieVenta::accesosRapidos, this, [this] { accesosRapidos(); });
    connect(&m_estado, &EstadoApp::cambio, this, [this] { redibujar(); });
}

bool PantallaVenta::vigente() const {
    // A step resumes only on a live screen (the delivery drops it otherwise) with somebody logged in.
    return m_estado.sesion().has_value();
}

QLineEdit* PantallaVenta::campoCaptura() const {
    return m_captura->edicion();
}

const std::vector<db::Producto>& PantallaVenta::sugerenciasProductos() const {
    return m_captura->sugerenciasProductos();
}

const std::vector<db::EntradaCatalogoBase>& PantallaVenta::sugerenciasCatalogo() const {
    return m_captura->sugerenciasCatalogo();
}

QList<Sugerencia*> PantallaVenta::sugerencias() const {
    return m_captura->sugerencias();
}

QList<RenglonVenta*> PantallaVenta::filas() const {
    return m_lista->filas();
}

QWidget* PantallaVenta::pie() const {
    return m_pie;
}

qint64 PantallaVenta::total() const {
    return m_venta.total(m_estado.impuestoAdicional());
}

qint64 PantallaVenta::totalAdicional() const {
    return m_venta.totalAdicional(m_estado.impuestoAdicional());
}

void PantallaVenta::enfocarCaptura() {
    m_captura->edicion()->setFocus(Qt::OtherFocusReason);
}

void PantallaVenta::quitarCliente() {
    enfocarCaptura();
    ponerCliente(std::nullopt, m_disponible);
}

void PantallaVenta::escribiendo(const QString& texto) {
    m_captura->escribiendo(texto);
}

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
    redibujar();
}

void PantallaVenta::quitarTodo() {
    m_cobroEnEspera = false;
    m_venta.limpiar();
    redibujar();
}

void PantallaVenta::ponerCliente(std::optional<db::Cliente> cliente, qint64 disponible) {
    m_cliente = std::move(cliente);
    m_disponible = disponible;
    redibujar();
}

// What the sale and the state show now; each piece sets only what changed, the rows of the lines included.
void PantallaVenta::redibujar() {
    const auto& sesion = m_estado.sesion();
    m_cabecera->ponerTitulo(m_compacto || !sesion
                                ? QStringLiteral("Venta")
                                : m_estado.nombreNegocio() + QStringLiteral(" · ") + sesion->usuario.nombre);
    m_textoAviso->setText(m_aviso.value_or(QString()));
    m_filaAviso->setVisible(m_aviso.has_value());
    m_botonTicket->setVisible(m_ultimaVenta.has_value());
    if (m_ultimaVenta) {
        m_botonTicket->setText(QStringLiteral("Ticket ") + m_ultimaVenta->folio());
    }
    m_lista->mostrar(m_venta, m_compacto);
    m_captura->mostrarAyuda(!m_venta.vacia());
    m_pie->mostrarCliente(m_cliente, m_disponible);
    const ImpuestoAdicional& impuesto = m_estado.impuestoAdicional();
    m_pie->mostrarTotal(impuesto, m_venta.totalAdicional(impuesto), m_venta.total(impuesto), !m_venta.vacia());

    // Once drawn, the promotions are asked again if the lines changed.
    if (!m_revisionPendiente) {
        m_revisionPendiente = true;
        QTimer::singleShot(0, this, [this] {
            m_revisionPendiente = false;
            revisarPromociones();
        });
    }
    emit redibujada();
}

void PantallaVenta::acomodarSiCambia() {
    const bool compacto = esCompacto(this);
    if (compacto != m_compacto) {
        m_compacto = compacto;
        m_pie->acomodar(compacto);
        redibujar();
    }
}

void PantallaVenta::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    acomodarSiCambia();
}

void PantallaVenta::hideEvent(QHideEvent* evento) {
    QWidget::hideEvent(evento);
    // Hidden by the window system (minimised) the cashier has not left; a charge waiting for its product keeps its
    // line.
    if (!evento->spontaneous() && !m_cobroEnEspera) {
        quitarFallo();
    }
}

void PantallaVenta::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    acomodarSiCambia();
    enfocarCaptura();
}

} // namespace pos::app
