#pragma once

#include "cuentas/cuenta.h"
#include "pantallas/enlace/piezas_enlace.h"

#include <QDialog>

#include <functional>
#include <optional>

class QPushButton;

namespace pos::app {

class Campo;
class EstadoApp;

// The confirmation of "Borrar mi cuenta": what deletion means, the password, "Cancelar" and "Borrar para siempre"
// (Enter in the password). `alBorrar` gets the password as typed, once, after the box closed on "Borrar para siempre".
class DialogoBorrarCuenta : public QDialog {
    Q_OBJECT
public:
    DialogoBorrarCuenta(QWidget* padre, std::function<void(QString)> alBorrar);

private:
    Campo* m_password;
};

// "Mi cuenta": the signed-in cloud account, its profile asked once when the page opens ("Confirma tu correo" with
// "Reenviar" while the e-mail is not confirmed, the account's cloud store), "Cerrar sesión en este equipo" and
// "Borrar mi cuenta". Both end on the main screen.
class PantallaMiCuenta : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaMiCuenta(EstadoApp& estado, QWidget* padre = nullptr);

    void reenviar();
    void cerrarSesion();
    void borrar();
    // The profile's request has ended (either way).
    bool perfilListo() const { return m_perfil.has_value() || m_errorPerfil.has_value(); }

private:
    void actualizar();
    void alInicio();

    EstadoApp& m_estado;
    std::optional<CuentaCliente> m_perfil;
    std::optional<QString> m_errorPerfil;
    FilaEstado* m_cabeza;
    QLabel* m_falloPerfil;
    QWidget* m_confirma;
    QLabel* m_confirmaTexto;
    FilaEstado* m_nube;
    QLabel* m_mensaje;
};

// Opens "Mi cuenta" over the window of `desde`.
void abrirMiCuenta(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
