#pragma once

#include "pantallas/enlace/piezas_enlace.h"

#include <functional>
#include <optional>

class QPushButton;

namespace pos::app {

class Campo;
class EstadoApp;

// "Conectar a un servidor", opened from the first step of the first-use wizard: joins this till to a store that
// already runs a store server. Its users, catalogue and customers come down and the cashiers keep their PINs. The
// page closes answering whether users came down (no: linked, but the server has no user yet); going back answers
// nothing. A failed try keeps the link: "Conectar" then only repeats the pass, and a later pass of the periodic sync
// that brings the users closes the page as done too.
class PantallaUnirse : public PaginaEnlace {
    Q_OBJECT
public:
    using AlTerminar = std::function<void(std::optional<bool>)>;

    PantallaUnirse(EstadoApp& estado, AlTerminar alTerminar, QWidget* padre = nullptr);

    // "Conectar": the join with the texts as typed.
    void conectar();
    void volver() override;

protected:
    void refrescar() override;

private:
    void terminar(std::optional<bool> respuesta);

    EstadoApp& m_estado;
    AlTerminar m_alTerminar;
    Campo* m_negocio;
    Campo* m_direccion;
    Campo* m_codigo;
    Campo* m_nombre;
    QLabel* m_error;
    QPushButton* m_conectar;
};

// Opens the join page over the window of `desde`; `alTerminar` hears its answer once.
void abrirPantallaUnirse(QWidget* desde, EstadoApp& estado, PantallaUnirse::AlTerminar alTerminar);

} // namespace pos::app
