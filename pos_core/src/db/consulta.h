#pragma once

// Selects of the table layer: one table with conditions, order, limit and joins, read into rows.

#include "db/base_datos.h"
#include "db/condicion.h"
#include "db/tabla.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace pos::db {

// The SQL pieces the table layer builds statements from: " WHERE …" and " ORDER BY …" (empty when there is
// none), and a table's columns labelled "tabla.columna" for a select with joins.
QString sqlDonde(const Condicion& donde);
QString sqlOrden(const std::vector<Orden>& orden);
QString columnasConEtiqueta(const DescriptorTabla& d);

// A row of a select with joins: each joined table's row, or none for the unmatched side of an outer join.
class FilaUnida {
public:
    explicit FilaUnida(FilaResultado r) : m_r(std::move(r)) {}
    template <class D> std::optional<typename D::TipoFila> leer() const {
        const QString prefijo = QString::fromUtf8(D::kTabla);
        if (!hayFilaConPrefijo(D::descriptor(), m_r, prefijo)) {
            return std::nullopt;
        }
        return leerFila<typename D::TipoFila>(D::descriptor(), m_r, prefijo);
    }
    const FilaResultado& crudo() const { return m_r; }

private:
    FilaResultado m_r;
};

// A select of one table with conditions, order, limit and joins.
template <class D> class Consulta {
public:
    using Fila = typename D::TipoFila;

    explicit Consulta(BaseDatos& db) : m_db(db) { m_tablas << QString::fromUtf8(D::kTabla); }

    Consulta& donde(const Condicion& c) {
        m_donde = m_donde && c;
        return *this;
    }
    Consulta& ordenar(std::vector<Orden> orden) {
        m_orden = std::move(orden);
        return *this;
    }
    Consulta& limite(int n, int desplazamiento = 0) {
        m_limite = n;
        m_desplazamiento = desplazamiento;
        return *this;
    }
    template <class O> Consulta& unir(const Condicion& sobre) {
        return agregarUnion<O>(QStringLiteral(" INNER JOIN "), sobre);
    }
    template <class O> Consulta& unirIzquierda(const Condicion& sobre) {
        return agregarUnion<O>(QStringLiteral(" LEFT OUTER JOIN "), sobre);
    }

    std::vector<Fila> lista() const;
    // Exactly one row; a state error when none or several match.
    Fila unica() const;
    // One row or none; a state error when several match.
    std::optional<Fila> unicaONinguna() const;
    std::vector<FilaUnida> listaUnida() const;

    // The tables this select reads, for watched queries.
    const QSet<QString>& tablas() const { return m_tablas; }
    QString sql() const;

private:
    template <class O> Consulta& agregarUnion(const QString& clase, const Condicion& sobre) {
        m_uniones.push_back({&O::descriptor(), clase, sobre});
        m_tablas << QString::fromUtf8(O::kTabla);
        return *this;
    }
    Parametros parametros() const;

    struct Union {
        const DescriptorTabla* tabla;
        QString clase;
        Condicion sobre;
    };

    BaseDatos& m_db;
    Condicion m_donde;
    std::vector<Orden> m_orden;
    std::optional<int> m_limite;
    int m_desplazamiento = 0;
    std::vector<Union> m_uniones;
    QSet<QString> m_tablas;
};

// ---- Consulta ----

template <class D> QString Consulta<D>::sql() const {
    QString s = QStringLiteral("SELECT ");
    if (m_uniones.empty()) {
        s += QStringLiteral("*");
    } else {
        s += columnasConEtiqueta(D::descriptor());
        for (const auto& u : m_uniones) {
            s += QStringLiteral(", ") + columnasConEtiqueta(*u.tabla);
        }
    }
    s += QStringLiteral(" FROM \"") + QString::fromUtf8(D::kTabla) + QLatin1Char('"');
    for (const auto& u : m_uniones) {
        s += u.clase + QLatin1Char('"') + QString::fromUtf8(u.tabla->nombre) + QStringLiteral("\" ON ") + u.sobre.sql;
    }
    s += sqlDonde(m_donde) + sqlOrden(m_orden);
    if (m_limite) {
        s += QStringLiteral(" LIMIT %1").arg(*m_limite);
        if (m_desplazamiento > 0) {
            s += QStringLiteral(" OFFSET %1").arg(m_desplazamiento);
        }
    }
    return s;
}

template <class D> Parametros Consulta<D>::parametros() const {
    Parametros p;
    for (const auto& u : m_uniones) {
        p.insert(p.end(), u.sobre.parametros.begin(), u.sobre.parametros.end());
    }
    p.insert(p.end(), m_donde.parametros.begin(), m_donde.parametros.end());
    return p;
}

template <class D> std::vector<typename Consulta<D>::Fila> Consulta<D>::lista() const {
    const QString prefijo = m_uniones.empty() ? QString() : QString::fromUtf8(D::kTabla);
    std::vector<Fila> filas;
    for (const auto& r : m_db.seleccionar(sql(), parametros())) {
        filas.push_back(leerFila<Fila>(D::descriptor(), r, prefijo));
    }
    return filas;
}

template <class D> typename Consulta<D>::Fila Consulta<D>::unica() const {
    return unicaDe(lista());
}

template <class D> std::optional<typename Consulta<D>::Fila> Consulta<D>::unicaONinguna() const {
    return unicaONingunaDe(lista());
}

template <class D> std::vector<FilaUnida> Consulta<D>::listaUnida() const {
    std::vector<FilaUnida> filas;
    for (auto& r : m_db.seleccionar(sql(), parametros())) {
        filas.emplace_back(std::move(r));
    }
    return filas;
}

} // namespace pos::db
