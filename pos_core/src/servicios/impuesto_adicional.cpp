/*
 * Keeps the extra tax as one JSON text under a single settings key. Reading falls back to a
 * default-built tax, while writing checks the permission and the values first and throws before
 * anything is stored.
 */
#include "servicios/impuesto_adicional.h"

#include "db/base_datos.h"
#include "dominio/errores.h"

#include <nlohmann/json.hpp>

namespace pos {

ImpuestoAdicional leerImpuestoAdicional(db::BaseDatos& datos) {
    const auto texto = datos.leerConfig(kClaveImpuestoAdicional);
    if (!texto) {
        return {};
    }
    // With exceptions switched off by the last argument, malformed text comes back as a discarded
    // value, so the try below only has to cover desdeJson.
    const auto json = nlohmann::ordered_json::parse(texto->toStdString(), nullptr, false);
    if (json.is_discarded()) {
        return {};
    }
    try {
        return ImpuestoAdicional::desdeJson(json);
    } catch (const ErrorFormato&) {
        // An unreadable stored value is read as no extra tax; nothing is reported.
        return {};
    }
}

void guardarImpuestoAdicional(db::BaseDatos& datos, const ImpuestoAdicional& impuesto, const Sesion& sesion) {
    sesion.exigir(Permiso::configurar);
    // The rate is in hundredths of a percent: 5000 is 50 %. This range also holds for an inactive
    // tax; the name and the non-zero rate are asked of an active one only.
    if (impuesto.tasaPb < 0 || impuesto.tasaPb > 5000) {
        throw ErrorArgumento(QStringLiteral("El porcentaje debe estar entre 0 % y 50 %"));
    }
    if (impuesto.activo && impuesto.nombre.trimmed().isEmpty()) {
        throw ErrorArgumento(QStringLiteral("Ponle nombre al impuesto (por ejemplo, Impuesto local)"));
    }
    if (impuesto.activo && impuesto.tasaPb == 0) {
        throw ErrorArgumento(QStringLiteral("Escribe el porcentaje del impuesto"));
    }
    datos.guardarConfig(kClaveImpuestoAdicional, QString::fromStdString(impuesto.aJson().dump()));
}

} // namespace pos
