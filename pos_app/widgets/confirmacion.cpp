/*
 * Asks questions and shows messages without blocking the caller. Each public function describes
 * its box in a Registro and passes it to abrir(), which records it and then either shows a dialog
 * or takes an answer from a queue. Both paths end in one callback that receives true, false or
 * none, and the yes/no functions turn none into false. The record and the queue are shared by the
 * whole process until olvidarRegistradas() empties them.
 */
#include "widgets/confirmacion.h"

#include "widgets/estilo.h"

#include "tema.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <deque>

namespace pos::app {

namespace {

// An entry of none is an answer too ("Cancelar"), so it is the empty queue that means the box must
// be shown.
std::deque<std::optional<bool>>& respuestasEnCola() {
    static std::deque<std::optional<bool>> cola;
    return cola;
}

// The result of the second answer's button.
constexpr int kOtra = 2;

QList<Confirmacion::Registro>& registro() {
    static QList<Confirmacion::Registro> lista;
    return lista;
}

} // namespace

Confirmacion* Confirmacion::preguntar(QWidget* padre, const QString& titulo, const QString& texto,
                                      const QString& accion, std::function<void(bool)> alResponder) {
    // Esc and the window's close button arrive as none and reach the caller as false, just like
    // "Cancelar".
    return abrir(padre, {titulo, texto, accion, true, {}},
                 [alResponder = std::move(alResponder)](std::optional<bool> respuesta) {
                     if (alResponder) {
                         alResponder(respuesta.value_or(false));
                     }
                 });
}

Confirmacion* Confirmacion::preguntarDestructiva(QWidget* padre, const QString& titulo, const QString& texto,
                                                 const QString& accion, std::function<void(bool)> alResponder) {
    Registro caja{titulo, texto, accion, true, {}};
    // Set by name because it is the last field: a positional value would have to fill `no` and
    // `icono` first.
    caja.destructiva = true;
    return abrir(padre, caja, [alResponder = std::move(alResponder)](std::optional<bool> respuesta) {
        if (alResponder) {
            alResponder(respuesta.value_or(false));
        }
    });
}

Confirmacion* Confirmacion::preguntarEntre(QWidget* padre, const QString& titulo, const QString& texto,
                                           const QString& otra, const QString& accion,
                                           std::function<void(std::optional<bool>)> alResponder) {
    // The callback passes through unchanged, since this caller must tell the second answer (false)
    // from "Cancelar" (none).
    return abrir(padre, {titulo, texto, accion, true, otra}, std::move(alResponder));
}

Confirmacion* Confirmacion::preguntarCon(QWidget* padre, Icono icono, const QString& titulo, const QString& texto,
                                         const QString& no, const QString& accion,
                                         std::function<void(bool)> alResponder) {
    // The values follow the order of Registro's fields, with `otra` left empty; a field inserted
    // in the middle would shift them.
    return abrir(padre, {titulo, texto, accion, true, {}, no, icono},
                 [alResponder = std::move(alResponder)](std::optional<bool> respuesta) {
                     if (alResponder) {
                         alResponder(respuesta.value_or(false));
                     }
                 });
}

Confirmacion* Confirmacion::avisar(QWidget* padre, const QString& titulo, const QString& texto, const QString& boton,
                                   std::function<void()> alCerrar) {
    // With `pregunta` false there is no "Cancelar". The answer is ignored, so alCerrar runs
    // whether the button or Esc closed the box.
    return abrir(padre, {titulo, texto, boton, false, {}}, [alCerrar = std::move(alCerrar)](std::optional<bool>) {
        if (alCerrar) {
            alCerrar();
        }
    });
}

Confirmacion* Confirmacion::abrir(QWidget* padre, const Registro& caja, Respuesta alResponder) {
    // Recorded before the paths part, so shown and queued boxes both appear in the list.
    registro().append(caja);
    auto& cola = respuestasEnCola();
    if (!cola.empty()) {
        const std::optional<bool> respuesta = cola.front();
        cola.pop_front();
        // Queued so that the callback runs after the caller has returned, as with a shown box. Its
        // context is the application and not `padre`, so deleting the parent in between does not
        // cancel it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alResponder = std::move(alResponder), respuesta] {
                if (alResponder) {
                    alResponder(respuesta);
                }
            },
            Qt::QueuedConnection);
        // No dialog exists on this path, so callers must allow for a null result.
        return nullptr;
    }
    auto* confirmacion = new Confirmacion(padre, caja, std::move(alResponder));
    // open() returns at once. The dialog deletes itself when it closes, so the returned pointer
    // must not be kept beyond the answer.
    confirmacion->open();
    return confirmacion;
}

void Confirmacion::siguienteRespuesta(std::optional<bool> respuesta) {
    respuestasEnCola().push_back(respuesta);
}

QList<Confirmacion::Registro> Confirmacion::registradas() {
    return registro();
}

