/*
 * Edits an existing product in a form filled from a copy of it, with one price calculator behind
 * the suggested price and the price fields. Changes of tax or options update the calculator first
 * and then the visible fields and the cost notice. Saving is a chain in which each step starts
 * when the one before it succeeds: the photo if it changed, the product's data, then an optional
 * stock entry. A failure in the chain unlocks the form and leaves it open for another try. The
 * free function at the end reads the photo before it opens the dialog, and keeps to one dialog per
 * product.
 */
#include "pantallas/productos/editar_producto.h"

#include "dominio/dinero.h"
#include "dominio/impuestos.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/productos/campos_farmacia.h"
#include "pantallas/productos/opcion_producto.h"
#include "pantallas/productos/selector_foto.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The stored cost is the one before taxes, the same form in which actualizarProducto sends it
// back.
OpcionesCalculadora calculadoraDe(const db::Producto& p) {
    return {.costoSinImpuestos = p.costo, .precio = p.precio, .gananciaEn = p.gananciaEn};
}

// The IEPS rate a product takes when its box is ticked: its own when it has one, else the 8 % of new products.
constexpr qint64 kIepsNuevo = 800;

// Names the rate that ticking the box would give: a stored 0 or 800 reads as 8 %, while a stored
// 2500 is shown as its own percentage.
QString tituloIeps(qint64 guardado) {
    if (guardado > 0 && guardado != kIepsNuevo) {
        return QStringLiteral("Lleva IEPS ") + formatearPorcentaje(guardado);
    }
    return QStringLiteral("Lleva IEPS 8 % (alimentos de alta densidad calórica)");
}

} // namespace

