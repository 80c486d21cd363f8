#include "widgets/filtro_escaneo.h"

#include "widgets/campos.h"
#include "widgets/escaner.h"
#include "widgets/mensajes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace pos::app {

namespace {

// Whether the widget takes a text typed into it: a line or lines, a choice one writes. A number, a date or a time is
// no text: its digits are its own, never a code's.
bool tomaTexto(const QWidget* w) {
    if (const auto* linea = qobject_cast<const QLineEdit*>(w)) {
        return !linea->isReadOnly();
    }
    if (const auto* texto = qobject_cast<const QPlainTextEdit*>(w)) {
        return !texto->isReadOnly();
    }
    if (const auto* texto = qobject_cast<const QTextEdit*>(w)) {
        return !texto->isReadOnly();
    }
    if (const auto* lista = qobject_cast<const QComboBox*>(w)) {
        return lista->isEditable();
    }
    return false;
}

// Whether a digit changes the control at once: a closed list chooses the entry its text starts with, a number, a date
// or a time takes it. Such a control gets its digits only once they are known to be a person's.
bool actuaConDigitos(const QWidget* w) {
    if (const auto* lista = qobject_cast<const QComboBox*>(w)) {
        return !lista->isEditable();
    }
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

quintptr identidad(const QWidget* w) {
    return reinterpret_cast<quintptr>(w);
}

} // namespace

FiltroEscaneo::FiltroEscaneo(QObject* padre) : QObject(padre) {
    m_silencio.setSingleShot(true);
    m_silencio.setTimerType(Qt::PreciseTimer);
    connect(&m_silencio, &QTimer::timeout, this, [this] { alSilencio(); });
}

void FiltroEscaneo::esperarSilencio(int ms) {
    m_silencio.start(ms);
    m_desdeUltima.start();
}

void FiltroEscaneo::mirarSilencio(const RespuestaEscaneo& r) {
    if (r.mirarEn > 0) {
        esperarSilencio(r.mirarEn);
    } else if (r.noMirar) {
        m_silencio.stop();
    }
}

bool FiltroEscaneo::eventFilter(QObject* objeto, QEvent* evento) {
    if (m_regla.reteniendo()) {
        antesDeActuar(objeto, evento);
    }
    if (!objeto->isWidgetType()) {
        return false;
    }
    auto* w = static_cast<QWidget*>(objeto);
    if (evento->type() == QEvent::ShortcutOverride) {
        tapada(w, *static_cast<QKeyEvent*>(evento));
        return false;
    }
    if (evento->type() != QEvent::KeyPress) {
        return false;
    }
    auto* tecla = static_cast<QKeyEvent*>(evento);
    m_eventoFin = nullptr;
    if (primeraParada(w) && this->tecla(w, *tecla)) {
        return true;
    }
    // A scanner ends a code with Enter (or Tab): the field that takes no codes, of one line or many, keeps it from
    // going anywhere.
    const int k = tecla->key();
    const bool fin = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab;
    if (!fin || (tecla->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        return false;
    }
    auto* campo = qobject_cast<CampoFormulario*>(w->parentWidget());
    return campo && campo->editor() == w &&
           campo->rechazarEscaneo(*tecla, m_eventoFin == evento ? m_codigoFin : QString());
}

// Digits held back are never overtaken: they reach their control before a click, before the keyboard leaves it (to
// another control or another window) and before a key that would let them go acts as a shortcut (Ctrl+S saving,
// Alt+letter, Esc closing a page): such a key is asked whether it is a shortcut before it comes as a key, and a
// shortcut never comes as one.
void FiltroEscaneo::antesDeActuar(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        soltar();
        break;
    case QEvent::FocusOut:
        if (objeto == m_retenidasEn) {
            soltar();
        }
        break;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        if (m_retenidasEn && objeto == m_retenidasEn->window()) {
            soltar();
        }
        break;
    case QEvent::ShortcutOverride:
        if (objeto->isWidgetType() && primeraParada(static_cast<QWidget*>(objeto)) &&
            m_regla.probar(hechos(static_cast<QWidget*>(objeto), *static_cast<QKeyEvent*>(evento))).soltar) {
            soltar();
        }
        break;
    default:
        break;
    }
}

TeclaEscaneo FiltroEscaneo::hechos(const QWidget* w, const QKeyEvent& tecla) const {
    TeclaEscaneo t = teclaEscaneo(tecla);
    t.ventana = identidad(w->window());
    t.control = identidad(w);
    t.actuaConDigito = actuaConDigitos(w);
    t.boton = qobject_cast<const QAbstractButton*>(w) != nullptr;
    return t;
}

void FiltroEscaneo::antesDeLaRegla() {
    if (m_regla.ventana() != 0 && !m_ventana) {
        m_regla.ventanaCerrada();
    }
}

void FiltroEscaneo::despuesDeLaRegla(QWidget* w) {
    if (m_regla.ventana() == identidad(w->window())) {
        m_ventana = w->window();
    }
}

bool FiltroEscaneo::tecla(QWidget* w, QKeyEvent& tecla) {
    using Accion = RespuestaEscaneo::Accion;
    antesDeLaRegla();
    const TeclaEscaneo t = hechos(w, tecla);
    const RespuestaEscaneo r = m_regla.tecla(t);
    despuesDeLaRegla(w);
    if (r.accion == Accion::descartar) {
        return true;
    }
    mirarSilencio(r);
    if (r.accion == Accion::escaneo) {
        m_eventoFin = &tecla;
        m_codigoFin = r.codigo;
        devolverComienzo(w, r.partido);
        m_retenidas.clear();
        if (tomaTexto(w)) {
            if (auto* busqueda = qobject_cast<QLineEdit*>(w); busqueda && esCampoDeBusqueda(busqueda)) {
                buscarSoloCodigo(busqueda, r.codigo);
            }
            return false;
        }
        rechazar(w, r.codigo);
        return true;
    }
    const bool digito = t.esDigito();
    if (r.empieza || !digito) {
        m_comienzo = {};
    }
    if (auto* campo = qobject_cast<QLineEdit*>(w); digito && !m_regla.partida() && campo) {
        if (m_comienzo.campo != campo) {
            m_comienzo = {campo, campo->text(), QString()};
        }
        m_comienzo.digitos += tecla.text();
    }
    if (r.empieza) {
        m_lista = nullptr;
    }
    if (auto* lista = qobject_cast<QAbstractItemView*>(w); digito && lista && m_lista != lista) {
        // The row the list had marked before the first of the digits that reached it.
        m_lista = lista;
        m_marcada = QPersistentModelIndex(lista->currentIndex());
    }
    if (r.soltar) {
        soltar();
    }
    if (r.accion == Accion::retener) {
        m_retenidasEn = w;
        m_retenidas.emplace_back(tecla.clone());
        return true;
    }
    return false;
}

// A key typed into a window that a dialog just opened over (before the dialog has the keyboard) never reaches it: it
// goes no further than the question whether it is a shortcut. A scan's digit is counted there all the same; and when
// the key that ends a scan went nowhere so, the dialog in front says so, as if the scan had ended on what has the
// keyboard there (a question's button): the person sees the dialog, not the window under it.
void FiltroEscaneo::tapada(QWidget* w, const QKeyEvent& tecla) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || w != QApplication::focusWidget() || w->window() == modal || modal->isAncestorOf(w)) {
        return;
    }
    const TeclaEscaneo t = hechos(w, tecla);
    if (t.esDigito()) {
        antesDeLaRegla();
        mirarSilencio(m_regla.tapada(t));
        despuesDeLaRegla(w);
        return;
    }
    QWidget* enFrente = modal->focusWidget() ? modal->focusWidget() : modal;
    if (!t.fin || tomaTexto(enFrente) || m_regla.probar(t).accion != RespuestaEscaneo::Accion::escaneo) {
        return;
    }
    antesDeLaRegla();
    const RespuestaEscaneo r = m_regla.tecla(t);
    despuesDeLaRegla(w);
    mirarSilencio(r);
    m_retenidas.clear();
    devolverComienzo(enFrente, true);
    rechazar(enFrente, r.codigo);
}

