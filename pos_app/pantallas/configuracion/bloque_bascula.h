#pragma once

#include "bascula/config_bascula.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace pos::app {

class Campo;
class EstadoApp;
class Interruptor;

// The block "Báscula" and "Etiquetas de balanza" of the settings page: whether a scale is connected and, while it
// is, its port, speed, way of asking for the weight (with a request of one's own) and the reading test with the
// values on screen; then, always, the layout of the labels that a scale prints. It edits a working copy and stores
// nothing. Inside: "conectada", the port ("puerto", a choice, or the field "puertoTexto"), "velocidad",
// "protocolo", the field "comando", the button "probarBascula" and its "resultadoBascula", and the choices
// "digitosPlu" and "valorEtiqueta".
class BloqueBascula : public QWidget {
    Q_OBJECT
public:
    BloqueBascula(EstadoApp& estado, const ConfigBascula& inicial, QWidget* padre = nullptr);

    // The working copy with the port and the request as typed.
    ConfigBascula actual() const;
    // The serial ports of this computer: with some, the port is chosen among them.
    void ponerPuertos(const QStringList& puertos);
    // One reading with the values on screen, the scale switched on or not.
    void probarBascula();
    // The reading's text, or why there is none; empty before the first test.
    QString resultado() const;

private:
    QWidget* seccionBascula();
    QWidget* seccionEtiquetas();
    void armarPuerto();
    void mostrarDetalles();

    EstadoApp& m_estado;
    ConfigBascula m_b;
    QString m_puerto;
    QStringList m_puertos;
    Interruptor* m_conectada;
    QWidget* m_detalles;
    QVBoxLayout* m_capaPuerto;
    QComboBox* m_velocidad;
    QComboBox* m_protocolo;
    Campo* m_comando;
    QLabel* m_resultado;
    QComboBox* m_digitosPlu;
    QComboBox* m_valor;
};

} // namespace pos::app
