#pragma once

#include "pantallas/enlace/piezas_enlace.h"

#include <QList>
#include <QStringList>

class QVBoxLayout;

namespace pos::app {

class EstadoApp;
class RenglonMenu;

// For now the "Configuración" entry of "Más" opens this page with the rows of the settings menu that lead to the
// link and account pages and to the ticket and hardware settings: "Nube" (its status), "Servidor (varias cajas)" (for
// who may configure, while the till is not on the cloud), "Ticket y hardware" (for who may configure) and "Mi
// cuenta" (while an account is signed in). The full settings menu takes its place.
class PantallaEnlaces : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaEnlaces(EstadoApp& estado, QWidget* padre = nullptr);

    QStringList titulos() const;

private:
    void actualizar();

    EstadoApp& m_estado;
    QWidget* m_tarjeta;
    QVBoxLayout* m_capaTarjeta;
    QList<RenglonMenu*> m_renglones;
    QStringList m_ids;
};

void abrirPantallaEnlaces(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
