/*
 * Shows the paired printers in a modal list and hands the chosen one to a callback. The
 * constructor adds the rows in the order of the vector and keeps a copy of it; abrir() then uses
 * the current row as an index into that copy when the dialog finishes. Rows and `m_impresoras`
 * must therefore keep the same order and length.
 */
#include "pantallas/configuracion/dialogo_bluetooth.h"

#include "widgets/estilo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoBluetooth::DialogoBluetooth(QWidget* padre, const std::vector<ImpresoraEmparejada>& impresoras)
    : QDialog(padre), m_impresoras(impresoras), m_lista(new QListWidget) {
    setObjectName(QStringLiteral("dialogoBluetooth"));
    setWindowTitle(QStringLiteral("Impresoras emparejadas"));
    // The dialog is destroyed once it closes, so the pointer abrir() returns must not be kept
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* capa = new QVBoxLayout(this);
    if (impresoras.empty()) {
        auto* ninguna = new QLabel(QStringLiteral(
            "No hay equipos emparejados. Empareja la impresora en los ajustes de Bluetooth del teléfono."));
        ninguna->setObjectName(QStringLiteral("ninguna"));
        ninguna->setWordWrap(true);
        capa->addWidget(ninguna);
    }
    m_lista->setObjectName(QStringLiteral("impresoras"));
    m_lista->setVisible(!impresoras.empty());
    for (const ImpresoraEmparejada& i : impresoras) {
        agregarResultado(m_lista, i.nombre, i.direccion);
    }
    // On an empty list the current row stays -1, which abrir() treats as no choice.
    m_lista->setCurrentRow(0);
    connect(m_lista, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(m_lista, &QListWidget::itemClicked, this, [this] { accept(); });
    capa->addWidget(m_lista);
    auto* botones = nuevaCajaBotones(this);
    auto* cancelar = botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // Enter on a row chooses it; it never reaches this button too.
    cancelar->setAutoDefault(false);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    capa->addWidget(botones);
    resize(420, impresoras.empty() ? 160 : 360);
}

DialogoBluetooth* DialogoBluetooth::abrir(QWidget* padre, const std::vector<ImpresoraEmparejada>& impresoras,
                                          std::function<void(const ImpresoraEmparejada&)> alElegir) {
    auto* d = new DialogoBluetooth(padre, impresoras);
    // `finished` comes for accept and reject alike, so the result is tested first. With three
    // printers, accepting on row 2 passes `m_impresoras.at(2)`; cancelling passes nothing.
    connect(d, &QDialog::finished, d, [d, alElegir = std::move(alElegir)](int resultado) {
        const int fila = d->m_lista->currentRow();
        if (resultado == QDialog::Accepted && fila >= 0 && fila < static_cast<int>(d->m_impresoras.size())) {
            alElegir(d->m_impresoras.at(static_cast<std::size_t>(fila)));
        }
    });
    // open() returns at once, so the callback runs after abrir() has given back the dialog.
    d->open();
    d->m_lista->setFocus(Qt::OtherFocusReason);
    return d;
}

} // namespace pos::app
