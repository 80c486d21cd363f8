#pragma once

#include "pantallas/enlace/piezas_enlace.h"

class QPushButton;

namespace pos::app {

class Campo;
class EstadoApp;

// The one line of the settings' "Nube" row: "En la nube · " and the link's status on the cloud, else "Pasar mi
// negocio a la nube".
QString estadoNube(const EstadoApp& estado);

// "Nube": moves the business to the cloud (a till alone links itself there; a till of a store asks its store server
// to move the whole store), or, once there, shows the link's status with "Sincronizar ahora". Only users who may
// configure see the code and the move button. The view follows the state's link on every change.
class PantallaNube : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaNube(EstadoApp& estado, QWidget* padre = nullptr);

    // The move, with the code as typed.
    void pasar();

protected:
    void refrescar() override;

private:
    QWidget* vistaEnLaNube();
    QWidget* vistaPorPasar();

    EstadoApp& m_estado;
    QPushButton* m_cuenta = nullptr;
    // On the cloud.
    FilaEstado* m_filaEstado = nullptr;
    QPushButton* m_sincronizar = nullptr;
    // Not yet.
    QLabel* m_titulo = nullptr;
    QLabel* m_explicacion = nullptr;
    QWidget* m_formulario = nullptr;
    Campo* m_codigo = nullptr;
    QPushButton* m_pasar = nullptr;
    QWidget* m_progreso = nullptr;
    QLabel* m_paciencia = nullptr;
    QWidget* m_avisoServidor = nullptr;
    QLabel* m_sinPermiso = nullptr;
    QLabel* m_error = nullptr;
};

// Opens "Nube" over the window of `desde`.
void abrirPantallaNube(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
