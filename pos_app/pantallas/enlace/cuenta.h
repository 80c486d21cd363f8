#pragma once

#include "pantallas/enlace/piezas_enlace.h"

class QPushButton;

namespace pos::app {

class Campo;
class EleccionSegmentada;
class EstadoApp;

// The cloud account's sign-up and sign-in page, with "Olvidé mi contraseña". A full page without a title bar; it
// closes itself once an account is signed in on this till, and a back action, Esc or "Ahora no" leave it.
class PantallaCuenta : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaCuenta(EstadoApp& estado, QWidget* padre = nullptr);

    // The main button: sign up or sign in with the texts as typed. Nothing while busy.
    void continuar();
    // "Olvidé mi contraseña".
    void olvide();
    // Sign-up (true) or sign-in (false); the error goes, the confirmation stays.
    void ponerModo(bool registro);

protected:
    void refrescar() override;

private:
    EstadoApp& m_estado;
    bool m_registro = true;
    QLabel* m_explicacion;
    EleccionSegmentada* m_modo;
    Campo* m_nombre;
    Campo* m_correo;
    Campo* m_password;
    QLabel* m_error;
    QLabel* m_info;
    QPushButton* m_principal;
    QPushButton* m_olvide;
};

// Opens the account page over the window of `desde`.
void abrirPantallaCuenta(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
