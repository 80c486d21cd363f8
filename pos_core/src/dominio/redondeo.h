#pragma once

#include "dominio/errores.h"

namespace pos::detalle {

// Products of two 64-bit figures are taken in 128 bits, so that no multiplication of the store rules can overflow
// before its result is checked against the till's range.
__extension__ typedef __int128 Entero128;

// a / b to the nearest integer, halves away from zero, for any signed integer type (the tax split needs 128 bits).
template <class Entero> Entero cocienteRedondeado(Entero a, Entero b) {
    if (b == 0) {
        throw ErrorArgumento(QStringLiteral("División entre cero"));
    }
    if (b < 0) {
        a = -a;
        b = -b;
    }
    const Entero mitad = b / 2;
    return a >= 0 ? (a + mitad) / b : -((-a + mitad) / b);
}

} // namespace pos::detalle
