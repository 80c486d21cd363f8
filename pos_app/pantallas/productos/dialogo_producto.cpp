/*
 * Creates a product in up to three steps: the product itself, its photo and its opening stock.
 * guardar checks the form and creates the product, then completar carries out the remaining steps
 * one after another and closes the dialog. m_creado, m_fotoGuardada and m_inicialHecha remember
 * what is already done, so pressing save after a failure goes on from the failed step and does not
 * create the product twice. The fields' visibility follows the options through redibujar, and the
 * price figures live in the calculator, apart from the widgets that show them.
 */
#include "pantallas/productos/dialogo_producto.h"

#include "dominio/impuestos.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/productos/campos_farmacia.h"
#include "pantallas/productos/opcion_producto.h"
#include "pantallas/productos/selector_foto.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The calculator takes the profit mode as its text code, so the enum value is converted here.
OpcionesCalculadora calculadoraDe(const PreferenciasNegocio& p) {
    return {.gananciaPb = p.gananciaPb, .gananciaCentavos = p.gananciaCentavos, .gananciaEn = codigo(p.gananciaEn)};
}

} // namespace

// A preferred unit or rate that the lists do not offer is replaced by the piece and the general
// rate before the lists are built, so the lists and the members start out equal. The calculator
// reads VAT and IEPS through functions, and so follows later changes of both.
DialogoProducto::DialogoProducto(EstadoApp& estado, QWidget* padre)
    : FormularioProducto(estado, padre, QStringLiteral("dialogoProducto"), QStringLiteral("Nuevo producto"), 420),
      m_unidad(codigoOfrecido(estado.preferencias().unidadPorOmision, Unidad::pieza)),
      m_iva(codigoOfrecido(estado.preferencias().ivaPorOmision, TasaIva::general)),
      m_calculadora([this] { return tasaIvaDesdeCodigo(m_iva); }, [this] { return m_ieps ? 800 : 0; },
                    calculadoraDe(estado.preferencias())),
      m_selectorFoto(new SelectorFoto(estado, std::nullopt, [this](std::optional<QByteArray> f) { ponerFoto(f); })),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"))),
      m_codigo(nuevoCampoCodigo(QStringLiteral("Código de barras (escanéalo)"))),
      m_categoria(new Campo(QStringLiteral("categoria"), QStringLiteral("Categoría (opcional)"))),
      m_listaUnidad(listaDe<Unidad>(m_unidad)),
      m_plu(new Campo(QStringLiteral("plu"), QStringLiteral("PLU en la báscula (para etiquetas, opcional)"))),
      m_listaIva(listaDe<TasaIva>(m_iva)),
      m_casillaIeps(new OpcionProducto(QStringLiteral("ieps"),
                                       QStringLiteral("Lleva IEPS 8 % (alimentos de alta densidad calórica)"))),
      m_adicional(new OpcionProducto(QStringLiteral("adicional"),
                                     QStringLiteral("Lleva ") + estado.impuestoAdicional().etiqueta(),
                                     QStringLiteral("Se suma encima del precio al cobrar"))),
      m_libre(new OpcionProducto(QStringLiteral("precioLibre"), QStringLiteral("Precio libre"),
                                 QStringLiteral("El precio se escribe al vender (servicios, recargas, varios)"))),
      m_lotes(new OpcionProducto(QStringLiteral("lotes"), QStringLiteral("Maneja lotes y caducidad"),
                                 QStringLiteral("Las entradas se capturan en Compras con su lote"))),
      m_registro(
          new Campo(QStringLiteral("registroSanitario"), QStringLiteral("Registro sanitario (COFEPRIS, opcional)"))),
      m_sinInventario(new OpcionProducto(QStringLiteral("sinInventario"), QStringLiteral("Sin inventario"),
                                         QStringLiteral("No lleva existencia (servicios)"))),
      m_inicial(new Campo(QStringLiteral("existenciaInicial"), QStringLiteral("Existencia inicial"))),
      m_minimo(new Campo(QStringLiteral("stockMinimo"), QStringLiteral("Stock mínimo (para \"por surtir\")"))) {
    m_nombre->ponerRegla(requerido);
    limitarAColumna<db::ProductosTable>(m_nombre, "nombre");
    limitarAColumna<db::ProductosTable>(m_categoria, "categoria");
    limitarAColumna<db::ProductosTable>(m_plu, "plu");
    m_plu->aceptarCodigos();
    limitarAColumna<db::ProductosTable>(m_registro, "registroSanitario");
    m_categoria->edicion()->setPlaceholderText(QStringLiteral("Bebidas, Limpieza, Ferretería…"));
    m_inicial->ponerTexto(QStringLiteral("0"));
    m_minimo->ponerTexto(QStringLiteral("0"));
    // Only a starting value taken from the kind of business; the person can still change it.
    m_lotes->marcar(lotes(estado.preferencias().giro));

    // This holder keeps the price fields' place in the form while ponerUnidad deletes them and
    // puts new ones in.
    auto* precios = new QWidget;
    m_capaPrecios = new QVBoxLayout(precios);
    m_capaPrecios->setContentsMargins(0, 0, 0, 0);

    contenido()->addWidget(m_selectorFoto);
    contenido()->addWidget(m_nombre);
    contenido()->addWidget(m_codigo);
    contenido()->addWidget(m_categoria);
    contenido()->addWidget(conEtiqueta(QStringLiteral("unidad"), QStringLiteral("Se vende por"), m_listaUnidad));
    contenido()->addWidget(m_plu);
    contenido()->addWidget(conEtiqueta(QStringLiteral("iva"), QStringLiteral("IVA"), m_listaIva));
    contenido()->addWidget(m_casillaIeps);
    contenido()->addWidget(m_adicional);
    contenido()->addWidget(m_libre);
    contenido()->addWidget(precios);
    contenido()->addWidget(m_lotes);
    // m_farmacia can be null, so the code below checks it before each use. A choice in the block
    // comes back through redibujar, which shows the two values again.
    m_farmacia = agregarFarmacia(estado.preferencias().giro == Giro::farmacia, m_antibiotico, m_receta, m_registro,
                                 [this] { redibujar(); });
    contenido()->addWidget(m_sinInventario);
    contenido()->addWidget(m_inicial);
    contenido()->addWidget(m_minimo);
    terminarFormulario();

    connect(m_listaUnidad, &QComboBox::currentIndexChanged, this,
            [this] { ponerUnidad(m_listaUnidad->currentData().toString()); });
    connect(m_listaIva, &QComboBox::currentIndexChanged, this, [this] {
        // The calculator reads the rate from m_iva, so the member is updated before recalculating.
        m_iva = m_listaIva->currentData().toString();
        recalcular();
    });
    connect(m_casillaIeps, &OpcionProducto::cambiada, this, [this](bool si) {
        m_ieps = si;
        recalcular();
    });
    // These three options change which fields are visible, so they go to redibujar and leave the
    // price figures alone.
    for (OpcionProducto* opcion : {m_libre, m_lotes, m_sinInventario}) {
        connect(opcion, &OpcionProducto::cambiada, this, [this] { redibujar(); });
    }
    // Needed even though the unit is already set: this call builds the first price fields and then
    // applies the starting visibility.
    ponerUnidad(m_unidad);
}