// Presses and chooses nothing with a scan ended on `control`, and says so in its window.
void FiltroEscaneo::rechazar(QWidget* control, const QString& codigo) {
    // A list keeps the row it had marked before the digits (a name that starts with one would move it).
    if (m_lista == control && m_marcada.isValid()) {
        m_lista->setCurrentIndex(m_marcada);
    }
    m_lista = nullptr;
    // An open menu or a list's open entries say it in the window under them (a sheet that pops up has a bar of its
    // own).
    QWidget* donde = control;
    while (esEmergenteSinBarra(donde->window()) && donde->window()->parentWidget()) {
        donde = donde->window()->parentWidget();
    }
    avisarEnVentana(donde, avisoDeEscaneoEn(control, codigo));
}

// The digits held back, each to its control as it came: a person's.
void FiltroEscaneo::soltar() {
    m_regla.soltadas();
    auto teclas = std::exchange(m_retenidas, {});
    for (auto& t : teclas) {
        if (!m_retenidasEn) {
            break;
        }
        reenviarTecla(m_retenidasEn, *t);
    }
}

// No key came for longer than a scanner pauses: a control never gets the digits of a scan with no key after it, and
// says so, and a search searches for that code alone. Anything else held back was a person's, and acts now.
//
// The timer only says when to look: the rule tells a silence by the keys' own times, and looks again when the timer
// rang late (the keys that came meanwhile may not have been read yet).
void FiltroEscaneo::alSilencio() {
    const qint64 retraso = m_desdeUltima.elapsed() - m_silencio.interval();
    const RespuestaSilencio r = m_regla.silencio(static_cast<quint64>(std::max<qint64>(0, retraso)));
    if (r.mirarOtraVezEn > 0) {
        esperarSilencio(r.mirarOtraVezEn);
        return;
    }
    if (!r.escaneo) {
        soltar();
        return;
    }
    QWidget* control = m_retenidas.empty() ? QApplication::focusWidget() : m_retenidasEn.data();
    m_retenidas.clear();
    if (!control) {
        return;
    }
    devolverComienzo(control, r.partido);
    if (auto* busqueda = qobject_cast<QLineEdit*>(control); busqueda && esCampoDeBusqueda(busqueda)) {
        buscarSoloCodigo(busqueda, r.codigo);
    } else if (!tomaTexto(control)) {
        rechazar(control, r.codigo);
    }
}

// A scan that began in one window and ended in another (the dialog its first digits' window opened meanwhile) leaves
// nothing in the field it began in: the field gets back the text it had before the scan, while it holds just that and
// the scan's digits (a person who typed there since keeps what they typed).
void FiltroEscaneo::devolverComienzo(const QWidget* fin, bool partido) {
    const Comienzo c = std::exchange(m_comienzo, {});
    if (partido && c.campo && c.campo->window() != fin->window() && c.campo->text() == c.antes + c.digitos) {
        c.campo->setText(c.antes);
    }
}

} // namespace pos::app
