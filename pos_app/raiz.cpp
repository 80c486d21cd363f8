#include "raiz.h"

#include "dialogos/salir.h"
#include "dominio/dinero.h"
#include "pantallas/caja/pantalla_abrir_caja.h"
#include "pantallas/entrar/pantalla_entrar.h"
#include "pantallas/primer_uso/pantalla_primer_uso.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/venta/pantalla_venta.h"
#include "tema.h"
#include "widgets/confirmacion.h"
#include "widgets/filtro_campos.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/teclado.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

Regla reglaDe(bool cargando, bool hayUsuarios, bool haySesion, bool hayTurno) {
    if (cargando) {
        return Regla::cargando;
    }
    if (!hayUsuarios) {
        return Regla::primerUso;
    }
    if (!haySesion) {
        return Regla::entrar;
    }
    if (!hayTurno) {
        return Regla::abrirCaja;
    }
    return Regla::principal;
}

Regla reglaDe(const EstadoApp& estado) {
    return reglaDe(estado.cargando(), estado.hayUsuarios(), estado.sesion().has_value(), estado.turno().has_value());
}

// ---- PaginaCarga ----

PaginaCarga::PaginaCarga(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_indicador(new IndicadorProgreso(this)), m_titulo(new QLabel(this)),
      m_error(new QLabel(this)), m_reintentar(new QPushButton(QStringLiteral("Reintentar"), this)) {
    setObjectName(QStringLiteral("paginaCarga"));
    m_titulo->setObjectName(QStringLiteral("tituloError"));
    m_titulo->setText(QStringLiteral("No se pudieron leer los datos de la caja"));
    hacerTitulo(m_titulo, 1.3);
    m_titulo->setAlignment(Qt::AlignCenter);
    m_error->setObjectName(QStringLiteral("errorCarga"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reintentar->setObjectName(QStringLiteral("reintentar"));
    m_reintentar->setMinimumSize(160, 40);
    m_reintentar->setDefault(true);
    connect(m_reintentar, &QPushButton::clicked, this, [this] { m_estado.cargar(); });

    // A column of at most 520 px in the middle: the texts wrap inside it on a narrow window too.
    auto* columna = new QWidget(this);
    columna->setMaximumWidth(520);
    columna->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* capaColumna = new QVBoxLayout(columna);
    capaColumna->setSpacing(12);
    capaColumna->addWidget(m_indicador, 0, Qt::AlignHCenter);
    capaColumna->addWidget(m_titulo);
    capaColumna->addWidget(m_error);
    capaColumna->addSpacing(4);
    capaColumna->addWidget(m_reintentar, 0, Qt::AlignHCenter);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(columna, 100);
    fila->addStretch(1);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 24, 24, 24);
    capa->addStretch();
    capa->addLayout(fila);
    capa->addStretch();

    connect(&m_estado, &EstadoApp::cambio, this, [this] { actualizar(); });
    actualizar();
}

void PaginaCarga::actualizar() {
    const auto& error = m_estado.errorCarga();
    m_indicador->setVisible(!error);
    m_titulo->setVisible(error.has_value());
    m_error->setVisible(error.has_value());
    m_reintentar->setVisible(error.has_value());
    if (error) {
        m_error->setText(*error);
    }
}

// ---- Inicio ----

Inicio::Inicio(EstadoApp& estado, QWidget* padre) : QWidget(padre), m_estado(estado), m_capa(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("inicio"));
    m_capa->setContentsMargins(0, 0, 0, 0);
    m_regla = reglaDe(m_estado);
    m_pantalla = crear(m_regla);
    m_capa->addWidget(m_pantalla);
    setFocusProxy(m_pantalla);
    connect(&m_estado, &EstadoApp::cambio, this, [this] { elegir(); });
}

void Inicio::elegir() {
    const Regla regla = reglaDe(m_estado);
    if (regla == m_regla && m_pantalla) {
        return;
    }
    m_regla = regla;
    QWidget* nueva = crear(regla);
    if (m_pantalla) {
        delete m_capa->replaceWidget(m_pantalla, nueva);
        // Later, not now: the old screen may be the one whose call led here.
        m_pantalla->hide();
        m_pantalla->deleteLater();
    } else {
        m_capa->addWidget(nueva);
    }
    m_pantalla = nueva;
    setFocusProxy(nueva);
    nueva->show();
    // The new screen takes the keyboard, so a scanner or a typed PIN reaches it without a click.
    if (isActiveWindow()) {
        nueva->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* Inicio::pantalla() const {
    // The screens of rules 2 to 4 stand inside their double-back wrapper.
    if (auto* marco = qobject_cast<SalirConDobleAtras*>(m_pantalla.data())) {
        return marco->pantalla();
    }
    return m_pantalla;
}

QWidget* Inicio::crear(Regla regla) {
    switch (regla) {
    case Regla::cargando:
        return new PaginaCarga(m_estado);
    case Regla::primerUso:
        return new SalirConDobleAtras(m_estado, new PantallaPrimerUso(m_estado));
    case Regla::entrar:
        return new SalirConDobleAtras(m_estado, new PantallaEntrar(m_estado));
    case Regla::abrirCaja:
        return new SalirConDobleAtras(m_estado, new PantallaAbrirCaja(m_estado));
    case Regla::principal:
        break;
    }
    // The main screen handles the back action itself: first back to "Ventas".
    return new PantallaPrincipal(m_estado);
}

// ---- PosApp ----

PosApp::PosApp(EstadoApp& estado, QWidget* padre) : QWidget(padre), m_estado(estado) {
    setObjectName(QStringLiteral("posApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    // The look first: the screens size their texts from it.
    aplicarFuente();
    aplicarTema();
    // Every window of the program by keys: Tab in the order of the screen, Enter on a focused button; before both, what
    // tells a scan by its pace, which neither may carry on.
    instalarTabVisual();
    instalarEnterEnBotones();
    instalarFiltroCampos();
    m_inicio = new Inicio(estado);
    // Full pages stand over the router; the message bar floats over both.
    m_paginas = new PilaPaginas(m_inicio, this);
    m_mensajes = new BarraMensajes(this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_paginas);
    setFocusProxy(m_paginas);
    for (auto senal : {&EstadoApp::ajustesCambio, &EstadoApp::cargaCambio}) {
        connect(&m_estado, senal, this, [this] { aplicarTema(); });
    }
    // Its window is itself until the runner's window takes it (see event()).
    installEventFilter(this);
}

bool PosApp::event(QEvent* evento) {
    if (evento->type() == QEvent::ParentChange) {
        window()->installEventFilter(this);
    }
    return QWidget::event(evento);
}

bool PosApp::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::Close || objeto != window() || m_cerrarYa) {
        return QWidget::eventFilter(objeto, evento);
    }
    // The lines on the sale screen exist nowhere else until they are charged.
    for (const PantallaVenta* venta : m_inicio->findChildren<PantallaVenta*>()) {
        if (!venta->venta().vacia()) {
            evento->ignore();
            if (!m_preguntaCierre) {
                preguntarCierre(venta->total());
            }
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void PosApp::preguntarCierre(qint64 total) {
    QPointer<PosApp> yo(this);
    auto* pregunta = Confirmacion::preguntarCon(
        this, Icono::carrito, QStringLiteral("¿Cerrar Quorvel POS?"),
        QStringLiteral("Hay una venta sin cobrar de %1 en la pantalla de ventas. Si cierras el programa ahora, esa "
                       "venta se pierde.")
            .arg(formatearPesos(total)),
        QStringLiteral("Seguir vendiendo"), QStringLiteral("Cerrar"), [yo](bool cerrar) {
            if (!yo || !cerrar) {
                return;
            }
            yo->m_cerrarYa = true;
            yo->window()->close();
        });
    m_preguntaCierre = pregunta;
    // Enter keeps selling: only a deliberate choice closes and loses the sale.
    if (auto* seguir = pregunta ? pregunta->findChild<QPushButton*>(QStringLiteral("cancelar")) : nullptr) {
        if (auto* cerrar = pregunta->findChild<QPushButton*>(QStringLiteral("aceptar"))) {
            cerrar->setDefault(false);
        }
        seguir->setDefault(true);
        pregunta->setFocusProxy(seguir);
        seguir->setFocus(Qt::OtherFocusReason);
    }
}

void PosApp::aplicarTema() {
    bool oscuro = sistemaOscuro();
    switch (m_estado.tema()) {
    case ModoTema::claro:
        oscuro = false;
        break;
    case ModoTema::oscuro:
        oscuro = true;
        break;
    case ModoTema::sistema:
        break;
    }
    if (m_oscuro != oscuro) {
        m_oscuro = oscuro;
        aplicarPaleta(oscuro);
    }
}

} // namespace pos::app
