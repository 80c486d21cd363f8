#pragma once

// The table object: one table bound to a database, with typed writes that pass the write check, typed selects and
// aggregates. `datos.clientes()` gives the one of `clientes`; include the table's family header with this one.

#include "db/base_datos.h"
#include "db/condicion.h"
#include "db/consulta.h"
#include "db/tabla.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pos::db {

// The table object of one table, bound to a database: typed writes, typed selects and aggregates.
template <class D> class TablaBd {
public:
    using Fila = typename D::TipoFila;
    using Parcial = typename D::TipoParcial;

    explicit TablaBd(BaseDatos& db) : m_db(db) {}

    // The database the table object writes to.
    BaseDatos& base() const { return m_db; }

    static const DescriptorTabla& descriptor() { return D::descriptor(); }
    static QString nombre() { return QString::fromUtf8(D::kTabla); }

    // The write check; the list of failure lines is empty when the write may proceed.
    static QStringList validar(const Parcial& p, bool esInsert) {
        return fallosDeEscritura(D::descriptor(), columnasDeParcial(p), esInsert);
    }
    static QStringList validar(const Fila& f, bool esInsert) {
        return fallosDeEscritura(D::descriptor(), columnasDeFila(f), esInsert);
    }
    // The row reader, with an optional join prefix.
    static Fila leer(const FilaResultado& r, const QString& prefijo = {}) {
        return leerFila<Fila>(D::descriptor(), r, prefijo);
    }

    // Inserts and gives the new rowid. A key conflict fails.
    qint64 insertar(const Parcial& p);
    qint64 insertar(const Fila& f);
    // Inserts and gives the stored row back with its defaults filled in.
    Fila insertarDevolviendo(const Parcial& p);
    // Inserts, or on a key conflict gives the existing row exactly the values present.
    void insertarOActualizar(const Parcial& p);
    // The upsert of many rows as one unit (inside the caller's transaction, or its own).
    void insertarOActualizarLote(const std::vector<Parcial>& filas);
    // Inserts the rows, each checked before the first is written, in as few statements as the database takes: rows
    // with the same present columns share one multi-row insert (far cheaper than one statement per row when a
    // trigger or a foreign key makes SQLite journal every statement).
    void insertarVarios(const std::vector<Parcial>& filas);
    // Updates the rows matching the condition with the present columns only; gives the rows changed.
    int actualizar(const Parcial& p, const Condicion& donde);
    int actualizar(const Fila& f, const Condicion& donde);
    int borrar(const Condicion& donde);

    Consulta<D> consulta() const;
    std::vector<Fila> lista(const Condicion& donde = {}, const std::vector<Orden>& orden = {},
                            std::optional<int> limite = std::nullopt) const;
    Fila unica(const Condicion& donde) const;
    std::optional<Fila> unicaONinguna(const Condicion& donde) const;

    // Sum of an integer column; none when no row matches.
    std::optional<qint64> sumar(ColumnaRef columna, const Condicion& donde = {}) const;
    // Sum per value of a grouping column.
    std::vector<std::pair<ValorSql, qint64>> sumarPor(ColumnaRef columna, ColumnaRef grupo,
                                                      const Condicion& donde = {}) const;
    // Count of the column's non-NULL values.
    qint64 contar(ColumnaRef columna, const Condicion& donde = {}) const;
    // Chosen columns only, labelled by their SQL names, optionally distinct.
    std::vector<FilaResultado> columnas(const std::vector<ColumnaRef>& cols, const Condicion& donde = {},
                                        bool distintas = false, const std::vector<Orden>& orden = {}) const;

private:
    // The write check of a row or partial row; refuses the write before any statement.
    template <class X> static ColumnasEscritas comprobar(const X& x, bool esInsert);
    template <class X> qint64 insertarDe(const X& x);
    template <class X> int actualizarDe(const X& x, const Condicion& donde);

    BaseDatos& m_db;
};

// How many of `quedan` rows one multi-row statement takes, at most `tope`: a power of two, so that statements of
// any number of rows come in a few texts and do not crowd the connection's cache of prepared statements.
inline size_t filasPorSentencia(size_t quedan, size_t tope) {
    size_t n = 1;
    while (n * 2 <= std::min(quedan, tope)) {
        n *= 2;
    }
    return n;
}

// ---- TablaBd ----

inline Parametros valoresDe(const ColumnasEscritas& cols) {
    Parametros p;
    p.reserve(cols.size());
    for (const auto& c : cols) {
        p.push_back(c.second);
    }
    return p;
}

