#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace pos::app {

class BarraCabecera;
class CampoDinero;
class EstadoApp;

// Opening the shift: "Hola, " and the user's name, the opening float "Fondo inicial" (starting at "0", so a till
// without cash opens with one press) and "Abrir caja". The header's "Salir" logs out. Opening the shift changes the
// state and the router shows the main screen.
class PantallaAbrirCaja : public QWidget {
    Q_OBJECT
public:
    explicit PantallaAbrirCaja(EstadoApp& estado, QWidget* padre = nullptr);

    // Opens the shift with the amount typed; "Monto inválido" when it does not read as money.
    void abrir();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void actualizar();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QLabel* m_saludo;
    CampoDinero* m_fondo;
    QPushButton* m_abrir;
};

} // namespace pos::app
