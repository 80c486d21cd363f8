#pragma once

#include "dialogos/alta_catalogo_base.h"
#include "servicios/variantes.h"

#include <QFuture>

#include <optional>
#include <vector>

class QListWidget;

namespace pos::app {

class EstadoApp;

// "Modelo con variantes": one option per model, by name; Enter or a click chooses, Esc or "Cancelar" closes with
// none. Inside: "modelos", "cancelar".
class DialogoElegirModelo : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoElegirModelo(std::vector<db::GrupoVariantes> modelos, QWidget* padre);
    QListWidget* lista() const { return m_lista; }
    const std::optional<db::GrupoVariantes>& elegido() const { return m_elegido; }

private:
    std::vector<db::GrupoVariantes> m_modelos;
    QListWidget* m_lista;
    std::optional<db::GrupoVariantes> m_elegido;
};

// Reads every variant model and, while `desde` is shown, opens the chooser over it. The future gives the model
// chosen, or none when closed; it fails when the models cannot be read.
QFuture<std::optional<db::GrupoVariantes>> elegirModeloDeVariantes(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
