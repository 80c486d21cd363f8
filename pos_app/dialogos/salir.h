#pragma once

#include "dominio/fechas.h"
#include "widgets/accion_atras.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace pos::app {

class EstadoApp;

// The wrapper of a top-level screen that ends the program on a second back action: `alAtras` (when given) may take
// the back action first, answering true; otherwise the first back action shows "Toca atrás otra vez para salir de
// Quorvel POS" for 2 seconds, and another within 2 seconds (by the state's clock) ends the program. The wrapper
// takes every back action that reaches it, so nothing under it is ever closed by one.
class SalirConDobleAtras : public QWidget {
    Q_OBJECT
public:
    SalirConDobleAtras(EstadoApp& estado, QWidget* pantalla, std::function<bool()> alAtras = {},
                       QWidget* padre = nullptr);

    QWidget* pantalla() const { return m_pantalla; }
    // One back action.
    void atras();

    static const QString& textoPista();

protected:
    bool event(QEvent* evento) override;

private:
    EstadoApp& m_estado;
    QWidget* m_pantalla;
    std::function<bool()> m_alAtras;
    std::optional<Instante> m_pista; // when the hint was last shown
};

} // namespace pos::app