template <class D> template <class X> ColumnasEscritas TablaBd<D>::comprobar(const X& x, bool esInsert) {
    static_assert(!std::is_same_v<Parcial, SinParcial>, "this table is written by raw statements only");
    ColumnasEscritas cols;
    if constexpr (std::is_same_v<X, Parcial>) {
        cols = columnasDeParcial(x);
    } else {
        cols = columnasDeFila(x);
    }
    exigirEscritura(D::descriptor(), cols, esInsert, [&x] { return x.aTexto(); });
    return cols;
}

template <class D> template <class X> qint64 TablaBd<D>::insertarDe(const X& x) {
    const auto cols = comprobar(x, true);
    auto& c = m_db.conexion();
    c.ejecutar(m_db.sqlEscritura(D::descriptor(), cols, BaseDatos::kInsert), valoresDe(cols));
    m_db.anotarCambio(nombre());
    return c.ultimoRowid();
}

template <class D> qint64 TablaBd<D>::insertar(const Parcial& p) {
    return insertarDe(p);
}

template <class D> qint64 TablaBd<D>::insertar(const Fila& f) {
    return insertarDe(f);
}

template <class D> typename TablaBd<D>::Fila TablaBd<D>::insertarDevolviendo(const Parcial& p) {
    const auto cols = comprobar(p, true);
    auto filas = m_db.conexion().consultar(m_db.sqlEscritura(D::descriptor(), cols, BaseDatos::kInsertDevolviendo),
                                           valoresDe(cols));
    m_db.anotarCambio(nombre());
    return leer(filas.at(0));
}

template <class D> void TablaBd<D>::insertarOActualizar(const Parcial& p) {
    const auto cols = comprobar(p, true);
    // The key and the values are bound twice: once for the insert, once for the update on conflict.
    Parametros valores = valoresDe(cols);
    const auto n = valores.size();
    for (size_t i = 0; i < n; ++i) {
        valores.push_back(valores[i]);
    }
    m_db.conexion().ejecutar(m_db.sqlEscritura(D::descriptor(), cols, BaseDatos::kUpsert), valores);
    m_db.anotarCambio(nombre());
}

template <class D> void TablaBd<D>::insertarOActualizarLote(const std::vector<Parcial>& filas) {
    // Every row is checked before the first one is written.
    for (const auto& p : filas) {
        comprobar(p, true);
    }
    m_db.transaccion([&] {
        for (const auto& p : filas) {
            insertarOActualizar(p);
        }
    });
}

template <class D> void TablaBd<D>::insertarVarios(const std::vector<Parcial>& filas) {
    std::vector<ColumnasEscritas> columnas;
    columnas.reserve(filas.size());
    for (const auto& p : filas) {
        columnas.push_back(comprobar(p, true));
    }
    const auto mismas = [](const ColumnasEscritas& a, const ColumnasEscritas& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return x.first == y.first; });
    };
    size_t i = 0;
    while (i < columnas.size()) {
        const ColumnasEscritas& primera = columnas[i];
        // Well under SQLite's smallest default limit of bound values (32766).
        const size_t tope = std::max<size_t>(1, 30000 / std::max<size_t>(1, primera.size()));
        size_t j = i + 1;
        while (j < columnas.size() && j - i < tope && mismas(columnas[j], primera)) {
            ++j;
        }
        j = i + filasPorSentencia(j - i, tope);
        QString sql = m_db.sqlEscritura(D::descriptor(), primera, BaseDatos::kInsert);
        Parametros valores = valoresDe(primera);
        if (!primera.empty()) {
            QString grupo = QStringLiteral(", (?");
            for (size_t k = 1; k < primera.size(); ++k) {
                grupo += QStringLiteral(", ?");
            }
            grupo += QLatin1Char(')');
            valores.reserve(primera.size() * (j - i));
            for (size_t k = i + 1; k < j; ++k) {
                sql += grupo;
                for (const auto& c : columnas[k]) {
                    valores.push_back(c.second);
                }
            }
        } else {
            j = i + 1; // DEFAULT VALUES takes one row per statement
        }
        m_db.conexion().ejecutar(sql, valores);
        i = j;
    }
    if (!filas.empty()) {
        m_db.anotarCambio(nombre());
    }
}

template <class D> template <class X> int TablaBd<D>::actualizarDe(const X& x, const Condicion& donde) {
    const auto cols = comprobar(x, false);
    if (cols.empty()) {
        return 0;
    }
    QString sql = m_db.sqlEscritura(D::descriptor(), cols, BaseDatos::kUpdate);
    Parametros valores = valoresDe(cols);
    if (!donde.vacia()) {
        sql += QStringLiteral(" WHERE ") + donde.sql;
        valores.insert(valores.end(), donde.parametros.begin(), donde.parametros.end());
    }
    const int cambiadas = m_db.conexion().ejecutar(sql, valores);
    if (cambiadas > 0) {
        m_db.anotarCambio(nombre());
    }
    return cambiadas;
}

