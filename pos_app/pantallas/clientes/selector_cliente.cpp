/*
 * Runs the customer chooser from typed text to chosen customer. Each change of the text starts a
 * search, and its answer replaces the rows and marks the first one. Two counters, searches started
 * and searches answered, tell whether the rows belong to the text now in the field, so that an
 * early Enter can wait for them. A click, Enter or a customer saved through "Nuevo" ends in
 * terminar, which stores the choice and accepts; elegirCliente reads it when the dialog finishes
 * and hands it to the caller.
 */
#include "pantallas/clientes/selector_cliente.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "tema.h"
#include "widgets/entregar.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"
#include "widgets/teclado.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>

namespace pos::app {

SelectorCliente::SelectorCliente(QWidget* desde, EstadoApp& estado)
    : QDialog(desde), m_estado(estado), m_buscar(new QLineEdit) {
    setObjectName(QStringLiteral("elegirCliente"));
    setWindowTitle(QStringLiteral("Cliente"));
    // The dialog deletes itself after closing, so a pointer returned by elegirCliente must not be
    // used past that point unless it is guarded.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* encabezado = new QLabel(QStringLiteral("Cliente"));
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.4);

    m_buscar->setObjectName(QStringLiteral("buscar"));
    campoDeBusqueda(m_buscar);
    m_buscar->setPlaceholderText(QStringLiteral("Nombre o teléfono"));
    m_buscar->setMinimumHeight(40);
    ponerIcono(m_buscar, Icono::buscar);
    connect(m_buscar, &QLineEdit::textChanged, this, [this](const QString& texto) { buscar(texto); });
    // Enter takes the first customer found; Down goes into the list.
    connect(m_buscar, &QLineEdit::returnPressed, this, [this] { elegirPrimero(); });
    // Lets eventFilter see the Down key before the line edit does.
    m_buscar->installEventFilter(this);
    // A scan made while the keyboard is on a customer or a button searches its code: its digits would vanish and its
    // Enter press what had the keyboard («Nuevo» opened a new customer).
    teclasAlCampo(this, m_buscar);

    auto* filas = new QWidget;
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, 0);
    m_capaFilas->setSpacing(0);
    // This stretch stays the last item and keeps the rows at the top; buscar inserts in front of
    // it.
    m_capaFilas->addStretch();
    auto* lista = nuevoDesplazable(filas);
    lista->setObjectName(QStringLiteral("lista"));
    lista->setMinimumHeight(200);
    lista->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* botones = new QHBoxLayout;
    // Without the permission to manage customers the button is not created at all, so code looking
    // for "nuevo" may find none.
    if (puede(m_estado, Permiso::clientes)) {
        auto* nuevoBoton = new QPushButton(QStringLiteral("Nuevo"));
        nuevoBoton->setObjectName(QStringLiteral("nuevo"));
        nuevoBoton->setAutoDefault(false);
        seguirTema(nuevoBoton, [nuevoBoton] {
            nuevoBoton->setIcon(icono(Icono::personaMas, nuevoBoton->palette().color(QPalette::ButtonText)));
        });
        medirBotonDialogo(nuevoBoton);
        connect(nuevoBoton, &QPushButton::clicked, this, [this] { nuevo(); });
        botones->addWidget(nuevoBoton);
    }
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    medirBotonDialogo(cancelar);
    botones->addWidget(cancelar);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(encabezado);
    capa->addWidget(m_buscar);
    capa->addWidget(lista, 1);
    capa->addLayout(botones);

    const QWidget* ventana = desde ? desde->window() : nullptr;
    // Fits the chooser inside the window it opens from, between a minimum and a maximum. A window
    // 400 wide gives 376, one 1280 wide gives 460, and one 310 wide gives 300, the floor. The
    // height works likewise between 320 and 560, with a margin of 40.
    const int ancho = ventana ? std::min(460, std::max(300, ventana->width() - 24)) : 460;
    const int alto = ventana ? std::min(560, std::max(320, ventana->height() - 40)) : 560;
    resize(ancho, alto);
}

void SelectorCliente::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_buscar->setFocus(Qt::OtherFocusReason);
}

