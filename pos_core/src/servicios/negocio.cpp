#include "servicios/negocio.h"

#include "dominio/errores.h"

#include <limits>

namespace pos {

namespace {

struct DatosGiro {
    Giro giro;
    const char* codigo;
    const char* etiqueta;
    TasaIva iva;
    db::Unidad unidad;
    bool lotes;
    int gananciaPb;
};

constexpr std::array<DatosGiro, 9> kGiros{{
    {Giro::abarrotes, "abarrotes", "Abarrotes, tienda o minisúper", TasaIva::cero, db::Unidad::pieza, false, 2000},
    {Giro::farmacia, "farmacia", "Farmacia", TasaIva::cero, db::Unidad::pieza, true, 3000},
    {Giro::fruteria, "fruteria", "Frutería, verdulería o carnicería", TasaIva::cero, db::Unidad::kg, false, 3000},
    {Giro::ferreteria, "ferreteria", "Ferretería o tlapalería", TasaIva::general, db::Unidad::pieza, false, 3500},
    {Giro::papeleria, "papeleria", "Papelería", TasaIva::general, db::Unidad::pieza, false, 4000},
    {Giro::ropa, "ropa", "Ropa, calzado o boutique", TasaIva::general, db::Unidad::pieza, false, 6000},
    {Giro::cafeteria, "cafeteria", "Cafetería o comida", TasaIva::general, db::Unidad::pieza, false, 6000},
    {Giro::servicios, "servicios", "Servicios o consultorio", TasaIva::general, db::Unidad::pieza, false, 3000},
    {Giro::otro, "otro", "Otro", TasaIva::general, db::Unidad::pieza, false, 3000},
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
    if (!ok || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(v);
}

} // namespace

QString codigo(Giro giro) {
    return QString::fromUtf8(datosDe(giro).codigo);
}

QString etiqueta(Giro giro) {
    return QString::fromUtf8(datosDe(giro).etiqueta);
}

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
    if (texto) {
        for (const auto& d : kGiros) {
            if (*texto == QLatin1String(d.codigo)) {
                return d.giro;
            }
        }
    }
    return Giro::otro;
}

PreferenciasNegocio leerPreferencias(db::BaseDatos& datos) {
    PreferenciasNegocio p;
    p.giro = giroDesdeCodigo(datos.leerConfig(kClaveGiro));
    p.nombreDispositivo = datos.leerConfig(kClaveNombreDispositivo).value_or(QString());
    p.ivaPorOmision = datos.leerConfig(kClaveIvaPorOmision).value_or(codigo(ivaPorOmision(p.giro)));
    p.unidadPorOmision = datos.leerConfig(kClaveUnidadPorOmision).value_or(db::codigo(unidadPorOmision(p.giro)));
    p.gananciaPb = entero<int>(datos.leerConfig(kClaveGananciaPorOmision)).value_or(gananciaPb(p.giro));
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
    if (p.gananciaPb < 0 || p.gananciaPb > 100000) {
        throw ErrorArgumento(QStringLiteral("La ganancia debe estar entre 0 % y 1000 %"));
    }
    if (p.gananciaCentavos < 0) {
        throw ErrorArgumento(QStringLiteral("La ganancia en pesos no puede ser negativa"));
    }
    datos.transaccion([&] {
        datos.guardarConfig(kClaveGiro, codigo(p.giro));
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
