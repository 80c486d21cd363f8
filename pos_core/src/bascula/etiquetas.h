#pragma once

#include "bascula/config_bascula.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pos {

// A decoded scale label: the PLU exactly as printed (leading zeros included) and either the portion's weight in
// grams or its amount in centavos.
struct EtiquetaBalanza {
    QString plu;
    std::optional<qint64> peso;
    std::optional<qint64> importe;

    bool operator==(const EtiquetaBalanza&) const = default;
};

// The label an EAN-13 code beginning with "2" carries under the given layout; none for any code that is not such a
// label (wrong length, another first digit, a non-digit, a wrong check digit) and for a layout that leaves no value
// digit.
std::optional<EtiquetaBalanza> leerEtiqueta(const QString& codigo, const FormatoEtiqueta& formato);

// The EAN-13 check digit of the first 12 digits of the code (which must hold at least 12 ASCII digits).
int digitoVerificadorEan13(const QString& codigo);

// The quantity, in thousandths of the product's unit, whose amount at `precio` centavos per unit comes nearest to
// the label's `importe`. Fails with "El producto no tiene precio" when the price is below 1 centavo.
qint64 cantidadParaImporte(qint64 importe, qint64 precio);

} // namespace pos