// Members initialise in declaration order, whatever the order here. m_producto has to come before
// the members that read it, m_fotoAbierta before m_foto because the latter moves the photo away,
// and the tax rates before the calculator, whose callbacks read them. The pharmacy section also
// shows for a product already flagged as antibiotic or prescription in a business of another kind,
// so its flags stay editable.
DialogoEditarProducto::DialogoEditarProducto(EstadoApp& estado, db::Producto producto, std::optional<QByteArray> foto,
                                             QWidget* padre)
    : FormularioProducto(estado, padre, QStringLiteral("editarProducto"), QStringLiteral("Editar producto"), 400),
      m_producto(std::move(producto)), m_impuesto(estado.impuestoAdicional()),
      m_farmaciaVisible(estado.preferencias().giro == Giro::farmacia || m_producto.antibiotico ||
                        m_producto.requiereReceta),
      m_antibiotico(m_producto.antibiotico), m_receta(m_producto.requiereReceta), m_fotoAbierta(foto),
      m_foto(std::move(foto)), m_iva(m_producto.tasaIva), m_iepsPb(m_producto.tasaIepsPb),
      m_calculadora([this] { return tasaIvaDesdeCodigo(m_iva); }, [this] { return static_cast<int>(m_iepsPb); },
                    calculadoraDe(m_producto)),
      m_selectorFoto(new SelectorFoto(estado, m_foto, [this](std::optional<QByteArray> f) { ponerFoto(f); })),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"))),
      m_codigo(nuevoCampoCodigo(QStringLiteral("Código de barras"))),
      m_categoria(new Campo(QStringLiteral("categoria"), QStringLiteral("Categoría"))),
      m_listaIva(listaDe<TasaIva>(m_producto.tasaIva)),
      m_casillaIeps(new OpcionProducto(QStringLiteral("ieps"), tituloIeps(m_producto.tasaIepsPb))),
      m_libre(new OpcionProducto(QStringLiteral("precioLibre"), QStringLiteral("Precio libre (se escribe al vender)"))),
      m_sugerido(new CampoDinero(QStringLiteral("precioSugerido"), QStringLiteral("Precio sugerido (opcional)"))),
      m_precios(new CamposPrecio(
          m_calculadora, [this] { redibujar(); }, m_producto.unidad)),
      m_adicional(new OpcionProducto(QStringLiteral("adicional"), QString())),
      m_sinInventario(new OpcionProducto(QStringLiteral("sinInventario"), QStringLiteral("Sin inventario (servicio)"))),
      m_registro(
          new Campo(QStringLiteral("registroSanitario"), QStringLiteral("Registro sanitario (COFEPRIS, opcional)"))),
      m_minimo(new Campo(QStringLiteral("stockMinimo"), QStringLiteral("Stock mínimo"))),
      m_entrada(new Campo(QStringLiteral("entrada"),
                          QStringLiteral("Entrada de inventario (") + m_producto.unidad + QLatin1Char(')'))),
      m_activo(new OpcionProducto(QStringLiteral("activo"), QStringLiteral("Activo (se puede vender)"))) {
    const db::Producto& p = m_producto;
    limitarAColumna<db::ProductosTable>(m_nombre, "nombre");
    limitarAColumna<db::ProductosTable>(m_categoria, "categoria");
    limitarAColumna<db::ProductosTable>(m_registro, "registroSanitario");
    m_nombre->ponerTexto(p.nombre);
    m_codigo->ponerTexto(p.codigoBarras.value_or(QString()));
    m_categoria->ponerTexto(p.categoria.value_or(QString()));
    m_registro->ponerTexto(p.registroSanitario.value_or(QString()));
    m_minimo->ponerTexto(formatearCantidad(p.stockMinimo));
    m_casillaIeps->marcar(p.tasaIepsPb > 0);
    m_libre->marcar(p.precioLibre);
    m_sugerido->ponerTexto(m_calculadora.textoPrecio());
    m_adicional->marcar(p.llevaAdicional);
    const bool sinNombre = m_impuesto.nombre.trimmed().isEmpty();
    m_adicional->ponerTitulo(sinNombre ? QStringLiteral("Lleva impuesto adicional")
                                       : QStringLiteral("Lleva ") + m_impuesto.etiqueta());
    m_adicional->ponerSubtitulo(m_impuesto.aplica() ? QStringLiteral("Se suma encima del precio al cobrar")
                                                    : QStringLiteral("El impuesto está desactivado en Configuración"));
    // The row is hidden only when the tax has no name and the product does not carry it; a product
    // that does keeps the row, so it can still be unticked.
    m_adicional->setVisible(!sinNombre || p.llevaAdicional);
    // A product with lots, or a kit, keeps its stock as it is.
    m_sinInventario->marcar(p.sinInventario);
    m_sinInventario->setEnabled(!p.manejaLotes && !p.esKit);
    m_activo->marcar(p.activo);

    contenido()->addWidget(m_selectorFoto);
    contenido()->addWidget(m_nombre);
    contenido()->addWidget(m_codigo);
    contenido()->addWidget(m_categoria);
    contenido()->addWidget(conEtiqueta(QStringLiteral("iva"), QStringLiteral("IVA"), m_listaIva));
    contenido()->addWidget(m_casillaIeps);
    contenido()->addWidget(m_libre);
    contenido()->addWidget(m_sugerido);
    contenido()->addWidget(m_precios);
    contenido()->addWidget(m_adicional);
    contenido()->addWidget(m_sinInventario);
    m_farmacia = agregarFarmacia(m_farmaciaVisible, m_antibiotico, m_receta, m_registro, [this] { redibujar(); });
    contenido()->addWidget(m_minimo);
    contenido()->addWidget(m_entrada);
    contenido()->addWidget(m_activo);
    terminarFormulario();

    // The suggested price and the price fields show the same price of the calculator.
    connect(m_sugerido->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) {
        // textEdited fires for typing and not for text set by code, so refilling this field from
        // the calculator does not come back here.
        m_calculadora.ponerTextoPrecio(texto);
        m_calculadora.desdePrecio();
    });
    // Only one of the two price inputs is visible at a time. Both are refreshed from the
    // calculator before they swap, so a price typed in one is there when the other appears.
    connect(m_libre, &OpcionProducto::cambiada, this, [this] {
        m_sugerido->ponerTexto(m_calculadora.textoPrecio());
        m_precios->actualizar();
        redibujar();
    });
    connect(m_sinInventario, &OpcionProducto::cambiada, this, [this] { redibujar(); });
    // The tax handlers are connected after the widgets have taken the product's values, so filling
    // the form does not count as a change of tax.
    connect(m_listaIva, &QComboBox::currentIndexChanged, this,
            [this] { cambiarImpuestos([this] { m_iva = m_listaIva->currentData().toString(); }); });
    connect(m_casillaIeps, &OpcionProducto::cambiada, this, [this](bool si) {
        // Unticking and ticking again restores the product's own rate: a stored 2500 goes to 0 and
        // back to 2500, while a stored 0 becomes 800.
        cambiarImpuestos(
            [this, si] { m_iepsPb = si ? (m_producto.tasaIepsPb > 0 ? m_producto.tasaIepsPb : kIepsNuevo) : 0; });
    });
    redibujar();
    m_nombre->edicion()->setFocus();
}

// Changes only the form; guardar later compares m_foto with the photo last stored. The selector's
// callback leads here, so SelectorFoto::ponerFoto must not fire that callback in turn, or the two
// would call each other without end.
void DialogoEditarProducto::ponerFoto(std::optional<QByteArray> foto) {
    m_foto = std::move(foto);
    m_selectorFoto->ponerFoto(m_foto);
}

