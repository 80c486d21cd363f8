/*
 * Collects a kit's data and its list of components, and hands them to the kits service in one
 * piece. The vector of components is the state the rest follows: adding or removing a row, or
 * typing a quantity, ends in redibujar, which works out the proposed VAT rate and the separate
 * cost again. Saving reads the same rows once more, so what is shown and what is sent come from
 * the same fields.
 */
#include "pantallas/productos/dialogo_kit.h"

#include "dialogos/buscar_producto.h"
#include "dominio/dinero.h"
#include "dominio/impuestos.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoKit::DialogoKit(EstadoApp& estado, QWidget* padre)
    : FormularioProducto(estado, padre, QStringLiteral("dialogoKit"), QStringLiteral("Nuevo kit"), 440),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre (por ejemplo Paquete escolar)"))),
      m_precio(new CampoDinero(QStringLiteral("precio"), QStringLiteral("Precio del kit"))),
      m_codigo(nuevoCampoCodigo(QStringLiteral("Código de barras"))), m_iva(listaDe<TasaIva>(QString())),
      m_capaComponentes(new QVBoxLayout), m_porSeparado(new QLabel) {
    limitarAColumna<db::ProductosTable>(m_nombre, "nombre");
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    fila->addWidget(m_precio, 1);
    fila->addWidget(m_codigo, 1);
    // The activated signal comes from the person's choice and not from setCurrentIndex, so the
    // rate that redibujar sets does not count as chosen. Once true, the flag is not cleared again.
    connect(m_iva, &QComboBox::activated, this, [this] { m_ivaElegido = true; });

    auto* lista = new QWidget;
    lista->setObjectName(QStringLiteral("componentes"));
    lista->setLayout(m_capaComponentes);
    m_capaComponentes->setContentsMargins(0, 0, 0, 0);
    m_capaComponentes->setSpacing(8);

    auto* agregar = new QPushButton(QStringLiteral("Agregar producto"));
    agregar->setObjectName(QStringLiteral("agregarProducto"));
    // In a dialog, an auto-default button can be pressed by Enter typed in a field; this one must
    // not open the search that way.
    agregar->setAutoDefault(false);
    agregar->setMinimumHeight(36);
    seguirTema(agregar,
               [agregar] { agregar->setIcon(icono(Icono::agregar, agregar->palette().color(QPalette::ButtonText))); });
    connect(agregar, &QPushButton::clicked, this, [this] { elegirProducto(); });

    m_porSeparado->setObjectName(QStringLiteral("porSeparado"));
    m_porSeparado->setWordWrap(true);
    m_porSeparado->setFont(fuenteEscalada(m_porSeparado, 1.0, true));

    contenido()->addWidget(m_nombre);
    contenido()->addLayout(fila);
    contenido()->addWidget(conEtiqueta(QStringLiteral("iva"), QStringLiteral("IVA"), m_iva));
    contenido()->addWidget(lista);
    contenido()->addWidget(agregar, 0, Qt::AlignLeft);
    contenido()->addWidget(m_porSeparado);
    terminarFormulario(QStringLiteral("crear"), QStringLiteral("Crear"));
    // Gives the form its starting state: with no components yet, the list shows the business's
    // rate and the separate cost is hidden.
    redibujar();
}

void DialogoKit::showEvent(QShowEvent* evento) {
    FormularioProducto::showEvent(evento);
    m_nombre->edicion()->setFocus(Qt::OtherFocusReason);
}

// The search answers later, through the first callback. An empty result means that no product was
// chosen, and the components stay as they were.
void DialogoKit::elegirProducto() {
    entregar(
        buscarProducto(this, m_estado, true), this,
        [this](std::optional<db::Producto> producto) {
            if (producto) {
                agregar(*producto);
            }
        },
        [](std::exception_ptr) {}); // the search never fails
}

