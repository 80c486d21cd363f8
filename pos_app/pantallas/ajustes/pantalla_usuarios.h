#pragma once

#include "dominio/usuario.h"
#include "pantallas/enlace/piezas_enlace.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace pos::app {

class EstadoApp;
class IndicadorProgreso;
class RenglonUsuario;

// "Usuarios y permisos", a page over the main screen. Whoever may manage users sees every active user, "Nuevo
// usuario" and, on every row but their own, "Dar de baja"; anybody else sees only their own row, to change their
// name and PIN. A row opens the user dialog; after a save the list is read again behind a progress indicator and the
// message bar says "Usuario creado" or "Cambios guardados"; a change to the logged-in user is applied to the session
// first, so a lowered role takes effect at once. "Dar de baja" asks first, then retires the user without a message.
// Every change of the state redraws the rows with the session's permissions, without reading them again.
// Inside: the rows "renglonUsuario" in the card "renglones", the button "nuevoUsuario".
class PantallaUsuarios : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaUsuarios(EstadoApp& estado, QWidget* padre = nullptr);

    // Reads the list again (the list version goes up).
    void recargar();
    bool cargando() const { return m_cargando; }
    QList<RenglonUsuario*> renglones() const { return m_renglones; }
    // The user dialog for a user, or for a new one.
    void editar(const std::optional<Usuario>& usuario);
    // The retire confirmation for a user.
    void darDeBaja(const Usuario& usuario);

signals:
    // A read of the list was shown.
    void cargada();

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void dibujar();
    void colocarBoton();
    bool administra() const;

    EstadoApp& m_estado;
    QWidget* m_tarjeta;
    QVBoxLayout* m_capaTarjeta;
    IndicadorProgreso* m_progreso;
    QPushButton* m_nuevo;
    QList<RenglonUsuario*> m_renglones;
    std::vector<Usuario> m_usuarios;
    int m_version = 0;
    bool m_cargando = false;
    // What the rows were drawn for: whether the session manages users, and its user.
    QString m_dibujadoPara;
    // The row to give the keyboard to once the rows are drawn again.
    QString m_enfocar;
};

// Opens "Usuarios y permisos" over the window of `desde` (the settings menu's row).
void abrirUsuarios(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
