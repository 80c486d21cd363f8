/*
 * Switches a report tab between a waiting page, a failure sentence and its content. cargar, in the
 * header, takes a number from empezar for each load and calls terminar only if that number is
 * still the newest when the answer comes. Later loads therefore win whatever the order in which
 * the answers arrive.
 */
#include "pantallas/reportes/cargador_reporte.h"

#include "widgets/estilo.h"
#include "widgets/indicador_progreso.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pos::app {

CargadorReporte::CargadorReporte(QWidget* contenido, QWidget* padre)
    : QWidget(padre), m_pila(new QStackedLayout(this)), m_espera(new QWidget), m_error(new QLabel),
      m_contenido(contenido) {
    auto* capaEspera = new QVBoxLayout(m_espera);
    capaEspera->addStretch();
    capaEspera->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaEspera->addStretch();

    // The sentence wraps inside the tab: a long one makes it taller, never the window wider.
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setMargin(24);
    m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hacerTextoError(m_error);

    m_pila->setContentsMargins(0, 0, 0, 0);
    // Pages are added in the order of the Vista values, because mostrarVista uses the value as the
    // index.
    m_pila->addWidget(m_espera);
    m_pila->addWidget(m_error);
    m_pila->addWidget(m_contenido);
    mostrarVista(Vista::espera);
}

QString CargadorReporte::error() const {
    return m_vista == Vista::error ? m_error->text() : QString();
}

// Starts a load and returns its number. The stored key is optional, so the first load counts as a
// new key even when its text is empty.
quint64 CargadorReporte::empezar(const QString& clave) {
    ++m_vuelta;
    m_listo = false;
    // A new key drops what was shown for the old one.
    if (m_clave != clave) {
        m_clave = clave;
        mostrarVista(Vista::espera);
    }
    return m_vuelta;
}

void CargadorReporte::terminar(Vista vista, const QString& error) {
    // A successful load passes an empty text, which also clears the sentence of an earlier
    // failure.
    m_error->setText(error);
    mostrarVista(vista);
    // Set before terminado is emitted, so that its listeners see listo() as true.
    m_listo = true;
    emit terminado();
}

void CargadorReporte::mostrarVista(Vista vista) {
    m_vista = vista;
    m_pila->setCurrentIndex(static_cast<int>(vista));
}

} // namespace pos::app
