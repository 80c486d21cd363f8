/*
 * Lets the user pick one product from a list given at the start. The constructor makes a row per
 * product, and a click stores that product and accepts the dialog, while "Cancelar" rejects it
 * with nothing stored. elegirProducto opens the dialog without blocking and passes whatever was
 * stored to its callback when the dialog finishes.
 */
#include "pantallas/compras/dialogo_elegir_producto.h"

#include "pantallas/compras/renglon_lista.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoElegirProducto::DialogoElegirProducto(std::vector<db::Producto> productos, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoElegirProducto"), QStringLiteral("Elige el producto"), 420) {
    // The rows stand in a widget of their own: the arrows move among them only.
    auto* lista = new QWidget;
    auto* capa = new QVBoxLayout(lista);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    for (db::Producto& producto : productos) {
        auto* renglon = new RenglonLista(producto.nombre, QString(), 2, lista);
        // Each row keeps its own copy of the product, since the constructor's vector does not
        // outlive it. The product is stored before accept because the finished handler reads it
        // during that call.
        connect(renglon, &QAbstractButton::clicked, this, [this, producto] {
            m_elegido = producto;
            accept();
        });
        capa->addWidget(renglon);
        m_renglones.append(renglon);
    }
    contenido()->addWidget(lista);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
}

void DialogoElegirProducto::showEvent(QShowEvent* evento) {
    DialogoCatalogo::showEvent(evento);
    // The focus goes to the first row so that keys work without a tap; an empty list has no row to
    // give it to.
    if (!m_renglones.isEmpty()) {
        m_renglones.first()->setFocus(Qt::OtherFocusReason);
    }
}

DialogoElegirProducto* elegirProducto(QWidget* desde, std::vector<db::Producto> productos,
                                      std::function<void(std::optional<db::Producto>)> alTerminar) {
    auto* dialogo = new DialogoElegirProducto(std::move(productos), desde);
    // Runs once for either ending and gives an empty optional after a cancel. The callback is
    // called without a check, so it must hold a function.
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [dialogo, alTerminar = std::move(alTerminar)] { alTerminar(dialogo->elegido()); });
    dialogo->open();
    return dialogo;
}

} // namespace pos::app
