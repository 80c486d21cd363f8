/*
 * Builds the page that opens a shift and hands the opening cash to the shared state. Enter in the
 * amount field and the main button both lead to abrir(), which reads the amount and starts the
 * request. Success is not handled here, because what follows comes from the state changing, while
 * a failure is written under the field. State signals lead to actualizar(), which refreshes the
 * business name and the greeting.
 */
#include "pantallas/caja/pantalla_abrir_caja.h"

#include "estado/estado.h"
#include "tema.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

PantallaAbrirCaja::PantallaAbrirCaja(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_saludo(new QLabel(this)),
      m_fondo(new CampoDinero(QStringLiteral("fondoInicial"), QStringLiteral("Fondo inicial"), this)),
      m_abrir(new QPushButton(QStringLiteral("Abrir caja"), this)) {
    setObjectName(QStringLiteral("abrirCaja"));

    QAbstractButton* salir = m_cabecera->agregarAccion(QStringLiteral("salir"), QStringLiteral("Salir"), QIcon());
    // The action starts with an empty icon because the icon's colour comes from the palette, so
    // this callback has to draw it for the theme in use.
    seguirTema(salir, [salir] { salir->setIcon(icono(Icono::salir, salir->palette().color(QPalette::ButtonText))); });
    connect(salir, &QAbstractButton::clicked, this, [this] { m_estado.salir(); });

    m_saludo->setObjectName(QStringLiteral("saludo"));
    hacerTitulo(m_saludo, 1.6);
    auto* texto = new QLabel(QStringLiteral("Para vender, abre la caja con el efectivo que hay en el cajón."), this);
    texto->setObjectName(QStringLiteral("texto"));
    texto->setWordWrap(true);

    m_fondo->ponerTexto(QStringLiteral("0"));
    m_fondo->edicion()->setFont(fuenteEscalada(m_fondo->edicion(), 1.3));
    m_fondo->edicion()->setMinimumHeight(44);
    connect(m_fondo->edicion(), &QLineEdit::returnPressed, this, &PantallaAbrirCaja::abrir);

    m_abrir->setObjectName(QStringLiteral("botonAbrirCaja"));
    m_abrir->setMinimumHeight(48);
    m_abrir->setIconSize(QSize(22, 22));
    hacerBotonPrincipal(m_abrir);
    seguirTema(m_abrir,
               [this] { m_abrir->setIcon(icono(Icono::ventas, m_abrir->palette().color(QPalette::ButtonText))); });
    m_abrir->setAutoDefault(false);
    connect(m_abrir, &QPushButton::clicked, this, &PantallaAbrirCaja::abrir);

    // A column of 360 logical pixels in the middle, narrower with the window.
    auto* columna = new QWidget(this);
    columna->setMaximumWidth(360);
    columna->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* capaColumna = new QVBoxLayout(columna);
    capaColumna->setContentsMargins(0, 0, 0, 0);
    capaColumna->setSpacing(12);
    capaColumna->addWidget(m_saludo);
    capaColumna->addWidget(texto);
    capaColumna->addSpacing(8);
    capaColumna->addWidget(m_fondo);
    capaColumna->addSpacing(8);
    capaColumna->addWidget(m_abrir);
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(16, 0, 16, 0);
    // The column takes nearly all the width until its cap of 360. In a window 1000 wide, 968
    // remain inside the margins, so the column gets 360 and the two sides 304 each.
    fila->addStretch(1);
    fila->addWidget(columna, 100);
    fila->addStretch(1);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_cabecera);
    // One part of the free height goes above the column and two below it: with 300 free pixels,
    // 100 and 200.
    capa->addStretch(1);
    capa->addLayout(fila);
    capa->addStretch(2);

    setFocusProxy(m_fondo);
    for (auto senal : {&EstadoApp::ajustesCambio, &EstadoApp::sesionCambio, &EstadoApp::cargaCambio}) {
        connect(&m_estado, senal, this, [this] { actualizar(); });
    }
    // The signals report later changes only, so the first texts are set here.
    actualizar();
}

// Without a session the greeting keeps an empty name. The check is needed because sesionCambio can
// also mean that the session ended.
void PantallaAbrirCaja::actualizar() {
    m_cabecera->ponerTitulo(m_estado.nombreNegocio());
    m_saludo->setText(QStringLiteral("Hola, ") + (m_estado.sesion() ? m_estado.sesion()->usuario.nombre : QString()));
}

void PantallaAbrirCaja::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    m_fondo->edicion()->setFocus(Qt::OtherFocusReason);
    // Typing replaces the "0".
    m_fondo->edicion()->selectAll();
}

void PantallaAbrirCaja::abrir() {
    const auto centavos = m_fondo->centavos();
    // This tests whether there is a value, not its size, so an amount of 0 goes on to the service.
    if (!centavos) {
        m_fondo->ponerError(QStringLiteral("Monto inválido"));
        return;
    }
    // The button stays enabled: a second press reaches the service, which refuses a second open shift.
    entregar(
        m_estado.abrirCaja(*centavos), this, [] {},
        [this](std::exception_ptr error) { m_fondo->ponerError(mensajeError(error)); });
}

} // namespace pos::app
