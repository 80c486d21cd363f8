/*
 * Lets the cashier choose one of several products from a scrolling list of rows with name and
 * price. A click copies that row's product into a shared holder and accepts the dialog; cancelling
 * leaves the holder empty. Either way the end of the dialog hands the holder's content to the
 * callback, after this function has returned.
 */
#include "pantallas/venta/eleccion_producto.h"

#include "dominio/dinero.h"
#include "pantallas/venta/dialogo_venta.h"
#include "pantallas/venta/opcion.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace pos::app {

void elegirProductoEntre(QWidget* desde, const std::vector<db::Producto>& productos,
                         std::function<void(std::optional<db::Producto>)> alElegir) {
    auto* dialogo =
        new DialogoVenta(desde, QStringLiteral("dialogoElegirProducto"), QStringLiteral("Elige el producto"));
    auto elegido = std::make_shared<std::optional<db::Producto>>();
    QAbstractButton* primera = nullptr;
    auto* lista = new QWidget;
    auto* capaLista = new QVBoxLayout(lista);
    capaLista->setContentsMargins(0, 0, 0, 0);
    capaLista->setSpacing(0);
    for (const db::Producto& p : productos) {
        auto* opcion = new Opcion(QStringLiteral("opcion"), p.nombre, QString(), formatearPesos(p.precio));
        // The product is captured by copy, since the caller's vector may be gone by the time of
        // the click.
        QObject::connect(opcion, &QAbstractButton::clicked, dialogo, [dialogo, elegido, p] {
            *elegido = p;
            dialogo->accept();
        });
        capaLista->addWidget(opcion);
        if (!primera) {
            primera = opcion;
        }
    }
    // Keeps the rows together at the top when the area is taller than they are.
    capaLista->addStretch();
    auto* desplazable = new QScrollArea;
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(lista);
    // Rows that need 200 pixels give a minimum height of 204; rows that need 900 give 360 and the
    // rest scrolls.
    desplazable->setMinimumHeight(std::min(360, lista->sizeHint().height() + 4));
    dialogo->contenido()->addWidget(desplazable);
    QObject::connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false),
                     &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(dialogo, &QDialog::finished, desde,
                     [elegido, alElegir = std::move(alElegir)] { alElegir(*elegido); });
    dialogo->abrir(primera);
}

} // namespace pos::app
