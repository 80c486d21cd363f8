#include "dominio/calculo_venta.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"

#include <algorithm>

namespace pos {

namespace {

// Splits `total` over parts of the given quantities (adding up to `todo`) in proportion, each share truncated toward
// zero and the last taking the remainder. No share may then exceed its part's cap: what a share holds above it goes
// to the parts that still have room, first part first. What finds no room at all is left out, so the shares then add
// up to less than `total`.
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

std::vector<DescuentoParte> repartirDescuentos(qint64 precio, qint64 cantidad, const DescuentosLinea& descuentos,
                                               const std::vector<qint64>& cantidades) {
    std::vector<qint64> importes;
    for (const qint64 c : cantidades) {
        importes.push_back(importePorCantidad(precio, c));
    }
    const qint64 total = descuentos.manual + descuentos.promocion;
    const std::vector<qint64> enPartes = repartir(total, cantidades, cantidad, importes);
    qint64 sinLugar = total;
    for (const qint64 d : enPartes) {
        sinLugar -= d;
    }
    const qint64 promocion = descuentos.promocion - std::min(descuentos.promocion, sinLugar);
    const std::vector<qint64> dePromocion = repartir(promocion, cantidades, cantidad, enPartes);
    std::vector<DescuentoParte> r;
    r.reserve(cantidades.size());
    for (size_t s = 0; s < cantidades.size(); ++s) {
        r.push_back({cantidades[s], enPartes[s], dePromocion[s]});
    }
    return r;
}

std::vector<ParteCobrada> cobrarPartes(const PrecioProducto& producto, const std::vector<DescuentoParte>& partes,
                                       const ImpuestoAdicional& adicional) {
    std::vector<ParteCobrada> r;
    r.reserve(partes.size());
    qint64 importeLinea = 0;
    for (size_t s = 0; s < partes.size(); ++s) {
        const DescuentoParte& parte = partes[s];
        const DesgloseLinea d =
            calcularLinea(parte.cantidad, parte.descuento, producto.precio, producto.tasaIepsPb, producto.tasaIva);
        importeLinea = sumarImportes(importeLinea, d.importe);
        qint64 extra = 0;
        if (s + 1 == partes.size() && producto.llevaAdicional) {
            extra = adicional.sobre(importeLinea);
        }
        r.push_back({parte, d, extra});
    }
    return r;
}

void TotalesVenta::sumar(const ParteCobrada& parte) {
    subtotal = sumarImportes(subtotal, parte.desglose.base);
    ieps = sumarImportes(ieps, parte.desglose.ieps);
    iva = sumarImportes(iva, parte.desglose.iva);
    descuento = sumarImportes(descuento, parte.descuento.descuento);
    adicional = sumarImportes(adicional, parte.adicional);
    importe = sumarImportes(importe, parte.desglose.importe);
}

qint64 TotalesVenta::total() const {
    return sumarImportes(importe, adicional);
}

} // namespace pos
