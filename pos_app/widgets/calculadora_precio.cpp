/*
 * Keeps the cost, the margin and the price of a product consistent with each other. The three are
 * held as text, parsed when a calculation needs them and written back formatted; tax rates are
 * asked for again through callbacks each time. A new cost moves the price if there is a margin,
 * and otherwise the margin is worked out from the price. Calculations run on the cost before
 * taxes, and one that gives no result writes nothing.
 */
#include "widgets/calculadora_precio.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "widgets/formato.h"
#include "widgets/texto_decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace pos::app {

namespace {

// The 128-bit types are GCC and Clang extensions; the __extension__ mark keeps pedantic builds
// from warning about them.
__extension__ typedef __int128 Entero128;
__extension__ typedef unsigned __int128 Natural128;

const QString kPesos = QStringLiteral("pesos");

// Runs a step of the tax arithmetic; a figure beyond the till's range stops it instead of raising.
template <class F> auto sinFallar(F f) -> std::optional<decltype(f())> {
    try {
        return f();
    } catch (const ErrorArgumento&) {
        return std::nullopt;
    }
}

// x / y truncated toward zero, in 128 bits; none when the result leaves 64 bits.
std::optional<qint64> cocienteTruncado(Entero128 x, Entero128 y) {
    // y must not be 0: callers pass 10000 or a cost already checked. A product of two 64-bit
    // values always fits in x.
    const Entero128 q = x / y;
    if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min()) {
        return std::nullopt;
    }
    return static_cast<qint64>(q);
}

// The cost with taxes that shows a cost before taxes. Where the rates are above 0 two figures with taxes, a centavo
// apart, may give back the same cost before taxes ($22.00 and $22.01 both give $18.97 at 16 %): of those the roundest
// is shown, the one a person most likely typed, so a cost entered as $22.00 reads $22.00 again; among equally round
// ones, the one the taxes give. Either one keeps the stored cost as it is.
std::optional<qint64> costoConImpuestos(qint64 sinImpuestos, int iepsPb, TasaIva iva) {
    const auto base = sinFallar([&] { return agregarImpuestos(sinImpuestos, iepsPb, iva); });
    if (!base) {
        return std::nullopt;
    }
    // Whole pesos grade 2, tens of centavos 1, anything else 0. If the taxes give 2201, candidates
    // run from 2197 to 2205, and 2200 wins with grade 2, provided it gives back the same cost.
    const auto redondez = [](qint64 c) { return c % 100 == 0 ? 2 : (c % 10 == 0 ? 1 : 0); };
    qint64 mejor = *base;
    for (qint64 otro = *base - 4; otro <= *base + 4; ++otro) {
        if (otro <= 0 || otro == *base) {
            continue;
        }
        const auto vuelta = sinFallar([&] { return quitarImpuestos(otro, iepsPb, iva); });
        // At equal roundness only a strictly nearer figure replaces the best one, so the starting
        // figure, at distance 0, is never displaced by an equally round one.
        const bool masRedondo = redondez(otro) > redondez(mejor) ||
                                (redondez(otro) == redondez(mejor) && std::abs(otro - *base) < std::abs(mejor - *base));
        if (vuelta == sinImpuestos && masRedondo) {
            mejor = otro;
        }
    }
    return mejor;
}

} // namespace

CalculadoraPrecio::CalculadoraPrecio(std::function<TasaIva()> tasaIva, std::function<int()> tasaIepsPb,
                                     const OpcionesCalculadora& o)
    : m_tasaIva(std::move(tasaIva)), m_tasaIepsPb(std::move(tasaIepsPb)), m_enPesos(o.gananciaEn == kPesos) {
    if (o.costoSinImpuestos > 0) {
        if (const auto conImpuestos = costoConImpuestos(o.costoSinImpuestos, m_tasaIepsPb(), m_tasaIva())) {
            m_costo = pesos(*conImpuestos);
        }
    }
    if (o.precio > 0) {
        m_precio = pesos(o.precio);
    }
    // With both a cost and a price, the margin is derived from them and the saved one is ignored.
    // Otherwise the saved margin is used, if it is in the unit being shown.
    if (o.costoSinImpuestos >= 1 && o.precio >= 1) {
        desdePrecio();
    } else if (m_enPesos && o.gananciaCentavos) {
        m_ganancia = pesos(*o.gananciaCentavos);
    } else if (!m_enPesos && o.gananciaPb) {
        m_ganancia = porcentaje(*o.gananciaPb);
    }
}

