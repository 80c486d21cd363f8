#include "widgets/teclado.h"

#include "widgets/escaner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace pos::app {

namespace {

bool esEnter(const QKeyEvent* tecla) {
    return (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
           !(tecla->modifiers() & ~Qt::KeypadModifier);
}

// Sees Enter once the focused button (and whatever watches it) has let it pass: the key going on from the button to
// one of its parents means the button had nothing to do with it, so the button is pressed instead. Only a key that
// reached the button first counts: one that a field passed on after moving the keyboard to a button does not.
class FiltroEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress || !esEnter(static_cast<QKeyEvent*>(evento))) {
            return false;
        }
        auto* donde = qobject_cast<QWidget*>(objeto);
        if (donde && donde == QApplication::focusWidget()) {
            // The key's first stop: the widget with the keyboard.
            auto* boton = qobject_cast<QAbstractButton*>(donde);
            const bool cuenta = boton && !qobject_cast<QCheckBox*>(boton) && !qobject_cast<QRadioButton*>(boton);
            m_boton = cuenta ? boton : nullptr;
            m_evento = evento;
            return false;
        }
        QAbstractButton* boton = m_boton;
        if (!boton || evento != m_evento || !donde || !donde->isAncestorOf(boton) || !boton->hasFocus() ||
            !boton->isEnabled() || !boton->isVisible()) {
            return false;
        }
        m_boton = nullptr;
        evento->accept();
        boton->click();
        return true;
    }

private:
    QPointer<QAbstractButton> m_boton;
    const QEvent* m_evento = nullptr;
};

// Enter on an option of a choice: chosen, then the form goes on.
class EnterEnOpcion : public QObject {
public:
    EnterEnOpcion(QAbstractButton* opcion, std::function<void()> seguir)
        : QObject(opcion), m_opcion(opcion), m_seguir(std::move(seguir)) {
        opcion->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != m_opcion || evento->type() != QEvent::KeyPress || !esEnter(static_cast<QKeyEvent*>(evento)) ||
            !m_opcion->isEnabled()) {
            return false;
        }
        m_opcion->click();
        m_seguir();
        return true;
    }

private:
    QAbstractButton* m_opcion;
    std::function<void()> m_seguir;
};

bool esParada(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled();
}

// The visible children of a container in the order they show: by rows, a row being the children that reach below the
// top of the first one not yet placed, and from left to right within a row.
QList<QWidget*> hijosEnOrden(const QWidget* padre) {
    QList<QWidget*> hijos;
    for (QWidget* h : padre->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!h->isWindow() && h->isVisible()) {
            hijos.append(h);
        }
    }
    std::stable_sort(hijos.begin(), hijos.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget*> orden;
    qsizetype inicio = 0;
    while (inicio < hijos.size()) {
        int fondo = hijos[inicio]->geometry().bottom();
        qsizetype fin = inicio + 1;
        while (fin < hijos.size() && hijos[fin]->geometry().top() <= fondo) {
            fondo = std::max(fondo, hijos[fin]->geometry().bottom());
            ++fin;
        }
        QList<QWidget*> fila = hijos.mid(inicio, fin - inicio);
        std::stable_sort(fila.begin(), fila.end(), [](const QWidget* a, const QWidget* b) {
            return a->geometry().left() < b->geometry().left();
        });
        orden.append(fila);
        inicio = fin;
    }
    return orden;
}

// A list that holds nothing: a list of items without a row, or a scrolled area whose content lays out rows and shows
// none of them (a search that found nothing, or before its first key). There is nothing to choose or to scroll in it.
// A content that is one widget of its own, laying out nothing (a ticket's text in a label), is what the area shows.
bool listaVacia(const QWidget* w) {
    if (const auto* vista = qobject_cast<const QAbstractItemView*>(w)) {
        return !vista->model() || vista->model()->rowCount(vista->rootIndex()) == 0;
    }
    const auto* area = qobject_cast<const QScrollArea*>(w);
    if (!area) {
        return false;
    }
    const QWidget* contenido = area->widget();
    if (!contenido) {
        return true;
    }
    if (!contenido->layout()) {
        return false;
    }
    const QList<QWidget*> hijos = contenido->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::ranges::none_of(hijos, [contenido](const QWidget* h) { return h->isVisibleTo(contenido); });
}

void recogerParadas(const QWidget* padre, const QWidget* foco, QList<QWidget*>& paradas) {
    for (QWidget* h : hijosEnOrden(padre)) {
        const qsizetype antes = paradas.size();
        paradas.append(h);
        recogerParadas(h, foco, paradas);
        // A scrolled area is a stop of its own only when nothing inside it is one: then the arrows scroll it. A list
        // with nothing in it is none: Tab goes on to what can be done instead (a new customer, a button).
        const bool areaConParadas = qobject_cast<QAbstractScrollArea*>(h) && paradas.size() > antes + 1;
        if (h != foco && (!esParada(h) || areaConParadas || listaVacia(h))) {
            paradas.removeAt(antes);
        }
    }
}