// The change comes as a function because it has to run first: the calculator reads m_iva and
// m_iepsPb through its callbacks, so recalculating earlier would use the old rates.
void DialogoEditarProducto::cambiarImpuestos(const std::function<void()>& cambio) {
    // The cost field keeps its figure: the cost before taxes is read from it with the new rates.
    cambio();
    m_calculadora.desdePrecio();
    m_precios->actualizar();
    redibujar();
}

// Tells the user what a change of tax does to the cost. With no IEPS and 116.00 in the field as a
// cost with taxes, going from 0 % to 16 % IVA leaves 116.00 on screen but lowers the stored cost
// to 100.00. Going back to the original rates leaves the text empty, which clears the notice.
void DialogoEditarProducto::avisarCosto() {
    QString aviso;
    const bool otrosImpuestos = m_iva != m_producto.tasaIva || m_iepsPb != m_producto.tasaIepsPb;
    const auto sinImpuestos = m_calculadora.costoSinImpuestos();
    if (otrosImpuestos && sinImpuestos) {
        const QString enElCampo = formatearPesos(pesosACentavos(m_calculadora.textoCosto()).value_or(*sinImpuestos));
        aviso = m_calculadora.costoIncluyeImpuestos()
                    ? QStringLiteral("Con el impuesto nuevo el costo sigue en ") + enElCampo +
                          QStringLiteral(" con impuestos; se guarda ") + formatearPesos(*sinImpuestos) +
                          QStringLiteral(" sin impuestos")
                    : QStringLiteral("Con el impuesto nuevo el costo sigue en ") + enElCampo +
                          QStringLiteral(" antes de impuestos");
    }
    m_precios->campoCosto()->ponerAyuda(aviso);
}

// Sets what is visible from the current boxes. Hiding a field does not clear it: the minimum stock
// is still sent on saving, and registrarEntrada has to repeat the condition for the entry.
void DialogoEditarProducto::redibujar() {
    const bool libre = m_libre->marcada();
    const bool sinInventario = m_sinInventario->marcada();
    m_sugerido->setVisible(libre);
    m_precios->setVisible(!libre);
    m_minimo->setVisible(!sinInventario);
    // A product with lots takes its entries in purchases, with their lot; a kit has no stock of its own.
    m_entrada->setVisible(!m_producto.manejaLotes && !m_producto.esKit && !sinInventario);
    if (m_farmacia) {
        m_farmacia->mostrar(m_antibiotico, m_receta);
    }
    avisarCosto();
}

void DialogoEditarProducto::guardar() {
    if (guardando()) {
        return;
    }
    // Checked before the form is marked as saving, so this early return has nothing to undo.
    if (!m_estado.sesion()) {
        mostrarError(QStringLiteral("Inicia sesión primero"));
        return;
    }
    ocultarError();
    ponerGuardando(true);
    // Compares the contents, so choosing the same picture again, or having none before and after,
    // skips the photo step.
    if (m_foto == m_fotoAbierta) {
        actualizarProducto();
        return;
    }
    entregar(
        m_estado.guardarFoto(m_producto.id, m_foto), this,
        [this] {
            m_fotoAbierta = m_foto; // stored: a retry does not store it again
            actualizarProducto();
        },
        [this](std::exception_ptr error) { fallo(error); });
}

// The session is read again because it may have ended while the photo was being stored. The form
// is already marked as saving here, so the error has to go through fallo, which unlocks it.
void DialogoEditarProducto::actualizarProducto() {
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        fallo(std::make_exception_ptr(ErrorEstado(QStringLiteral("Inicia sesión primero"))));
        return;
    }
    const qint64 precio = pesosACentavos(m_calculadora.textoPrecio()).value_or(0);
    // A price or cost that does not read as an amount goes as 0, whereas an unreadable minimum
    // stays an empty optional. The tax rates are sent only when they differ from those the product
    // had on opening.
    const CambiosProducto cambios{
        .nombre = m_nombre->texto(),
        .codigoBarras = m_codigo->texto(),
        .costo = m_calculadora.costoSinImpuestos().value_or(0),
        .stockMinimo = cantidadAMilesimas(m_minimo->texto()),
        .activo = m_activo->marcada(),
        .categoria = m_categoria->texto(),
        .precioLibre = m_libre->marcada(),
        .sinInventario = m_sinInventario->marcada(),
        .antibiotico = m_antibiotico,
        .requiereReceta = m_receta,
        .registroSanitario = m_registro->texto(),
        .llevaAdicional = m_adicional->marcada(),
        .gananciaEn = m_calculadora.enPesos() ? QStringLiteral("pesos") : QStringLiteral("pct"),
        .tasaIva = m_iva != m_producto.tasaIva ? std::optional(m_iva) : std::nullopt,
        .tasaIepsPb = m_iepsPb != m_producto.tasaIepsPb ? std::optional(m_iepsPb) : std::nullopt};
    // The work captures copies and not the dialog, so it touches no widget and does not depend on
    // the dialog still being there.
    auto actualizado = m_estado.bd([sesion = *sesion, id = m_producto.id, precio, cambios](Servicios& s) {
        return s.catalogo.actualizar(sesion, id, precio, cambios);
    });
    // The returned product is ignored and m_producto stays as it was opened, so a retry finds the
    // same tax differences and sends them again.
    entregar(
        actualizado, this, [this](db::Producto) { registrarEntrada(); },
        [this](std::exception_ptr error) { fallo(error); });
}

