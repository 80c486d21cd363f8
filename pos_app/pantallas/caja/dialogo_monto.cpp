#include "pantallas/caja/dialogo_monto.h"

#include "estado/estado.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

DialogoMonto::DialogoMonto(QWidget* padre, const QString& titulo, bool conMotivo,
                           std::function<void(Resultado)> alTerminar)
    : QDialog(padre), m_monto(new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto"))) {
    setObjectName(QStringLiteral("dialogoMonto"));
    setWindowTitle(titulo);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* encabezado = new QLabel(titulo);
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.3);

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_aceptar = new QPushButton(QStringLiteral("Aceptar"));
    m_aceptar->setObjectName(QStringLiteral("aceptar"));
    m_aceptar->setAutoDefault(false);
    hacerBotonPrincipal(m_aceptar);
    connect(m_aceptar, &QPushButton::clicked, this, [this] { aceptar(); });
    for (QPushButton* b : {cancelar, m_aceptar}) {
        medirBotonDialogo(b);
    }
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(cancelar);
    pie->addWidget(m_aceptar);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(encabezado);
    capa->addWidget(m_monto);
    // Enter in either field does what "Aceptar" does: an amount that does not read as money is said so in place. A
    // scanner's Enter never gets here: the field refuses the scan first.
    connect(m_monto->edicion(), &QLineEdit::returnPressed, this, [this] { aceptar(); });
    if (conMotivo) {
        m_motivo = new Campo(QStringLiteral("motivo"), QStringLiteral("Motivo"));
        limitarAColumna<db::MovimientosCajaTable>(m_motivo, "motivo");
        connect(m_motivo->edicion(), &QLineEdit::returnPressed, this, [this] { aceptar(); });
        capa->addWidget(m_motivo);
    }
    capa->addLayout(pie);
    connect(this, &QDialog::finished, this, [this, alTerminar = std::move(alTerminar)] { alTerminar(m_resultado); });
    setMinimumWidth(std::min(360, padre ? std::max(260, padre->window()->width() - 24) : 360));
}

void DialogoMonto::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_monto->edicion()->setFocus(Qt::OtherFocusReason);
}

void DialogoMonto::registrarAntesDeCerrar(Registro registro) {
    m_registro = std::move(registro);
}

void DialogoMonto::aceptar() {
    if (m_registrando) {
        return; // a second Enter or «Aceptar» records nothing more
    }
    const auto centavos = m_monto->centavos();
    if (!centavos) {
        // Stays open, saying why under the amount, which takes the keyboard back to be mended.
        m_monto->ponerError(QStringLiteral("Monto inválido"));
        m_monto->edicion()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString motivo = m_motivo ? m_motivo->texto() : QString();
    if (!m_registro) {
        m_resultado.emplace(*centavos, motivo);
        accept();
        return;
    }
    // Open until the answer: a refusal closing the dialog would look like the amount was taken. Meanwhile it says so,
    // and takes no second «Aceptar».
    QFuture<void> registro;
    try {
        registro = m_registro(*centavos, motivo);
    } catch (...) {
        avisarEnVentana(this, mensajeError(std::current_exception()));
        return;
    }
    esperarRegistro(true);
    entregar(
        registro, this,
        [this, monto = *centavos, motivo] {
            esperarRegistro(false);
            m_resultado.emplace(monto, motivo);
            accept();
        },
        [this](std::exception_ptr fallo) {
            esperarRegistro(false);
            avisarEnVentana(this, mensajeError(fallo));
        });
}

void DialogoMonto::esperarRegistro(bool esperando) {
    m_registrando = esperando;
    if (esperando) {
        // Disabled, «Aceptar» would pass the keyboard on to the next control: it waits on the dialog itself (Esc still
        // reaches it), and comes back where it was with the answer.
        m_focoAntes = focusWidget();
        if (m_aceptar->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
        m_aceptar->setEnabled(false);
        avisarEnVentana(this, QStringLiteral("Registrando…"), kDuracionLarga);
        return;
    }
    m_aceptar->setEnabled(true);
    if (m_focoAntes) {
        m_focoAntes->setFocus(Qt::OtherFocusReason);
    }
    if (auto* barra = BarraMensajes::de(this)) {
        barra->ocultar();
    }
}

void DialogoMonto::reject() {
    if (m_registrando) {
        // Esc or «Cancelar» while the service works: the movement is already on its way, and closing now would hide
        // whether it was taken. The dialog closes by itself with the answer.
        avisarEnVentana(this,
                        QStringLiteral("El movimiento se está registrando: la ventana se cierra sola al terminar"),
                        kDuracionLarga);
        return;
    }
    QDialog::reject();
}

} // namespace pos::app
