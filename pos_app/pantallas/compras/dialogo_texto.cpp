/*
 * Asks for one line of text in a dialog and hands the answer to a callback. "Aceptar" runs the
 * field's check, stores the text and closes; cancelling closes with no answer, which stays
 * distinct from an accepted empty text. pedirTexto opens the dialog without waiting, so its caller
 * can still set a rule or turn on Enter on the dialog it returns.
 */
#include "pantallas/compras/dialogo_texto.h"

#include "widgets/campos.h"
#include "widgets/estilo.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoTexto::DialogoTexto(const QString& titulo, const QString& etiqueta, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoTexto"), titulo, 360),
      m_campo(new Campo(QStringLiteral("texto"), etiqueta)) {
    enterAvanzaHastaElUltimo(this);
    contenido()->addWidget(m_campo);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    m_aceptar = agregarBoton(QStringLiteral("aceptar"), QStringLiteral("Aceptar"), true);
    hacerBotonPrincipal(m_aceptar);
    connect(m_aceptar, &QPushButton::clicked, this, [this] {
        // A refused text puts the keyboard back in the field, ready to be corrected.
        if (!m_campo->validar()) {
            m_campo->edicion()->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Stored before accept(), because `finished` is emitted inside it and pedirTexto's handler
        // reads the answer then.
        m_respuesta = m_campo->texto();
        accept();
    });
    m_campo->edicion()->setFocus();
}

// Works before or after the dialog is shown: the flag is for a showEvent still to come, and
// setDefault serves a dialog already open, as when called on what pedirTexto returned.
void DialogoTexto::aceptarConEnter() {
    m_conEnter = true;
    m_aceptar->setDefault(true);
}

void DialogoTexto::showEvent(QShowEvent* evento) {
    DialogoCatalogo::showEvent(evento);
    // No default button (the button row makes its first action one as it shows): Enter in the field, a scanner's
    // too, answers nothing, unless the question takes Enter.
    m_aceptar->setDefault(m_conEnter);
}

DialogoTexto* pedirTexto(QWidget* desde, const QString& titulo, const QString& etiqueta,
                         std::function<void(std::optional<QString>)> alTerminar) {
    auto* dialogo = new DialogoTexto(titulo, etiqueta, desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [dialogo, alTerminar = std::move(alTerminar)] { alTerminar(dialogo->respuesta()); });
    dialogo->open();
    return dialogo;
}

} // namespace pos::app