// The entry comes last because it adds to the stock, unlike the earlier steps, which can be
// repeated with the same values. Its success closes the dialog, so a retry after an earlier
// failure does not add it twice. The box is read as it stands now: a product just marked as
// without inventory gets no entry.
void DialogoEditarProducto::registrarEntrada() {
    const bool conEntrada = !m_producto.manejaLotes && !m_producto.esKit && !m_sinInventario->marcada();
    const qint64 entrada = conEntrada ? cantidadAMilesimas(m_entrada->texto()).value_or(0) : 0;
    // guardado goes out before accept(), whose finished signal ends the future returned by
    // editarProducto.
    const auto terminar = [this] {
        ponerGuardando(false);
        emit guardado();
        accept();
    };
    if (entrada <= 0) {
        terminar();
        return;
    }
    auto movimiento = m_estado.bd([id = m_producto.id, entrada](Servicios& s) {
        s.inventario.registrarAparte(entrada, id, db::TipoMovimiento::compra);
    });
    entregar(movimiento, this, terminar, [this](std::exception_ptr error) { fallo(error); });
}

// Common end for a failure in any step. It emits guardado as well, because the photo or the
// product's data may already be stored when a later step fails.
void DialogoEditarProducto::fallo(std::exception_ptr error) {
    ponerGuardando(false);
    mostrarError(mensajeError(error));
    emit guardado();
}

// The future ends when the dialog this call opens is closed; a repeated request gets listo() and
// not the future of the first one.
QFuture<void> editarProducto(QWidget* desde, EstadoApp& estado, const db::Producto& producto) {
    // One dialog per product: while one is open, or its photo is still being read, another request brings that one
    // up, so that a second save can never put back what the first one changed.
    QWidget* ventana = desde->window();
    const QString marca = QStringLiteral("editando:") + producto.id;
    for (auto* abierto : ventana->findChildren<DialogoEditarProducto*>(Qt::FindDirectChildrenOnly)) {
        // A closed dialog can still be a child of the window, so only a visible one counts as
        // open.
        if (abierto->productoId() == producto.id && abierto->isVisible()) {
            abierto->raise();
            abierto->activateWindow();
            return listo();
        }
    }
    if (ventana->findChild<QObject*>(marca, Qt::FindDirectChildrenOnly)) {
        return listo();
    }
    // The marker covers the time between the request and the dialog, while the photo is being
    // read. As a child of the window it goes away with it.
    auto* leyendo = new QObject(ventana);
    leyendo->setObjectName(marca);
    auto promesa = nuevaPromesa<void>();
    // The photo arrives later, when the screen or the marker may already be destroyed; these
    // pointers then become null.
    QPointer<QWidget> pantalla(desde);
    QPointer<QObject> marcaViva(leyendo);
    const auto abrir = [promesa, pantalla, marcaViva, &estado, producto](std::optional<QByteArray> foto) {
        // Removed before anything else, whether or not a dialog opens; a marker left behind would
        // turn away later requests for this product.
        delete marcaViva.data();
        // The user has left the screen: no dialog opens, but the promise is still fulfilled so
        // that the caller does not wait for ever.
        if (!pantalla || !pantalla->isVisible()) {
            cumplir(*promesa);
            return;
        }
        auto* dialogo = new DialogoEditarProducto(estado, producto, std::move(foto), pantalla->window());
        // finished comes after both accept and reject, so cancelling ends the future too. open()
        // returns at once, which is why the end is reported this way.
        QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa] { cumplir(*promesa); });
        dialogo->open();
    };
    // A photo that cannot be read opens the dialog without one; it is stored again only when changed.
    entregar(estado.foto(producto.id), &estado, abrir, [abrir](std::exception_ptr) { abrir(std::nullopt); });
    return promesa->future();
}

} // namespace pos::app
