/*
 * Builds the reports page: one chosen period, a menu to change it, and tabs that each compute a
 * report for it. The page owns the period, and a tab receives it only when it is loaded. Choosing
 * a period, switching tabs, showing the page and a change in the state all end in cargarActual(),
 * which loads the current tab and does nothing while the page is hidden. The title and the menu
 * button are refreshed separately, on a new period and on every resize.
 */
#include "pantallas/reportes/pantalla_reportes.h"

#include "estado/estado.h"
#include "pantallas/reportes/periodo_reportes.h"
#include "pantallas/reportes/pestana_antibioticos.h"
#include "pantallas/reportes/pestana_bitacora.h"
#include "pantallas/reportes/pestana_caducidades.h"
#include "pantallas/reportes/pestana_cortes.h"
#include "pantallas/reportes/pestana_impuestos.h"
#include "pantallas/reportes/pestana_inventario.h"
#include "pantallas/reportes/pestana_productos.h"
#include "pantallas/reportes/pestana_ventas.h"
#include "widgets/adaptable.h"
#include "widgets/cabecera.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/paginas.h"

#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pos::app {

// "Today" comes from the state's clock, here and in elegirPeriodo(), so the page follows one
// source of time.
PantallaReportes::PantallaReportes(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_periodo(periodoHoy(estado.reloj()())), m_cabecera(new BarraCabecera),
      m_menu(new QMenu(this)), m_pestanas(new QTabWidget) {
    setObjectName(QStringLiteral("reportes"));
    setAutoFillBackground(true);
    connect(m_cabecera->ponerAtras(), &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { cerrarPagina(this); });
    esc->setContext(Qt::WidgetWithChildrenShortcut);

    // Made without text or icon: mostrarPeriodo() sets the text and the theme callback below the
    // icon. The cast is unchecked and relies on the header giving a QToolButton.
    m_botonPeriodo = static_cast<QToolButton*>(m_cabecera->agregarAccion(QStringLiteral("periodo"), {}, {}));
    m_botonPeriodo->setToolTip(QStringLiteral("Periodo"));
    // The menu opens without an event loop of its own; Enter on the button opens it as Space does.
    m_botonPeriodo->setFocusPolicy(Qt::StrongFocus);
    m_botonPeriodo->installEventFilter(this);
    connect(m_botonPeriodo, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_botonPeriodo->mapToGlobal(QPoint(0, m_botonPeriodo->height()))); });
    seguirTema(m_botonPeriodo, [this] {
        // The icon is drawn in a colour of the palette, so it has to be made again when that
        // colour changes.
        m_botonPeriodo->setIcon(icono(Icono::calendario, m_botonPeriodo->palette().color(QPalette::WindowText)));
    });
    m_menu->setObjectName(QStringLiteral("menuPeriodo"));
    m_menu->setTitle(QStringLiteral("Periodo")); // how a message names it
    mantenerEnVentana(m_menu);
    for (const auto& opcion : opcionesPeriodo()) {
        auto* accion = m_menu->addAction(opcion.etiqueta);
        accion->setObjectName(QStringLiteral("periodo_") + opcion.valor);
        // Copies the value, because `opcion` is gone once the loop ends.
        connect(accion, &QAction::triggered, this, [this, valor = opcion.valor] { elegirPeriodo(valor); });
    }

    // Same order as `titulos` below: the loop pairs them by position, and pestana() takes its
    // index from this list. A new tab needs an entry at the same place in both.
    m_lista = {new PestanaVentas(estado),      new PestanaProductos(estado),    new PestanaInventario(estado),
               new PestanaCaducidades(estado), new PestanaAntibioticos(estado), new PestanaCortes(estado),
               new PestanaBitacora(estado),    new PestanaImpuestos(estado)};
    const QStringList titulos{QStringLiteral("Ventas"),       QStringLiteral("Productos"),
                              QStringLiteral("Inventario"),   QStringLiteral("Caducidades"),
                              QStringLiteral("Antibióticos"), QStringLiteral("Cortes"),
                              QStringLiteral("Bitácora"),     QStringLiteral("Impuestos")};
    m_pestanas->setObjectName(QStringLiteral("pestanas"));
    m_pestanas->setDocumentMode(true);
    m_pestanas->setUsesScrollButtons(true);
    m_pestanas->tabBar()->setExpanding(false);
    for (int i = 0; i < m_lista.size(); ++i) {
        m_pestanas->addTab(m_lista[i], titulos[i]);
    }
    // Connected after the tabs are added, because adding the first one already changes the current
    // tab.
    connect(m_pestanas, &QTabWidget::currentChanged, this, [this] { cargarActual(); });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(m_pestanas, 1);
    // Focus given to the page lands on the tab bar, where the arrow keys change tabs.
    setFocusProxy(m_pestanas->tabBar());

    // A sale, a write-off, another user: the shown tab reads its report again.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { cargarActual(); });
    mostrarPeriodo();
}

