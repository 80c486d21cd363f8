#pragma once

#include "pantallas/primer_uso/fila_opcion.h"
#include "pantallas/primer_uso/progreso_pasos.h"
#include "servicios/negocio.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pos::app {

class Campo;
class EleccionSegmentada;
class EstadoApp;

// The first-use wizard of a till without users, in four steps: the business and its type ("giro"), the branch and
// this till, the owner with the PIN, and the defaults of new products. "Empezar" creates the owner and stores the
// ticket's head and the preferences through the state; nobody is logged in afterwards, so the router shows the PIN
// login. Every value stays while moving between steps; nothing is stored before "Empezar".
class PantallaPrimerUso : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPasos = 4;

    explicit PantallaPrimerUso(EstadoApp& estado, QWidget* padre = nullptr);

    int paso() const { return m_paso; }
    // "Continuar" (or "Empezar" on the last step): checks the step and goes on, or saves.
    void siguiente();
    // "Atrás".
    void anterior();
    void elegirGiro(Giro giro);
    // "¿Tu negocio ya tiene servidor? Conectar esta caja": opens the join page over the wizard.
    void unirse();
    bool guardando() const { return m_guardando; }

    // The margin typed in step 4 in basis points, from 0 to 1000 % (a "," reads as the decimal point, "%" is
    // ignored; a third decimal rounds half away from zero), or none.
    static std::optional<int> leerGanancia(const QString& texto);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QWidget* paso1();
    QWidget* paso2();
    QWidget* paso3();
    QWidget* paso4();
    QList<Campo*> camposDelPaso(int paso) const;
    // What Enter goes through in the step, in order: its fields and its choices (the giro's rows aside: Enter on one
    // is "Continuar").
    QList<QWidget*> paradasDelPaso(int paso) const;
    void irAPaso(int paso);
    void ponerError(const std::optional<QString>& error);
    void actualizarBotones();
    void guardar();

    EstadoApp& m_estado;
    int m_paso = 0;
    bool m_guardando = false;
    std::optional<Giro> m_giro;

    ProgresoPasos* m_progreso;
    QLabel* m_numeroPaso;
    QStackedWidget* m_pasos;
    QLabel* m_error;
    QPushButton* m_atras = nullptr;
    QPushButton* m_siguiente = nullptr;

    Campo* m_nombreNegocio = nullptr;
    QList<FilaOpcion*> m_filasGiro;
    Campo* m_sucursal = nullptr;
    Campo* m_direccion = nullptr;
    Campo* m_telefono = nullptr;
    Campo* m_nombreDispositivo = nullptr;
    Campo* m_nombreDueno = nullptr;
    Campo* m_pin = nullptr;
    Campo* m_pinRepetido = nullptr;
    EleccionSegmentada* m_iva = nullptr;
    EleccionSegmentada* m_unidad = nullptr;
    Campo* m_ganancia = nullptr;
};

} // namespace pos::app