void DialogoProducto::showEvent(QShowEvent* evento) {
    FormularioProducto::showEvent(evento);
    m_nombre->edicion()->setFocus(Qt::OtherFocusReason);
}

// A new photo clears the saved mark, so one chosen after an earlier photo was stored is sent too.
// An empty value leaves completar with no photo to store.
void DialogoProducto::ponerFoto(std::optional<QByteArray> foto) {
    m_foto = std::move(foto);
    m_fotoGuardada = false;
    m_selectorFoto->ponerFoto(m_foto);
}

void DialogoProducto::ponerUnidad(const QString& unidad) {
    m_unidad = unidad;
    // The price fields name the unit: built again for it, over the same calculator.
    delete m_precios;
    // The amounts survive the change of unit because they are kept in the calculator. The new
    // fields do not know about "Precio libre", so redibujar has to follow and hide them when it is
    // marked.
    m_precios = new CamposPrecio(m_calculadora, {}, m_unidad);
    m_capaPrecios->addWidget(m_precios);
    redibujar();
}

void DialogoProducto::recalcular() {
    m_calculadora.desdeGanancia();
    m_precios->actualizar();
}

// Works out visibility from the current options on every call, so it can be repeated at any time.
// The opening stock shows only for a product that keeps stock and has no lots; completar applies
// the same condition, so a number left in the hidden field is not recorded.
void DialogoProducto::redibujar() {
    const bool sinInventario = m_sinInventario->marcada();
    m_plu->setVisible(m_unidad != codigo(Unidad::pieza));
    m_adicional->setVisible(m_estado.impuestoAdicional().aplica());
    m_precios->setVisible(!m_libre->marcada());
    m_inicial->setVisible(!m_lotes->marcada() && !sinInventario);
    m_minimo->setVisible(!sinInventario);
    if (m_farmacia) {
        m_farmacia->mostrar(m_antibiotico, m_receta);
    }
}

