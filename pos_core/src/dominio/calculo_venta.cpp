#include "dominio/calculo_venta.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"

#include <algorithm>

namespace pos {

namespace {

// Splits `total` over parts of the given quantities (adding up to `todo`) in proportion, each share truncated toward
// zero and the last taking the remainder. No share may then exceed its part's cap: what a share holds above it goes
// to the parts that still have room, first part first. The caps must add up to `total` or more.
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

DescuentosLinea ajustarDescuentos(qint64 bruto, qint64 manual, qint64 promocion) {
    // A negative discount would raise the line above its price, with neither permission nor audit event.
    if (manual < 0) {
        throw ErrorArgumento(QStringLiteral("El descuento no puede ser negativo"));
    }
    // A manual discount above the line's amount would store a negative promotion share and a free line.
    if (manual > bruto) {
        throw ErrorArgumento(QStringLiteral("El descuento supera el importe"));
    }
    if (manual + promocion > bruto) {
        promocion = bruto - manual;
    }
    return {manual, promocion};
}

ImporteLinea calcularImporteLinea(qint64 precio, qint64 cantidad, qint64 manual, qint64 promocion) {
    ImporteLinea linea;
    linea.bruto = importePorCantidad(precio, cantidad);
    linea.descuentos = ajustarDescuentos(linea.bruto, manual, promocion);
    linea.importe = linea.bruto - linea.descuento();
    return linea;
}

qint64 adicionalDeLinea(qint64 importe, bool llevaAdicional, const ImpuestoAdicional& adicional) {
    return llevaAdicional ? adicional.sobre(importe) : 0;
}

std::vector<ParteLinea> repartirLinea(qint64 precio, qint64 cantidad, const ImporteLinea& linea,
                                      const std::vector<qint64>& cantidades) {
    std::vector<ParteLinea> partes;
    partes.reserve(cantidades.size());
    std::vector<qint64> brutos;
    qint64 hasta = 0;
    qint64 brutoHasta = 0;
    for (const qint64 c : cantidades) {
        hasta += c;
        const qint64 acumulado = importePorCantidad(precio, hasta);
        brutos.push_back(acumulado - brutoHasta);
        brutoHasta = acumulado;
    }
    const std::vector<qint64> descuentos = repartir(linea.descuento(), cantidades, cantidad, brutos);
    const std::vector<qint64> dePromocion = repartir(linea.descuentos.promocion, cantidades, cantidad, descuentos);
    for (size_t s = 0; s < cantidades.size(); ++s) {
        partes.push_back({cantidades[s], brutos[s], descuentos[s], dePromocion[s]});
    }
    return partes;
}

std::vector<ParteCobrada> cobrarPartes(const PrecioProducto& producto, const ImporteLinea& linea,
                                       const std::vector<ParteLinea>& partes, const ImpuestoAdicional& adicional) {
    std::vector<ParteCobrada> r;
    r.reserve(partes.size());
    for (size_t s = 0; s < partes.size(); ++s) {
        const ParteLinea& parte = partes[s];
        const qint64 extra =
            s + 1 == partes.size() ? adicionalDeLinea(linea.importe, producto.llevaAdicional, adicional) : 0;
        r.push_back({parte, desglosarImporte(parte.importe(), producto.tasaIepsPb, producto.tasaIva), extra});
    }
    return r;
}

void TotalesVenta::sumar(const ParteCobrada& parte) {
    subtotal = sumarImportes(subtotal, parte.desglose.base);
    ieps = sumarImportes(ieps, parte.desglose.ieps);
    iva = sumarImportes(iva, parte.desglose.iva);
    descuento = sumarImportes(descuento, parte.parte.descuento);
    adicional = sumarImportes(adicional, parte.adicional);
    importe = sumarImportes(importe, parte.desglose.importe);
}

qint64 TotalesVenta::total() const {
    return sumarImportes(importe, adicional);
}

} // namespace pos
