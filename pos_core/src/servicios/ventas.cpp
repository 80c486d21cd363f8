#include "servicios/ventas.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_clientes.h"
#include "db/tablas_inventario.h"
#include "db/tablas_ventas.h"
#include "dominio/calculo_venta.h"
#include "dominio/dinero.h"
#include "dominio/ids.h"
#include "dominio/impuestos.h"
#include "dominio/texto.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"
#include "servicios/dispositivo.h"
#include "servicios/impuesto_adicional.h"

#include <QRegularExpression>

#include <map>

namespace pos {

using namespace db;

namespace {

constexpr int kLargoDescripcion = 120;

bool esFormaConocida(const QString& forma) {
    return desdeCodigo<FormaPago>(forma).has_value();
}

} // namespace

qint64 VentaRegistrada::cambio() const {
    qint64 total = 0;
    for (const auto& p : pagos) {
        total += p.cambio;
    }
    return total;
}

std::vector<PagoAplicado> aplicarPagos(qint64 total, const std::vector<PagoIngresado>& pagos) {
    if (pagos.empty()) {
        throw PagoInvalido(QStringLiteral("Indica cómo paga el cliente"));
    }
    for (const auto& p : pagos) {
        if (!esFormaConocida(p.forma)) {
            throw PagoInvalido(QStringLiteral("Forma de pago desconocida: ") + p.forma);
        }
        if (p.monto < 1) {
            throw PagoInvalido(QStringLiteral("Los pagos deben ser mayores a cero"));
        }
        // A figure beyond the till's range (a barcode scanned into the amount field) would store absurd change.
        if (p.monto > kMaximoImporte) {
            throw PagoInvalido(mensajeImporteFueraDeRango());
        }
    }
    const QString efectivo = codigo(FormaPago::efectivo);
    std::vector<const PagoIngresado*> orden;
    for (const auto& p : pagos) {
        if (p.forma != efectivo) {
            orden.push_back(&p);
        }
    }
    for (const auto& p : pagos) {
        if (p.forma == efectivo) {
            orden.push_back(&p);
        }
    }
    std::vector<PagoAplicado> aplicados;
    qint64 falta = total;
    for (const auto* p : orden) {
        if (p->forma != efectivo && p->monto > falta) {
            throw PagoInvalido(QStringLiteral("El pago con ") + p->forma +
                               QStringLiteral(" supera lo que falta por cobrar"));
        }
        const qint64 aplicado = std::min(p->monto, falta);
        aplicados.push_back({p->monto - aplicado, p->forma, aplicado, p->monto, p->referencia});
        falta -= aplicado;
    }
    if (falta >= 1) {
        throw PagoInvalido(QStringLiteral("Faltan ") + formatearPesos(falta) + QStringLiteral(" por cobrar"));
    }
    return aplicados;
}

ServicioVentas::ServicioVentas(BaseDatos& datos, Reloj reloj)
    : m_datos(datos), m_reloj(std::move(reloj)), m_inventario(datos, m_reloj), m_folios(datos), m_caja(datos, m_reloj),
      m_promociones(datos, m_reloj), m_kits(datos, m_reloj) {}

qint64 ServicioVentas::precioDe(const Producto& producto, const ItemVenta& item) {
    if (producto.precioLibre) {
        if (item.precio && *item.precio > 0) {
            return exigirImporte(*item.precio);
        }
        throw ErrorArgumento(QStringLiteral("Indica el importe de ") + producto.nombre);
    }
    if (item.precio && *item.precio != producto.precio) {
        throw ErrorArgumento(producto.nombre + QStringLiteral(" no admite otro precio"));
    }
    if (producto.precio > 0) {
        return exigirImporte(producto.precio);
    }
    throw ErrorArgumento(producto.nombre + QStringLiteral(" no tiene precio"));
}

std::vector<AsignacionLote> ServicioVentas::asignar(const Producto& producto, qint64 cantidad, const QString& hoy,
                                                    const std::optional<QString>& preferido,
                                                    QHash<QString, qint64>& tomado) {
    // The stock of a row as this item finds it: what earlier items of the same sale took is no longer there.
    const auto disponible = [&](const std::optional<QString>& loteId) {
        return restarCantidades(m_inventario.existenciaDe(producto.id, loteId),
                                tomado.value(idExistencia(producto.id, loteId)));
    };
    std::vector<AsignacionLote> partes;
    if (producto.manejaLotes) {
        std::vector<LoteDisponible> lotes;
        for (const auto& l : m_datos.lotes().lista(igual(LotesTable::c::productoId, producto.id))) {
            lotes.push_back({l.id, l.caducidad, disponible(l.id)});
        }
        partes = asignarFefo(cantidad, hoy, lotes, preferido);
    } else {
        // Stock that does not cover the quantity never stops a sale: the movement is flagged for review instead.
        partes = {AsignacionLote{std::nullopt, cantidad, disponible(std::nullopt) < cantidad}};
    }
    for (const auto& a : partes) {
        // The balance the sale leaves behind must stay within the till's range; it is refused before any write.
        restarCantidades(disponible(a.loteId), a.cantidad);
        const QString fila = idExistencia(producto.id, a.loteId);
        tomado.insert(fila, sumarCantidades(tomado.value(fila), a.cantidad));
    }
    return partes;
}

void ServicioVentas::validarReceta(const std::vector<Producto>& productos, const std::optional<Receta>& receta) {
    bool necesita = false;
    bool antibiotico = false;
    for (const auto& p : productos) {
        necesita = necesita || p.requiereReceta || p.antibiotico;
        antibiotico = antibiotico || p.antibiotico;
    }
    if (!necesita) {
        return;
    }
    if (!receta || receta->medico.trimmed().isEmpty()) {
        throw RecetaRequerida(QStringLiteral("Captura el nombre del médico de la receta"));
    }
    static const QRegularExpression cedula(QStringLiteral("^\\d{5,10}$"));
    if (!cedula.match(receta->cedula.trimmed()).hasMatch()) {
        throw RecetaRequerida(QStringLiteral("La cédula profesional del médico debe tener de 5 a 10 dígitos"));
    }
    if (antibiotico && receta->paciente.trimmed().isEmpty()) {
        throw RecetaRequerida(QStringLiteral("Para antibióticos captura el nombre del paciente"));
    }
}

void ServicioVentas::validarCliente(const QString& clienteId, qint64 credito) {
    const Cliente cliente = exigirCliente(m_datos, clienteId);
    if (!cliente.activo) {
        throw ErrorArgumento(QStringLiteral("El cliente está dado de baja"));
    }
    if (credito > 0) {
        const qint64 disponible = ServicioClientes(m_datos, m_reloj).disponible(clienteId);
        if (credito > disponible) {
            throw PagoInvalido(QStringLiteral("Crédito insuficiente: ") + cliente.nombre + QStringLiteral(" tiene ") +
                               formatearPesos(std::max<qint64>(disponible, 0)) + QStringLiteral(" disponibles"));
        }
    }
}

// A captured item on its way: its product and price, the discounts it carries, the stock it takes, the lines it
// becomes.
struct ServicioVentas::ItemEnCurso {
    const ItemVenta& item;
    const Producto& producto;
    qint64 precio = 0;
    std::optional<DescuentoPromocion> promocion{};
    ImporteLinea linea{};                 // worked out once, on the item's whole quantity
    std::vector<AsignacionLote> partes{}; // the batch rows of the line, as stored
    qint64 costo = 0;
    std::vector<ParteLinea> repartidas{}; // the line shared over those rows
};

struct ServicioVentas::Registro {
    // Given.
    const std::vector<ItemVenta>& items;
    const std::optional<QString>& clienteId;
    const std::vector<PagoIngresado>& pagos;
    const std::optional<Receta>& receta;
    const Sesion& sesion;
    // Read.
    Turno turno{};
    Instante momento{};
    QString fecha{};
    QString hoy{};
    QString dispositivoId{};
    QString ventaId{};
    std::vector<Producto> productos{}; // one per item, in item order
    ImpuestoAdicional adicional{};
    std::map<int, DescuentoPromocion> promociones{}; // by item position
    // Added item by item, in capture order.
    QHash<QString, qint64> tomado{}; // what the items took so far, by stock row
    struct Movimiento {
        QString productoId;
        AsignacionLote asignacion;
    };
    std::vector<Movimiento> movimientos{};
    std::vector<VentaLineasCompanion> lineas{};
    std::vector<ParteCobrada> cobradas{}; // one per line
    // Added up and paid.
    TotalesVenta totales{};
    qint64 total = 0;
    std::vector<PagoAplicado> aplicados{};
};

// The steps run in this order because each stands on the ones before it: nothing is checked before the
// permissions and the shift; the promotions are worked out over the whole sale before any item is priced; each
// item's stock is taken after the stock the items before it took (so two lines of one product never sell the same
// units twice); an item's line is priced once, on its whole quantity, then shared over the batch rows it took (the
// rows add up to the line the screen showed), and taxes are worked out per row after its discount; payments are applied
// to the total of every line, and credit is checked against what they leave on account; only a sale that passed every
// check takes a folio and is written. An item is carried through its own steps before the next one starts, so the first
// failing item is the one reported.
VentaRegistrada ServicioVentas::registrar(const std::vector<ItemVenta>& items, const std::optional<QString>& clienteId,
                                          const std::vector<PagoIngresado>& pagos, const std::optional<Receta>& receta,
                                          const Sesion& sesion) {
    if (items.empty()) {
        throw ErrorArgumento(QStringLiteral("La venta no tiene productos"));
    }
    return m_datos.transaccion([&] {
        Registro r{items, clienteId, pagos, receta, sesion};
        leerContexto(r);
        for (size_t posicion = 0; posicion < items.size(); ++posicion) {
            ItemEnCurso item = ponerPrecio(r, posicion);
            asignarExistencias(r, item);
            repartirLinea(r, item);
            calcularImpuestos(r, item);
        }
        cobrarPagos(r);
        return escribir(r);
    });
}

// Permissions, the open shift, the time, the till, every item's product and prescription, the quantities' range,
// the extra tax and the promotions of the whole sale.
void ServicioVentas::leerContexto(Registro& r) {
    r.sesion.exigir(Permiso::vender);
    for (const auto& item : r.items) {
        if (item.descuento > 0) {
            r.sesion.exigir(Permiso::aplicarDescuento);
            break;
        }
    }
    r.turno = m_caja.exigirTurno();
    r.momento = m_reloj();
    r.fecha = fechaHoraIso(r.momento);
    r.hoy = fechaIso(r.momento);
    r.dispositivoId = exigirDispositivo(m_datos);
    r.ventaId = nuevoId();

    for (const auto& item : r.items) {
        r.productos.push_back(exigirProducto(m_datos, item.productoId));
    }
    validarReceta(r.productos, r.receta);
    // A quantity beyond the till's range (a barcode scanned into the quantity) is refused before any amount is worked
    // out from it.
    for (const auto& item : r.items) {
        exigirCantidad(item.cantidad);
    }
    r.adicional = leerImpuestoAdicional(m_datos);
    std::vector<std::pair<qint64, QString>> pares;
    for (const auto& item : r.items) {
        pares.emplace_back(item.cantidad, item.productoId);
    }
    r.promociones = m_promociones.calcular(pares, r.momento);
}

// The item's product must sell, at its price or the typed one, in a positive quantity; its discounts are checked
// against what the line comes to.
ServicioVentas::ItemEnCurso ServicioVentas::ponerPrecio(Registro& r, size_t posicion) {
    ItemEnCurso c{r.items[posicion], r.productos[posicion]};
    const Producto& prod = c.producto;
    if (!prod.activo) {
        throw ErrorArgumento(QStringLiteral("Producto inactivo: ") + prod.nombre);
    }
    c.precio = precioDe(prod, c.item);
    // Refused here, before any amount or discount is worked out from it.
    if (c.item.cantidad < 1) {
        throw ErrorArgumento(QStringLiteral("La cantidad debe ser positiva"));
    }
    if (!prod.precioLibre) {
        if (auto it = r.promociones.find(static_cast<int>(posicion)); it != r.promociones.end()) {
            c.promocion = it->second;
        }
    }
    c.linea = calcularImporteLinea(c.precio, c.item.cantidad, c.item.descuento, c.promocion ? c.promocion->monto : 0);
    return c;
}

// A kit takes its components' stock and is stored as one row; a product without stock takes none; any other takes
// its batches first-expired-first-out, after what earlier items of the sale took.
void ServicioVentas::asignarExistencias(Registro& r, ItemEnCurso& c) {
    const Producto& prod = c.producto;
    c.costo = prod.costo;
    if (prod.esKit) {
        c.partes.push_back({std::nullopt, c.item.cantidad, false});
        c.costo = m_kits.costo(prod.id);
        for (const auto& [componente, porKit] : m_kits.componentes(prod.id)) {
            const qint64 q = cantidadPorUnidades(porKit, c.item.cantidad);
            for (const auto& a : asignar(componente, q, r.hoy, std::nullopt, r.tomado)) {
                r.movimientos.push_back({componente.id, a});
            }
        }
    } else if (prod.sinInventario) {
        c.partes.push_back({std::nullopt, c.item.cantidad, false});
    } else {
        c.partes = asignar(prod, c.item.cantidad, r.hoy, c.item.loteId, r.tomado);
        for (const auto& a : c.partes) {
            r.movimientos.push_back({prod.id, a});
        }
    }
}

// The line's amount and discounts, worked out once, shared over its batch rows so that they add up to it.
void ServicioVentas::repartirLinea(Registro&, ItemEnCurso& c) {
    std::vector<qint64> cantidades;
    for (const auto& parte : c.partes) {
        cantidades.push_back(parte.cantidad);
    }
    c.repartidas = pos::repartirLinea(c.precio, c.item.cantidad, c.linea, cantidades);
}

// Each batch row becomes a sale line with its own taxes; the extra tax goes on the item's last line.
void ServicioVentas::calcularImpuestos(Registro& r, ItemEnCurso& c) {
    const Producto& prod = c.producto;
    const PrecioProducto precio{c.precio, static_cast<int>(prod.tasaIepsPb), tasaIvaDesdeCodigo(prod.tasaIva),
                                prod.llevaAdicional};
    std::optional<QString> descripcion;
    if (prod.precioLibre && c.item.descripcion) {
        descripcion = textoLimpio(*c.item.descripcion);
        if (descripcion && descripcion->size() > kLargoDescripcion) {
            descripcion = descripcion->left(kLargoDescripcion);
        }
    }
    const auto cobradas = cobrarPartes(precio, c.linea, c.repartidas, r.adicional);
    for (size_t s = 0; s < cobradas.size(); ++s) {
        const ParteCobrada& p = cobradas[s];
        const bool conPromocion = c.promocion && p.parte.descuentoPromocion >= 1;
        r.lineas.push_back(VentaLineasCompanion{
            .id = nuevoId(),
            .ventaId = r.ventaId,
            .productoId = prod.id,
            .loteId = c.partes[s].loteId,
            .cantidad = p.parte.cantidad,
            .precio = c.precio,
            .costo = c.costo,
            .promocionId = conPromocion ? std::optional<QString>(c.promocion->promocionId) : std::nullopt,
            .descuentoPromocion = p.parte.descuentoPromocion,
            .descuento = p.parte.descuento,
            .base = p.desglose.base,
            .ieps = p.desglose.ieps,
            .iva = p.desglose.iva,
            .importe = p.desglose.importe,
            .adicional = p.adicional,
            .descripcion = descripcion,
        });
        r.cobradas.push_back(p);
    }
}

// The sale's totals, the payments applied to them, and the customer that credit or a chosen customer needs.
void ServicioVentas::cobrarPagos(Registro& r) {
    for (const auto& p : r.cobradas) {
        r.totales.sumar(p);
    }
    r.total = r.totales.total();
    r.aplicados = aplicarPagos(r.total, r.pagos);
    qint64 credito = 0;
    for (const auto& a : r.aplicados) {
        if (a.forma == codigo(FormaPago::credito)) {
            credito += a.monto;
        }
    }
    if (r.clienteId || credito > 0) {
        if (!r.clienteId) {
            throw PagoInvalido(QStringLiteral("Para vender a crédito elige un cliente"));
        }
        validarCliente(*r.clienteId, credito);
    }
}

// The folio, the sale, its lines and payments (each queued for upload), the stock movements and the discount's audit
// event.
VentaRegistrada ServicioVentas::escribir(Registro& r) {
    qint64 manuales = 0;
    for (const auto& item : r.items) {
        manuales = sumarImportes(manuales, item.descuento);
    }
    const FolioAsignado folio = m_folios.siguiente(DocumentoFolio::venta);
    auto deReceta = [&](QString Receta::*campo) -> std::optional<QString> {
        return r.receta ? textoLimpio((*r.receta).*campo) : std::nullopt;
    };
    VentaRegistrada registrada;
    registrada.venta = insertarYEncolar(m_datos.ventas(),
                                        VentasCompanion{
                                            .id = r.ventaId,
                                            .dispositivoId = r.dispositivoId,
                                            .turnoId = r.turno.id,
                                            .usuarioId = r.sesion.usuario.id,
                                            .clienteId = r.clienteId,
                                            .serie = folio.serie,
                                            .folio = folio.numero,
                                            .fecha = r.fecha,
                                            .subtotal = r.totales.subtotal,
                                            .ieps = r.totales.ieps,
                                            .iva = r.totales.iva,
                                            .descuento = r.totales.descuento,
                                            .adicional = r.totales.adicional,
                                            .total = r.total,
                                            .recetaMedico = deReceta(&Receta::medico),
                                            .recetaCedula = deReceta(&Receta::cedula),
                                            .recetaEspecialidad = deReceta(&Receta::especialidad),
                                            .recetaPaciente = deReceta(&Receta::paciente),
                                        },
                                        r.fecha);
    for (const auto& l : r.lineas) {
        insertarYEncolar(m_datos.ventaLineas(), l, r.fecha);
    }
    for (const auto& a : r.aplicados) {
        registrada.pagos.push_back(insertarYEncolar(m_datos.pagos(),
                                                    PagosCompanion{.id = nuevoId(),
                                                                   .ventaId = r.ventaId,
                                                                   .forma = a.forma,
                                                                   .monto = a.monto,
                                                                   .recibido = a.recibido,
                                                                   .cambio = a.cambio,
                                                                   .referencia = a.referencia},
                                                    r.fecha));
    }
    for (const auto& m : r.movimientos) {
        m_inventario.registrar(-m.asignacion.cantidad, m.productoId, TipoMovimiento::venta,
                               {.loteId = m.asignacion.loteId,
                                .documentoTipo = DocumentoMovimiento::venta,
                                .documentoId = r.ventaId,
                                .revisar = m.asignacion.revisar});
    }
    if (manuales > 0) {
        registrarEvento(m_datos, AccionBitacora::descuento, r.momento, r.sesion.usuario.id,
                        folio.aTexto() + QStringLiteral(": ") + formatearPesos(manuales), r.ventaId);
    }
    return registrada;
}

Venta ServicioVentas::cancelar(const QString& ventaId, const QString& motivo, const Sesion& sesion) {
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::cancelarVenta);
        const QString razon = motivo.trimmed();
        if (razon.isEmpty()) {
            throw ErrorArgumento(QStringLiteral("Indica el motivo de la cancelación"));
        }
        const auto venta = m_datos.ventas().unicaONinguna(igual(VentasTable::c::id, ventaId));
        if (!venta) {
            throw ErrorArgumento(QStringLiteral("Venta inexistente"));
        }
        if (venta->estado != codigo(EstadoVenta::pagada)) {
            throw ErrorEstado(QStringLiteral("La venta ya está cancelada"));
        }
        // Its stock, cash and customer's credit are in the other store's books.
        exigirDeLaTiendaVinculada(m_datos, db::TablaSalida::ventas, ventaId, QStringLiteral("venta"));
        const auto turno = m_caja.turnoAbierto();
        if (!turno || venta->turnoId != turno->id) {
            throw ErrorEstado(QStringLiteral("Solo se cancelan ventas del turno abierto"));
        }
        const Instante momento = m_reloj();
        const QString fecha = fechaHoraIso(momento);
        actualizarYEncolar(m_datos.ventas(),
                           VentasCompanion{.estado = codigo(EstadoVenta::cancelada),
                                           .canceladaEn = fecha,
                                           .canceladaPor = sesion.usuario.id,
                                           .motivoCancelacion = razon},
                           ventaId, fecha);
        const auto vendidos =
            m_datos.movimientos().lista(igual(MovimientosTable::c::documentoTipo, codigo(DocumentoMovimiento::venta)) &&
                                            igual(MovimientosTable::c::documentoId, ventaId),
                                        {asc(MovimientosTable::c::rowid)});
        for (const auto& m : vendidos) {
            m_inventario.registrar(
                -m.cantidad, m.productoId, TipoMovimiento::devolucion,
                {.loteId = m.loteId, .documentoTipo = DocumentoMovimiento::cancelacion, .documentoId = ventaId});
        }
        registrarEvento(m_datos, AccionBitacora::cancelacion, momento, sesion.usuario.id,
                        textoFolio(venta->serie, venta->folio) + QStringLiteral(" por ") +
                            formatearPesos(venta->total) + QStringLiteral(": ") + razon,
                        ventaId);
        return m_datos.ventas().unica(igual(VentasTable::c::id, ventaId));
    });
}

std::vector<Venta> ServicioVentas::ventasDelTurno(const QString& turnoId) {
    // Newest first by when it was sold: a till given another series during the shift numbers anew in it, so the
    // folio tells the order only within one series. Sales of one instant keep the order they were written in.
    return m_datos.ventas().lista(igual(VentasTable::c::turnoId, turnoId),
                                  {desc(VentasTable::c::fecha), desc(VentasTable::c::rowid)});
}

std::optional<DetalleVenta> ServicioVentas::detalle(const QString& ventaId) {
    auto venta = m_datos.ventas().unicaONinguna(igual(VentasTable::c::id, ventaId));
    if (!venta) {
        return std::nullopt;
    }
    return DetalleVenta{
        std::move(*venta),
        m_datos.ventaLineas().lista(igual(VentaLineasTable::c::ventaId, ventaId), {asc(VentaLineasTable::c::rowid)}),
        m_datos.pagos().lista(igual(PagosTable::c::ventaId, ventaId), {asc(PagosTable::c::rowid)})};
}

} // namespace pos
