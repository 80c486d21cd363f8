#pragma once

#include "db/tablas_promociones.h"
#include "dominio/fechas.h"
#include "dominio/promociones.h"
#include "dominio/sesion.h"

#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// What a new promotion holds. The five numbers are stored as given whatever the kind; only those of its kind are
// checked and used.
struct NuevaPromocion {
    QString nombre{};
    QString tipo{}; // "paquete", "mayoreo" or "porcentaje"
    qint64 n = 0;
    qint64 m = 0;
    qint64 porcentajePb = 0;
    qint64 cantidadMinima = 0;
    qint64 precio = 0;
    std::optional<QString> desde{}; // YYYY-MM-DD, inclusive
    std::optional<QString> hasta{};
    std::set<int> diasSemana{}; // 1 = Monday to 7 = Sunday; empty: every day
    QStringList productos{};
    QStringList grupos{};
};

// The store's promotions and the discounts they give a sale.
class ServicioPromociones {
public:
    explicit ServicioPromociones(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(std::move(reloj)) {}

    // Checks and stores a promotion with the products and models it applies to, in one transaction.
    db::Promocion crear(const Sesion& sesion, const NuevaPromocion& nueva);
    // Switches a promotion on or off; an unknown id changes nothing.
    void activar(const Sesion& sesion, const QString& id, bool activo);
    // Every promotion, on or off, by name.
    std::vector<db::Promocion> todas();
    // The rules of the promotions that are on, in table order. A promotion whose stored dates or week days cannot
    // be read (a row that came from elsewhere) is left out, so it can never make a sale fail.
    std::vector<ReglaPromocion> reglas();
    // The promotion discount of each line (quantity in thousandths, product id), keyed by the line's position.
    std::map<int, DescuentoPromocion> calcular(const std::vector<std::pair<qint64, QString>>& items, Instante momento);
    // The same at the current time.
    std::map<int, DescuentoPromocion> calcular(const std::vector<std::pair<qint64, QString>>& items);

private:
    db::BaseDatos& m_datos;
    Reloj m_reloj;
};

// Whether a text is a date written YYYY-MM-DD (the form only, not the calendar).
bool esFechaIso(const QString& texto);

} // namespace pos
