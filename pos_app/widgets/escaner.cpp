#include "widgets/escaner.h"

#include "widgets/segmentos.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

namespace pos::app {

namespace {

bool tecleaDigito(const QKeyEvent& tecla) {
    const QString texto = tecla.text();
    return texto.size() == 1 && texto.at(0) >= QLatin1Char('0') && texto.at(0) <= QLatin1Char('9') &&
           !(tecla.modifiers() & ~Qt::KeypadModifier);
}

bool esModificador(const QKeyEvent& tecla) {
    switch (tecla.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return true;
    default:
        return false;
    }
}

bool terminaCodigo(const QKeyEvent& tecla) {
    const int k = tecla.key();
    return (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab) &&
           !(tecla.modifiers() & ~Qt::KeypadModifier);
}

bool sufijoDeCodigo(const QKeyEvent& tecla) {
    if (terminaCodigo(tecla)) {
        return true;
    }
    const int k = tecla.key();
    const bool control = (tecla.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::ControlModifier;
    return (control && (k == Qt::Key_J || k == Qt::Key_M)) || tecla.text() == QStringLiteral("\n") ||
           tecla.text() == QStringLiteral("\r");
}

bool g_reenviada = false;

} // namespace

TeclaEscaneo teclaEscaneo(const QKeyEvent& tecla) {
    TeclaEscaneo t;
    t.tiempo = tecla.timestamp();
    if (tecleaDigito(tecla)) {
        t.digito = tecla.text().at(0);
    }
    t.repetida = tecla.isAutoRepeat();
    t.fin = terminaCodigo(tecla);
    t.sufijo = sufijoDeCodigo(tecla);
    t.modificador = esModificador(tecla);
    return t;
}

bool esEmergenteSinBarra(const QWidget* ventana) {
    return ventana->windowType() == Qt::Popup && !qobject_cast<const QDialog*>(ventana);
}

bool primeraParada(const QWidget* w) {
    if (g_reenviada) {
        return false;
    }
    // An open popup takes the keys at what has the keyboard in it or, while nothing has (a menu just opened, with the
    // keyboard still on the window under it), at itself.
    if (const QWidget* emergente = QApplication::activePopupWidget()) {
        return w == (emergente->focusWidget() ? emergente->focusWidget() : emergente);
    }
    const QWidget* foco = QApplication::focusWidget();
    return w == foco || (!foco && w->isWindow());
}

namespace {

constexpr char kPropiedadBusqueda[] = "campoDeBusqueda";

} // namespace

void campoDeBusqueda(QLineEdit* campo) {
    campo->setProperty(kPropiedadBusqueda, true);
}

bool esCampoDeBusqueda(const QWidget* w) {
    const auto* linea = qobject_cast<const QLineEdit*>(w);
    return linea && !linea->isReadOnly() && linea->property(kPropiedadBusqueda).toBool();
}

void buscarSoloCodigo(QLineEdit* campo, const QString& codigo) {
    if (campo->text() == codigo) {
        return;
    }
    campo->setText(codigo);
    emit campo->textEdited(codigo);
}

QString noAceptaCodigos(const QString& nombre) {
    return (nombre.isEmpty() ? QStringLiteral("Este campo") : QStringLiteral("«") + nombre + QStringLiteral("»")) +
           QStringLiteral(" no acepta códigos de barras");
}

namespace {

// The message of a screen's scans, a child of the screen.
class AvisoEscaneo : public QObject {
public:
    AvisoEscaneo(QWidget* pantalla, std::function<QString(const QString&)> aviso)
        : QObject(pantalla), m_aviso(std::move(aviso)) {}
    QString para(const QString& codigo) const { return m_aviso(codigo); }

private:
    std::function<QString(const QString&)> m_aviso;
};

// The text a label shows, without its mnemonic's mark and what it says in brackets ("Caducidad (opcional)").
QString textoDeEtiqueta(const QLabel* etiqueta) {
    QString texto = etiqueta->text();
    texto.remove(QLatin1Char('&'));
    if (const qsizetype parentesis = texto.indexOf(QLatin1Char('(')); parentesis > 0) {
        texto.truncate(parentesis);
    }
    return texto.trimmed();
}

// The label of the form row that holds the control (or what holds it), if any.
QString etiquetaDeFormulario(const QWidget* control) {
    for (const QWidget* w = control; w && !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        for (const QFormLayout* forma : w->parentWidget()->findChildren<QFormLayout*>()) {
            if (const auto* etiqueta = qobject_cast<const QLabel*>(forma->labelForField(const_cast<QWidget*>(w)))) {
                return textoDeEtiqueta(etiqueta);
            }
        }
    }
    return {};
}

// The label of the group of options the button is one of: the label of a widget that holds it (its buddy; a box's
// title; the name a segmented choice carries when its label names a field beside it). None when no label names what
// holds it.
QString etiquetaDeGrupo(const QAbstractButton* opcion) {
    const QWidget* ventana = opcion->window();
    const QList<QLabel*> etiquetas = ventana->findChildren<QLabel*>();
    for (const QWidget* grupo = opcion->parentWidget(); grupo && grupo != ventana; grupo = grupo->parentWidget()) {
        for (const QLabel* etiqueta : etiquetas) {
            if (etiqueta->buddy() == grupo) {
                return textoDeEtiqueta(etiqueta);
            }
        }
        if (const auto* caja = qobject_cast<const QGroupBox*>(grupo); caja && !caja->title().isEmpty()) {
            QString titulo = caja->title();
            return titulo.remove(QLatin1Char('&')).trimmed();
        }
        if (qobject_cast<const EleccionSegmentada*>(grupo) && !grupo->accessibleName().trimmed().isEmpty()) {
            return grupo->accessibleName().trimmed();
        }
    }
    return {};
}

// How the window names the control, as the person sees it: an option of a group (a segmented choice, a row of day
// chips, the rows of a list of choices) by the group's label; any other button by its text (or its tooltip, an
// icon's); anything else by the label it is the buddy of, its form's label or its own name; a tab bar by the tab
// shown, and what lies in a tab by that tab; an open menu by its title, else as the button it drops from or what has
// the keyboard under it, and what lies in another popup (a list's open entries) as the control that opened it; else
// by the window's title.
QString nombreDeControl(const QWidget* control) {
    if (const QWidget* emergente = control->window(); esEmergenteSinBarra(emergente)) {
        if (const auto* menu = qobject_cast<const QMenu*>(emergente)) {
            if (!menu->title().trimmed().isEmpty()) {
                return menu->title().remove(QLatin1Char('&')).trimmed();
            }
            // The button it drops from.
            const QWidget* debajo = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
            for (const QToolButton* b : debajo ? debajo->findChildren<QToolButton*>() : QList<QToolButton*>()) {
                if (b->menu() == menu) {
                    return nombreDeControl(b);
                }
            }
        }
        if (const QWidget* debajo = QApplication::focusWidget(); debajo && debajo->window() != emergente) {
            return nombreDeControl(debajo);
        }
        if (emergente->parentWidget()) {
            return nombreDeControl(emergente->parentWidget());
        }
    }
    QString nombre;
    if (const auto* boton = qobject_cast<const QAbstractButton*>(control)) {
        nombre = etiquetaDeGrupo(boton);
    }
    if (const auto* boton = qobject_cast<const QAbstractButton*>(control); boton && nombre.isEmpty()) {
        nombre = boton->text();
        nombre.remove(QLatin1Char('&'));
        if (nombre.trimmed().isEmpty()) {
            nombre = boton->toolTip();
        }
    }
    if (nombre.trimmed().isEmpty()) {
        for (const QLabel* etiqueta : control->window()->findChildren<QLabel*>()) {
            if (etiqueta->buddy() == control || (etiqueta->buddy() && etiqueta->buddy()->focusProxy() == control)) {
                nombre = textoDeEtiqueta(etiqueta);
                break;
            }
        }
    }
    if (nombre.trimmed().isEmpty()) {
        nombre = etiquetaDeFormulario(control);
    }
    if (nombre.trimmed().isEmpty()) {
        nombre = control->accessibleName();
    }
    if (const auto* pestanas = qobject_cast<const QTabBar*>(control); pestanas && nombre.trimmed().isEmpty()) {
        nombre = pestanas->tabText(pestanas->currentIndex());
    }
    for (const QWidget* w = control; w && !w->isWindow() && nombre.trimmed().isEmpty(); w = w->parentWidget()) {
        if (const auto* grupo =
                qobject_cast<const QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            if (const int i = grupo->indexOf(const_cast<QWidget*>(w)); i >= 0) {
                nombre = grupo->tabText(i);
            }
        }
    }
    nombre.remove(QLatin1Char('&'));
    if (nombre.trimmed().isEmpty()) {
        nombre = control->window()->windowTitle();
    }
    return nombre.trimmed();
}

} // namespace

void avisoDeEscaneo(QWidget* pantalla, std::function<QString(const QString& codigo)> aviso) {
    new AvisoEscaneo(pantalla, std::move(aviso));
}

QString avisoDeEscaneoEn(const QWidget* control, const QString& codigo) {
    // A window opened over the screen has the screen among its parents.
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        for (const QObject* hijo : w->children()) {
            if (const auto* aviso = dynamic_cast<const AvisoEscaneo*>(hijo)) {
                return aviso->para(codigo);
            }
        }
    }
    return noAceptaCodigos(nombreDeControl(control)) + QStringLiteral(": se ignoró el código ") + codigo;
}

void reenviarTecla(QObject* destino, QKeyEvent& copia) {
    const bool antes = std::exchange(g_reenviada, true);
    QCoreApplication::sendEvent(destino, &copia);
    g_reenviada = antes;
}

bool teclaReenviada() {
    return g_reenviada;
}

BotonEscanear::BotonEscanear(std::function<void(const QString&)> conCodigo, bool permitido, QWidget* padre)
    : QToolButton(padre), m_conCodigo(std::move(conCodigo)), m_permitido(permitido) {
    setObjectName(QStringLiteral("botonEscanear"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(0, 0);
    QToolButton::setVisible(false);
}

void BotonEscanear::setVisible(bool) {
    // No camera on the desktop: never shown, whatever the layout asks.
    QToolButton::setVisible(false);
}

} // namespace pos::app