template <class D> int TablaBd<D>::actualizar(const Parcial& p, const Condicion& donde) {
    return actualizarDe(p, donde);
}

template <class D> int TablaBd<D>::actualizar(const Fila& f, const Condicion& donde) {
    return actualizarDe(f, donde);
}

template <class D> int TablaBd<D>::borrar(const Condicion& donde) {
    static_assert(!std::is_same_v<Parcial, SinParcial>, "this table is written by raw statements only");
    QString sql = QStringLiteral("DELETE FROM \"") + nombre() + QLatin1Char('"');
    if (!donde.vacia()) {
        sql += QStringLiteral(" WHERE ") + donde.sql;
    }
    const int borradas = m_db.conexion().ejecutar(sql, donde.parametros);
    if (borradas > 0) {
        m_db.anotarCambio(nombre());
    }
    return borradas;
}

template <class D> Consulta<D> TablaBd<D>::consulta() const {
    return Consulta<D>(m_db);
}

template <class D>
std::vector<typename TablaBd<D>::Fila> TablaBd<D>::lista(const Condicion& donde, const std::vector<Orden>& orden,
                                                         std::optional<int> limite) const {
    Consulta<D> q(m_db);
    q.donde(donde).ordenar(orden);
    if (limite) {
        q.limite(*limite);
    }
    return q.lista();
}

template <class D> typename TablaBd<D>::Fila TablaBd<D>::unica(const Condicion& donde) const {
    return Consulta<D>(m_db).donde(donde).unica();
}

template <class D> std::optional<typename TablaBd<D>::Fila> TablaBd<D>::unicaONinguna(const Condicion& donde) const {
    return Consulta<D>(m_db).donde(donde).unicaONinguna();
}

template <class D> std::optional<qint64> TablaBd<D>::sumar(ColumnaRef columna, const Condicion& donde) const {
    const auto r =
        m_db.seleccionarUna(QStringLiteral("SELECT SUM(") + columna.calificada() + QStringLiteral(") AS s FROM \"") +
                                nombre() + QLatin1Char('"') + sqlDonde(donde),
                            donde.parametros);
    const auto& v = r.valor(QStringLiteral("s"));
    if (v.esNulo()) {
        return std::nullopt;
    }
    return v.aEntero();
}

template <class D>
std::vector<std::pair<ValorSql, qint64>> TablaBd<D>::sumarPor(ColumnaRef columna, ColumnaRef grupo,
                                                              const Condicion& donde) const {
    const auto filas =
        m_db.seleccionar(QStringLiteral("SELECT ") + grupo.calificada() + QStringLiteral(" AS g, SUM(") +
                             columna.calificada() + QStringLiteral(") AS s FROM \"") + nombre() + QLatin1Char('"') +
                             sqlDonde(donde) + QStringLiteral(" GROUP BY ") + grupo.calificada(),
                         donde.parametros);
    std::vector<std::pair<ValorSql, qint64>> r;
    r.reserve(filas.size());
    for (const auto& f : filas) {
        r.emplace_back(f.valor(0), f.valor(1).aEntero());
    }
    return r;
}

template <class D> qint64 TablaBd<D>::contar(ColumnaRef columna, const Condicion& donde) const {
    return m_db
        .seleccionarUna(QStringLiteral("SELECT COUNT(") + columna.calificada() + QStringLiteral(") AS n FROM \"") +
                            nombre() + QLatin1Char('"') + sqlDonde(donde),
                        donde.parametros)
        .entero(QStringLiteral("n"));
}

template <class D>
std::vector<FilaResultado> TablaBd<D>::columnas(const std::vector<ColumnaRef>& cols, const Condicion& donde,
                                                bool distintas, const std::vector<Orden>& orden) const {
    QStringList lista;
    for (const auto& c : cols) {
        lista << c.calificada() + QStringLiteral(" AS \"") + QString::fromUtf8(c.columna) + QLatin1Char('"');
    }
    return m_db.seleccionar(QStringLiteral("SELECT ") + (distintas ? QStringLiteral("DISTINCT ") : QString()) +
                                lista.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"") + nombre() +
                                QLatin1Char('"') + sqlDonde(donde) + sqlOrden(orden),
                            donde.parametros);
}

} // namespace pos::db