void DialogoProducto::guardar() {
    if (guardando()) {
        return;
    }
    // Reached when the product was stored but a later step failed. The checks and the creation
    // below are skipped, since running them again would meet the product's own barcode or store a
    // second product.
    if (m_creado) {
        ponerGuardando(true);
        completar(); // the product stands: only what failed is done again
        return;
    }
    const bool libre = m_libre->marcada();
    bool valido = m_nombre->validar();
    if (!libre) {
        // validar stands on the left so that it runs even when the name has already failed; with
        // the operands swapped, the prices would go unchecked until the name was right. With a
        // free price they are hidden and not checked.
        valido = m_precios->validar() && valido;
    }
    if (!valido) {
        return;
    }
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        mostrarError(QStringLiteral("Inicia sesión primero"));
        return;
    }
    // exigir throws when the user lacks the permission, and its message goes to the error line
    // before any work has started.
    try {
        sesion->exigir(Permiso::administrarCatalogo);
    } catch (...) {
        mostrarError(mensajeError(std::current_exception()));
        return;
    }
    ocultarError();
    const bool sinInventario = m_sinInventario->marcada();
    const QString codigoBarras = m_codigo->texto().trimmed();
    const QString plu = m_plu->texto().trimmed();
    // A free price is typed at each sale, so both price and cost are stored as 0 whatever the
    // hidden fields still hold.
    const qint64 precio = libre ? 0 : m_calculadora.precio().value_or(0);
    // An empty barcode or PLU goes as no value instead of an empty text. Some marks count only
    // together with another condition: lots need a product with stock, the two pharmacy values
    // need the pharmacy block, and the extra tax has to apply. With "Sin inventario" and "Maneja
    // lotes" both marked, manejaLotes is false.
    OpcionesProducto opciones{.codigoBarras = codigoBarras.isEmpty() ? std::nullopt : std::optional(codigoBarras),
                              .plu = plu.isEmpty() ? std::nullopt : std::optional(plu),
                              .unidad = m_unidad,
                              .costo = libre ? 0 : m_calculadora.costoSinImpuestos().value_or(0),
                              .tasaIva = m_iva,
                              .tasaIepsPb = m_ieps ? 800 : 0,
                              .manejaLotes = m_lotes->marcada() && !sinInventario,
                              .stockMinimo = cantidadAMilesimas(m_minimo->texto()).value_or(0),
                              .categoria = m_categoria->texto(),
                              .precioLibre = libre,
                              .sinInventario = sinInventario,
                              .requiereReceta = m_farmacia && m_receta,
                              .antibiotico = m_farmacia && m_antibiotico,
                              .registroSanitario = m_registro->texto(),
                              .llevaAdicional = m_estado.impuestoAdicional().aplica() && m_adicional->marcada(),
                              .gananciaEn = m_calculadora.enPesos() ? QStringLiteral("pesos") : QStringLiteral("pct")};
    auto alta = m_estado.bd([sesion = *sesion, nombre = m_nombre->texto().trimmed(), precio, opciones,
                             codigoBarras](Servicios& s) -> std::optional<db::Producto> {
        // An empty result is how this work reports a barcode already in use; other failures arrive
        // as exceptions. Without a barcode there is nothing to look up.
        if (!codigoBarras.isEmpty() && s.catalogo.buscarPorCodigo(codigoBarras)) {
            return std::nullopt;
        }
        return s.catalogo.crearProducto(sesion, nombre, precio, opciones);
    });
    // From here on guardando() is true and turns away a second press until one of the outcomes
    // below sets it back to false.
    ponerGuardando(true);
    entregar(
        alta, this,
        [this](std::optional<db::Producto> producto) {
            // The form stays open and editable so that the code can be corrected. The guardado
            // signal marks the end of an attempt and not its success: it is also sent here and in
            // fallo, but not when guardar stops at its own checks.
            if (!producto) {
                ponerGuardando(false);
                mostrarMensaje(this, QStringLiteral("Ese código ya existe"));
                emit guardado();
                return;
            }
            // Stored before completar, which takes the product's id from it, and kept after a
            // failure so that the next press resumes.
            m_creado = std::move(producto);
            // What is stored can no longer change here; the photo and the opening stock still can.
            for (QWidget* campo : std::initializer_list<QWidget*>{
                     m_nombre, m_codigo, m_categoria, m_listaUnidad, m_plu, m_listaIva, m_casillaIeps, m_adicional,
                     m_libre, m_precios, m_lotes, m_farmacia, m_sinInventario, m_minimo}) {
                // The pharmacy block may be missing from the form.
                if (campo) {
                    campo->setEnabled(false);
                }
            }
            completar();
        },
        [this](std::exception_ptr error) { fallo(error); });
}

