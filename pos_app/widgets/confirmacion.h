#pragma once

#include "widgets/iconos.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

// Every question and message box of the till: a title, a text, and buttons with Spanish names: "Cancelar" and one
// named after the action (never the toolkit's standard buttons, whose texts are English). It never runs an event
// loop of its own: the answer arrives through the callback, once, after the box has closed. Closing the box by its
// window button counts as "Cancelar".
//
// Tests answer boxes ahead of time with siguienteRespuesta: the next box then shows nothing and answers from the
// queue, later, from the event loop; every box, shown or answered from the queue, is recorded.
class Confirmacion : public QDialog {
    Q_OBJECT
public:
    // A question with "Cancelar" and `accion`; `alResponder(true)` when the action was chosen.
    static Confirmacion* preguntar(QWidget* padre, const QString& titulo, const QString& texto, const QString& accion,
                                   std::function<void(bool)> alResponder);
    // A question whose action cannot be undone (a restore, a write-off): the keyboard starts on "Cancelar", so that an
    // Enter typed before reading answers no; Esc is "Cancelar" too.
    static Confirmacion* preguntarDestructiva(QWidget* padre, const QString& titulo, const QString& texto,
                                              const QString& accion, std::function<void(bool)> alResponder);
    // A question with "Cancelar", a second answer `otra` and the action: `alResponder` gets true for the action,
    // false for `otra` and none for "Cancelar".
    static Confirmacion* preguntarEntre(QWidget* padre, const QString& titulo, const QString& texto,
                                        const QString& otra, const QString& accion,
                                        std::function<void(std::optional<bool>)> alResponder);
    // A question under an icon whose "no" has a name of its own ("Ahora no") in place of "Cancelar";
    // `alResponder(true)` when the action was chosen.
    static Confirmacion* preguntarCon(QWidget* padre, Icono icono, const QString& titulo, const QString& texto,
                                      const QString& no, const QString& accion, std::function<void(bool)> alResponder);
    // A message with one button (`boton`, e.g. "Cerrar"); `alCerrar` runs when it closes.
    static Confirmacion* avisar(QWidget* padre, const QString& titulo, const QString& texto, const QString& boton,
                                std::function<void()> alCerrar = {});

    // Test seam: the answer of the next box (true: its action, or its only button; false: "Cancelar", or the second
    // answer of preguntarEntre; none: "Cancelar").
    static void siguienteRespuesta(std::optional<bool> respuesta);
    // The boxes asked for so far, oldest first.
    struct Registro {
        QString titulo;
        QString texto;
        QString accion;  // the action's button, or the only button
        bool pregunta{}; // it had "Cancelar"
        QString otra;    // the second answer of preguntarEntre
        QString no{};    // the name of the "no" button when it is not "Cancelar"
        std::optional<Icono> icono{};
        bool destructiva = false; // the keyboard started on "Cancelar"
    };
    static QList<Registro> registradas();
    static void olvidarRegistradas();

private:
    using Respuesta = std::function<void(std::optional<bool>)>;
    Confirmacion(QWidget* padre, const Registro& caja, Respuesta alResponder);
    static Confirmacion* abrir(QWidget* padre, const Registro& caja, Respuesta alResponder);
    void done(int resultado) override;

    Respuesta m_alResponder;
};

} // namespace pos::app
