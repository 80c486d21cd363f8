#include "widgets/filtro_campos.h"

#include "widgets/campos.h"
#include "widgets/escaner.h"
#include "widgets/mensajes.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace pos::app {

namespace {

// What a person fills in on one line. A multi-line text is left to Tab: Enter is a line break there, so Enter
// would never leave it.
bool esCampo(const QWidget* w) {
    if (const auto* linea = qobject_cast<const QLineEdit*>(w)) {
        return !linea->isReadOnly();
    }
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool puedeRecibir(const QWidget* w, const QWidget* ventana) {
    return w->window() == ventana && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           esCampo(w);
}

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

bool esDigito(const QKeyEvent& tecla) {
    return !tecla.isAutoRepeat() && tecleaDigito(tecla);
}

// What is left of a code a window change cut short is a scan's with at least this many digits: with the key that ends
// them, more keys at a scanner's pace than a person ever types in a row.
constexpr qsizetype kDigitosTrasCambioDeVentana = 4;

// A key held down repeats well within this (after the keyboard's first pause, some 250 to 660 ms, every 30 to 50 ms).
constexpr qint64 kRepeticionMaxima = 1000;

class FiltroCampos : public QObject {
public:
    explicit FiltroCampos(QObject* padre) : QObject(padre) {
        m_silencio.setSingleShot(true);
        m_silencio.setInterval(static_cast<int>(kPausaMaximaReenvio));
        connect(&m_silencio, &QTimer::timeout, this, [this] { alSilencio(); });
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (menuRepetido(objeto, evento)) {
            return true;
        }
        if (evento->type() == QEvent::ShortcutOverride && objeto->isWidgetType()) {
            tapada(static_cast<QWidget*>(objeto), *static_cast<QKeyEvent*>(evento));
        }
        if (evento->type() != QEvent::KeyPress || !objeto->isWidgetType()) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        m_eventoFin = nullptr;
        if (auto* w = static_cast<QWidget*>(objeto);
            primeraParada(w) && (repeticionAjena(w, *tecla) || restoDelFin(*tecla) || escaneoEnControl(w, *tecla))) {
            return true;
        }
        const int k = tecla->key();
        const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
        const bool tab = k == Qt::Key_Tab || k == Qt::Key_Backtab;
        if ((!enter && !tab) || (tecla->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
            return false;
        }
        auto* w = static_cast<QWidget*>(objeto);
        // A scanner ends a code with Enter (or Tab): the field that takes no codes, of one line or many, keeps it
        // from going anywhere.
        if (auto* campo = qobject_cast<CampoFormulario*>(w->parentWidget()); campo && campo->editor() == w) {
            if (campo->rechazarEscaneo(*tecla, m_eventoFin == evento ? m_codigoFin : QString())) {
                return true;
            }
        }
        if (!enter || (tecla->modifiers() & ~Qt::KeypadModifier) || !esCampo(w) ||
            !w->window()->property(kPropiedadEnterAvanza).toBool()) {
            return false;
        }
        if (auto* lista = qobject_cast<QComboBox*>(w); lista && lista->view() && lista->view()->isVisible()) {
            return false; // Enter chooses in the open list
        }
        QWidget* siguiente = siguienteCampo(w);
        if (!siguiente) {
            return false; // the last field: Enter goes on to the window's default button
        }
        // As after Tab: the field shows that it has the keyboard (a choice or a tick box draws its ring only once the
        // window was walked by keys), and comes into view where the form scrolls.
        siguiente->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        siguiente->setFocus(Qt::TabFocusReason);
        for (QWidget* padre = siguiente->parentWidget(); padre && !padre->isWindow(); padre = padre->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(padre); area && area->widget()) {
                // The whole field, not only its text cursor (what ensureWidgetVisible would keep in sight).
                const QPoint centro = siguiente->mapTo(area->widget(), siguiente->rect().center());
                area->ensureVisible(centro.x(), centro.y(), 8, siguiente->height() / 2 + 8);
            }
        }
        return true;
    }

private:
    // Whether the key is at the first widget it reaches, the one with the keyboard: not on its way on to the parents
    // of one that let it pass, nor a key a widget sent on to another (counted where it first came).
    static bool primeraParada(const QWidget* w) {
        const QWidget* foco = QApplication::focusWidget();
        return !teclaReenviada() && (w == foco || (!foco && w->isWindow()));
    }

    // Follows every key typed in the program wherever it goes, in every window: a scanner's keys are one burst even
    // when a window opens or closes under them (the dialog that the code before opened). Stops the key that ends a scan
    // on a control that takes no text (see avisoDeEscaneo); whether it stopped it, or held it back.
    bool escaneoEnControl(QWidget* w, const QKeyEvent& tecla) {
        if (m_conVentana && !m_ventanaRafaga) {
            m_rafaga.olvidar();
        }
        // A window that opens under a scan may lose some of its keys (those typed before it has the keyboard): what
        // is left of a code is a scan's still, when it came at a scanner's pace across the change of window.
        const bool esCodigo = esCodigoEscaneado(m_rafaga.digitos()) ||
                              (m_partida && m_rafaga.digitos().size() >= kDigitosTrasCambioDeVentana);
        if (terminaCodigo(tecla) && esCodigo && m_rafaga.alRitmoCon(tecla.timestamp())) {
            const QString codigo = m_rafaga.digitos();
            m_eventoFin = &tecla;
            m_codigoFin = codigo;
            m_rafaga.olvidar();
            devolverComienzo(w);
            m_silencio.stop();
            m_fin = tecla.timestamp();
            m_hayFin = true;
            // The digits held back were the code's: the control never gets them.
            m_retenidas.clear();
            if (tomaTexto(w)) {
                if (auto* busqueda = qobject_cast<QLineEdit*>(w); busqueda && esCampoDeBusqueda(busqueda)) {
                    buscarSoloCodigo(busqueda, codigo);
                }
                return false;
            }
            rechazar(w, codigo);
            return true;
        }
        const bool digito = esDigito(tecla);
        // Digits typed into a window that is gone since are no part of what comes now.
        if (m_conVentana && !m_ventanaRafaga) {
            m_rafaga.olvidar();
        }
        const QWidget* ventanaAntes = m_conVentana ? m_ventanaRafaga.data() : nullptr;
        m_conVentana = digito;
        m_ventanaRafaga = w->window();
        const bool nueva = m_rafaga.anotar(tecla);
        if (nueva || !digito) {
            m_partida = false;
            m_comienzo = {};
        } else if (ventanaAntes && ventanaAntes != w->window()) {
            m_partida = true;
        }
        if (auto* campo = qobject_cast<QLineEdit*>(w); digito && !m_partida && campo) {
            if (m_comienzo.campo != campo) {
                m_comienzo = {campo, campo->text(), QString()};
            }
            m_comienzo.digitos += tecla.text();
        }
        if (nueva) {
            m_lista = nullptr;
        }
        if (auto* lista = qobject_cast<QAbstractItemView*>(w); digito && lista && m_lista != lista) {
            // The row the list had marked before the first of the digits that reached it.
            m_lista = lista;
            m_marcada = QPersistentModelIndex(lista->currentIndex());
        }
        // What was held back goes to its control, before this key, once it can no longer be a scan's.
        if (!m_retenidas.empty() && ((!digito && !esModificador(tecla)) || (digito && (nueva || w != m_retenidasEn)) ||
                                     !m_rafaga.puedeSerEscaneo())) {
            soltar();
        }
        if (digito) {
            m_silencio.start();
            if (actuaConDigitos(w) && m_rafaga.puedeSerEscaneo()) {
                m_retenidasEn = w;
                m_retenidas.emplace_back(tecla.clone());
                return true;
            }
        } else if (!esModificador(tecla)) {
            m_silencio.stop();
        }
        return false;
    }

    // A key typed into a window that a dialog just opened over (before the dialog has the keyboard) never reaches it:
    // it goes no further than the question whether it is a shortcut. A scan's digit is counted there all the same.
    void tapada(const QWidget* w, const QKeyEvent& tecla) {
        const QWidget* modal = QApplication::activeModalWidget();
        if (!modal || w != QApplication::focusWidget() || w->window() == modal || modal->isAncestorOf(w)) {
            return;
        }
        if (esDigito(tecla)) {
            if (m_conVentana && !m_ventanaRafaga) {
                m_rafaga.olvidar();
            }
            m_conVentana = true;
            m_ventanaRafaga = w->window();
            if (m_rafaga.anotar(tecla)) {
                m_partida = false;
            }
            m_silencio.start();
        }
    }

    // Presses and chooses nothing with a scan ended on `control`, and says so in its window.
    void rechazar(QWidget* control, const QString& codigo) {
        // A list keeps the row it had marked before the digits (a name that starts with one would move it).
        if (m_lista == control && m_marcada.isValid()) {
            m_lista->setCurrentIndex(m_marcada);
        }
        m_lista = nullptr;
        avisarEnVentana(control, avisoDeEscaneoEn(control, codigo));
    }

    // The digits held back, each to its control as it came: a person's.
    void soltar() {
        auto teclas = std::exchange(m_retenidas, {});
        for (auto& t : teclas) {
            if (!m_retenidasEn) {
                break;
            }
            reenviarTecla(m_retenidasEn, *t);
        }
    }

    // No key came for longer than a scanner pauses: digits that make a code at a scanner's pace were a scan with no key
    // after it (a scanner set so). A control never gets them and says so, and a search searches for that code alone.
    // Anything else held back was a person's, and acts now.
    void alSilencio() {
        const QString codigo = m_rafaga.digitos();
        if (!esCodigoEscaneado(codigo) || !m_rafaga.alRitmo()) {
            soltar();
            return;
        }
        QWidget* control = m_retenidas.empty() ? QApplication::focusWidget() : m_retenidasEn.data();
        m_retenidas.clear();
        if (control) {
            devolverComienzo(control);
        }
        if (!control) {
            return;
        }
        if (auto* busqueda = qobject_cast<QLineEdit*>(control); busqueda && esCampoDeBusqueda(busqueda)) {
            buscarSoloCodigo(busqueda, codigo);
        } else if (!tomaTexto(control)) {
            m_rafaga.olvidar();
            rechazar(control, codigo);
        }
    }

    // A scan that began in one window and ended in another (the dialog its first digits' window opened meanwhile)
    // leaves nothing in the field it began in: the field gets back the text it had before the scan, while it holds
    // just that and the scan's digits (a person who typed there since keeps what they typed).
    void devolverComienzo(const QWidget* fin) {
        const Comienzo c = std::exchange(m_comienzo, {});
        if (m_partida && c.campo && c.campo->window() != fin->window() && c.campo->text() == c.antes + c.digitos) {
            c.campo->setText(c.antes);
        }
    }

    // A scanner may end a code with two keys (CR LF, CR Tab): the second one, right after the first, is the scan's
    // too, and goes nowhere. Whether this is one. A keyboard reports a key pressed again at its next poll at the
    // soonest: a key with the same time as the one before it (or none) is no scanner's second key.
    bool restoDelFin(const QKeyEvent& tecla) {
        if (!m_hayFin || esModificador(tecla)) {
            return false;
        }
        m_hayFin = false;
        const quint64 ahora = tecla.timestamp();
        return sufijoDeCodigo(tecla) && ahora > m_fin && ahora - m_fin <= kPausaMaximaReenvio;
    }

    // The menu a held menu key asks for again with each repeat: the window system asks for one with every press of
    // the key, before the key itself. The first one goes on (to the parents of a widget that has no menu); whether this
    // is a repeat's.
    bool menuRepetido(QObject* objeto, QEvent* evento) {
        if (evento->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Menu &&
            !static_cast<QKeyEvent*>(evento)->isAutoRepeat()) {
            m_menuAbajo = false;
        }
        if (evento->type() != QEvent::ContextMenu ||
            static_cast<QContextMenuEvent*>(evento)->reason() != QContextMenuEvent::Keyboard ||
            !objeto->isWidgetType()) {
            return false;
        }
        auto* w = static_cast<QWidget*>(objeto);
        const bool sigue = evento == m_menu && m_menuEn && w != m_menuEn && w->isAncestorOf(m_menuEn);
        m_menuEn = w;
        if (sigue) {
            return false;
        }
        // A press whose key never came back up to us (its release went to a window a dialog covers) is no longer
        // held a second later: a held key repeats sooner.
        if (m_menuAbajo && m_menuReloj.isValid() && m_menuReloj.elapsed() < kRepeticionMaxima) {
            m_menuReloj.restart();
            return true;
        }
        m_menuAbajo = true;
        m_menu = evento;
        m_menuReloj.restart();
        return false;
    }

    // A key held down acts where it was first pressed: its repeats never reach a window that was not the one it was
    // pressed in (the dialog the first press opened, the screen under the dialog it closed). Whether this is one.
    bool repeticionAjena(const QWidget* w, const QKeyEvent& tecla) {
        m_menuAbajo = tecla.key() == Qt::Key_Menu;
        if (m_menuAbajo) {
            m_menuReloj.restart();
        }
        if (!tecla.isAutoRepeat()) {
            m_sostenida = tecla.key();
            m_ventanaSostenida = w->window();
            return false;
        }
        return tecla.key() == m_sostenida && w->window() != m_ventanaSostenida;
    }

    RafagaDigitos m_rafaga;
    QPointer<QWidget> m_ventanaRafaga; // the window of the last key, when a digit
    bool m_conVentana = false;
    bool m_partida = false; // the digits in a row came into more than one window
    // The field of the window a burst began in, its text before the burst's first digit and the digits it got.
    struct Comienzo {
        QPointer<QLineEdit> campo;
        QString antes;
        QString digitos;
    } m_comienzo;
    QTimer m_silencio; // since the last digit
    // The digits held back from a control that a digit changes, and the control.
    std::vector<std::unique_ptr<QKeyEvent>> m_retenidas;
    QPointer<QWidget> m_retenidasEn;
    const QEvent* m_eventoFin = nullptr; // the key that ended the last scan, and its code
    QString m_codigoFin;
    quint64 m_fin = 0; // when the key that ended the last scan came, while the key after it has not
    bool m_hayFin = false;
    int m_sostenida = 0; // the last key pressed, and the window it was pressed in
    QPointer<QWidget> m_ventanaSostenida;
    bool m_menuAbajo = false;       // the menu key was pressed last and is still down
    const QEvent* m_menu = nullptr; // the menu it asked for first, on its way, and where it is
    QPointer<QWidget> m_menuEn;
    QElapsedTimer m_menuReloj;           // since the menu key or its menu last came
    QPointer<QAbstractItemView> m_lista; // the list the digits came to, and the row it had marked then
    QPersistentModelIndex m_marcada;
};

} // namespace

void instalarFiltroCampos() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    const QString nombre = QStringLiteral("filtroCampos");
    auto* filtro = app->findChild<QObject*>(nombre, Qt::FindDirectChildrenOnly);
    if (!filtro) {
        filtro = new FiltroCampos(app);
        filtro->setObjectName(nombre);
    }
    // Application filters see a key before the widget's own filters and handlers, the one installed last first:
    // installed again, it goes before the program's other filters of keys (Tab, Enter on buttons).
    app->installEventFilter(filtro);
}

QWidget* siguienteCampo(QWidget* campo) {
    QWidget* ventana = campo->window();
    QList<QWidget*> campos;
    for (QWidget* w : ventana->findChildren<QWidget*>()) {
        if (w == campo || puedeRecibir(w, ventana)) {
            campos.append(w);
        }
    }
    const auto donde = [ventana](const QWidget* w) { return w->mapTo(ventana, QPoint(0, 0)); };
    std::stable_sort(campos.begin(), campos.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = donde(a);
        const QPoint pb = donde(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const qsizetype aqui = campos.indexOf(campo);
    return aqui >= 0 && aqui + 1 < campos.size() ? campos.at(aqui + 1) : nullptr;
}

} // namespace pos::app
