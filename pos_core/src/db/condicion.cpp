/*
 * Composes WHERE fragments whose values are bound, not written into the text. Each condition keeps
 * one parameter per placeholder, in the same order, because Conexion binds them by position and
 * throws when the counts differ. Joining two conditions preserves that pairing.
 */
#include "db/condicion.h"

#include <QStringList>

namespace pos::db {

namespace {

Condicion comparar(ColumnaRef c, const char* op, ValorSql v) {
    return {c.calificada() + QLatin1Char(' ') + QLatin1String(op) + QStringLiteral(" ?"), {std::move(v)}};
}

// An empty side adds nothing, under OR as well, so a filter can start empty and grow. The
// parentheses keep a nested OR whole: (a OR b) AND (c).
Condicion unir(const Condicion& a, const Condicion& b, const char* op) {
    if (a.vacia()) {
        return b;
    }
    if (b.vacia()) {
        return a;
    }
    Condicion r{QLatin1Char('(') + a.sql + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" (") + b.sql +
                    QLatin1Char(')'),
                a.parametros};
    // The values of `a` come first, as its placeholders do.
    r.parametros.insert(r.parametros.end(), b.parametros.begin(), b.parametros.end());
    return r;
}

} // namespace

Condicion igual(ColumnaRef c, ValorSql v) {
    return comparar(c, "=", std::move(v));
}
Condicion distinto(ColumnaRef c, ValorSql v) {
    return comparar(c, "<>", std::move(v));
}
Condicion mayor(ColumnaRef c, ValorSql v) {
    return comparar(c, ">", std::move(v));
}
Condicion mayorIgual(ColumnaRef c, ValorSql v) {
    return comparar(c, ">=", std::move(v));
}
Condicion menor(ColumnaRef c, ValorSql v) {
    return comparar(c, "<", std::move(v));
}
Condicion menorIgual(ColumnaRef c, ValorSql v) {
    return comparar(c, "<=", std::move(v));
}
// In the pattern, % and _ act as wildcards.
Condicion como(ColumnaRef c, const QString& patron) {
    return comparar(c, "LIKE", patron);
}

// Here % and _ are ordinary characters. Conexion registers pos_contiene on the connections it
// opens, and a NULL column never matches.
Condicion contiene(ColumnaRef c, const QString& buscado) {
    return {QStringLiteral("pos_contiene(") + c.calificada() + QStringLiteral(", ?)"), {buscado}};
}

Condicion en(ColumnaRef c, const Parametros& valores) {
    // The constant 0 is false for each row; an empty condition would be dropped by unir and filter
    // nothing.
    if (valores.empty()) {
        return {QStringLiteral("0"), {}};
    }
    QStringList marcas;
    marcas.reserve(static_cast<qsizetype>(valores.size()));
    for (size_t i = 0; i < valores.size(); ++i) {
        marcas << QStringLiteral("?");
    }
    return {c.calificada() + QStringLiteral(" IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')'), valores};
}

// Needed apart from igual, since = with a bound NULL matches no row.
Condicion esNulo(ColumnaRef c) {
    return {c.calificada() + QStringLiteral(" IS NULL"), {}};
}
Condicion noEsNulo(ColumnaRef c) {
    return {c.calificada() + QStringLiteral(" IS NOT NULL"), {}};
}
// Compares two columns, as a join does, so nothing is bound; a NULL on either side does not match.
Condicion columnasIguales(ColumnaRef a, ColumnaRef b) {
    return {a.calificada() + QStringLiteral(" = ") + b.calificada(), {}};
}

Condicion operator&&(const Condicion& a, const Condicion& b) {
    return unir(a, b, "AND");
}
Condicion operator||(const Condicion& a, const Condicion& b) {
    return unir(a, b, "OR");
}

} // namespace pos::db
