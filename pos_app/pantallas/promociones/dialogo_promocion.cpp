/*
 * Collects a new promotion and hands it to the promotions service. The type chosen in m_tipo
 * decides which number fields show, and the products and models picked become chips, kept in
 * m_elegidos together with their ids. guardar turns the texts, the days and those ids into one
 * NuevaPromocion and creates it in a database job. The form's frame, its error line, the session
 * check and the closing after a save come from the base class.
 */
#include "pantallas/promociones/dialogo_promocion.h"

#include "dialogos/buscar_producto.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/promociones/elegir_modelo.h"
#include "servicios/promociones.h"
#include "servicios/variantes.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace pos::app {

namespace {

QPushButton* chipDeAccion(const QString& nombre, const QString& texto) {
    auto* b = new QPushButton(texto);
    b->setObjectName(nombre);
    b->setAutoDefault(false);
    b->setMinimumHeight(32);
    b->setCursor(Qt::PointingHandCursor);
    seguirTema(b, [b] { b->setIcon(icono(Icono::agregar, b->palette().color(QPalette::ButtonText))); });
    return b;
}

// Gives the visible fields equal shares of the width. Hidden ones take no room, so a single row
// can hold the number fields of all the types. The layout has no parent until the caller adds it
// to another.
QHBoxLayout* ladoALado(std::initializer_list<QWidget*> campos) {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    for (QWidget* c : campos) {
        fila->addWidget(c, 1, Qt::AlignTop);
    }
    return fila;
}

} // namespace

// Reads a whole number, ignoring blanks around it: " 12 " gives 12 and "-3" gives -3. An empty
// text, "1.5", "3 pzas" or a number too big for 64 bits gives 0, so the caller cannot tell these
// from a typed 0.
qint64 enteroDe(const QString& texto) {
    bool ok = false;
    const qint64 valor = texto.trimmed().toLongLong(&ok, 10);
    return ok ? valor : 0;
}

DialogoPromocion::DialogoPromocion(EstadoApp& estado, QWidget* padre)
    : FormularioProducto(estado, padre, QStringLiteral("dialogoPromocion"), QStringLiteral("Nueva promoción"), 480),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre (sale en el ticket)"))),
      m_tipo(new QComboBox), m_cada(new Campo(QStringLiteral("cada"), QStringLiteral("Cada (piezas)"))),
      m_conDescuento(new Campo(QStringLiteral("conDescuento"), QStringLiteral("Con descuento"))),
      m_descuento(new Campo(QStringLiteral("descuento"), QStringLiteral("Descuento"))),
      m_desdeCantidad(new Campo(QStringLiteral("desdeCantidad"), QStringLiteral("Desde (cantidad)"))),
      m_precio(new CampoDinero(QStringLiteral("precioUnidad"), QStringLiteral("Precio por unidad"))),
      m_chips(new QWidget), m_flujo(new DisposicionFlujo(m_chips)),
      m_desde(new Campo(QStringLiteral("desde"), QStringLiteral("Desde (AAAA-MM-DD, opcional)"))),
      m_hasta(new Campo(QStringLiteral("hasta"), QStringLiteral("Hasta (opcional)"))) {
    limitarAColumna<db::PromocionesTable>(m_nombre, "nombre");
    for (const TipoPromocion t : todos<TipoPromocion>()) {
        // The code goes along as the item's data; comparisons and the saved promotion use it,
        // never the label on screen.
        m_tipo->addItem(etiqueta(t), codigo(t));
    }
    // The starting values describe a "3 for 2": out of 3 pieces, 1 gets 100 % off.
    m_cada->ponerTexto(QStringLiteral("3"));
    m_conDescuento->ponerTexto(QStringLiteral("1"));
    m_descuento->ponerTexto(QStringLiteral("100"));
    m_descuento->edicion()->ponerSufijo(QStringLiteral("%"));
    m_desdeCantidad->ponerTexto(QStringLiteral("12"));

    m_chips->setObjectName(QStringLiteral("chips"));
    m_flujo->setContentsMargins(0, 0, 0, 0);
    auto* producto = chipDeAccion(QStringLiteral("producto"), QStringLiteral("Producto"));
    auto* modelo = chipDeAccion(QStringLiteral("modelo"), QStringLiteral("Modelo con variantes"));
    connect(producto, &QPushButton::clicked, this, [this] { elegirProducto(); });
    connect(modelo, &QPushButton::clicked, this, [this] { elegirModelo(); });
    m_flujo->addWidget(producto);
    m_flujo->addWidget(modelo);

    auto* dias = new QWidget;
    dias->setObjectName(QStringLiteral("dias"));
    auto* capaDias = new DisposicionFlujo(dias, 6, 6);
    capaDias->setContentsMargins(0, 0, 0, 0);
    const QString letras[] = {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("J"),
                              QStringLiteral("V"), QStringLiteral("S"), QStringLiteral("D")};
    // Day 1 is Monday and day 7 is Sunday, stored at m_dias[d - 1]; guardar relies on this order.
    // The names carry the number because two days share the letter M.
    for (int d = 1; d <= 7; ++d) {
        auto* chip = new QPushButton(letras[d - 1]);
        chip->setObjectName(QStringLiteral("dia_") + QString::number(d));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setFixedSize(40, 36);
        chip->setCursor(Qt::PointingHandCursor);
        // A chosen day stands out in the accent colour.
        chip->setStyleSheet(QStringLiteral("QPushButton:checked { background-color: palette(highlight); "
                                           "color: palette(highlighted-text); border: 1px solid palette(highlight); "
                                           "border-radius: 4px; }"));
        capaDias->addWidget(chip);
        m_dias.push_back(chip);
    }

    contenido()->addWidget(m_nombre);
    contenido()->addWidget(conEtiqueta(QStringLiteral("tipo"), QStringLiteral("Tipo"), m_tipo));
    contenido()->addLayout(ladoALado({m_cada, m_conDescuento, m_descuento, m_desdeCantidad, m_precio}));
    contenido()->addWidget(m_chips);
    contenido()->addLayout(ladoALado({m_desde, m_hasta}));
    auto* textoDias = new QLabel(QStringLiteral("Días (ninguno = todos):"));
    textoDias->setObjectName(QStringLiteral("textoDias"));
    textoDias->setBuddy(dias); // the days are named by it
    contenido()->addWidget(textoDias);
    contenido()->addWidget(dias);
    terminarFormulario(QStringLiteral("crear"), QStringLiteral("Crear"));

    // Connected after the list is filled: the first addItem already changes the current index and
    // would overwrite the discount set above. Later, a change of type replaces whatever discount
    // was typed, with 100 for a package and 10 for the rest.
    connect(m_tipo, &QComboBox::currentIndexChanged, this, [this] {
        m_descuento->ponerTexto(m_tipo->currentData().toString() == codigo(TipoPromocion::paquete)
                                    ? QStringLiteral("100")
                                    : QStringLiteral("10"));
        cambiarTipo();
    });
    // Called by hand because the type selected at the start was set before the connection existed.
    cambiarTipo();
}

