#pragma once

#include "servicios/usuarios.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class EleccionSegmentada;
class EstadoApp;

// What a role may do, as the user dialog explains it under the role choice.
QString descripcionRol(Rol rol);

// The dialog "Nuevo usuario" (without `usuario`) or "Editar usuario": the name, a new PIN (empty keeps the old one
// of an existing user) and, only for a user who may manage users, the role with its description. "Guardar" creates
// or changes the user through the users service with the logged-in session and closes the dialog; a refusal stays
// on its error line with everything typed. Esc or "Cancelar" close it with nothing stored.
// Inside: the fields "nombre" and "pin", the choice "rol" (options "opcion_cajero", "opcion_encargado",
// "opcion_dueno"), "descripcionRol", "error", and the buttons "cancelar" and "guardar".
class DialogoUsuario : public QDialog {
    Q_OBJECT
public:
    DialogoUsuario(QWidget* padre, EstadoApp& estado, std::optional<Usuario> usuario);

    void guardar();
    // The error line of the last failed save; empty while there is none.
    QString error() const;
    const std::optional<Usuario>& usuario() const { return m_usuario; }

signals:
    // A save ended, stored or refused.
    void guardado();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QWidget* armarRol();
    Rol rolElegido() const;

    EstadoApp& m_estado;
    std::optional<Usuario> m_usuario;
    bool m_administra;
    Campo* m_nombre;
    Campo* m_pin;
    EleccionSegmentada* m_rol = nullptr;
    QLabel* m_descripcion = nullptr;
    QLabel* m_error;
    QPushButton* m_guardar;
    bool m_guardando = false;
};

// Opens the user dialog over `desde`; `alTerminar` gets true when it stored something, false when it was cancelled.
DialogoUsuario* editarUsuario(QWidget* desde, EstadoApp& estado, std::optional<Usuario> usuario,
                              std::function<void(bool)> alTerminar);

} // namespace pos::app
