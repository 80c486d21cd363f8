#pragma once

#include "db/columna.h"

#include <QString>

namespace pos::db {

// A WHERE condition: SQL text over qualified columns and the values bound to its placeholders.
struct Condicion {
    QString sql;
    Parametros parametros;

    bool vacia() const { return sql.isEmpty(); }
};

Condicion igual(ColumnaRef c, ValorSql v);
Condicion distinto(ColumnaRef c, ValorSql v);
Condicion mayor(ColumnaRef c, ValorSql v);
Condicion mayorIgual(ColumnaRef c, ValorSql v);
Condicion menor(ColumnaRef c, ValorSql v);
Condicion menorIgual(ColumnaRef c, ValorSql v);
Condicion como(ColumnaRef c, const QString& patron);   // LIKE
Condicion en(ColumnaRef c, const Parametros& valores); // an empty list matches nothing
Condicion esNulo(ColumnaRef c);
Condicion noEsNulo(ColumnaRef c);
Condicion columnasIguales(ColumnaRef a, ColumnaRef b);
// The column's text, folded as searches compare it (plegarTexto), holds `buscado`, which the caller folded.
Condicion contiene(ColumnaRef c, const QString& buscado);

Condicion operator&&(const Condicion& a, const Condicion& b);
Condicion operator||(const Condicion& a, const Condicion& b);

struct Orden {
    ColumnaRef columna;
    bool descendente = false;
};

inline Orden asc(ColumnaRef c) {
    return {c, false};
}
inline Orden desc(ColumnaRef c) {
    return {c, true};
}

} // namespace pos::db