// Products are compared by id, and a repeated one leaves its quantity alone instead of raising it.
// The row keeps its own copy of the product, so the separate cost uses the price the product had
// when it was chosen.
void DialogoKit::agregar(const db::Producto& producto) {
    for (const auto& c : m_componentes) {
        if (c.producto.id == producto.id) {
            return;
        }
    }
    auto* renglon = new QWidget;
    renglon->setObjectName(QStringLiteral("componente"));
    auto* nombre = new QLabel(producto.nombre);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setWordWrap(true);
    nombre->setMinimumWidth(80);
    // Level with the quantity's box, under its label.
    nombre->setMinimumHeight(36);
    nombre->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* cantidad = new Campo(QStringLiteral("cantidad"), QStringLiteral("Cantidad"));
    // Set before textChanged is connected, so redibujar first runs when the component is already
    // in the list.
    cantidad->ponerTexto(QStringLiteral("1"));
    cantidad->setFixedWidth(96);
    auto* borrar = new QToolButton;
    borrar->setObjectName(QStringLiteral("quitar"));
    borrar->setToolTip(QStringLiteral("Quitar"));
    borrar->setAutoRaise(true);
    borrar->setIconSize(QSize(22, 22));
    borrar->setMinimumSize(36, 36);
    seguirTema(borrar, [borrar] { borrar->setIcon(icono(Icono::borrar, colorTextoSecundario(borrar->palette()))); });
    auto* capa = new QHBoxLayout(renglon);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(nombre, 1, Qt::AlignBottom);
    capa->addWidget(cantidad, 0, Qt::AlignBottom);
    capa->addWidget(borrar, 0, Qt::AlignBottom);
    connect(cantidad->edicion(), &QLineEdit::textChanged, this, [this] { redibujar(); });
    connect(borrar, &QToolButton::clicked, this, [this, renglon] { quitar(renglon); });
    m_capaComponentes->addWidget(renglon);
    // The component has to be in the vector before redibujar, which takes both the total and the
    // proposed rate from there.
    m_componentes.push_back({producto, cantidad, renglon});
    redibujar();
    // Shown now, not when the layout gets to it: a field still hidden cannot take the keyboard, which would be left in
    // nothing once the search closed.
    renglon->show();
    cantidad->edicion()->setFocus(Qt::OtherFocusReason);
    // With the "1" selected, typing a quantity replaces it.
    cantidad->edicion()->selectAll();
}

// Called from the click of a button inside the row, so the row cannot be deleted on the spot: the
// button would be destroyed while still sending its signal. The component leaves the vector first,
// and redibujar already counts without it.
void DialogoKit::quitar(QWidget* renglon) {
    std::erase_if(m_componentes, [renglon](const Componente& c) { return c.renglon == renglon; });
    renglon->deleteLater();
    redibujar();
}

// Asks isHidden and not isVisible, because a label inside a dialog that is not open yet is not
// visible even when it has a figure to show.
QString DialogoKit::porSeparado() const {
    return m_porSeparado->isHidden() ? QString() : m_porSeparado->text();
}

// Two components at the general rate propose the general rate; if one of them has another rate,
// the business's rate is proposed.
QString DialogoKit::ivaPropuesto() const {
    const QString negocio = codigoOfrecido(m_estado.preferencias().ivaPorOmision, TasaIva::general);
    if (m_componentes.empty()) {
        return negocio;
    }
    const QString comun = m_componentes.front().producto.tasaIva;
    for (const auto& c : m_componentes) {
        if (c.producto.tasaIva != comun) {
            return negocio;
        }
    }
    // codigoOfrecido gives back the same code only when the list has it. A shared code outside the
    // list would leave the box with nothing selected, so the business's rate is used instead.
    return codigoOfrecido(comun, TasaIva::general) == comun ? comun : negocio;
}

void DialogoKit::redibujar() {
    if (!m_ivaElegido) {
        m_iva->setCurrentIndex(m_iva->findData(ivaPropuesto()));
    }
    qint64 total = 0;
    bool cabe = true;
    for (const auto& c : m_componentes) {
        // Quantities are in thousandths, so "1" is 1000. A text that cannot be read, such as an
        // empty box halfway through typing, counts as 0 here.
        const qint64 cantidad = cantidadAMilesimas(c.cantidad->texto()).value_or(0);
        try {
            total = sumarImportes(total, importePorCantidad(c.producto.precio, cantidad));
        } catch (const std::exception&) {
            cabe = false; // an amount beyond the till's range: no figure rather than a wrong one
        }
    }
    m_porSeparado->setText(QStringLiteral("Por separado costaría ") + formatearPesos(total));
    // When an amount did not fit, the text above holds an incomplete total; hiding the label also
    // makes porSeparado return an empty text.
    m_porSeparado->setVisible(!m_componentes.empty() && cabe);
}

// Does not check the fields itself: a quantity or price that cannot be read travels as 0, and the
// service decides whether to accept it.
void DialogoKit::guardar() {
    if (guardando()) {
        return;
    }
    const Sesion* sesion = sesionOError();
    if (!sesion) {
        return;
    }
    std::vector<std::pair<QString, qint64>> partes;
    for (const auto& c : m_componentes) {
        partes.emplace_back(c.producto.id, cantidadAMilesimas(c.cantidad->texto()).value_or(0));
    }
    const qint64 precio = pesosACentavos(m_precio->texto()).value_or(0);
    // The work gets copies of the values and does not touch the widgets, so typing after this
    // point does not change what is stored.
    auto alta = m_estado.bd([sesion = *sesion, nombre = m_nombre->texto(), precio, codigo = m_codigo->texto(), partes,
                             iva = m_iva->currentData().toString()](Servicios& s) {
        return s.kits.crear(sesion, nombre, precio, codigo, partes, iva);
    });
    crearYCerrar(alta);
}

QFuture<void> nuevoKit(QWidget* desde, EstadoApp& estado) {
    return abrirFormulario<DialogoKit>(desde, estado);
}

} // namespace pos::app
