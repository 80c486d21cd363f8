/*
 * Builds the SQL fragments Consulta::sql strings together, each with its own leading space; only
 * text is made here, and the condition's values are bound separately.
 */
#include "db/consulta.h"

namespace pos::db {

QString sqlDonde(const Condicion& donde) {
    return donde.vacia() ? QString() : QStringLiteral(" WHERE ") + donde.sql;
}

QString sqlOrden(const std::vector<Orden>& orden) {
    if (orden.empty()) {
        return {};
    }
    QStringList partes;
    for (const auto& o : orden) {
        partes << o.columna.calificada() + (o.descendente ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    return QStringLiteral(" ORDER BY ") + partes.join(QStringLiteral(", "));
}

// The label is one quoted name, as in "productos"."id" AS "productos.id", so the id columns of two
// joined tables stay apart when rows are read by prefix.
QString columnasConEtiqueta(const DescriptorTabla& d) {
    QStringList partes;
    const QString tabla = entreComillas(d.nombre);
    for (const auto& c : d.columnas) {
        partes << tabla + QLatin1Char('.') + entreComillas(c.sql) + QStringLiteral(" AS \"") +
                      QString::fromUtf8(d.nombre) + QLatin1Char('.') + QString::fromUtf8(c.sql) + QLatin1Char('"');
    }
    return partes.join(QStringLiteral(", "));
}

} // namespace pos::db