QString CalculadoraPrecio::pesos(qint64 centavos) {
    // Negating as unsigned keeps even the lowest 64-bit value in range. Example: -5 gives
    // magnitude 5 and reads -0.05.
    const quint64 magnitud = centavos < 0 ? 0 - static_cast<quint64>(centavos) : static_cast<quint64>(centavos);
    return (centavos < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitud / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(magnitud % 100, 2, 10, QLatin1Char('0'));
}

QString CalculadoraPrecio::porcentaje(qint64 puntosBase) {
    if (puntosBase % 100 == 0) {
        return QString::number(puntosBase / 100);
    }
    // The value as a double is exactly mantisa × 2^exponente; its tenths are rounded from that exact value, so
    // 35.25 (exact in binary) goes up to 35.3 and 35.15 (a hair below in binary) down to 35.1.
    const double valor = std::fabs(static_cast<double>(puntosBase) / 100.0);
    int exponente = 0;
    const double fraccion = std::frexp(valor, &exponente);
    // frexp gives a fraction from 0.5 up to 1, so scaling by 2^53 yields a whole number with no
    // bits lost.
    const auto mantisa = static_cast<quint64>(std::ldexp(fraccion, 53));
    exponente -= 53;
    const Natural128 diez = Natural128{mantisa} * 10;
    Natural128 decimas = 0;
    if (exponente >= 0) {
        decimas = diez << exponente;
    } else if (exponente > -120) {
        const Natural128 unidad = Natural128{1} << -exponente;
        decimas = diez >> -exponente;
        // The bits shifted out are the remainder; half a unit or more rounds up. For 3525 the
        // quotient is 352 with exactly half left over, giving 353 tenths, or 35.3. The sign was
        // removed earlier, so negatives round away from zero alike.
        if ((diez & (unidad - 1)) * 2 >= unidad) {
            ++decimas;
        }
    }
    const auto d = static_cast<quint64>(decimas);
    return (puntosBase < 0 ? QStringLiteral("-") : QString()) + QString::number(d / 10) + QLatin1Char('.') +
           QString::number(d % 10);
}

// Zero, negative or unreadable costs count as no cost, also when removing the taxes leaves
// nothing. Callers can therefore divide by the result.
std::optional<qint64> CalculadoraPrecio::costoSinImpuestos() const {
    const auto costo = pesosACentavos(m_costo);
    if (!costo || *costo <= 0) {
        return std::nullopt;
    }
    if (!m_costoIncluyeImpuestos) {
        return costo;
    }
    const auto sin = sinFallar([&] { return quitarImpuestos(*costo, m_tasaIepsPb(), m_tasaIva()); });
    if (!sin || *sin <= 0) {
        return std::nullopt;
    }
    return sin;
}

std::optional<qint64> CalculadoraPrecio::precio() const {
    return pesosACentavos(m_precio);
}

std::optional<int> CalculadoraPrecio::gananciaPb() const {
    if (m_enPesos) {
        return std::nullopt;
    }
    const std::optional<qint64> puntos = centesimasDeCampo(m_ganancia);
    // A margin beyond what a rate can hold is no margin either.
    if (!puntos || *puntos > std::numeric_limits<int>::max() || *puntos < -std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*puntos);
}

std::optional<qint64> CalculadoraPrecio::gananciaCentavos() const {
    if (!m_enPesos) {
        return std::nullopt;
    }
    return pesosACentavos(m_ganancia);
}

bool CalculadoraPrecio::hayGanancia() const {
    return m_enPesos ? gananciaCentavos().has_value() : gananciaPb().has_value();
}

// Profit is compared before taxes: the price is stripped of them and set against the cost.
// Breaking even takes the gain branch with a profit of zero.
std::optional<QString> CalculadoraPrecio::resumen(const QString& unidad) const {
    const auto costo = costoSinImpuestos();
    const auto precioConImpuestos = precio();
    if (!costo || !precioConImpuestos || *precioConImpuestos <= 0) {
        return std::nullopt;
    }
    const auto neto = sinFallar([&] { return quitarImpuestos(*precioConImpuestos, m_tasaIepsPb(), m_tasaIva()); });
    if (!neto) {
        return std::nullopt;
    }
    if (*neto < *costo) {
        return QStringLiteral("Pierdes ") + formatearPesos(*costo - *neto) + QStringLiteral(" por ") + unidad +
               QStringLiteral(": el precio es menor que el costo");
    }
    const auto margen =
        sinFallar([&] { return margenDePrecio(*costo, *precioConImpuestos, m_tasaIepsPb(), m_tasaIva()); });
    // Two levels of optional: the outer is empty when the arithmetic raised, the inner when no
    // margin came back.
    if (!margen || !*margen) {
        return std::nullopt;
    }
    return QStringLiteral("Ganas ") + formatearPesos(*neto - *costo) + QStringLiteral(" por ") + unidad +
           QStringLiteral(" (") + porcentaje(**margen) + QStringLiteral(" % sobre lo que te cuesta)");
}

// An empty or unreadable margin counts as none, so the price then stays and the margin follows.
// With a margin, the margin stays and the price moves.
void CalculadoraPrecio::cambioCosto() {
    if (hayGanancia()) {
        desdeGanancia();
    } else {
        desdePrecio();
    }
}

void CalculadoraPrecio::cambiarIncluyeImpuestos(bool incluye) {
    // Read before the flag flips, because the flag decides how the text is understood. The cost
    // itself stays the same and only its text changes; the margin and the price are not
    // recalculated.
    const auto costo = costoSinImpuestos();
    m_costoIncluyeImpuestos = incluye;
    if (!costo) {
        return;
    }
    if (!incluye) {
        m_costo = pesos(*costo);
    } else if (const auto con = costoConImpuestos(*costo, m_tasaIepsPb(), m_tasaIva())) {
        m_costo = pesos(*con);
    }
}

void CalculadoraPrecio::cambiarEnPesos(bool enPesos) {
    if (enPesos == m_enPesos) {
        return;
    }
    // Only the getter for the current unit can return a value, so this holds centavos or basis
    // points depending on the old mode. It must be read before the mode changes and the text is
    // cleared.
    std::optional<qint64> anterior = gananciaCentavos();
    if (const auto pb = gananciaPb()) {
        anterior = *pb;
    }
    m_enPesos = enPesos;
    m_ganancia.clear();
    const auto costo = costoSinImpuestos();
    const auto precioConImpuestos = precio();
    // A known price is the better source: the margin is recalculated from it instead of converting
    // the old, possibly rounded, text.
    if (costo && precioConImpuestos && *precioConImpuestos > 0) {
        desdePrecio();
        return;
    }
    if (!anterior || !costo) {
        return;
    }
    if (enPesos) {
        // A margin of 2500 basis points on a cost of 2000 centavos gives 2000 × 2500 / 10000 =
        // 500, shown as 5.00. The way back gives 500 × 10000 / 2000 = 2500, shown as 25.
        if (const auto c = cocienteTruncado(Entero128{*anterior} * *costo, 10000)) {
            m_ganancia = pesos(*c);
        }
    } else if (*costo == 0) {
        m_ganancia = porcentaje(0);
    } else if (const auto pb = cocienteTruncado(Entero128{*anterior} * 10000, *costo)) {
        m_ganancia = porcentaje(*pb);
    }
}

void CalculadoraPrecio::desdePrecio() {
    const auto costo = costoSinImpuestos();
    const auto precioConImpuestos = precio();
    if (!costo || !precioConImpuestos) {
        return;
    }
    if (m_enPesos) {
        if (const auto neto =
                sinFallar([&] { return quitarImpuestos(*precioConImpuestos, m_tasaIepsPb(), m_tasaIva()); })) {
            // Negative when the price without taxes is below the cost, so a loss shows with a
            // minus sign.
            m_ganancia = pesos(*neto - *costo);
        }
        return;
    }
    const auto margen =
        sinFallar([&] { return margenDePrecio(*costo, *precioConImpuestos, m_tasaIepsPb(), m_tasaIva()); });
    if (margen && *margen) {
        m_ganancia = porcentaje(**margen);
    }
}

// In pesos the margin is added to the cost before taxes go on; as a percentage, the margin and
// taxes are applied together. The margin text is not rewritten, so it stays as typed.
void CalculadoraPrecio::desdeGanancia() {
    const auto costo = costoSinImpuestos();
    if (!costo) {
        return;
    }
    std::optional<qint64> nuevo;
    if (m_enPesos) {
        if (const auto margen = gananciaCentavos()) {
            nuevo = sinFallar(
                [&] { return agregarImpuestos(sumarImportes(*costo, *margen), m_tasaIepsPb(), m_tasaIva()); });
        }
    } else if (const auto margen = gananciaPb()) {
        nuevo = sinFallar([&] { return precioConMargen(*costo, *margen, m_tasaIepsPb(), m_tasaIva()); });
    }
    if (nuevo) {
        m_precio = pesos(*nuevo);
    }
}

} // namespace pos::app
