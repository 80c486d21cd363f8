/*
 * Builds the settings page out of four blocks in a grid that scrolls under a fixed header. The
 * ticket and scale blocks own the values being edited, and the page asks them for their current
 * copy whenever it needs one: at each change to redraw the preview, and on saving. The lists of
 * printers and ports arrive later from a worker and are handed to the blocks, so the page is
 * usable before they are there. Every save, refused or not, ends in `guardada`.
 */
#include "pantallas/configuracion/pantalla_configuracion.h"

#include "bascula/bascula_serial.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "impresion/impresora_bluetooth.h"
#include "impresion/impresora_windows.h"
#include "pantallas/configuracion/bloque_bascula.h"
#include "pantallas/configuracion/bloque_ticket.h"
#include "pantallas/configuracion/rejilla_bloques.h"
#include "pantallas/configuracion/seccion_respaldos.h"
#include "pantallas/configuracion/vista_previa.h"
#include "widgets/cabecera.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// Two blocks side by side need 420 + 24 + 420 = 864 pixels of grid, or 896 with the page's side
// margins of 16; one pixel less gives a single column.
constexpr int kAnchoBloque = 420;
constexpr int kEspacioBloques = 24;
constexpr int kMargenConfiguracion = 16;

} // namespace

// leerListas() runs this on a worker, so it must touch no widget.
EquiposLocales equiposDelSistema() {
    return {ImpresoraWindows::instaladas(), puertosSerie()};
}

// Without a `canal` the ticket block gets the one from canalBluetooth(). Both blocks start from
// the settings the state holds at this moment; later changes to those are not followed here.
PantallaConfiguracion::PantallaConfiguracion(EstadoApp& estado, QWidget* padre, std::shared_ptr<CanalBluetooth> canal,
                                             LectorEquipos lector)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera),
      m_rejilla(new RejillaBloques(kAnchoBloque, kEspacioBloques)),
      m_ticket(new BloqueTicket(estado, estado.configTicket(), canal ? canal : canalBluetooth())),
      m_bascula(new BloqueBascula(estado, estado.configBascula())), m_respaldos(new SeccionRespaldos(estado)),
      m_vista(new VistaPrevia) {
    setObjectName(QStringLiteral("pantallaConfiguracion"));
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(QStringLiteral("Ticket, impresora, báscula y respaldos"));
    connect(m_cabecera->ponerAtras(), &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    auto* guardar = new QPushButton(QStringLiteral("Guardar"));
    guardar->setObjectName(QStringLiteral("guardar"));
    guardar->setCursor(Qt::PointingHandCursor);
    guardar->setMinimumHeight(40);
    guardar->setIconSize(QSize(20, 20));
    guardar->setAutoDefault(true);
    hacerBotonPrincipal(guardar);
    seguirTema(guardar, [guardar] {
        guardar->setIcon(icono(Icono::guardar, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(guardar, &QPushButton::clicked, this, &PantallaConfiguracion::guardar);
    atajoGuardar(this, [this] { this->guardar(); });
    m_cabecera->layout()->addWidget(guardar);

    m_rejilla->agregar(m_ticket);
    m_rejilla->agregar(m_bascula);
    m_rejilla->agregar(m_respaldos);
    m_rejilla->agregar(m_vista);
    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    auto* capaCuerpo = new QVBoxLayout(cuerpo);
    capaCuerpo->setContentsMargins(kMargenConfiguracion, kMargenConfiguracion, kMargenConfiguracion,
                                   kMargenConfiguracion + 48); // room for the message bar
    capaCuerpo->addWidget(m_rejilla);
    auto* desplazable = nuevoDesplazable(cuerpo);
    desplazable->setObjectName(QStringLiteral("desplazable"));
    // Keeps Tab from stopping on the scroll area itself between the header and the fields.
    desplazable->setFocusPolicy(Qt::NoFocus);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(desplazable, 1);
    setFocusProxy(m_ticket);

    connect(m_ticket, &BloqueTicket::cambiado, this, [this] { m_vista->mostrar(m_ticket->actual()); });
    // `cambiado` tells only of later changes, so the first preview has to be drawn here.
    m_vista->mostrar(m_ticket->actual());
    leerListas(std::move(lector));
}

void PantallaConfiguracion::leerListas(LectorEquipos lector) {
    // The print queue and the serial ports may take a while to answer: on a worker, once per visit.
    auto listas = m_estado.enTrabajador(std::move(lector));
    // Shared by success and failure: a failed read also counts as finished, and the blocks then
    // simply receive no lists. Whoever waits for `listasCargadas` is not left hanging.
    const auto fin = [this] {
        m_listasLeidas = true;
        emit listasCargadas();
    };
    entregar(
        listas, this,
        [this, fin](const EquiposLocales& leidos) {
            m_ticket->ponerInstaladas(leidos.impresoras);
            m_bascula->ponerPuertos(leidos.puertos);
            fin();
        },
        [fin](std::exception_ptr) { fin(); });
}

void PantallaConfiguracion::guardar() {
    // Both copies are taken before anything is stored, so typing while the save runs does not mix
    // into it.
    const ConfigTicket ticket = m_ticket->actual();
    const ConfigBascula bascula = m_bascula->actual();
    // The printer that could never print is named on its field before anything is stored.
    if (const auto problema = problemaImpresora(ticket)) {
        // Nothing has been stored at this point, the scale's settings included. `guardada` is
        // still emitted because it marks the end of a save, not its success.
        m_ticket->marcarDestino(*problema);
        mostrarMensaje(this, *problema);
        emit guardada();
        return;
    }
    // The scale's settings follow the ticket's only while the page is open; a refusal of theirs keeps the ticket's.
    auto guardado = continuar(m_estado.guardarConfigTicket(ticket), this,
                              [this, bascula] { return m_estado.guardarConfigBascula(bascula); });
    entregar(
        guardado, this,
        [this] {
            mostrarMensaje(this, QStringLiteral("Configuración guardada"));
            emit guardada();
        },
        [this](std::exception_ptr error) {
            mostrarMensaje(this, mensajeError(error));
            emit guardada();
        });
}

// The keypad flag is masked out before testing for modifiers, so it does not matter whether it is
// set. Shift+Esc leaves a bit standing and goes on to QWidget like any other key.
void PantallaConfiguracion::keyPressEvent(QKeyEvent* evento) {
    // Esc leaves without saving.
    if (evento->key() == Qt::Key_Escape && !(evento->modifiers() & ~Qt::KeypadModifier)) {
        cerrarPagina(this);
        return;
    }
    QWidget::keyPressEvent(evento);
}

// Relies on the constructor's defaults: the channel from canalBluetooth() and equiposDelSistema()
// as the reader.
void abrirConfiguracion(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaConfiguracion(estado));
}

} // namespace pos::app
