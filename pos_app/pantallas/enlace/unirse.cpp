/*
 * Shows a form that joins this till to a store server and hands one answer to whoever opened it.
 * The button and Enter in the last field lead to the same try, which asks the state to join with
 * the four texts and notes whether users came down. The page can also end without a try of its own
 * succeeding, when the state's load signal finds users present or when the person goes back. All
 * these ways meet in the method that gives the answer and then closes.
 */
#include "pantallas/enlace/unirse.h"

#include "estado/estado.h"
#include "pantallas/enlace/servidor.h"
#include "widgets/boton_icono.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

PantallaUnirse::PantallaUnirse(EstadoApp& estado, AlTerminar alTerminar, QWidget* padre)
    : PaginaEnlace(QStringLiteral("unirse"), QStringLiteral("Conectar a un servidor"), 520, padre), m_estado(estado),
      m_alTerminar(std::move(alTerminar)),
      m_negocio(new Campo(QStringLiteral("negocio"), QStringLiteral("Nombre del negocio (sale en el ticket)"))),
      m_direccion(new Campo(QStringLiteral("direccion"), QStringLiteral("Dirección del servidor"))),
      m_codigo(new Campo(QStringLiteral("codigo"), QStringLiteral("Código de vinculación"))),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre de este equipo"))),
      m_error(lineaError(QStringLiteral("error"))),
      m_conectar(botonConIcono(QStringLiteral("conectar"), QStringLiteral("Conectar"), Icono::enlace, true)) {
    m_direccion->edicion()->setPlaceholderText(QStringLiteral("192.168.1.10:8000"));
    m_direccion->edicion()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_codigo->edicion()->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    m_codigo->aceptarCodigos();
    // The code's letters show in capitals as they are typed.
    connect(m_codigo->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) {
        // Replacing the text sends the cursor to the end, so its position is kept and put back: a
        // "b" typed between "A" and "C" leaves "ABC" with the cursor after the B. setText does not
        // emit textEdited, so this does not call itself.
        const QString mayusculas = texto.toUpper();
        if (mayusculas != texto) {
            const int cursor = m_codigo->edicion()->cursorPosition();
            m_codigo->edicion()->setText(mayusculas);
            m_codigo->edicion()->setCursorPosition(cursor);
        }
    });
    m_nombre->ponerTexto(QStringLiteral("Caja 2"));
    connect(m_conectar, &QPushButton::clicked, this, [this] { conectar(); });
    // Enter moves from field to field and connects from the last one, as the button does.
    encadenarCampos({m_negocio, m_direccion, m_codigo, m_nombre}, m_error, [this] { conectar(); });

    QVBoxLayout* capa = columna();
    capa->addWidget(parrafoEnlace(
        QStringLiteral("explicacion"),
        QStringLiteral("Los usuarios, el catálogo y los clientes bajan del servidor; entras con tu PIN de siempre.")));
    capa->addWidget(parrafoEnlace(QStringLiteral("dondeCodigo"), textoDondeCodigo()));
    for (Campo* campo : {m_negocio, m_direccion, m_codigo, m_nombre}) {
        capa->addWidget(campo);
    }
    capa->addWidget(m_error);
    capa->addWidget(m_conectar, 0, Qt::AlignLeft);
    setFocusProxy(m_negocio->edicion());
    // A try that failed left the link; when a later pass brings the store's users, the join is done and the page
    // gives way to the login.
    connect(&m_estado, &EstadoApp::cargaCambio, this, [this] {
        // While a try runs this stays out of the way, so the page ends with the answer of the try
        // itself.
        if (!ocupada() && m_estado.hayUsuarios()) {
            terminar(true);
        }
    });
}

void PantallaUnirse::refrescar() {
    // Label and enabled state both come from ocupada(), so the button cannot start a second try
    // over a running one.
    m_conectar->setEnabled(!ocupada());
    m_conectar->setText(ocupada() ? QStringLiteral("Conectando y bajando datos…") : QStringLiteral("Conectar"));
}

void PantallaUnirse::conectar() {
    // Shared by the lambda that learns the result and the one that reads it at the end; a plain
    // bool captured by value would give each its own copy.
    auto conUsuarios = std::make_shared<bool>(false);
    correr(
        [this, conUsuarios] {
            auto union_ = m_estado.unirseAServidor(m_codigo->texto(), m_direccion->texto(), m_negocio->texto(),
                                                   m_nombre->texto());
            return continuar(union_, this, [conUsuarios](bool hay) { *conUsuarios = hay; });
        },
        m_error, [this, conUsuarios] { terminar(*conUsuarios); });
}

void PantallaUnirse::volver() {
    // The empty answer means the person went back; false is kept for a join that brought no users.
    terminar(std::nullopt);
}

void PantallaUnirse::terminar(std::optional<bool> respuesta) {
    // The callback is taken out of the member before it is called, so a second ending, or one set
    // off from inside the callback, finds it empty and answers nothing more.
    if (auto alTerminar = std::exchange(m_alTerminar, {})) {
        alTerminar(respuesta);
    }
    cerrar();
}

void abrirPantallaUnirse(QWidget* desde, EstadoApp& estado, PantallaUnirse::AlTerminar alTerminar) {
    abrirPagina(desde, new PantallaUnirse(estado, std::move(alTerminar)));
}

} // namespace pos::app