PestanaReporte* PantallaReportes::pestana(int indice) const {
    // Gives null for an index out of range.
    return m_lista.value(indice);
}

void PantallaReportes::usarPermisos(std::function<bool(Permiso)> puede) {
    for (PestanaReporte* p : m_lista) {
        // Only the expiry tab takes the permission check; the other tabs are passed over.
        if (auto* caducidades = qobject_cast<PestanaCaducidades*>(p)) {
            caducidades->usarPermisos(puede);
        }
    }
}

void PantallaReportes::elegirPeriodo(const QString& valor) {
    // A fixed choice is turned into dates at the moment it is chosen. A value with no period of
    // its own goes on, and only "rango" does anything there.
    if (const auto periodo = periodoDeOpcion(valor, m_estado.reloj()())) {
        ponerPeriodo(*periodo);
        return;
    }
    // A second "rango" while the picker exists is ignored, so there is one picker at a time.
    if (valor != QStringLiteral("rango") || m_dialogoFechas) {
        return;
    }
    m_dialogoFechas = new DialogoFechas(m_periodo, fechaLocal(m_estado.reloj()()), this);
    // Once the dialog is deleted the QPointer becomes null, which lets "rango" open a new one.
    // deleteLater() waits for the event loop, so the accepted handler can still read the chosen
    // period.
    connect(m_dialogoFechas, &QDialog::finished, m_dialogoFechas, &QObject::deleteLater);
    connect(m_dialogoFechas, &QDialog::accepted, this, [this] {
        if (m_dialogoFechas) {
            ponerPeriodo(m_dialogoFechas->periodo());
        }
    });
    // Returns at once; the period arrives later through the accepted handler. Cancelling leaves
    // the current period as it was.
    m_dialogoFechas->open();
}

void PantallaReportes::ponerPeriodo(const Periodo& periodo) {
    // Stored first, because both calls below read m_periodo.
    m_periodo = periodo;
    mostrarPeriodo();
    cargarActual();
}

void PantallaReportes::mostrarPeriodo() {
    const bool compacto = esCompacto(this);
    const QString descripcion = m_periodo.descripcion();
    // For today, a narrow window shows "Reportes · Hoy" with a bare icon, and a wide one shows
    // "Reportes" with "Hoy" beside the icon.
    m_cabecera->ponerTitulo(compacto ? QStringLiteral("Reportes · ") + descripcion : QStringLiteral("Reportes"));
    m_botonPeriodo->setText(compacto ? QString() : descripcion);
    m_botonPeriodo->setToolButtonStyle(compacto ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void PantallaReportes::cargarActual() {
    // A page covered by another (a kárdex) reads again when it shows again.
    if (!isVisible()) {
        return;
    }
    if (auto* p = qobject_cast<PestanaReporte*>(m_pestanas->currentWidget())) {
        // The other tabs keep what they had until they are shown, when currentChanged brings them
        // here with the period of that moment.
        p->cargar(m_periodo);
    }
}

bool PantallaReportes::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_botonPeriodo && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Goes through click(), so Enter takes the same path as the mouse. Returning true
            // stops the key from being handled again.
            m_botonPeriodo->click();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void PantallaReportes::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // A spontaneous show comes from the window system, such as a restored window, and needs no new
    // report.
    if (!evento->spontaneous()) {
        cargarActual();
    }
}

void PantallaReportes::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    // Resizing can cross the compact limit, so the title and the button are set again.
    mostrarPeriodo();
}

void abrirReportes(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaReportes(estado));
}

} // namespace pos::app
