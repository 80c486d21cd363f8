/*
 * Supplies the defaults a business type proposes for new products, and reads and writes the seven
 * settings behind the business preferences. The defaults sit in a constant table that the small
 * lookup functions reach through one search. Reading starts with the stored business type, because
 * that choice decides which default fills in for a missing VAT code, unit or margin. Saving checks
 * the permission and the values first, then writes the whole set in one transaction.
 */
#include "servicios/negocio.h"

#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "dominio/errores.h"

#include <limits>

namespace pos {

namespace {

// The defaults that each business type proposes for new products.
struct DatosGiro {
    Giro giro;
    TasaIva iva;
    db::Unidad unidad;
    bool lotes;
    // Margin in basis points: 2000 is 20 %.
    int gananciaPb;
};

// `otro` must stay last, because `datosDe` falls back to the last row. The order of the others
// does not matter to the search.
constexpr std::array<DatosGiro, 9> kGiros{{
    {Giro::abarrotes, TasaIva::cero, db::Unidad::pieza, false, 2000},
    {Giro::farmacia, TasaIva::cero, db::Unidad::pieza, true, 3000},
    {Giro::fruteria, TasaIva::cero, db::Unidad::kg, false, 3000},
    {Giro::ferreteria, TasaIva::general, db::Unidad::pieza, false, 3500},
    {Giro::papeleria, TasaIva::general, db::Unidad::pieza, false, 4000},
    {Giro::ropa, TasaIva::general, db::Unidad::pieza, false, 6000},
    {Giro::cafeteria, TasaIva::general, db::Unidad::pieza, false, 6000},
    {Giro::servicios, TasaIva::general, db::Unidad::pieza, false, 3000},
    {Giro::otro, TasaIva::general, db::Unidad::pieza, false, 3000},
}};

const DatosGiro& datosDe(Giro giro) {
    for (const auto& d : kGiros) {
        if (d.giro == giro) {
            return d;
        }
    }
    return kGiros.back();
}

// A decimal integer setting; none when absent or not an integer.
template <class T> std::optional<T> entero(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = texto->toLongLong(&ok);
    // The range test comes before the cast, which would otherwise change the value: "3000000000"
    // parses as a qlonglong but does not fit an int, so `entero<int>` gives none and the caller's
    // default applies.
    if (!ok || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(v);
}

} // namespace

TasaIva ivaPorOmision(Giro giro) {
    return datosDe(giro).iva;
}

db::Unidad unidadPorOmision(Giro giro) {
    return datosDe(giro).unidad;
}

bool lotes(Giro giro) {
    return datosDe(giro).lotes;
}

int gananciaPb(Giro giro) {
    return datosDe(giro).gananciaPb;
}

Giro giroDesdeCodigo(const std::optional<QString>& texto) {
    return texto ? desdeCodigo<Giro>(*texto).value_or(Giro::otro) : Giro::otro;
}

PreferenciasNegocio leerPreferencias(db::BaseDatos& datos) {
    PreferenciasNegocio p;
    // Must be read before the VAT code, unit and margin, whose defaults depend on it: with only
    // "fruteria" stored, they come out as the zero-rate code, kg and 3000.
    p.giro = giroDesdeCodigo(datos.leerConfig(kClaveGiro));
    p.nombreDispositivo = datos.leerConfig(kClaveNombreDispositivo).value_or(QString());
    p.ivaPorOmision = datos.leerConfig(kClaveIvaPorOmision).value_or(codigo(ivaPorOmision(p.giro)));
    p.unidadPorOmision = datos.leerConfig(kClaveUnidadPorOmision).value_or(db::codigo(unidadPorOmision(p.giro)));
    p.gananciaPb = entero<int>(datos.leerConfig(kClaveGananciaPorOmision)).value_or(gananciaPb(p.giro));
    // Anything but the exact text "pesos", an absent key included, means a percentage.
    p.gananciaEn =
        datos.leerConfig(kClaveGananciaEn) == QStringLiteral("pesos") ? db::GananciaEn::pesos : db::GananciaEn::pct;
    p.gananciaCentavos = entero<qint64>(datos.leerConfig(kClaveGananciaCentavos)).value_or(0);
    return p;
}

void guardarPreferencias(db::BaseDatos& datos, const PreferenciasNegocio& p, const Sesion& sesion) {
    sesion.exigir(Permiso::configurar);
    tasaIvaDesdeCodigo(p.ivaPorOmision); // refuses an unknown code with its own sentence
    if (!db::desdeCodigo<db::Unidad>(p.unidadPorOmision)) {
        throw ErrorArgumento(QStringLiteral("Unidad desconocida: ") + p.unidadPorOmision);
    }
    if (p.gananciaPb < 0 || p.gananciaPb > kGananciaMaximaPb) {
        throw ErrorArgumento(QStringLiteral("La ganancia debe estar entre 0 % y 1000 %"));
    }
    if (p.gananciaCentavos < 0) {
        throw ErrorArgumento(QStringLiteral("La ganancia en pesos no puede ser negativa"));
    }
    // All checks that throw here run before this point, so refused preferences write nothing.
    datos.transaccion([&] {
        datos.guardarConfig(kClaveGiro, codigo(p.giro));
        // A name with outer spaces is read back without them, so the stored preferences can differ
        // from `p`.
        datos.guardarConfig(kClaveNombreDispositivo, p.nombreDispositivo.trimmed());
        datos.guardarConfig(kClaveIvaPorOmision, p.ivaPorOmision);
        datos.guardarConfig(kClaveUnidadPorOmision, p.unidadPorOmision);
        datos.guardarConfig(kClaveGananciaPorOmision, QString::number(p.gananciaPb));
        datos.guardarConfig(kClaveGananciaEn, db::codigo(p.gananciaEn));
        datos.guardarConfig(kClaveGananciaCentavos, QString::number(p.gananciaCentavos));
    });
}

void guardarNombreDispositivoAlUnirse(db::BaseDatos& datos, const QString& nombre) {
    datos.guardarConfig(kClaveNombreDispositivo, nombre.trimmed());
}

} // namespace pos
