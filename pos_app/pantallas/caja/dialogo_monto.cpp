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
    auto* aceptarBoton = new QPushButton(QStringLiteral("Aceptar"));
    aceptarBoton->setObjectName(QStringLiteral("aceptar"));
    aceptarBoton->setAutoDefault(false);
    hacerBotonPrincipal(aceptarBoton);
    connect(aceptarBoton, &QPushButton::clicked, this, [this] { aceptar(); });
    for (QPushButton* b : {cancelar, aceptarBoton}) {
        medirBotonDialogo(b);
    }
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(cancelar);
    pie->addWidget(aceptarBoton);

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
        return;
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
    // Open until the answer: a refusal closing the dialog would look like the amount was taken.
    m_registrando = true;
    entregar(
        m_registro(*centavos, motivo), this,
        [this, monto = *centavos, motivo] {
            m_registrando = false;
            m_resultado.emplace(monto, motivo);
            accept();
        },
        [this](std::exception_ptr fallo) {
            m_registrando = false;
            avisarEnVentana(this, mensajeError(fallo));
        });
}

void DialogoMonto::reject() {
    if (!m_registrando) {
        QDialog::reject();
    }
}

} // namespace pos::app
