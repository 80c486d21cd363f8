/*
 * Shows the progress of a download in a dialog that the user cannot dismiss. The caller feeds
 * mostrar() with the part received, which updates the label and the bar together. Both ways of
 * closing, reject() and closeEvent(), look at m_terminada, so terminar() has to set it before it
 * calls close().
 */
#include "dialogos/descarga_actualizacion.h"

#include "tema.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pos::app {

QString textoPorcentaje(double parte) {
    // An infinite or NaN part, such as a division by a total of zero gives, reads as "0 %":
    // llround has no defined result for it.
    const double porciento = std::isfinite(parte) ? parte * 100.0 : 0.0;
    return QString::number(std::llround(porciento)) + QStringLiteral(" %");
}

DescargaActualizacion::DescargaActualizacion(QWidget* padre)
    : QDialog(padre, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_barra(new QProgressBar(this)),
      m_porcentaje(new QLabel(this)) {
    const QString titulo = QStringLiteral("Descargando la versión nueva…");
    setObjectName(QStringLiteral("descargaActualizacion"));
    // The dialog deletes itself once terminar() has closed it, so a pointer to it must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);
    setMinimumWidth(320);

    auto* cabeza = new QLabel(titulo, this);
    cabeza->setObjectName(QStringLiteral("titulo"));
    cabeza->setWordWrap(true);
    hacerTitulo(cabeza, 1.3);
    m_barra->setObjectName(QStringLiteral("barra"));
    m_barra->setTextVisible(false);
    m_barra->setFixedHeight(8);
    m_porcentaje->setObjectName(QStringLiteral("porcentaje"));

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 20, 24, 24);
    capa->setSpacing(12);
    capa->addWidget(cabeza);
    capa->addWidget(m_barra);
    capa->addWidget(m_porcentaje);
    mostrar(0.0);
}

void DescargaActualizacion::mostrar(double parte) {
    m_porcentaje->setText(textoPorcentaje(parte));
    if (parte == 0.0) {
        m_barra->setRange(0, 0); // nothing known yet: the bar only moves
        return;
    }
    m_barra->setRange(0, 100);
    // Clamped because QProgressBar ignores a value outside its range: a part of 1.5 gives 150, and
    // the bar would stay where it was instead of filling.
    m_barra->setValue(static_cast<int>(std::clamp<long long>(std::llround(parte * 100.0), 0, 100)));
}

void DescargaActualizacion::terminar() {
    m_terminada = true;
    close();
}

QString DescargaActualizacion::porcentaje() const {
    return m_porcentaje->text();
}

bool DescargaActualizacion::indeterminada() const {
    return m_barra->maximum() == 0;
}

void DescargaActualizacion::reject() {
    // Esc and a back action do nothing: the download cannot be left half done.
    if (m_terminada) {
        QDialog::reject();
    }
}

void DescargaActualizacion::closeEvent(QCloseEvent* evento) {
    if (m_terminada) {
        QDialog::closeEvent(evento);
    } else {
        evento->ignore();
    }
}

} // namespace pos::app
