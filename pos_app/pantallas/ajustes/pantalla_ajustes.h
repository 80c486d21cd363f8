#pragma once

#include "pantallas/enlace/piezas_enlace.h"
#include "pantallas/principal/entrada_mas.h"

#include <QList>
#include <QStringList>

class QVBoxLayout;

namespace pos::app {

class EstadoApp;
class RenglonMenu;

// The settings rows the logged-in user may see, in their order, each with the current state of its area as the
// subtitle. A row without an action shows but cannot be chosen yet.
QList<EntradaMas> entradasAjustes(const EstadoApp& estado);

// The settings menu "Configuración": one row per settings area, read from the state again on every change, so each
// subtitle follows a new theme, a saved extra tax or a link at once (the rows are built anew when they change). Its
// rows are "entrada_<id>": the arrows move between the rows that can be chosen, Enter or Space chooses, Esc leaves.
class PantallaAjustes : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaAjustes(EstadoApp& estado, QWidget* padre = nullptr);

    QStringList titulos() const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void actualizar();

    EstadoApp& m_estado;
    QWidget* m_tarjeta;
    QVBoxLayout* m_capaTarjeta;
    QList<RenglonMenu*> m_renglones;
};

void abrirAjustes(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
