#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace pos {

// An optional tax of the shop's own (a local tax), added on top of the tax-inclusive price of the products marked
// for it. The default value is the inactive tax.
struct ImpuestoAdicional {
    bool activo = false;
    QString nombre;
    int tasaPb = 0; // 0 to 5000

    // Active, with a rate above 0 and a name that is not blank.
    bool aplica() const;
    // The tax on an amount in centavos, rounded half away from zero; 0 when the tax does not apply.
    qint64 sobre(qint64 importe) const;
    // The label on the screens and the ticket: "Municipal 3 %".
    QString etiqueta() const;

    // The stored object: "activo", "nombre" (trimmed) and "tasa_pb", in that order.
    nlohmann::ordered_json aJson() const;
    // Reads the stored object; a value of the wrong type raises ErrorFormato.
    static ImpuestoAdicional desdeJson(const nlohmann::ordered_json& json);

    bool operator==(const ImpuestoAdicional&) const = default;
};

// A rate in basis points as a percentage: 300 "3 %", 350 "3.5 %", 125 "1.25 %".
QString formatearPorcentaje(qint64 puntosBase);

} // namespace pos
