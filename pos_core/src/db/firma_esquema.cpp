/*
 * Reads the schema text that SQLite keeps in `sqlite_master` into a value that can be compared,
 * and words the first difference between two such values in Spanish. firmaDeVersion reads its
 * in-memory file through the same firmaEsquema as any other file, so both sides get the same
 * normalizing: blanks collapsed, and tables split into unordered parts. diferenciaDeEsquema then
 * goes through tables, indexes, triggers and views, and stops at the first mismatch.
 */
#include "db/firma_esquema.h"

#include "db/conexion.h"
#include "db/esquema.h"

#include <QRegularExpression>

namespace pos::db {

namespace {

// Runs of blanks count as one.
QString compacto(const QString& texto) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    return QString(texto).replace(blancos, QStringLiteral(" ")).trimmed();
}

// The parts of a CREATE TABLE text between its outer parentheses, split at the commas outside any parenthesis or
// quote.
std::multiset<QString> partesDeTabla(const QString& sql) {
    // For `CREATE TABLE t (a TEXT, b INTEGER CHECK (b IN (0, 1)))` the parts are "a TEXT" and "b
    // INTEGER CHECK (b IN (0, 1))": the inner comma sits at depth 2.
    std::multiset<QString> partes;
    const qsizetype inicio = sql.indexOf(QLatin1Char('('));
    const qsizetype fin = sql.lastIndexOf(QLatin1Char(')'));
    int profundidad = 0;
    QChar comilla;
    QString actual;
    // Without an opening parenthesis `inicio` is -1 and i starts at 0, so `i >= 1` keeps the loop
    // from running and the result is one empty part.
    for (qsizetype i = inicio + 1; i >= 1 && i < fin; ++i) {
        const QChar ch = sql[i];
        if (!comilla.isNull()) {
            // A doubled quote inside a literal closes it and reopens it at once, so a comma
            // further on still counts as quoted.
            comilla = ch == comilla ? QChar() : comilla;
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            comilla = ch;
        } else if (ch == QLatin1Char(',') && profundidad == 0) {
            partes.insert(compacto(actual));
            actual.clear();
            continue;
        } else {
            profundidad += ch == QLatin1Char('(') ? 1 : ch == QLatin1Char(')') ? -1 : 0;
        }
        actual += ch;
    }
    // No comma follows the last part, so it is added here.
    partes.insert(compacto(actual));
    return partes;
}

// The first name missing from `real`, different in it or extra in it, as a sentence's end with its article ("la
// tabla", "un índice").
template <class V>
std::optional<QString> diferencia(const std::map<QString, V>& esperado, const std::map<QString, V>& real,
                                  const QString& articulo, const QString& clase, const QString& indefinido) {
    // Missing and differing names come first, in the map's order; extra names are looked for only
    // when every expected one matches.
    for (const auto& [nombre, valor] : esperado) {
        const auto it = real.find(nombre);
        if (it == real.end()) {
            return QStringLiteral("le falta ") + articulo + QLatin1Char(' ') + clase + QLatin1Char(' ') + nombre;
        }
        if (it->second != valor) {
            return articulo + QLatin1Char(' ') + clase + QLatin1Char(' ') + nombre + QStringLiteral(" no es como ") +
                   articulo + QStringLiteral(" de esta app");
        }
    }
    for (const auto& [nombre, valor] : real) {
        if (!esperado.contains(nombre)) {
            return QStringLiteral("tiene ") + indefinido + QLatin1Char(' ') + clase +
                   QStringLiteral(" que no es de esta app: ") + nombre;
        }
    }
    return std::nullopt;
}

} // namespace

FirmaEsquema firmaEsquema(Conexion& c) {
    FirmaEsquema f;
    // Indexes that SQLite makes for UNIQUE or PRIMARY KEY have a NULL sql; their constraints are
    // compared as parts of the table. The underscore is escaped because in LIKE it matches any
    // character.
    for (const auto& r : c.consultar(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))) {
        const QString tipo = r.texto(QStringLiteral("type"));
        const QString nombre = r.texto(QStringLiteral("name"));
        const QString sql = r.texto(QStringLiteral("sql"));
        if (tipo == QLatin1String("table")) {
            f.tablas[nombre] = partesDeTabla(sql);
        } else if (tipo == QLatin1String("index")) {
            f.indices[nombre] = compacto(sql);
        } else if (tipo == QLatin1String("trigger")) {
            f.disparadores[nombre] = compacto(sql);
        } else {
            f.vistas[nombre] = compacto(sql);
        }
    }
    return f;
}

FirmaEsquema firmaDeVersion(int version) {
    Conexion c(QStringLiteral(":memory:"), ModoApertura::lecturaEscritura);
    // The reference comes from crearEsquema itself, so a schema change needs no second description
    // here.
    crearEsquema(c, version);
    return firmaEsquema(c);
}

std::optional<QString> diferenciaDeEsquema(const FirmaEsquema& esperada, const FirmaEsquema& real) {
    // Tables go first: a missing table is named before the indexes and triggers missing along with
    // it.
    if (auto d = diferencia(esperada.tablas, real.tablas, QStringLiteral("la"), QStringLiteral("tabla"),
                            QStringLiteral("una"))) {
        return d;
    }
    if (auto d = diferencia(esperada.indices, real.indices, QStringLiteral("el"), QStringLiteral("índice"),
                            QStringLiteral("un"))) {
        return d;
    }
    if (auto d = diferencia(esperada.disparadores, real.disparadores, QStringLiteral("el"),
                            QStringLiteral("disparador"), QStringLiteral("un"))) {
        return d;
    }
    return diferencia(esperada.vistas, real.vistas, QStringLiteral("la"), QStringLiteral("vista"),
                      QStringLiteral("una"));
}

} // namespace pos::db