// Widgets that use Tab themselves: a date field goes through its day, month and year, a text box may take the tab.
bool usaTab(const QWidget* w) {
    if (qobject_cast<const QDateTimeEdit*>(w)) {
        return true;
    }
    if (const auto* texto = qobject_cast<const QPlainTextEdit*>(w)) {
        return !texto->tabChangesFocus();
    }
    if (const auto* texto = qobject_cast<const QTextEdit*>(w)) {
        return !texto->tabChangesFocus() && !texto->isReadOnly();
    }
    return false;
}

class FiltroTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        const bool adelante = tecla->key() == Qt::Key_Tab && !(tecla->modifiers() & Qt::ShiftModifier);
        const bool atras = tecla->key() == Qt::Key_Backtab ||
                           (tecla->key() == Qt::Key_Tab && (tecla->modifiers() & Qt::ShiftModifier));
        QWidget* foco = QApplication::focusWidget();
        if ((!adelante && !atras) ||
            (tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || objeto != foco ||
            usaTab(foco)) {
            return false;
        }
        // Where everything stands now: a field just shown (a choice that brought its own field) is placed first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<QWidget*> paradas = paradasTab(foco->window(), foco);
        const qsizetype aqui = paradas.indexOf(foco);
        QWidget* siguiente = nullptr;
        for (qsizetype paso = 1; paso <= paradas.size() && !siguiente; ++paso) {
            QWidget* w =
                paradas[((aqui + (adelante ? paso : -paso)) % paradas.size() + paradas.size()) % paradas.size()];
            if (w != foco && esParada(w)) {
                siguiente = w;
            }
        }
        if (!siguiente) {
            // The one stop of its window keeps the keyboard: the toolkit's own order would take it to what is no
            // stop (an empty list).
            return esParada(foco);
        }
        siguiente->setFocus(adelante ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        for (QWidget* w = siguiente->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(siguiente, 8, 16);
            }
        }
        return true;
    }
};

} // namespace

QList<QWidget*> paradasTab(QWidget* ventana, const QWidget* foco) {
    QList<QWidget*> paradas;
    if (ventana) {
        recogerParadas(ventana, foco, paradas);
    }
    return paradas;
}

void instalarTabVisual() {
    static QPointer<FiltroTab> filtro;
    if (!filtro && QCoreApplication::instance()) {
        filtro = new FiltroTab(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filtro);
    }
}

void escapePulsa(QWidget* pagina, QAbstractButton* atras) {
    auto* atajo = new QShortcut(QKeySequence(Qt::Key_Escape), pagina);
    atajo->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(atajo, &QShortcut::activated, atras, &QAbstractButton::click);
}

void enterEligeYSigue(QAbstractButton* opcion, std::function<void()> seguir) {
    new EnterEnOpcion(opcion, std::move(seguir));
}

bool llevarTeclaAlCampo(QLineEdit* campo, QKeyEvent* evento) {
    const QString texto = evento->text();
    if (!campo->isVisible() || !campo->isEnabled() || campo->hasFocus() || texto.size() != 1 ||
        !texto.front().isLetterOrNumber() || (evento->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        return false;
    }
    campo->setFocus(Qt::OtherFocusReason);
    // The same key, at the time it was pressed: the field tells a scanner from a person by the keys' pace.
    QKeyEvent copia(evento->type(), evento->key(), evento->modifiers(), evento->nativeScanCode(),
                    evento->nativeVirtualKey(), evento->nativeModifiers(), texto, evento->isAutoRepeat(),
                    evento->count());
    copia.setTimestamp(evento->timestamp());
    reenviarTecla(campo, copia);
    evento->accept();
    return true;
}

namespace {

// Keys a control inside the filtered widget left to it go on to the field.
class TeclasAlCampo : public QObject {
public:
    TeclasAlCampo(QWidget* raiz, QLineEdit* campo) : QObject(raiz), m_raiz(raiz), m_campo(campo) {
        raiz->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        return objeto == m_raiz && evento->type() == QEvent::KeyPress && m_campo &&
               llevarTeclaAlCampo(m_campo, static_cast<QKeyEvent*>(evento));
    }

private:
    QObject* m_raiz;
    QPointer<QLineEdit> m_campo;
};

} // namespace

void teclasAlCampo(QWidget* raiz, QLineEdit* campo) {
    new TeclasAlCampo(raiz, campo);
}

void atajoGuardar(QWidget* pagina, std::function<void()> guardar) {
    auto* atajo = new QShortcut(QKeySequence::Save, pagina);
    atajo->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(atajo, &QShortcut::activated, pagina, std::move(guardar));
}

void instalarEnterEnBotones() {
    static QPointer<FiltroEnter> filtro;
    if (!filtro && QCoreApplication::instance()) {
        filtro = new FiltroEnter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filtro);
    }
}

