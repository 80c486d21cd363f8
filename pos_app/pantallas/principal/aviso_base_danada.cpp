/*
 * Shows a damage warning whose advice depends on who is logged in. actualizar() reads both the
 * damage flag and the session from the state, at construction and on either of two signals, so a
 * change of user changes the advice while the damage lasts.
 */
#include "pantallas/principal/aviso_base_danada.h"

#include "estado/estado.h"
#include "widgets/estilo.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pos::app {

AvisoBaseDanada::AvisoBaseDanada(EstadoApp& estado, QWidget* padre)
    : QFrame(padre), m_estado(estado), m_texto(new QLabel) {
    setObjectName(QStringLiteral("avisoBaseDanada"));
    m_texto->setObjectName(QStringLiteral("textoAviso"));
    m_texto->setWordWrap(true);
    m_texto->setTextFormat(Qt::PlainText);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(16, 10, 16, 10);
    capa->addWidget(m_texto);
    hacerTextoError(m_texto);
    m_texto->setFont(fuenteEscalada(m_texto, 1.0, true));
    // Both signals have the same member pointer type, which is what lets one loop connect them.
    for (auto senal : {&EstadoApp::respaldoCambio, &EstadoApp::sesionCambio}) {
        connect(&m_estado, senal, this, [this] { actualizar(); });
    }
    actualizar();
}

QString AvisoBaseDanada::texto() const {
    return m_texto->text();
}

void AvisoBaseDanada::actualizar() {
    const auto& sesion = m_estado.sesion();
    setVisible(m_estado.baseDanada());
    // While hidden, the label keeps its former text, and texto() still returns it.
    if (!m_estado.baseDanada()) {
        return;
    }
    const QString dano = QStringLiteral("El archivo de datos de esta caja está dañado y lo que se guarde puede "
                                        "perderse. ");
    // Having no session counts as lacking the permission; testing it first also keeps the null
    // session from being dereferenced.
    m_texto->setText(sesion && sesion->puede(Permiso::administrarUsuarios)
                         ? dano + QStringLiteral("Restaura el último respaldo bueno en Más › Configuración › Ticket "
                                                 "y hardware › Respaldos.")
                         : dano + QStringLiteral("Avisa al dueño para que restaure el último respaldo bueno."));
}

} // namespace pos::app
