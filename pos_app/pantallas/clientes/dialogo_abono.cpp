/*
 * Builds the dialog that takes a customer's payment and hands the entered values to a callback.
 * Edits to the amount, form or received cash run actualizar, which reads them through pago and
 * redraws the change line. The accept button stores that same pago in m_resultado before closing,
 * and the finished handler passes m_resultado on, so a cancelled dialog delivers none. The
 * callback must hold a callable, as it is invoked without a check.
 */
#include "pantallas/clientes/dialogo_abono.h"

#include "dominio/dinero.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace pos::app {

DialogoAbono::DialogoAbono(QWidget* padre, qint64 saldo, std::function<void(std::optional<PagoAbono>)> alTerminar)
    : QDialog(padre), m_monto(new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto del abono"))),
      m_forma(new QComboBox),
      m_recibido(new CampoDinero(QStringLiteral("recibido"), QStringLiteral("Efectivo recibido"))),
      m_cambio(new QLabel) {
    enterAvanzaHastaElUltimo(this);
    setObjectName(QStringLiteral("dialogoAbono"));
    setWindowTitle(QStringLiteral("Abono (saldo ") + formatearPesos(saldo) + QStringLiteral(")"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_monto->ponerTexto(textoPesos(saldo));
    connect(m_monto->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });

    auto* etiquetaForma = new QLabel(QStringLiteral("Forma de pago"));
    etiquetaForma->setBuddy(m_forma);
    m_forma->setObjectName(QStringLiteral("forma"));
    m_forma->setMinimumHeight(36);
    for (FormaPago f : {FormaPago::efectivo, FormaPago::tarjeta, FormaPago::transferencia}) {
        m_forma->addItem(etiqueta(f), codigo(f));
    }
    // Connected after the items are added: the first addItem selects an index, and the signal
    // would run actualizar before the widgets have a parent.
    connect(m_forma, &QComboBox::currentIndexChanged, this, [this] { actualizar(); });

    connect(m_recibido->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });
    m_cambio->setObjectName(QStringLiteral("cambio"));
    m_cambio->setFont(fuenteEscalada(m_cambio, 1.5, true));

    QPushButton* recibir = nullptr;
    auto* pie = piePagina(this, QStringLiteral("recibir"), QStringLiteral("Recibir abono"), &recibir);
    connect(recibir, &QPushButton::clicked, this, [this] {
        m_resultado = pago();
        accept();
    });
    connect(this, &QDialog::finished, this, [this, alTerminar = std::move(alTerminar)] { alTerminar(m_resultado); });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(tituloDialogo(windowTitle()));
    capa->addWidget(m_monto);
    auto* forma = new QVBoxLayout;
    forma->setSpacing(4);
    forma->addWidget(etiquetaForma);
    forma->addWidget(m_forma);
    capa->addLayout(forma);
    capa->addWidget(m_recibido);
    capa->addWidget(m_cambio);
    capa->addLayout(pie);
    // In an 800 wide window the minimum is 360; in a 320 wide one it is 296.
    setMinimumWidth(std::min(360, padre ? padre->window()->width() - 24 : 360));
    actualizar();
}

void DialogoAbono::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_monto->setFocus(Qt::OtherFocusReason);
    m_monto->edicion()->selectAll();
}

// The received cash is filled only for cash, so text left in the hidden field never leaves with a
// card or transfer payment.
PagoAbono DialogoAbono::pago() const {
    PagoAbono p;
    p.monto = m_monto->centavos().value_or(0);
    p.forma = desdeCodigo<FormaPago>(m_forma->currentData().toString()).value_or(FormaPago::efectivo);
    if (p.forma == FormaPago::efectivo) {
        p.recibido = m_recibido->centavos().value_or(p.monto);
    }
    return p;
}

void DialogoAbono::elegirForma(FormaPago forma) {
    // A changed index fires the combo's signal, so actualizar follows without a call here.
    m_forma->setCurrentIndex(m_forma->findData(codigo(forma)));
}

void DialogoAbono::actualizar() {
    const PagoAbono p = pago();
    const bool efectivo = p.forma == FormaPago::efectivo;
    m_recibido->setVisible(efectivo);
    // With 15000 due and 20000 received the change is 5000; an exact amount shows zero change, and
    // a smaller one hides the line.
    const bool hayCambio = efectivo && p.recibido && *p.recibido >= p.monto;
    m_cambio->setText(hayCambio ? QStringLiteral("Cambio: ") + formatearPesos(*p.recibido - p.monto) : QString());
    m_cambio->setVisible(hayCambio);
    adjustSize();
}

} // namespace pos::app
