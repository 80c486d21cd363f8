/*
 * Holds the rules of the optional extra tax: when it counts, how much it adds, how it is labelled
 * and how it is stored. A single test of the settings decides whether it applies, and the amount
 * is 0 whenever that test fails. Reading the stored form starts from the inactive default and
 * replaces only the values that are present.
 */
#include "dominio/impuesto_adicional.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace pos {

namespace {

const char* const kActivo = "activo";
const char* const kNombre = "nombre";
const char* const kTasaPb = "tasa_pb";

[[noreturn]] void valorIlegible(const char* clave) {
    throw ErrorFormato(QStringLiteral("El impuesto adicional guardado tiene un valor ilegible en ") +
                       QString::fromLatin1(clave) + QLatin1Char('.'));
}

} // namespace

bool ImpuestoAdicional::aplica() const {
    return activo && tasaPb > 0 && !nombre.trimmed().isEmpty();
}

// A rate of 300 on 10050 centavos is 301.5, which rounds to 302.
qint64 ImpuestoAdicional::sobre(qint64 importe) const {
    if (!aplica()) {
        return 0;
    }
    return aplicarTasa(importe, tasaPb);
}

QString ImpuestoAdicional::etiqueta() const {
    return nombre.trimmed() + QLatin1Char(' ') + formatearPorcentaje(tasaPb);
}

nlohmann::ordered_json ImpuestoAdicional::aJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j[kActivo] = activo;
    j[kNombre] = nombre.trimmed().toStdString();
    j[kTasaPb] = tasaPb;
    return j;
}

ImpuestoAdicional ImpuestoAdicional::desdeJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        throw ErrorFormato(QStringLiteral("El impuesto adicional guardado no es un objeto."));
    }
    ImpuestoAdicional r;
    if (const auto it = json.find(kActivo); it != json.end()) {
        // Anything but a boolean true leaves the tax inactive without an error, whereas a name or
        // rate of the wrong type throws.
        r.activo = it->is_boolean() && it->get<bool>();
    }
    // A missing or null name keeps the default, an empty one, and with it the tax does not apply.
    if (const auto it = json.find(kNombre); it != json.end() && !it->is_null()) {
        if (!it->is_string()) {
            valorIlegible(kNombre);
        }
        r.nombre = QString::fromStdString(it->get<std::string>());
    }
    if (const auto it = json.find(kTasaPb); it != json.end() && !it->is_null()) {
        // A real number (3.5, and 300.0 too) is not an integer.
        if (it->is_number_unsigned()) {
            // The unsigned case is tested first because the library also reports unsigned numbers
            // as integers; read as signed, a value above the 64-bit signed maximum could turn
            // negative and get past the range check.
            const auto v = it->get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                valorIlegible(kTasaPb);
            }
            r.tasaPb = static_cast<int>(v);
        } else if (it->is_number_integer()) {
            const auto v = it->get<std::int64_t>();
            // The range is checked before narrowing to int, so an oversized rate is refused rather
            // than cut to some other number. Only the type's limits are enforced here, not those
            // of the tax.
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                valorIlegible(kTasaPb);
            }
            r.tasaPb = static_cast<int>(v);
        } else {
            valorIlegible(kTasaPb);
        }
    }
    return r;
}

QString formatearPorcentaje(qint64 puntosBase) {
    // The sign is dropped in unsigned arithmetic, since negating the lowest 64-bit value as signed
    // would overflow.
    const quint64 m = puntosBase < 0 ? 0 - static_cast<quint64>(puntosBase) : static_cast<quint64>(puntosBase);
    QString texto = (puntosBase < 0 ? QStringLiteral("-") : QString()) + QString::number(m / 100);
    const quint64 centesimos = m % 100;
    if (centesimos != 0) {
        // 350 leaves 50 hundredths, shown as "3.5"; 105 leaves 5, which needs its leading zero to
        // read "1.05" and not "1.5".
        texto +=
            QLatin1Char('.') + (centesimos % 10 == 0 ? QString::number(centesimos / 10)
                                                     : QStringLiteral("%1").arg(centesimos, 2, 10, QLatin1Char('0')));
    }
    return texto + QStringLiteral(" %");
}

} // namespace pos
