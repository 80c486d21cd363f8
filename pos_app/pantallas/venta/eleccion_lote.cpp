/*
 * Finds the lots of a product that can still be sold and lets the cashier pick one or leave the
 * choice automatic. lotesVigentes gathers the lots with their stock, and elegirLoteDe turns such a
 * list into rows of a dialog, without querying anything itself. A click on a row stores its lot in
 * a shared holder and closes the dialog, whose end then calls the callback.
 */
#include "pantallas/venta/eleccion_lote.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/venta/dialogo_venta.h"
#include "pantallas/venta/opcion.h"
#include "pantallas/venta/piezas_venta.h"
#include "widgets/estilo.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace pos::app {

std::vector<LoteVigente> lotesVigentes(Servicios& servicios, const QString& productoId, const QString& hoy) {
    std::vector<LoteVigente> lista;
    for (db::Lote& lote : servicios.inventario.lotesDesde(productoId, hoy)) {
        const qint64 existencia = servicios.inventario.existenciaDe(productoId, lote.id);
        // Lots with zero or negative stock are left out. The order of lotesDesde is kept.
        if (existencia > 0) {
            lista.push_back({std::move(lote), existencia});
        }
    }
    return lista;
}

void elegirLoteDe(QWidget* desde, const QString& producto, const std::optional<LoteEnVenta>& actual,
                  const std::vector<LoteVigente>& lotes, std::function<void(EleccionLote)> alElegir) {
    auto* dialogo = new DialogoVenta(desde, QStringLiteral("dialogoLote"), QStringLiteral("Lote de ") + producto);
    // What was chosen: none while the dialog is open; an empty lot means "Automático".
    auto eleccion = std::make_shared<EleccionLote>();
    QAbstractButton* enfocada = nullptr;
    // This helper captures by reference because it runs only inside this function. The click
    // handler within it outlives the call and so holds copies.
    const auto opcion = [&](const QString& nombre, const QString& titulo, const QString& subtitulo,
                            std::optional<db::Lote> lote, bool marcada) {
        auto* marca = new QRadioButton;
        marca->setChecked(marcada);
        auto* o = new Opcion(nombre, titulo, subtitulo, QString(), marca);
        // Storing the row's lot fills the outer optional even when the lot is none, which is how
        // "Automático" differs from a cancelled dialog.
        QObject::connect(o, &QAbstractButton::clicked, dialogo, [dialogo, eleccion, lote] {
            *eleccion = lote;
            dialogo->accept();
        });
        dialogo->contenido()->addWidget(o);
        if (!enfocada || marcada) {
            enfocada = o; // the line's current choice, "Automático" when none
        }
    };
    opcion(QStringLiteral("automatico"), QStringLiteral("Automático"), QStringLiteral("Primero el que caduca antes"),
           std::nullopt, !actual);
    if (lotes.empty()) {
        auto* ninguno = etiqueta(QStringLiteral("sinLotes"), QStringLiteral("No hay lotes vigentes con existencia"));
        hacerTextoSecundario(ninguno);
        ninguno->setContentsMargins(12, 0, 12, 0);
        dialogo->contenido()->addWidget(ninguno);
    }
    // If the line's current lot is no longer in the list, no row is marked and the keyboard stays
    // on "Automático", the first row added.
    for (const LoteVigente& l : lotes) {
        opcion(QStringLiteral("lote_") + l.lote.codigo, QStringLiteral("Lote ") + l.lote.codigo,
               QStringLiteral("Caduca ") + l.lote.caducidad + QStringLiteral(" · hay ") +
                   formatearCantidad(l.existencia),
               l.lote, actual && actual->id == l.lote.id);
    }
    QObject::connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false),
                     &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(dialogo, &QDialog::finished, desde,
                     [eleccion, alElegir = std::move(alElegir)] { alElegir(*eleccion); });
    dialogo->abrir(enfocada);
}

} // namespace pos::app
