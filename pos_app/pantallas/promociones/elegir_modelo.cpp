/*
 * Lets the user pick one variant model and hands the choice back through a future.
 * elegirModeloDeVariantes reads the models first, opens the dialog only when they have arrived,
 * and settles the promise when the dialog finishes or the read fails. The dialog keeps the models
 * in a vector, and a row number of the list is also the index into it, so both must stay in the
 * same order.
 */
#include "pantallas/promociones/elegir_modelo.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "servicios/variantes.h"
#include "widgets/entregar.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoElegirModelo::DialogoElegirModelo(std::vector<db::GrupoVariantes> modelos, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoElegirModelo"), QStringLiteral("Modelo con variantes"), 360),
      m_modelos(std::move(modelos)), m_lista(new QListWidget) {
    m_lista->setObjectName(QStringLiteral("modelos"));
    for (const auto& m : m_modelos) {
        m_lista->addItem(m.nombre);
    }
    // The first row starts as the current one, so Enter can choose without an arrow key first.
    m_lista->setCurrentRow(0);
    // The list grows with its rows up to a limit: 3 models ask for 148 pixels, while 8 would ask
    // for 328 and get 320.
    m_lista->setMinimumHeight(std::min(320, 40 + 36 * static_cast<int>(m_modelos.size())));
    contenido()->addWidget(m_lista);
    connect(m_lista, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        m_elegido = m_modelos.at(static_cast<size_t>(m_lista->row(item)));
        accept();
    });
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    m_lista->setFocus(Qt::OtherFocusReason);
}

QFuture<std::optional<db::GrupoVariantes>> elegirModeloDeVariantes(QWidget* desde, EstadoApp& estado) {
    auto promesa = nuevaPromesa<std::optional<db::GrupoVariantes>>();
    QPointer<QWidget> guardia(desde);
    entregar(
        estado.bd([](Servicios& s) { return s.variantes.grupos(); }), desde,
        [promesa, guardia](std::vector<db::GrupoVariantes> modelos) {
            // The screen may have been closed or hidden during the read; the future then ends with
            // no model, so its caller is not left waiting.
            if (!guardia || !guardia->isVisible()) {
                cumplir(*promesa, std::optional<db::GrupoVariantes>());
                return;
            }
            auto* dialogo = new DialogoElegirModelo(std::move(modelos), guardia);
            // finished follows both accept and reject; after a reject elegido() is still empty,
            // which gives the caller "none".
            QObject::connect(dialogo, &QDialog::finished, dialogo,
                             [promesa, dialogo] { cumplir(*promesa, dialogo->elegido()); });
            dialogo->open();
        },
        [promesa](std::exception_ptr error) { rechazar(*promesa, error); });
    return promesa->future();
}

} // namespace pos::app
