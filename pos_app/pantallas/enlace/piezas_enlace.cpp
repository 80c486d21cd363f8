/*
 * Supplies the frame and the small widgets that the link and account pages are assembled from.
 * PaginaEnlace owns the header, the scrolling column, the switch between two views and the busy
 * flag. A page passes its action to correr(), which calls the page's own refrescar() when the
 * action starts and again when it ends, so a page only has to draw the current state. The status
 * row, the sync button and the notice card draw themselves from the palette, and the free
 * functions create labels whose object names the pages choose.
 */
#include "pantallas/enlace/piezas_enlace.h"

#include "estado/estado.h"
#include "tema.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace pos::app {

PaginaEnlace::PaginaEnlace(const QString& nombre, const QString& titulo, int ancho, QWidget* padre)
    : QWidget(padre), m_cabecera(new BarraCabecera), m_columna(new QVBoxLayout) {
    setObjectName(nombre);
    // A plain QWidget paints no background of its own, so what lies under the page would show
    // through.
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(titulo);
    // volver() is virtual and is called at click time, so a page that overrides it decides what
    // the arrow and Esc do.
    connect(m_cabecera->ponerAtras(), &QAbstractButton::clicked, this, [this] { volver(); });

    // The column takes the width it has, up to `ancho`, in the middle; it scrolls when the window is short.
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenido"));
    auto* columna = new QWidget;
    columna->setMaximumWidth(ancho);
    columna->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // From here the widget owns m_columna, which was created without a parent; pages may go on
    // adding to it.
    columna->setLayout(m_columna);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(12);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    // The 1:100:1 stretch gives the column nearly all the width until its maximum stops it. In a
    // 500 pixel window 468 remain inside the margins and the column takes about 459; at 1000 it
    // stays at `ancho` and the two sides share the rest equally.
    fila->addWidget(columna, 100);
    fila->addStretch(1);
    auto* capaContenido = new QVBoxLayout(contenido);
    capaContenido->setContentsMargins(16, 16, 16, 24);
    capaContenido->addLayout(fila);
    capaContenido->addStretch();
    auto* desplazable = nuevoDesplazable(contenido);
    // Keeps the scroll area out of the Tab order, so the keyboard goes only to the content.
    desplazable->setFocusPolicy(Qt::NoFocus);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(desplazable, 1);
}