QList<QAbstractButton*> filasHermanas(const QAbstractButton* fila) {
    QList<QAbstractButton*> filas;
    const QWidget* padre = fila->parentWidget();
    if (!padre) {
        return filas;
    }
    for (QAbstractButton* otra : padre->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (otra->metaObject() == fila->metaObject() && !otra->isHidden() && otra->isEnabled()) {
            filas << otra;
        }
    }
    std::stable_sort(filas.begin(), filas.end(),
                     [](const QAbstractButton* a, const QAbstractButton* b) { return a->y() < b->y(); });
    return filas;
}

void llevarALaVista(QWidget* fila) {
    for (QWidget* w = fila->parentWidget(); w; w = w->parentWidget()) {
        if (auto* desplazable = qobject_cast<QScrollArea*>(w)) {
            desplazable->ensureWidgetVisible(fila, 0, 0);
            return;
        }
    }
}

namespace {

// Ties a search field to the list under it, as a child of the widget that holds the rows: the rows find it among the
// children of the widgets above them.
class CampoSobreLista : public QObject {
public:
    CampoSobreLista(QLineEdit* campo, QWidget* lista) : QObject(lista), m_campo(campo), m_lista(lista) {
        campo->installEventFilter(this);
    }

    QAbstractButton* primeraFila() const {
        for (QWidget* w : paradasTab(m_lista)) {
            if (auto* fila = qobject_cast<QAbstractButton*>(w)) {
                return fila;
            }
        }
        return nullptr;
    }

    bool subir(QWidget* fila) const {
        auto* campo = qobject_cast<QWidget*>(m_campo.data());
        if (!campo || !campo->isVisible() || !campo->isEnabled() || primeraFila() != fila) {
            return false;
        }
        campo->setFocus(Qt::BacktabFocusReason);
        return true;
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress || objeto != m_campo.data()) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->key() != Qt::Key_Down || (tecla->modifiers() & ~Qt::KeypadModifier)) {
            return false;
        }
        QAbstractButton* fila = primeraFila();
        if (!fila) {
            return false;
        }
        fila->setFocus(Qt::TabFocusReason);
        llevarALaVista(fila);
        return true;
    }

private:
    // As a plain object: the field's last events, while it is being destroyed, pass here too.
    QPointer<QObject> m_campo;
    QWidget* m_lista;
};

} // namespace

void campoSobreLista(QLineEdit* campo, QWidget* lista) {
    new CampoSobreLista(campo, lista);
}

bool subirAlCampo(QWidget* fila) {
    for (QWidget* w = fila->parentWidget(); w; w = w->parentWidget()) {
        for (QObject* hijo : w->children()) {
            if (auto* campo = dynamic_cast<CampoSobreLista*>(hijo)) {
                return campo->subir(fila);
            }
        }
    }
    return false;
}

bool teclaDeFila(QAbstractButton* fila, QKeyEvent* evento) {
    if (evento->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        fila->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QList<QAbstractButton*> filas = filasHermanas(fila);
        const qsizetype aqui = filas.indexOf(fila);
        const qsizetype destino = aqui + (evento->key() == Qt::Key_Down ? 1 : -1);
        if (aqui == 0 && destino < 0) {
            subirAlCampo(fila); // a list without a search field over it keeps the keyboard on its first row
            return true;
        }
        if (aqui < 0 || destino < 0 || destino >= filas.size()) {
            return true; // the last row keeps the keyboard
        }
        QAbstractButton* siguiente = filas.at(destino);
        siguiente->setFocus(Qt::TabFocusReason);
        llevarALaVista(siguiente);
        return true;
    }
    default:
        return false;
    }
}

namespace {

class FlechasDeFila : public QObject {
public:
    FlechasDeFila(QAbstractButton* fila, QWidget* control) : QObject(control), m_fila(fila) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) {
            return false;
        }
        auto* tecla = static_cast<QKeyEvent*>(evento);
        return (tecla->key() == Qt::Key_Up || tecla->key() == Qt::Key_Down) && teclaDeFila(m_fila, tecla);
    }

private:
    QAbstractButton* m_fila;
};

} // namespace

void flechasDeFila(QAbstractButton* fila, QWidget* control) {
    new FlechasDeFila(fila, control);
}

} // namespace pos::app
