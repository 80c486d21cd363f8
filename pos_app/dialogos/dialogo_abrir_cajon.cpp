/*
 * Asks for the reason for opening the drawer and keeps the answer in the dialog: the caller reads
 * motivo() once the dialog is accepted. Both buttons only close it, "abrir" by accepting and
 * "cancelar" by rejecting, and an empty reason is accepted like any other.
 */
#include "dialogos/dialogo_abrir_cajon.h"

#include "widgets/campos.h"
#include "widgets/estilo.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoAbrirCajon::DialogoAbrirCajon(QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("abrirCajon"), QStringLiteral("Abrir cajón"), 360) {
    m_motivo = new Campo(QStringLiteral("motivo"), QStringLiteral("Motivo (queda registrado)"));
    contenido()->addWidget(m_motivo);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // The default button: Enter in the field opens too.
    auto* abrir = agregarBoton(QStringLiteral("abrir"), QStringLiteral("Abrir"), true);
    hacerBotonPrincipal(abrir);
    connect(abrir, &QPushButton::clicked, this, &QDialog::accept);
    m_motivo->edicion()->setFocus();
}

QString DialogoAbrirCajon::motivo() const {
    return m_motivo->texto();
}

} // namespace pos::app
