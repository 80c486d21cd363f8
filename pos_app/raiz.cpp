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

namespace {

// The page of a rule whose screen has not been built into this version yet: its name and one line.
QWidget* paginaSencilla(const QString& nombre, const QString& titulo, const QString& texto) {
    auto* pagina = new QWidget;
    pagina->setObjectName(nombre);
    auto* cabeza = new QLabel(titulo, pagina);
    cabeza->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(cabeza, 1.6);
    cabeza->setAlignment(Qt::AlignCenter);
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

PosApp::PosApp(EstadoApp& estado, QWidget* padre) : QWidget(padre), m_estado(estado) {
    setObjectName(QStringLiteral("posApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    // The look first: the screens size their texts from it.
    aplicarFuente();
    aplicarTema();
    m_inicio = new Inicio(estado, this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_inicio);
    setFocusProxy(m_inicio);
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