void DialogoPromocion::showEvent(QShowEvent* evento) {
    FormularioProducto::showEvent(evento);
    m_nombre->edicion()->setFocus(Qt::OtherFocusReason);
}

// A package shows the piece counts and the discount, mayoreo the minimum quantity and the unit
// price, and any other type the discount alone. Hidden fields keep their text, and guardar sends
// it too, next to the type's code.
void DialogoPromocion::cambiarTipo() {
    const QString tipo = m_tipo->currentData().toString();
    const bool paquete = tipo == codigo(TipoPromocion::paquete);
    const bool mayoreo = tipo == codigo(TipoPromocion::mayoreo);
    m_cada->setVisible(paquete);
    m_conDescuento->setVisible(paquete);
    m_descuento->setVisible(!mayoreo);
    m_desdeCantidad->setVisible(mayoreo);
    m_precio->setVisible(mayoreo);
}

void DialogoPromocion::elegirProducto() {
    entregar(
        buscarProducto(this, m_estado), this,
        [this](std::optional<db::Producto> producto) {
            // No product means that the search was closed without choosing, and the chips stay as
            // they are.
            if (producto) {
                agregarProducto(*producto);
            }
        },
        [](std::exception_ptr) {}); // the search never fails
}

void DialogoPromocion::elegirModelo() {
    entregar(
        elegirModeloDeVariantes(this, m_estado), this,
        [this](std::optional<db::GrupoVariantes> modelo) {
            if (modelo) {
                agregarModelo(*modelo);
            }
        },
        [this](std::exception_ptr error) { mostrarError(mensajeError(error)); });
}

void DialogoPromocion::agregarProducto(const db::Producto& producto) {
    agregarChip(producto.id, producto.nombre, false);
}

void DialogoPromocion::agregarModelo(const db::GrupoVariantes& modelo) {
    agregarChip(modelo.id, modelo.nombre, true);
}

