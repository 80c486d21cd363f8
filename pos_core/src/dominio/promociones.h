#pragma once

#include "dominio/fechas.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace pos {

// A sale line as the promotion engine sees it. Its gross amount is importePorCantidad(precio, cantidad).
struct LineaPromocion {
    QString productoId{};
    std::optional<QString> grupoId{}; // the product's variant model
    qint64 cantidad = 0;              // thousandths
    qint64 precio = 0;                // catalogue price with taxes
};

// One active promotion. `tipo` is "porcentaje", "mayoreo" or "paquete"; any other kind gives nothing.
struct ReglaPromocion {
    QString id{};
    QString nombre{};
    QString tipo{};
    qint64 n = 0; // package size
    qint64 m = 0; // units discounted per package
    int porcentajePb = 0;
    qint64 cantidadMinima = 0; // thousandths, for the wholesale price
    qint64 precio = 0;         // wholesale unit price
    QSet<QString> productos{};
    QSet<QString> grupos{};
    std::optional<QString> desde{}; // local dates YYYY-MM-DD, both ends inclusive
    std::optional<QString> hasta{};
    QSet<int> diasSemana{}; // 1 = Monday to 7 = Sunday; empty means every day

    // Whether the rule is in force on the local date and weekday of `momento`.
    bool vigente(Instante momento) const;
    // Whether the rule covers the line, by its product or by its variant model.
    bool aplicaA(const LineaPromocion& linea) const;
};

// The discount a promotion gives one line. The name takes no part in equality or hashing.
struct DescuentoPromocion {
    QString promocionId{};
    QString nombre{};
    qint64 monto = 0;

    // For diagnostics: "<nombre>: <monto>".
    QString aTexto() const;
    bool operator==(const DescuentoPromocion& otro) const {
        return promocionId == otro.promocionId && monto == otro.monto;
    }
};

size_t qHash(const DescuentoPromocion& d, size_t semilla = 0) noexcept;

// The promotions of a sale: for each line position (0-based) that receives one, its discount. Each line takes at
// most one promotion; a rule gives its discount to all of its lines or to none, and the rule with the larger
// total wins. Fails only for a line whose amount lies beyond the till's range.
std::map<int, DescuentoPromocion> aplicarPromociones(const std::vector<LineaPromocion>& lineas,
                                                     const std::vector<ReglaPromocion>& reglas, Instante momento);

} // namespace pos
