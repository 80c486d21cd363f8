#include "dominio/impuestos.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/redondeo.h"

#include <cmath>

namespace pos {

int tasaPb(TasaIva tasa) {
    switch (tasa) {
    case TasaIva::general:
        return 1600;
    case TasaIva::frontera:
        return 800;
    case TasaIva::cero:
    case TasaIva::exento:
        break;
    }
    return 0;
}

TasaIva tasaIvaDesdeCodigo(const QString& texto) {
    if (auto tasa = desdeCodigo<TasaIva>(texto)) {
        return *tasa;
    }
    throw ErrorArgumento(QStringLiteral("Tasa de IVA desconocida: ") + texto);
}

QString DesgloseLinea::aTexto() const {
    return QStringLiteral("DesgloseLinea(importe: %1, base: %2, ieps: %3, iva: %4)")
        .arg(importe)
        .arg(base)
        .arg(ieps)
        .arg(iva);
}

namespace {

using detalle::Entero128;

qint64 exigirImporte128(Entero128 valor) {
    if (valor > kMaximoImporte || valor < -kMaximoImporte) {
        throw ErrorArgumento(mensajeImporteFueraDeRango());
    }
    return static_cast<qint64>(valor);
}

void exigirCantidadPositiva(qint64 cantidad) {
    if (cantidad < 1) {
        throw ErrorArgumento(QStringLiteral("La cantidad debe ser positiva"));
    }
}

// The amount with taxes divided by both tax factors at once. The amount is scaled by 10^8 (10^4 for each
// basis-point factor) in 128 bits, so large amounts cannot overflow; halves round away from zero.
qint64 baseSinImpuestos(qint64 importe, int tasaIepsPb, TasaIva tasaIva) {
    const Entero128 a = static_cast<Entero128>(importe) * 100000000;
    const Entero128 b = (static_cast<Entero128>(tasaIepsPb) + 10000) * (tasaPb(tasaIva) + 10000);
    return exigirImporte128(detalle::cocienteRedondeado(a, b));
}

// The final step of every price helper: nearest integer, halves away from zero (std::round does exactly that). A
// price that is no number or lies beyond the till's range (a rate that cancels its factor, an absurd figure) is
// refused instead of being converted.
qint64 redondear(double valor) {
    if (!std::isfinite(valor) || std::fabs(valor) > static_cast<double>(kMaximoImporte)) {
        throw ErrorArgumento(mensajeImporteFueraDeRango());
    }
    return static_cast<qint64>(std::round(valor));
}

double factor(int tasaPuntosBase) {
    return (tasaPuntosBase + 10000.0) / 10000.0;
}

} // namespace

DesgloseLinea calcularLinea(qint64 cantidad, qint64 descuento, qint64 precio, int tasaIepsPb, TasaIva tasaIva) {
    exigirCantidadPositiva(cantidad);
    if (descuento < 0) {
        throw ErrorArgumento(QStringLiteral("El descuento no puede ser negativo"));
    }
    const qint64 bruto = importePorCantidad(precio, cantidad);
    if (descuento > bruto) {
        throw ErrorArgumento(QStringLiteral("El descuento supera el importe"));
    }
    return desglosarImporte(bruto - descuento, tasaIepsPb, tasaIva);
}

DesgloseLinea desglosarImporte(qint64 importe, int tasaIepsPb, TasaIva tasaIva) {
    const qint64 base = baseSinImpuestos(importe, tasaIepsPb, tasaIva);
    const qint64 ieps = aplicarTasa(base, tasaIepsPb);
    return {importe, base, ieps, restarImportes(restarImportes(importe, base), ieps)};
}

DesgloseLinea calcularLineaCompra(qint64 cantidad, qint64 costo, int tasaIepsPb, TasaIva tasaIva) {
    exigirCantidadPositiva(cantidad);
    if (costo < 0) {
        throw ErrorArgumento(QStringLiteral("El costo no puede ser negativo"));
    }
    const qint64 base = importePorCantidad(costo, cantidad);
    const qint64 ieps = aplicarTasa(base, tasaIepsPb);
    const qint64 iva = aplicarTasa(sumarImportes(base, ieps), tasaPb(tasaIva));
    return {sumarImportes(sumarImportes(base, ieps), iva), base, ieps, iva};
}

qint64 quitarImpuestos(qint64 precio, int tasaIepsPb, TasaIva tasaIva) {
    return redondear(static_cast<double>(precio) / factor(tasaIepsPb) / factor(tasaPb(tasaIva)));
}

qint64 agregarImpuestos(qint64 base, int tasaIepsPb, TasaIva tasaIva) {
    double v = static_cast<double>(static_cast<Entero128>(base) * (static_cast<Entero128>(tasaIepsPb) + 10000));
    v = v / 10000 * (tasaPb(tasaIva) + 10000) / 10000;
    return redondear(v);
}

qint64 precioConMargen(qint64 costo, int margenPb, int tasaIepsPb, TasaIva tasaIva) {
    double v = static_cast<double>(static_cast<Entero128>(costo) * (static_cast<Entero128>(margenPb) + 10000));
    v = v / 10000 * (tasaIepsPb + 10000) / 10000 * (tasaPb(tasaIva) + 10000) / 10000;
    return redondear(v);
}

std::optional<qint64> margenDePrecio(qint64 costo, qint64 precio, int tasaIepsPb, TasaIva tasaIva) {
    if (costo <= 0) {
        return std::nullopt;
    }
    const double sinImpuestos = static_cast<double>(precio) / factor(tasaIepsPb) / factor(tasaPb(tasaIva));
    const double margen = (sinImpuestos / static_cast<double>(costo) - 1) * 10000;
    // A margin that is no number or does not fit 64 bits (a rate that cancels its factor) is no margin.
    if (!std::isfinite(margen) || std::fabs(margen) >= 9.0e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::round(margen));
}

} // namespace pos