void SelectorCliente::buscar(const QString& texto) {
    // Counted before the request goes out, so an Enter pressed right after the key already finds a
    // search pending.
    ++m_busquedas;
    entregar(
        m_estado.bd([texto](Servicios& s) { return s.clientes.buscar(texto); }), this,
        [this](std::vector<db::Cliente> clientes) {
            ++m_respondidas;
            // Deleting a row also takes it out of the layout. The list has to be cleared with it,
            // because elegirPrimero and eventFilter use its first element.
            qDeleteAll(m_renglones);
            m_renglones.clear();
            for (db::Cliente& c : clientes) {
                // The phone under the name; an empty line without one, so that every row has the same height.
                const QString telefono = c.telefono.value_or(QStringLiteral(" "));
                auto* renglon = new RenglonCliente({c, telefono, std::nullopt});
                // The customer is captured by value: the vector of the answer is gone by the time
                // the row is clicked.
                connect(renglon, &QAbstractButton::clicked, this, [this, c] { terminar(c); });
                // The index is the one of the closing stretch: with three rows and the stretch the
                // count is 4, and the new row goes in at 3, after the others.
                m_capaFilas->insertWidget(m_capaFilas->count() - 1, renglon);
                renglon->show(); // at once: Down may come right after the answer, before the layout's own show
                m_renglones.append(renglon);
            }
            if (!m_renglones.isEmpty()) {
                // Shows which customer Enter would take while the keyboard is still in the search
                // field.
                m_renglones.first()->ponerMarcado(true);
            }
            emit buscado();
            // Carries out an Enter that came too early, once no search is left unanswered. With
            // two searches started, the first answer makes 1 of 2 and waits; the second makes 2 of
            // 2 and chooses from its rows.
            if (m_elegirAlResponder && m_respondidas == m_busquedas) {
                elegirPrimero();
            }
        },
        [this](std::exception_ptr) {
            // A failure counts as an answer too, otherwise the counters would never meet again and
            // Enter would wait for good. The waiting Enter is dropped, since the rows on screen
            // belong to an earlier text.
            ++m_respondidas;
            m_elegirAlResponder = false;
            emit buscado(); // a failed search leaves the rows as they were
        });
}

void SelectorCliente::elegirPrimero() {
    if (m_respondidas < m_busquedas) {
        m_elegirAlResponder = true; // the rows shown are not those of the text typed yet
        return;
    }
    m_elegirAlResponder = false;
    // With no customer found, Enter does nothing and the chooser stays open.
    if (!m_renglones.isEmpty()) {
        terminar(m_renglones.first()->cliente());
    }
}

bool SelectorCliente::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_buscar && evento->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Down && !m_renglones.isEmpty()) {
        // The mark is taken off because the focus now shows where the keyboard is. Returning true
        // keeps the key from the line edit; with no rows the key goes on as usual.
        m_renglones.first()->ponerMarcado(false);
        m_renglones.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

void SelectorCliente::nuevo() {
    // The customer dialog answers later, when the chooser may already be gone, so the callback
    // holds a guarded pointer. If no customer comes back, the chooser stays open for another
    // search.
    QPointer<SelectorCliente> yo(this);
    m_dialogo = mostrarDialogoCliente(this, m_estado, std::nullopt, [yo](std::optional<db::Cliente> cliente) {
        if (cliente && yo) {
            yo->terminar(std::move(cliente));
        }
    });
}

void SelectorCliente::terminar(std::optional<db::Cliente> cliente) {
    // The choice must be stored before accept, which emits finished, and the handler in
    // elegirCliente reads m_elegido right there.
    m_elegido = std::move(cliente);
    accept();
}

SelectorCliente* elegirCliente(QWidget* desde, EstadoApp& estado, AlElegirCliente alTerminar) {
    auto* selector = new SelectorCliente(desde, estado);
    // One handler serves all endings: after "Cancelar" or Esc m_elegido is still empty and the
    // caller gets none. The selector can be read here because deletion on close is deferred until
    // control is back in the event loop. An empty alTerminar is allowed.
    QObject::connect(selector, &QDialog::finished, selector, [selector, alTerminar = std::move(alTerminar)] {
        if (alTerminar) {
            alTerminar(selector->m_elegido);
        }
    });
    // Opens window-modal and returns at once; the result arrives through alTerminar.
    selector->open();
    selector->activateWindow();
    return selector;
}

} // namespace pos::app
