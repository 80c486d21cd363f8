/*
 * Asks for a new amount in a single money field and reports it through one callback. Saving stores
 * the parsed value in m_resultado and accepts; the callback runs from finished, so saving, Escape
 * and closing the window share one exit, and the optional is empty unless an amount was saved.
 */
#include "pantallas/clientes/dialogo_limite.h"

#include "pantallas/clientes/piezas_clientes.h"
#include "widgets/campos.h"
#include "widgets/formato.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace pos::app {

DialogoLimite::DialogoLimite(QWidget* padre, qint64 limite, std::function<void(std::optional<qint64>)> alTerminar)
    : QDialog(padre), m_campo(new CampoDinero(QStringLiteral("limite"), QString())) {
    enterAvanzaHastaElUltimo(this);
    setObjectName(QStringLiteral("dialogoLimite"));
    setWindowTitle(QStringLiteral("Límite de crédito"));
    // The dialog deletes itself when it closes, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // The title names the field; its messages do too.
    m_campo->findChild<QLabel*>(QStringLiteral("etiqueta"))->hide();
    m_campo->ponerNombreVisible(windowTitle());
    m_campo->ponerTexto(textoPesos(limite));
    m_campo->edicion()->selectAll();
    QPushButton* guardar = nullptr;
    auto* pie = piePagina(this, QStringLiteral("guardar"), QStringLiteral("Guardar"), &guardar);
    connect(guardar, &QPushButton::clicked, this, [this] {
        // A text that does not read as money closes as a cancel.
        m_resultado = m_campo->centavos();
        accept();
    });
    connect(this, &QDialog::finished, this, [this, alTerminar = std::move(alTerminar)] { alTerminar(m_resultado); });
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(tituloDialogo(windowTitle()));
    capa->addWidget(m_campo);
    capa->addLayout(pie);
    // A narrow parent window lowers the minimum: 320 wide gives 296, while 364 or more gives 340.
    setMinimumWidth(std::min(340, padre ? padre->window()->width() - 24 : 340));
}

void DialogoLimite::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_campo->setFocus(Qt::OtherFocusReason);
}

} // namespace pos::app