void Confirmacion::olvidarRegistradas() {
    registro().clear();
    // Unused answers go as well, or they would answer a box of the next test.
    respuestasEnCola().clear();
}

Confirmacion::Confirmacion(QWidget* padre, const Registro& caja, Respuesta alResponder)
    : QDialog(padre), m_alResponder(std::move(alResponder)) {
    const QString& titulo = caja.titulo;
    setObjectName(QStringLiteral("confirmacion"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    // With a parent only its window is blocked; without one there is no window to tie the box to,
    // so the whole application is.
    setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);
    setMinimumWidth(360);

    auto* cabeza = new QLabel(titulo, this);
    cabeza->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(cabeza, 1.3);

    auto* cuerpo = new QLabel(caja.texto, this);
    cuerpo->setObjectName(QStringLiteral("texto"));
    cuerpo->setWordWrap(true);
    cuerpo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // "Cancelar", then the answers with the action at the right: a second answer stands between the two (the roles
    // only place the buttons; each button answers by itself).
    auto* botones = nuevaCajaBotones(this);
    if (caja.pregunta) {
        auto* cancelar =
            botones->addButton(caja.no.isEmpty() ? QStringLiteral("Cancelar") : caja.no, QDialogButtonBox::RejectRole);
        cancelar->setObjectName(QStringLiteral("cancelar"));
        connect(cancelar, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    if (!caja.otra.isEmpty()) {
        auto* otra = botones->addButton(caja.otra, QDialogButtonBox::AcceptRole);
        otra->setObjectName(QStringLiteral("otra"));
        // kOtra is 2, apart from QDialog's Rejected (0) and Accepted (1), so done() can tell the
        // three answers apart.
        connect(otra, &QAbstractButton::clicked, this, [this] { done(kOtra); });
    }
    auto* aceptar =
        botones->addButton(caja.accion, caja.otra.isEmpty() ? QDialogButtonBox::AcceptRole : QDialogButtonBox::YesRole);
    aceptar->setObjectName(QStringLiteral("aceptar"));
    aceptar->setDefault(!caja.destructiva);
    connect(aceptar, &QAbstractButton::clicked, this, &QDialog::accept);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 20, 24, 16);
    capa->setSpacing(12);
    if (caja.icono) {
        auto* dibujo = new QLabel(this);
        dibujo->setObjectName(QStringLiteral("icono"));
        // Copied because the function below can run again after the constructor ends, when `caja`
        // may be gone. It redraws the icon since the theme's colour is part of the pixmap.
        const Icono cual = *caja.icono;
        seguirTema(dibujo, [dibujo, cual] {
            dibujo->setPixmap(icono(cual, colorPrimario(QApplication::palette())).pixmap(32, 32));
        });
        capa->addWidget(dibujo);
    }
    capa->addWidget(cabeza);
    capa->addWidget(cuerpo);
    capa->addSpacing(8);
    capa->addWidget(botones);
    // In a window too narrow for the buttons side by side (three answers at 500 px), they stand one above the other:
    // the box is never wider than the window it asks over.
    if (padre && botones->sizeHint().width() + capa->contentsMargins().left() + capa->contentsMargins().right() >
                     padre->window()->width()) {
        botones->setOrientation(Qt::Vertical);
    }
    // Enter answers with the action even after Tab or a click moved the focus away and back: the action holds the
    // focus when the box opens, and Esc is "Cancelar". A destructive one starts on "Cancelar" instead, and Enter
    // answers with the button that has the keyboard.
    QPushButton* primero = aceptar;
    if (caja.destructiva) {
        // Needs `pregunta` to be true too, as preguntarDestructiva() sets it: otherwise there is
        // no "cancelar" button to find and `primero` would be null.
        primero = botones->findChild<QPushButton*>(QStringLiteral("cancelar"));
        for (QAbstractButton* b : botones->buttons()) {
            if (auto* p = qobject_cast<QPushButton*>(b)) {
                // An autoDefault button takes Enter while it has the focus, so Enter follows the
                // keyboard from button to button.
                p->setAutoDefault(true);
            }
        }
    }
    // Focus given to the dialog itself lands on this button as well.
    setFocusProxy(primero);
    primero->setFocus(Qt::OtherFocusReason);
}

void Confirmacion::done(int resultado) {
    // Answered once, after the box is gone from the screen.
    auto responder = std::move(m_alResponder);
    // A moved-from std::function has no specified content, so it is emptied: a second done() then
    // finds nothing to call. The local copy does not depend on the dialog, which QDialog::done()
    // hides and marks for deletion.
    m_alResponder = nullptr;
    QDialog::done(resultado);
    if (responder) {
        // 1 gives true and 2 gives false; anything else, such as the 0 of reject(), gives none.
        responder(resultado == QDialog::Accepted ? std::optional(true)
                  : resultado == kOtra           ? std::optional(false)
                                                 : std::nullopt);
    }
}

} // namespace pos::app
