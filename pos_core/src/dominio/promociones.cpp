#include "dominio/promociones.h"

#include "dominio/dinero.h"
#include "dominio/redondeo.h"

#include <algorithm>
#include <limits>

namespace pos {

bool ReglaPromocion::vigente(Instante momento) const {
    const QDate fecha = fechaLocal(momento);
    const QString hoy = fechaIso(fecha);
    if ((desde && hoy < *desde) || (hasta && hoy > *hasta)) {
        return false;
    }
    return diasSemana.isEmpty() || diasSemana.contains(fecha.dayOfWeek());
}

bool ReglaPromocion::aplicaA(const LineaPromocion& linea) const {
    return productos.contains(linea.productoId) || (linea.grupoId && grupos.contains(*linea.grupoId));
}

QString DescuentoPromocion::aTexto() const {
    return nombre + QStringLiteral(": ") + QString::number(monto);
}

size_t qHash(const DescuentoPromocion& d, size_t semilla) noexcept {
    return qHashMulti(semilla, d.promocionId, d.monto);
}

namespace {

using detalle::Entero128;
using Montos = std::map<int, qint64>;

// Amounts are worked out in 128 bits. One that leaves 64 bits can only come from an absurd rule (a wholesale price
// or a percentage no promotion dialog accepts); it is held at the 64-bit limit, and the line's gross amount caps
// it in the end anyway.
qint64 saturado(Entero128 v) {
    constexpr qint64 maximo = std::numeric_limits<qint64>::max();
    return v > maximo ? maximo : v < -maximo ? -maximo : static_cast<qint64>(v);
}

qint64 bruto(const LineaPromocion& linea) {
    return importePorCantidad(linea.precio, linea.cantidad);
}

qint64 porcentajeDe(qint64 importe, int porcentajePb) {
    return saturado(detalle::cocienteRedondeado(static_cast<Entero128>(importe) * porcentajePb, Entero128{10000}));
}

// Each line is charged the wholesale unit price for its whole quantity once the lines together reach the minimum.
Montos mayoreo(const std::vector<LineaPromocion>& lineas, const std::vector<int>& posiciones,
               const ReglaPromocion& regla) {
    Entero128 total = 0;
    for (int p : posiciones) {
        total += lineas[static_cast<size_t>(p)].cantidad;
    }
    Montos montos;
    if (total < regla.cantidadMinima) {
        return montos;
    }
    for (int p : posiciones) {
        const LineaPromocion& linea = lineas[static_cast<size_t>(p)];
        const Entero128 mayor = static_cast<Entero128>(regla.precio) * linea.cantidad;
        const Entero128 alMayoreo = mayor >= 0 ? (mayor + 500) / 1000 : -((-mayor + 500) / 1000);
        montos[p] = saturado(bruto(linea) - alMayoreo);
    }
    return montos;
}

// Buy n, get m at a percentage off: only whole units count, and the discounted units are the cheapest ones over
// all the matching lines. Units are kept as runs of equal units per line, so a huge quantity costs no memory.
Montos paquete(const std::vector<LineaPromocion>& lineas, const std::vector<int>& posiciones,
               const ReglaPromocion& regla) {
    Montos montos;
    if (regla.n <= 0 || regla.m <= 0) {
        return montos;
    }
    struct Tramo {
        int posicion;
        qint64 precio;
        qint64 unidades;
    };
    std::vector<Tramo> tramos;
    Entero128 unidades = 0;
    for (int p : posiciones) {
        const LineaPromocion& linea = lineas[static_cast<size_t>(p)];
        const qint64 enteras = linea.cantidad / 1000;
        if (enteras > 0) {
            tramos.push_back({p, linea.precio, enteras});
            unidades += enteras;
        }
    }
    std::stable_sort(tramos.begin(), tramos.end(), [](const Tramo& a, const Tramo& b) { return a.precio < b.precio; });

    const Entero128 paquetes = unidades / regla.n;
    Entero128 descontadas = paquetes > unidades / regla.m ? unidades : regla.m * paquetes;
    for (const Tramo& tramo : tramos) {
        if (descontadas <= 0) {
            break;
        }
        const Entero128 tomadas = std::min<Entero128>(tramo.unidades, descontadas);
        // Each unit is rounded by itself.
        montos[tramo.posicion] =
            saturado(montos[tramo.posicion] + tomadas * porcentajeDe(tramo.precio, regla.porcentajePb));
        descontadas -= tomadas;
    }
    return montos;
}

struct Candidata {
    const ReglaPromocion* regla;
    Montos montos;
    Entero128 suma;
};

} // namespace

std::map<int, DescuentoPromocion> aplicarPromociones(const std::vector<LineaPromocion>& lineas,
                                                     const std::vector<ReglaPromocion>& reglas, Instante momento) {
    // Every line's amount is checked first: a quantity or a price that takes it beyond the till's range is refused
    // before any rule multiplies it.
    for (const LineaPromocion& linea : lineas) {
        bruto(linea);
    }
    std::vector<Candidata> candidatas;
    for (const ReglaPromocion& regla : reglas) {
        if (!regla.vigente(momento)) {
            continue;
        }
        std::vector<int> posiciones;
        for (size_t i = 0; i < lineas.size(); ++i) {
            if (regla.aplicaA(lineas[i])) {
                posiciones.push_back(static_cast<int>(i));
            }
        }
        if (posiciones.empty()) {
            continue;
        }
        Montos montos;
        if (regla.tipo == QLatin1String("porcentaje")) {
            for (int p : posiciones) {
                montos[p] = porcentajeDe(bruto(lineas[static_cast<size_t>(p)]), regla.porcentajePb);
            }
        } else if (regla.tipo == QLatin1String("mayoreo")) {
            montos = mayoreo(lineas, posiciones, regla);
        } else if (regla.tipo == QLatin1String("paquete")) {
            montos = paquete(lineas, posiciones, regla);
        }
        std::erase_if(montos, [](const auto& par) { return par.second < 1; });
        if (montos.empty()) {
            continue;
        }
        Entero128 suma = 0;
        for (const auto& [posicion, monto] : montos) {
            suma += monto;
        }
        candidatas.push_back({&regla, std::move(montos), suma});
    }
    std::stable_sort(candidatas.begin(), candidatas.end(),
                     [](const Candidata& a, const Candidata& b) { return a.suma > b.suma; });

    std::map<int, DescuentoPromocion> resultado;
    for (const Candidata& c : candidatas) {
        const bool ocupada = std::any_of(c.montos.begin(), c.montos.end(),
                                         [&resultado](const auto& par) { return resultado.count(par.first) > 0; });
        if (ocupada) {
            continue;
        }
        for (const auto& [posicion, monto] : c.montos) {
            const qint64 tope = bruto(lineas[static_cast<size_t>(posicion)]);
            resultado.emplace(posicion, DescuentoPromocion{c.regla->id, c.regla->nombre, std::min(monto, tope)});
        }
    }
    return resultado;
}

} // namespace pos