// Does the first step still pending and returns; when that step succeeds it sets its flag and
// calls this method again. If the photo is stored and the opening stock fails, the next press
// finds m_fotoGuardada true and repeats only the stock. Needs m_creado to be set.
void DialogoProducto::completar() {
    const QString id = m_creado->id;
    if (m_foto && !m_fotoGuardada) {
        entregar(
            m_estado.guardarFoto(id, *m_foto), this,
            [this] {
                m_fotoGuardada = true;
                completar();
            },
            [this](std::exception_ptr error) { fallo(error); });
        return;
    }
    const bool conInicial = !m_lotes->marcada() && !m_sinInventario->marcada();
    // Quantities are in thousandths, so "5" is 5000. The starting "0", or a text that cannot be
    // read, gives 0, and then no stock movement is recorded.
    const qint64 inicial = conInicial ? cantidadAMilesimas(m_inicial->texto()).value_or(0) : 0;
    if (inicial > 0 && !m_inicialHecha) {
        auto movimiento = m_estado.bd(
            [id, inicial](Servicios& s) { s.inventario.registrarAparte(inicial, id, db::TipoMovimiento::inicial); });
        entregar(
            movimiento, this,
            [this] {
                m_inicialHecha = true;
                // The quantity is already recorded, so changing it in this form would have no
                // effect.
                m_inicial->setEnabled(false);
                completar();
            },
            [this](std::exception_ptr error) { fallo(error); });
        return;
    }
    // Reached when no step is pending. The saving state ends and the signal goes out before the
    // dialog closes itself.
    ponerGuardando(false);
    emit guardado();
    accept();
}

// Shared by the three steps. It leaves the dialog open with its contents and does not touch the
// progress flags: if the creation itself failed, m_creado is still empty and the next press runs
// the whole save again.
void DialogoProducto::fallo(std::exception_ptr error) {
    ponerGuardando(false);
    mostrarError(mensajeError(error));
    emit guardado();
}

QFuture<void> nuevoProducto(QWidget* desde, EstadoApp& estado) {
    return abrirFormulario<DialogoProducto>(desde, estado);
}

} // namespace pos::app
