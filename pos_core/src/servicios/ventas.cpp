#include "servicios/ventas.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_clientes.h"
#include "db/tablas_inventario.h"
#include "db/tablas_ventas.h"
#include "dominio/dinero.h"
#include "dominio/ids.h"
#include "dominio/impuestos.h"
#include "dominio/texto.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/clientes.h"
#include "servicios/dispositivo.h"
#include "servicios/impuesto_adicional.h"

#include <QRegularExpression>

namespace pos {

using namespace db;

namespace {

constexpr int kLargoDescripcion = 120;

bool esFormaConocida(const QString& forma) {
    return desdeCodigo<FormaPago>(forma).has_value();
}

// A sale line ready to be written, and what the sale adds up from it.
struct LineaCalculada {
    VentaLineasCompanion fila;
    qint64 base = 0;
    qint64 ieps = 0;
    qint64 iva = 0;
    qint64 descuento = 0;
    qint64 importe = 0;
    qint64 adicional = 0;
};

// Splits `total` over batch rows of the given quantities (adding up to `todo`) in proportion, each share truncated
// toward zero and the last taking the remainder. No share may then exceed its row's cap: what a share holds above
// it goes to the rows that still have room, first row first. What finds no room at all is left out, so the shares
// then add up to less than `total`.
std::vector<qint64> repartir(qint64 total, const std::vector<qint64>& cantidades, qint64 todo,
                             const std::vector<qint64>& topes) {
    std::vector<qint64> partes(cantidades.size());
    qint64 repartido = 0;
    for (size_t s = 0; s < partes.size(); ++s) {
        partes[s] = s + 1 == partes.size() ? total - repartido : parteProporcional(total, cantidades[s], todo);
        repartido += partes[s];
    }
    qint64 sobra = 0;
    for (size_t s = 0; s < partes.size(); ++s) {
        if (partes[s] > topes[s]) {
            sobra += partes[s] - topes[s];
            partes[s] = topes[s];
        }
    }
    for (size_t s = 0; s < partes.size() && sobra > 0; ++s) {
        const qint64 lugar = std::min(topes[s] - partes[s], sobra);
        if (lugar > 0) {
            partes[s] += lugar;
            sobra -= lugar;
        }
    }
    return partes;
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

Producto ServicioVentas::producto(const QString& id) {
    auto p = m_datos.productos().unicaONinguna(igual(ProductosTable::c::id, id));
    if (!p) {
        throw ErrorArgumento(QStringLiteral("Producto inexistente: ") + id);
    }
    return std::move(*p);
}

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
                                                    const std::optional<QString>& preferido, Tomado& tomado) {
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

void ServicioVentas::validarReceta(const std::vector<ItemVenta>& items, const std::optional<Receta>& receta) {
    bool necesita = false;
    bool antibiotico = false;
    for (const auto& item : items) {
        const Producto p = producto(item.productoId);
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
    const auto cliente = m_datos.clientes().unicaONinguna(igual(ClientesTable::c::id, clienteId));
    if (!cliente) {
        throw ErrorArgumento(QStringLiteral("Cliente inexistente"));
    }
    if (!cliente->activo) {
        throw ErrorArgumento(QStringLiteral("El cliente está dado de baja"));
    }
    if (credito > 0) {
        const qint64 disponible = ServicioClientes(m_datos, m_reloj).disponible(clienteId);
        if (credito > disponible) {
            throw PagoInvalido(QStringLiteral("Crédito insuficiente: ") + cliente->nombre + QStringLiteral(" tiene ") +
                               formatearPesos(std::max<qint64>(disponible, 0)) + QStringLiteral(" disponibles"));
        }
    }
}

VentaRegistrada ServicioVentas::registrar(const std::vector<ItemVenta>& items, const std::optional<QString>& clienteId,
                                          const std::vector<PagoIngresado>& pagos, const std::optional<Receta>& receta,
                                          const Sesion& sesion) {
    if (items.empty()) {
        throw ErrorArgumento(QStringLiteral("La venta no tiene productos"));
    }
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::vender);
        for (const auto& item : items) {
            if (item.descuento > 0) {
                sesion.exigir(Permiso::aplicarDescuento);
                break;
            }
        }
        const auto turno = m_caja.turnoAbierto();
        if (!turno) {
            throw ErrorEstado(QStringLiteral("No hay un turno abierto: abre la caja primero"));
        }
        const Instante momento = m_reloj();
        const QString fecha = fechaHoraIso(momento);
        const QString hoy = fechaIso(momento);
        const QString dispositivoId = exigirDispositivo(m_datos);
        const QString ventaId = nuevoId();

        validarReceta(items, receta);
        // A quantity beyond the till's range (a barcode scanned into the quantity) is refused before any amount is
        // worked out from it.
        for (const auto& item : items) {
            exigirCantidad(item.cantidad);
        }
        const ImpuestoAdicional adicional = leerImpuestoAdicional(m_datos);
        std::vector<std::pair<qint64, QString>> pares;
        for (const auto& item : items) {
            pares.emplace_back(item.cantidad, item.productoId);
        }
        const auto promociones = m_promociones.calcular(pares, momento);

        std::vector<LineaCalculada> lineas;
        std::vector<Parte> movimientos;
        Tomado tomado;
        for (size_t p = 0; p < items.size(); ++p) {
            const ItemVenta& item = items[p];
            const Producto prod = producto(item.productoId);
            if (!prod.activo) {
                throw ErrorArgumento(QStringLiteral("Producto inactivo: ") + prod.nombre);
            }
            const qint64 precio = precioDe(prod, item);
            // Refused here, before any amount or discount is worked out from it.
            if (item.cantidad < 1) {
                throw ErrorArgumento(QStringLiteral("La cantidad debe ser positiva"));
            }
            const qint64 bruto = importePorCantidad(precio, item.cantidad);
            std::optional<DescuentoPromocion> promo;
            if (!prod.precioLibre) {
                if (auto it = promociones.find(static_cast<int>(p)); it != promociones.end()) {
                    promo = it->second;
                }
            }
            qint64 promoMonto = promo ? promo->monto : 0;
            const qint64 manual = item.descuento;
            // A negative discount would raise the line above its price, with neither permission nor audit event.
            if (manual < 0) {
                throw ErrorArgumento(QStringLiteral("El descuento no puede ser negativo"));
            }
            // A manual discount above the line's amount would store a negative promotion share and a free line.
            if (manual > bruto) {
                throw ErrorArgumento(QStringLiteral("El descuento supera el importe"));
            }
            if (manual + promoMonto > bruto) {
                promoMonto = bruto - manual;
            }

            std::vector<AsignacionLote> partes;
            qint64 costo = prod.costo;
            if (prod.esKit) {
                partes.push_back({std::nullopt, item.cantidad, false});
                costo = m_kits.costo(prod.id);
                for (const auto& [componente, porKit] : m_kits.componentes(prod.id)) {
                    const qint64 q = cantidadPorUnidades(porKit, item.cantidad);
                    for (const auto& a : asignar(componente, q, hoy, std::nullopt, tomado)) {
                        movimientos.push_back({componente.id, a});
                    }
                }
            } else if (prod.sinInventario) {
                partes.push_back({std::nullopt, item.cantidad, false});
            } else {
                partes = asignar(prod, item.cantidad, hoy, item.loteId, tomado);
                for (const auto& a : partes) {
                    movimientos.push_back({prod.id, a});
                }
            }

            const TasaIva tasaIva = tasaIvaDesdeCodigo(prod.tasaIva);
            std::optional<QString> descripcion;
            if (prod.precioLibre && item.descripcion) {
                descripcion = textoLimpio(*item.descripcion);
                if (descripcion && descripcion->size() > kLargoDescripcion) {
                    descripcion = descripcion->left(kLargoDescripcion);
                }
            }
            // Discounts are split over the batch rows in proportion, truncated; the last row takes the remainder.
            // Each row's amount is rounded by itself, so the rows can add up to a centavo or so less than the
            // line: no row is given more discount than its own amount, its excess going to the first rows with
            // room. A discount the rows cannot hold at all (the line is then free) is left out, and the centavo
            // comes off the promotion before the manual discount.
            std::vector<qint64> cantidades;
            std::vector<qint64> importes;
            for (const auto& parte : partes) {
                cantidades.push_back(parte.cantidad);
                importes.push_back(importePorCantidad(precio, parte.cantidad));
            }
            const qint64 total = manual + promoMonto;
            const std::vector<qint64> descuentos = repartir(total, cantidades, item.cantidad, importes);
            qint64 sinLugar = total;
            for (const qint64 d : descuentos) {
                sinLugar -= d;
            }
            promoMonto -= std::min(promoMonto, sinLugar);
            const std::vector<qint64> descuentosPromo = repartir(promoMonto, cantidades, item.cantidad, descuentos);
            qint64 importeItem = 0;
            for (size_t s = 0; s < partes.size(); ++s) {
                const qint64 c = partes[s].cantidad;
                const bool ultima = s + 1 == partes.size();
                const qint64 descuento = descuentos[s];
                const qint64 descuentoPromo = descuentosPromo[s];
                const DesgloseLinea d = calcularLinea(c, descuento, precio, prod.tasaIepsPb, tasaIva);
                importeItem = sumarImportes(importeItem, d.importe);
                qint64 extra = 0;
                if (ultima && prod.llevaAdicional && adicional.aplica()) {
                    extra = aplicarTasa(importeItem, adicional.tasaPb);
                }
                LineaCalculada l;
                l.fila = VentaLineasCompanion{
                    .id = nuevoId(),
                    .ventaId = ventaId,
                    .productoId = prod.id,
                    .loteId = partes[s].loteId,
                    .cantidad = c,
                    .precio = precio,
                    .costo = costo,
                    .promocionId =
                        (promo && descuentoPromo >= 1) ? std::optional<QString>(promo->promocionId) : std::nullopt,
                    .descuentoPromocion = descuentoPromo,
                    .descuento = descuento,
                    .base = d.base,
                    .ieps = d.ieps,
                    .iva = d.iva,
                    .importe = d.importe,
                    .adicional = extra,
                    .descripcion = descripcion,
                };
                l.base = d.base;
                l.ieps = d.ieps;
                l.iva = d.iva;
                l.descuento = descuento;
                l.importe = d.importe;
                l.adicional = extra;
                lineas.push_back(std::move(l));
            }
        }

        // Every figure of the sale must stay within the till's range, so that a shift's sums can hold them.
        qint64 subtotal = 0, ieps = 0, iva = 0, descuento = 0, extra = 0, importe = 0;
        for (const auto& l : lineas) {
            subtotal = sumarImportes(subtotal, l.base);
            ieps = sumarImportes(ieps, l.ieps);
            iva = sumarImportes(iva, l.iva);
            descuento = sumarImportes(descuento, l.descuento);
            extra = sumarImportes(extra, l.adicional);
            importe = sumarImportes(importe, l.importe);
        }
        const qint64 total = sumarImportes(importe, extra);
        const auto aplicados = aplicarPagos(total, pagos);
        qint64 credito = 0;
        for (const auto& a : aplicados) {
            if (a.forma == codigo(FormaPago::credito)) {
                credito += a.monto;
            }
        }
        if (clienteId || credito > 0) {
            if (!clienteId) {
                throw PagoInvalido(QStringLiteral("Para vender a crédito elige un cliente"));
            }
            validarCliente(*clienteId, credito);
        }

        qint64 manuales = 0;
        for (const auto& item : items) {
            manuales = sumarImportes(manuales, item.descuento);
        }

        const FolioAsignado folio = m_folios.siguiente(DocumentoFolio::venta);
        auto deReceta = [&](QString Receta::*campo) -> std::optional<QString> {
            return receta ? textoLimpio((*receta).*campo) : std::nullopt;
        };
        VentaRegistrada r;
        r.venta = m_datos.ventas().insertarDevolviendo(VentasCompanion{
            .id = ventaId,
            .dispositivoId = dispositivoId,
            .turnoId = turno->id,
            .usuarioId = sesion.usuario.id,
            .clienteId = clienteId,
            .serie = folio.serie,
            .folio = folio.numero,
            .fecha = fecha,
            .subtotal = subtotal,
            .ieps = ieps,
            .iva = iva,
            .descuento = descuento,
            .adicional = extra,
            .total = total,
            .recetaMedico = deReceta(&Receta::medico),
            .recetaCedula = deReceta(&Receta::cedula),
            .recetaEspecialidad = deReceta(&Receta::especialidad),
            .recetaPaciente = deReceta(&Receta::paciente),
        });
        encolarSalida(m_datos, TablaSalida::ventas, ventaId, fecha);
        for (const auto& l : lineas) {
            m_datos.ventaLineas().insertar(l.fila);
            encolarSalida(m_datos, TablaSalida::ventaLineas, l.fila.id.valor(), fecha);
        }
        for (const auto& a : aplicados) {
            const QString pagoId = nuevoId();
            r.pagos.push_back(m_datos.pagos().insertarDevolviendo(PagosCompanion{.id = pagoId,
                                                                                 .ventaId = ventaId,
                                                                                 .forma = a.forma,
                                                                                 .monto = a.monto,
                                                                                 .recibido = a.recibido,
                                                                                 .cambio = a.cambio,
                                                                                 .referencia = a.referencia}));
            encolarSalida(m_datos, TablaSalida::pagos, pagoId, fecha);
        }
        for (const auto& m : movimientos) {
            m_inventario.registrar(-m.asignacion.cantidad, m.productoId, TipoMovimiento::venta,
                                   {.loteId = m.asignacion.loteId,
                                    .documentoTipo = DocumentoMovimiento::venta,
                                    .documentoId = ventaId,
                                    .revisar = m.asignacion.revisar});
        }
        if (manuales > 0) {
            registrarEvento(m_datos, AccionBitacora::descuento, momento, sesion.usuario.id,
                            folio.aTexto() + QStringLiteral(": ") + formatearPesos(manuales), ventaId);
        }
        return r;
    });
}

Venta ServicioVentas::cancelar(const QString& ventaId, const QString& motivo, const Sesion& sesion) {
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::cancelarVenta);
        const QString razon = motivo.trimmed();
        if (razon.isEmpty()) {
            throw ErrorArgumento(QStringLiteral("Indica el motivo de la cancelación"));
        }
        const Venta venta = m_datos.ventas().unica(igual(VentasTable::c::id, ventaId));
        if (venta.estado != codigo(EstadoVenta::pagada)) {
            throw ErrorEstado(QStringLiteral("La venta ya está cancelada"));
        }
        const auto turno = m_caja.turnoAbierto();
        if (!turno || venta.turnoId != turno->id) {
            throw ErrorEstado(QStringLiteral("Solo se cancelan ventas del turno abierto"));
        }
        const Instante momento = m_reloj();
        const QString fecha = fechaHoraIso(momento);
        m_datos.ventas().actualizar(VentasCompanion{.estado = codigo(EstadoVenta::cancelada),
                                                    .canceladaEn = fecha,
                                                    .canceladaPor = sesion.usuario.id,
                                                    .motivoCancelacion = razon},
                                    igual(VentasTable::c::id, ventaId));
        encolarSalida(m_datos, TablaSalida::ventas, ventaId, fecha);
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
                        venta.serie + QLatin1Char('-') + QString::number(venta.folio) + QStringLiteral(" por ") +
                            formatearPesos(venta.total) + QStringLiteral(": ") + razon,
                        ventaId);
        return m_datos.ventas().unica(igual(VentasTable::c::id, ventaId));
    });
}

std::vector<Venta> ServicioVentas::ventasDelTurno(const QString& turnoId) {
    return m_datos.ventas().lista(igual(VentasTable::c::turnoId, turnoId), {desc(VentasTable::c::folio)});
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
