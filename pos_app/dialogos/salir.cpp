/*
 * Wraps a screen and ends the program on the second of two close back actions. `event` accepts the
 * back event and calls atras, which offers it to m_alAtras, then either shows the hint and keeps
 * its time in m_pista or calls terminarProceso.
 */
#include "dialogos/salir.h"

#include "estado/estado.h"
#include "widgets/mensajes.h"

#include <QVBoxLayout>

namespace pos::app {

SalirConDobleAtras::SalirConDobleAtras(EstadoApp& estado, QWidget* pantalla, std::function<bool()> alAtras,
                                       QWidget* padre)
    : QWidget(padre), m_estado(estado), m_pantalla(pantalla), m_alAtras(std::move(alAtras)) {
    setObjectName(QStringLiteral("salirConDobleAtras"));
    instalarAccionAtras();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(pantalla);
    // Focus given to the wrapper goes on to the screen.
    setFocusProxy(pantalla);
}

const QString& SalirConDobleAtras::textoPista() {
    static const QString texto = QStringLiteral("Toca atrás otra vez para salir de Quorvel POS");
    return texto;
}

bool SalirConDobleAtras::event(QEvent* evento) {
    if (evento->type() == EventoAtras::tipo()) {
        evento->accept();
        atras();
        return true;
    }
    return QWidget::event(evento);
}

void SalirConDobleAtras::atras() {
    // A back action taken here leaves m_pista as it was, so it neither starts nor renews the two
    // seconds.
    if (m_alAtras && m_alAtras()) {
        return;
    }
    using namespace std::chrono;
    const Instante ahora = m_estado.reloj()();
    // More than 1,999,999 µs: exactly two seconds later the hint shows again.
    if (!m_pista || ahora - *m_pista > microseconds(1'999'999)) {
        m_pista = ahora;
        mostrarMensaje(this, textoPista(), kDuracionSalir);
        return;
    }
    m_estado.terminarProceso(0);
}

} // namespace pos::app
