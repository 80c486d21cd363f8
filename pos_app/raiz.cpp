#include "raiz.h"

#include "tema.h"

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

// ---- IndicadorProgreso ----

IndicadorProgreso::IndicadorProgreso(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("indicadorProgreso"));
    setFixedSize(sizeHint());
    m_giro.setInterval(16);
    connect(&m_giro, &QTimer::timeout, this, [this] {
        m_angulo = (m_angulo + 6) % 360;
        update();
    });
}

void IndicadorProgreso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int grosor = 4;
    const QRectF caja = QRectF(rect()).adjusted(grosor, grosor, -grosor, -grosor);
    QPen pista(palette().color(QPalette::Mid), grosor);
    p.setPen(pista);
    p.drawEllipse(caja);
    QPen arco(palette().color(QPalette::Highlight), grosor, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arco);
    // Qt counts angles in sixteenths of a degree, counter-clockwise: a quarter-plus arc that turns clockwise.
    p.drawArc(caja, -m_angulo * 16, 100 * 16);
}

void IndicadorProgreso::showEvent(QShowEvent*) {
    m_giro.start();
}

void IndicadorProgreso::hideEvent(QHideEvent*) {
    m_giro.stop();
}

// ---- PaginaCarga ----

PaginaCarga::PaginaCarga(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_indicador(new IndicadorProgreso(this)), m_error(new QLabel(this)),
      m_reintentar(new QPushButton(QStringLiteral("Reintentar"), this)) {
    setObjectName(QStringLiteral("paginaCarga"));
    m_error->setObjectName(QStringLiteral("errorCarga"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setMaximumWidth(480);
    m_reintentar->setObjectName(QStringLiteral("reintentar"));
    connect(m_reintentar, &QPushButton::clicked, this, [this] { m_estado.cargar(); });

    auto* capa = new QVBoxLayout(this);
    capa->addStretch();
    capa->addWidget(m_indicador, 0, Qt::AlignCenter);
    capa->addWidget(m_error, 0, Qt::AlignCenter);
    capa->addSpacing(8);
    capa->addWidget(m_reintentar, 0, Qt::AlignCenter);
    capa->addStretch();

    connect(&m_estado, &EstadoApp::cambio, this, [this] { actualizar(); });
    actualizar();
}

void PaginaCarga::actualizar() {
    const auto& error = m_estado.errorCarga();
    m_indicador->setVisible(!error);
    m_error->setVisible(error.has_value());
    m_reintentar->setVisible(error.has_value());
    if (error) {
        m_error->setText(*error);
    }
}

// ---- Inicio ----

namespace {

// The page of a rule whose screen has not been built into this version yet: its name and one line.
QWidget* paginaSencilla(const QString& nombre, const QString& titulo, const QString& texto) {
    auto* pagina = new QWidget;
    pagina->setObjectName(nombre);
    auto* cabeza = new QLabel(titulo, pagina);
    cabeza->setObjectName(QStringLiteral("titulo"));
    QFont fuente = cabeza->font();
    fuente.setPointSizeF(fuente.pointSizeF() * 1.8);
    fuente.setBold(true);
    cabeza->setFont(fuente);
    cabeza->setAlignment(Qt::AlignCenter);
    cabeza->setWordWrap(true);
    auto* cuerpo = new QLabel(texto, pagina);
    cuerpo->setObjectName(QStringLiteral("texto"));
    cuerpo->setAlignment(Qt::AlignCenter);
    cuerpo->setWordWrap(true);
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(24, 24, 24, 24);
    capa->addStretch();
    capa->addWidget(cabeza);
    capa->addSpacing(8);
    capa->addWidget(cuerpo);
    capa->addStretch();
    return pagina;
}

} // namespace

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

QWidget* Inicio::crear(Regla regla) {
    switch (regla) {
    case Regla::cargando:
        return new PaginaCarga(m_estado);
    case Regla::primerUso:
        return paginaSencilla(QStringLiteral("primerUso"), QStringLiteral("Bienvenido a Quorvel POS"),
                              QStringLiteral("Esta caja todavía no tiene usuarios."));
    case Regla::entrar:
        return paginaSencilla(QStringLiteral("entrar"),
                              m_estado.nombreNegocio().isEmpty() ? QStringLiteral("Quorvel POS")
                                                                 : m_estado.nombreNegocio(),
                              QStringLiteral("Nadie ha iniciado sesión."));
    case Regla::abrirCaja:
        return paginaSencilla(QStringLiteral("abrirCaja"),
                              QStringLiteral("Hola, ") +
                                  (m_estado.sesion() ? m_estado.sesion()->usuario.nombre : QString()),
                              QStringLiteral("La caja está cerrada."));
    case Regla::principal:
        break;
    }
    return paginaSencilla(QStringLiteral("principal"), QStringLiteral("Quorvel POS"),
                          QStringLiteral("La caja está abierta."));
}

// ---- PosApp ----

PosApp::PosApp(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_inicio(new Inicio(estado, this)) {
    setObjectName(QStringLiteral("posApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_inicio);
    setFocusProxy(m_inicio);
    aplicarTema();
    connect(&m_estado, &EstadoApp::cambio, this, [this] { aplicarTema(); });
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