void DialogoPromocion::agregarChip(const QString& id, const QString& nombre, bool esModelo) {
    // The same choice twice is ignored. The id and the kind must both match, so a product and a
    // model with equal ids would be two separate choices.
    for (const auto& e : m_elegidos) {
        if (e.id == id && e.esModelo == esModelo) {
            return;
        }
    }
    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("chip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#chip { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* capa = new QHBoxLayout(chip);
    capa->setContentsMargins(8, 2, 2, 2);
    capa->setSpacing(4);
    if (esModelo) {
        auto* imagen = new QLabel;
        imagen->setPixmap(icono(Icono::etiqueta, colorTextoSecundario(palette())).pixmap(QSize(18, 18)));
        capa->addWidget(imagen);
    }
    auto* texto = new QLabel(nombre);
    texto->setObjectName(QStringLiteral("texto"));
    texto->setWordWrap(true);
    capa->addWidget(texto, 1);
    auto* quitar = new QToolButton;
    quitar->setObjectName(QStringLiteral("quitar"));
    quitar->setToolTip(QStringLiteral("Quitar"));
    quitar->setAutoRaise(true);
    quitar->setIcon(icono(Icono::quitar, colorTextoSecundario(palette())));
    capa->addWidget(quitar);
    connect(quitar, &QToolButton::clicked, this, [this, chip] { quitarChip(chip); });
    // Chips go before the two action chips.
    const int lugar = static_cast<int>(m_elegidos.size());
    m_elegidos.push_back({id, esModelo, chip});
    QList<QLayoutItem*> resto;
    // The new chip goes in by taking off what follows its place and putting it back. With two
    // chips the flow holds chip, chip, Producto, Modelo; the two buttons come off from index 2,
    // the chip is appended and the buttons follow it. takeAt passes the items' ownership to this
    // code, and addItem returns it to the layout.
    while (m_flujo->count() > lugar) {
        resto.append(m_flujo->takeAt(lugar));
    }
    m_flujo->addWidget(chip);
    for (QLayoutItem* item : resto) {
        m_flujo->addItem(item);
    }
    m_chips->updateGeometry();
}

void DialogoPromocion::quitarChip(QWidget* chip) {
    // Looks the entry up by its widget. A chip already removed but not yet deleted is not found,
    // and nothing happens.
    const auto it = std::ranges::find(m_elegidos, chip, &Elegido::chip);
    if (it == m_elegidos.end()) {
        return;
    }
    // The keyboard on its «−» goes on to what follows it in the row: the next chip's «−», or «Producto» after the
    // last chip; it would otherwise go with the chip, nowhere.
    const bool conTeclado = chip->isAncestorOf(QApplication::focusWidget());
    QWidget* siguiente = it + 1 != m_elegidos.end()
                             ? static_cast<QWidget*>((it + 1)->chip->findChild<QToolButton*>(QStringLiteral("quitar")))
                             : m_chips->findChild<QPushButton*>(QStringLiteral("producto"));
    m_elegidos.erase(it);
    chip->hide();
    // This runs inside the click of a button that belongs to the chip, so the chip can only be
    // destroyed once control is back in the event loop. It is hidden first so that it disappears
    // at once.
    chip->deleteLater();
    if (conTeclado && siguiente) {
        siguiente->setFocus(Qt::TabFocusReason);
    }
}

// The names are read back from the chips' labels, in the order of choosing, since the entries hold
// only the id, the kind and the widget.
QStringList DialogoPromocion::chips() const {
    QStringList nombres;
    for (const auto& e : m_elegidos) {
        nombres << e.chip->findChild<QLabel*>(QStringLiteral("texto"))->text();
    }
    return nombres;
}

void DialogoPromocion::guardar() {
    // A second press while the first save is still running is ignored, so it does not create the
    // promotion twice.
    if (guardando()) {
        return;
    }
    const Sesion* sesion = sesionOError();
    if (!sesion) {
        return;
    }
    NuevaPromocion p;
    p.nombre = m_nombre->texto();
    p.tipo = m_tipo->currentData().toString();
    p.n = enteroDe(m_cada->texto());
    p.m = enteroDe(m_conDescuento->texto());
    // Beyond what a percentage in basis points can hold it is refused like any other value out of range.
    qint64 porcentajePb = 0;
    // The field holds whole percent and the promotion takes hundredths of a percent: 15 becomes
    // 1500 and 100 becomes 10000. On overflow the builtin still stores the wrapped result, which
    // could look like a valid percentage, so it is replaced by 0.
    if (__builtin_mul_overflow(enteroDe(m_descuento->texto()), qint64{100}, &porcentajePb)) {
        porcentajePb = 0;
    }
    p.porcentajePb = porcentajePb;
    // A quantity or price that cannot be read counts as 0, as in enteroDe.
    p.cantidadMinima = cantidadAMilesimas(m_desdeCantidad->texto()).value_or(0);
    p.precio = pesosACentavos(m_precio->texto()).value_or(0);
    const QString desde = m_desde->texto().trimmed();
    const QString hasta = m_hasta->texto().trimmed();
    // A blank date is sent as no date at all, not as an empty text.
    p.desde = desde.isEmpty() ? std::nullopt : std::optional(desde);
    p.hasta = hasta.isEmpty() ? std::nullopt : std::optional(hasta);
    // With no day checked the set stays empty, which is what the form's label describes as all
    // days.
    for (int d = 1; d <= 7; ++d) {
        if (m_dias[d - 1]->isChecked()) {
            p.diasSemana.insert(d);
        }
    }
    // The kind decides the list: model ids go to grupos and product ids to productos.
    for (const auto& e : m_elegidos) {
        (e.esModelo ? p.grupos : p.productos) << e.id;
    }
    // The job works on copies of the session and the promotion, so it reads none of the dialog's
    // widgets.
    crearYCerrar(m_estado.bd([sesion = *sesion, p](Servicios& s) { s.promociones.crear(sesion, p); }));
}

QFuture<void> nuevaPromocionDialogo(QWidget* desde, EstadoApp& estado) {
    return abrirFormulario<DialogoPromocion>(desde, estado);
}

} // namespace pos::app
