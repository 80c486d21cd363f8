#pragma once

#include "db/tablas_catalogo.h"
#include "dominio/codigo.h"
#include "dominio/impuestos.h"
#include "dominio/sesion.h"

#include <QString>

#include <array>
#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The type of business: it names the shop's kind and proposes how new products are born. Listed to the user in
// this order, with the label of the first-use wizard and "Mi negocio"; the stored code is the value's name.
#define POS_GIROS(X)                                                                                                   \
    X(abarrotes, "abarrotes", "Abarrotes, tienda o minisúper")                                                         \
    X(farmacia, "farmacia", "Farmacia")                                                                                \
    X(fruteria, "fruteria", "Frutería, verdulería o carnicería")                                                       \
    X(ferreteria, "ferreteria", "Ferretería o tlapalería")                                                             \
    X(papeleria, "papeleria", "Papelería")                                                                             \
    X(ropa, "ropa", "Ropa, calzado o boutique")                                                                        \
    X(cafeteria, "cafeteria", "Cafetería o comida")                                                                    \
    X(servicios, "servicios", "Servicios o consultorio")                                                               \
    X(otro, "otro", "Otro")
POS_CODIGOS(Giro, POS_GIROS)

inline constexpr auto giros = todos<Giro>();

// What a new product of this kind of business takes by default.
TasaIva ivaPorOmision(Giro giro);
db::Unidad unidadPorOmision(Giro giro);
bool lotes(Giro giro);
int gananciaPb(Giro giro);
// The largest default margin, 1000 %, in basis points.
inline constexpr int kGananciaMaximaPb = 100000;
// The business type stored under a code; `otro` for any other text or none.
Giro giroDesdeCodigo(const std::optional<QString>& codigo);

// Settings keys of the business preferences.
inline const QString kClaveGiro = QStringLiteral("giro");
inline const QString kClaveNombreDispositivo = QStringLiteral("nombre_dispositivo");
inline const QString kClaveIvaPorOmision = QStringLiteral("iva_por_omision");
inline const QString kClaveUnidadPorOmision = QStringLiteral("unidad_por_omision");
inline const QString kClaveGananciaPorOmision = QStringLiteral("ganancia_por_omision");
inline const QString kClaveGananciaEn = QStringLiteral("ganancia_en");
inline const QString kClaveGananciaCentavos = QStringLiteral("ganancia_centavos");

// The business preferences of this till. A plain value: copy it and change the fields to derive another.
// The VAT and unit codes are kept as read (they are checked when saved).
struct PreferenciasNegocio {
    Giro giro = Giro::otro;
    QString nombreDispositivo;
    QString ivaPorOmision;    // a VAT code: "16", "8", "0", "exento"
    QString unidadPorOmision; // a unit code: "pieza", "kg", "l", "m"
    int gananciaPb = 0;
    db::GananciaEn gananciaEn = db::GananciaEn::pct;
    qint64 gananciaCentavos = 0;

    bool operator==(const PreferenciasNegocio&) const = default;
};

// The preferences stored on this till; every missing or unreadable key falls back to its default (the giro's
// defaults for the VAT code, unit and margin).
PreferenciasNegocio leerPreferencias(db::BaseDatos& datos);

// Checks and stores all seven keys in one transaction. Needs `configurar`.
void guardarPreferencias(db::BaseDatos& datos, const PreferenciasNegocio& preferencias, const Sesion& sesion);

// Joining an existing store during first use runs before anyone has logged in on this till: it may name the till
// and nothing else. Stores the trimmed name.
void guardarNombreDispositivoAlUnirse(db::BaseDatos& datos, const QString& nombre);

} // namespace pos
