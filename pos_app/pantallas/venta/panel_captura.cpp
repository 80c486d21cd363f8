/*
 * Turns typing into delayed suggestion searches, and Enter or a scan into the signal enviado. A
 * change of the text restarts the timer; when it runs out, buscar queries both catalogues in a
 * database job, and the answer fills m_productos and m_entradas. Those two lists are the state the
 * panel is drawn from: they change together and mostrarSugerencias follows, which redraws the card
 * and then signals.
 */
#include "pantallas/venta/panel_captura.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/venta/captura.h"
#include "pantallas/venta/panel_sugerencias.h"
#include "pantallas/venta/pasos.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace pos::app {

PanelCaptura::PanelCaptura(EstadoApp& estado, ContadorPasos& pasos, QWidget* zona, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_pasos(pasos),
      m_campo(new Campo(QStringLiteral("captura"), QStringLiteral("Código de barras o nombre"))),
      m_panel(new PanelSugerencias(estado, zona)) {
    mostrarAyuda(false);
    m_campo->aceptarCodigos();
    QLineEdit* campo = m_campo->edicion();
    campo->setMinimumHeight(44);
    campo->setFont(fuenteEscalada(campo, 1.1));
    auto* lupa = campo->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(campo, [campo, lupa] { lupa->setIcon(icono(Icono::buscar, colorTextoSecundario(campo->palette()))); });
    connect(campo, &QLineEdit::textChanged, this, [this](const QString& texto) { escribiendo(texto); });
    connect(campo, &QLineEdit::returnPressed, this, [this] { emit enviado(m_campo->edicion()->text()); });
    // A scanned code is sent on directly and never passes through the field, so text being typed
    // stays as it is here.
    auto* escanear = new BotonEscanear([this](const QString& codigo) { emit enviado(codigo); });
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(16, 4, 16, 4);
    fila->addWidget(m_campo, 1);
    fila->addWidget(escanear);
    setFocusProxy(campo);

    m_temporizador.setSingleShot(true);
    m_temporizador.setInterval(kEsperaSugerencias);
    connect(&m_temporizador, &QTimer::timeout, this, [this] {
        // Read when the timer fires: any later key would have restarted or stopped it, so this is
        // the text the typing paused on.
        const QString texto = m_campo->edicion()->text();
        buscar(texto, textoDeBusqueda(texto));
    });
    zona->installEventFilter(this);
    campo->installEventFilter(this);
}

QLineEdit* PanelCaptura::edicion() const {
    return m_campo->edicion();
}

QList<Sugerencia*> PanelCaptura::sugerencias() const {
    return m_panel->sugerencias();
}

void PanelCaptura::escribiendo(const QString& texto) {
    m_panel->marcar(-1);
    m_temporizador.stop();
    if (buscaSugerencias(textoDeBusqueda(texto))) {
        m_temporizador.start();
        return;
    }
    // With both lists empty there is nothing to take down, and skipping the call spares a redraw
    // and a signal on each key.
    if (!m_productos.empty() || !m_entradas.empty()) {
        limpiarSugerencias();
    }
}

std::optional<qint64> PanelCaptura::tomarPrefijo() {
    // Must come before clear(), which would take the prefix away with the rest of the text.
    const auto cantidad = cantidadDelPrefijo(m_campo->edicion()->text());
    m_temporizador.stop();
    m_campo->edicion()->clear();
    limpiarSugerencias();
    return cantidad;
}

void PanelCaptura::vaciar() {
    m_temporizador.stop();
    // Cleared before the field: clear() emits textChanged and so runs escribiendo, which then
    // finds the lists empty and does not signal a second time.
    if (!m_productos.empty() || !m_entradas.empty()) {
        limpiarSugerencias();
    }
    m_campo->edicion()->clear();
}

void PanelCaptura::mostrarAyuda(bool conRenglones) {
    // Short enough for one line of the field at 500 px.
    m_campo->ponerAyuda(conRenglones ? QStringLiteral("↑ ↓ eligen un renglón · 3*código agrega varias piezas")
                                     : QStringLiteral("3*código agrega varias piezas"));
}

bool PanelCaptura::teclaDeSugerencias(const QKeyEvent& tecla) {
    // The keypad's own Enter carries KeypadModifier, so that one is let through; with Shift, Ctrl
    // or Alt held the key is left to others.
    if (m_panel->sugerencias().isEmpty() || (tecla.modifiers() & ~Qt::KeypadModifier)) {
        return false;
    }
    const int marcada = m_panel->marcada();
    switch (tecla.key()) {
    // With 3 suggestions Down goes from -1 to 0, 1 and 2, then min(3, 2) keeps it at 2. The key
    // counts as taken even when the mark does not move.
    case Qt::Key_Down:
        // The last one stays marked.
        m_panel->marcar(std::min(marcada + 1, static_cast<int>(m_panel->sugerencias().size()) - 1));
        return true;
    case Qt::Key_Up:
        // From the first, back to the text: none marked.
        m_panel->marcar(std::max(marcada - 1, -1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // False when none is marked, which leaves Enter to the field and its returnPressed.
        return m_panel->elegirMarcada();
    default:
        return false;
    }
}

// busqueda is what gets searched; textoCampo is the field's whole text, kept to recognise an
// answer that comes too late.
void PanelCaptura::buscar(const QString& textoCampo, const QString& busqueda) {
    using Listas = std::pair<std::vector<db::Producto>, std::vector<db::EntradaCatalogoBase>>;
    auto futuro = m_estado.bd([busqueda](Servicios& s) {
        Listas listas;
        listas.first = s.catalogo.buscar(busqueda, kMaxSugerencias);
        // Products take their places first: with a limit of 8 and 5 products found, 3 are left for
        // base entries.
        const int libres = kMaxSugerencias - static_cast<int>(listas.first.size());
        if (libres > 0) {
            // Asks for up to 12, more than can be shown, because entries whose code already
            // belongs to a product are skipped below.
            for (db::EntradaCatalogoBase& e : s.catalogoBase.buscarTexto(busqueda, 12)) {
                if (static_cast<int>(listas.second.size()) >= libres) {
                    break;
                }
                if (!s.catalogo.esCodigoDeProducto(e.codigo)) {
                    listas.second.push_back(std::move(e));
                }
            }
        }
        return listas;
    });
    entregar(
        futuro, this,
        [this, textoCampo, token = m_pasos.paso(false)](Listas listas) {
            // Only while the field still holds the text that started the search: a capture has cleared it.
            if (m_campo->edicion()->text() != textoCampo) {
                return;
            }
            m_productos = std::move(listas.first);
            m_entradas = std::move(listas.second);
            mostrarSugerencias();
        },
        [token = m_pasos.paso(false)](std::exception_ptr) {
            // A failed search leaves the suggestions as they were.
        });
}

void PanelCaptura::limpiarSugerencias() {
    m_productos.clear();
    m_entradas.clear();
    mostrarSugerencias();
}

void PanelCaptura::mostrarSugerencias() {
    m_panel->mostrar(m_productos, m_entradas);
    // Sent after the panel has its new rows, so a receiver that asks for sugerencias() gets the
    // current ones.
    emit sugerenciasCambiadas();
}

bool PanelCaptura::eventFilter(QObject* objeto, QEvent* evento) {
    // The panel floats over its parent outside any layout, so nothing else would fit it to the new
    // size.
    if (objeto == m_panel->parentWidget() && evento->type() == QEvent::Resize) {
        m_panel->colocar();
    }
    if (objeto == m_campo->edicion() && (evento->type() == QEvent::FocusIn || evento->type() == QEvent::FocusOut)) {
        m_panel->verMarca(evento->type() == QEvent::FocusIn);
    }
    // The events are only watched here; the field and the area still have to handle them.
    return QWidget::eventFilter(objeto, evento);
}

} // namespace pos::app