void PaginaEnlace::keyPressEvent(QKeyEvent* evento) {
    // Esc, wherever the keyboard is on the page, leaves it (a field lets it through).
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        evento->accept();
        volver();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void PaginaEnlace::correr(const std::function<QFuture<void>()>& empezar, QLabel* error,
                          std::function<void()> alLograr) {
    // A call made while busy is dropped whole: `empezar` is not called and `alLograr` never runs.
    if (m_ocupada) {
        return;
    }
    // The flag goes up before refrescar(), so the buttons already show as busy when the action
    // starts.
    m_ocupada = true;
    ponerTextoOpcional(error, std::nullopt);
    refrescar();
    // Both outcomes share this ending. The flag drops before refrescar(), which reads it through
    // ocupada(), and terminada() follows once the page is up to date. It is copied into both
    // callbacks because correr() returns before the action ends; the label behind `error` has to
    // live that long too.
    const auto fin = [this, error](std::optional<QString> fallo) {
        m_ocupada = false;
        ponerTextoOpcional(error, fallo);
        refrescar();
        emit terminada();
    };
    entregar(
        empezar(), this,
        [fin, alLograr = std::move(alLograr)] {
            fin(std::nullopt);
            if (alLograr) {
                alLograr(); // last: it may close the page
            }
        },
        [fin](std::exception_ptr e) { fin(mensajeError(e)); });
}

void PaginaEnlace::ponerVistas(QWidget* antes, QWidget* despues) {
    // mostrarDespues() uses both pointers without a test, so this comes first. Until then both
    // views would be visible.
    m_antes = antes;
    m_despues = despues;
    m_columna->addWidget(antes);
    m_columna->addWidget(despues);
}

void PaginaEnlace::mostrarDespues(bool despues) {
    m_antes->setVisible(!despues);
    m_despues->setVisible(despues);
}

void PaginaEnlace::volver() {
    cerrar();
}

void PaginaEnlace::cerrar() {
    // std::exchange returns the old value, so the first call sees false and closes the page while
    // later ones see true and do nothing, for instance when Esc is pressed twice.
    if (!std::exchange(m_cerrada, true)) {
        cerrarPagina(this);
    }
}

void PaginaEnlace::quitarCabecera() {
    // The bar is hidden and not deleted, so cabecera() stays valid, and Esc still leaves the page.
    m_cabecera->hide();
}

void encadenarCampos(const QList<Campo*>& campos, QLabel* error, const std::function<void()>& enviar) {
    for (qsizetype i = 0; i < campos.size(); ++i) {
        QLineEdit* edicion = campos.at(i)->edicion();
        // With address, code and name, Enter goes from the first to the second and from the second
        // to the third, and the third sends. A list of one field sends at once.
        if (i + 1 < campos.size()) {
            QLineEdit* siguiente = campos.at(i + 1)->edicion();
            // The receiver is the next field, so the connection ends if that field is destroyed.
            // With the Tab reason a line edit selects its content, and typing replaces it.
            QObject::connect(edicion, &QLineEdit::returnPressed, siguiente,
                             [siguiente] { siguiente->setFocus(Qt::TabFocusReason); });
        } else {
            QObject::connect(edicion, &QLineEdit::returnPressed, error, enviar);
        }
        // textEdited is emitted for the user's typing only, so a text set by code leaves the error
        // line alone.
        QObject::connect(edicion, &QLineEdit::textEdited, error, [error] { ponerTextoOpcional(error, std::nullopt); });
    }
}

QLabel* parrafoEnlace(const QString& nombre, const QString& texto) {
    auto* etiqueta = new QLabel(texto);
    etiqueta->setObjectName(nombre);
    etiqueta->setWordWrap(true);
    return etiqueta;
}

QLabel* encabezadoEnlace(const QString& nombre, const QString& texto, qreal escala) {
    auto* etiqueta = new QLabel(texto);
    etiqueta->setObjectName(nombre);
    hacerTitulo(etiqueta, escala);
    return etiqueta;
}

QLabel* lineaError(const QString& nombre) {
    auto* etiqueta = new QLabel;
    etiqueta->setObjectName(nombre);
    etiqueta->setWordWrap(true);
    hacerTextoError(etiqueta);
    etiqueta->hide();
    return etiqueta;
}

void ponerTextoOpcional(QLabel* etiqueta, const std::optional<QString>& texto) {
    // Visibility depends on the value being present, not on its length: an empty string that is
    // present leaves a blank line showing.
    etiqueta->setText(texto.value_or(QString()));
    etiqueta->setVisible(texto.has_value());
}

// ---- BotonSincronizar ----

BotonSincronizar::BotonSincronizar(EstadoApp& estado, QWidget* padre) : QPushButton(padre), m_estado(estado) {
    setObjectName(QStringLiteral("sincronizar"));
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setIconSize(QSize(20, 20));
    hacerBotonPrincipal(this);
    seguirTema(this, [this] { setIcon(icono(Icono::nube, palette().color(QPalette::ButtonText))); });
    connect(this, &QPushButton::clicked, this, [this] {
        // The state is asked at the moment of the click, since the button stays enabled during a
        // pass.
        if (!m_estado.sincronizando()) {
            m_estado.sincronizarAhora();
        }
    });
    connect(&m_estado, &EstadoApp::sincronizacionCambio, this, [this] { refrescar(); });
    refrescar();
}

void BotonSincronizar::refrescar() {
    setText(m_estado.sincronizando() ? QStringLiteral("Sincronizando…") : QStringLiteral("Sincronizar ahora"));
    // Taken after the text is set, because the size hint depends on it: a hint of 180 gives a
    // minimum of 196.
    setMinimumWidth(sizeHint().width() + 16);
}

bool pasadaFallida(const EstadoApp& estado) {
    // While a pass runs its result is open, so the error of the one before is not shown. Once the
    // run has had a pass, only errorSincronizacion() counts, and an old failure in the history no
    // longer does.
    if (estado.sincronizando()) {
        return false;
    }
    // Before the first pass of this run, the last run's last pass is all there is to go by.
    return estado.errorSincronizacion().has_value() ||
           (!estado.ultimaSincronizacion() && estado.historialSincronizacion().ultimoFallo.has_value());
}

// ---- AvisoDestacado ----

AvisoDestacado::AvisoDestacado(const QString& nombre, Icono cual, const QString& texto, QWidget* padre)
    : QWidget(padre) {
    setObjectName(nombre);
    auto* imagen = new QLabel(this);
    imagen->setFixedSize(22, 22);
    seguirTema(imagen, [imagen, cual] {
        imagen->setPixmap(icono(cual, colorPrimario(imagen->palette())).pixmap(QSize(22, 22)));
    });
    auto* etiqueta = new QLabel(texto, this);
    etiqueta->setObjectName(QStringLiteral("texto"));
    etiqueta->setWordWrap(true);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(14, 12, 14, 12);
    capa->setSpacing(12);
    capa->addWidget(imagen, 0, Qt::AlignTop);
    capa->addWidget(etiqueta, 1);
}

void AvisoDestacado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fondo = colorPrimario(palette());
    // At a tenth of full opacity the card is a tint of the primary colour over the page's
    // background; the labels are children and paint on top of it.
    fondo.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- FilaEstado ----

FilaEstado::FilaEstado(const QString& nombre, QWidget* padre)
    : QWidget(padre), m_icono(new QLabel(this)), m_titulo(new EtiquetaAjustada(0, this)),
      m_subtitulo(new QLabel(this)) {
    setObjectName(nombre);
    m_icono->setFixedSize(32, 32);
    m_titulo->setObjectName(QStringLiteral("titulo"));
    m_titulo->setWordWrap(true);
    m_titulo->setFont(fuenteEscalada(m_titulo, 1.1, true));
    m_subtitulo->setObjectName(QStringLiteral("subtitulo"));
    m_subtitulo->setWordWrap(true);
    m_subtitulo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hacerTextoSecundario(m_subtitulo);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(m_titulo);
    textos->addWidget(m_subtitulo);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(14);
    capa->addWidget(m_icono, 0, Qt::AlignTop);
    capa->addLayout(textos, 1);
    // Painting before the first poner() is well defined, because the icon kind and the error flag
    // have initial values.
    seguirTema(this, [this] { pintarIcono(); });
}

void FilaEstado::poner(Icono cual, bool error, const QString& titulo, const QString& subtitulo) {
    // Kind and flag are kept because pintarIcono() also runs for the theme, when no arguments are
    // at hand.
    m_cual = cual;
    m_error = error;
    m_titulo->setText(titulo);
    m_subtitulo->setText(subtitulo);
    m_subtitulo->setVisible(!subtitulo.isEmpty());
    pintarIcono();
}

void FilaEstado::pintarIcono() {
    const QColor color = m_error ? colorError(palette()) : colorPrimario(palette());
    // The size is in logical pixels and the ratio is passed along, so a screen with ratio 2 asks
    // for a 64 pixel image and the icon stays sharp.
    m_icono->setPixmap(icono(m_cual, color).pixmap(QSize(32, 32), devicePixelRatioF()));
}

} // namespace pos::app
