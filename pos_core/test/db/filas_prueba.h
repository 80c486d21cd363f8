#pragma once

// Valid rows for any table, built from its declaration, and a walk over every table of the schema. The tests of
// constraints and triggers use them to cover all tables alike.

#include "db/esquema.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"

#include <QUuid>

#include <map>
#include <string>

namespace prueba {

using pos::db::Columna;
using pos::db::ValorSql;

// Calls f.template operator()<Def>() for every table, in creation order.
template <class F> void paraCadaTabla(F&& f) {
#define POS_PRUEBA_LLAMAR(accesor, Def) f.template operator()<::pos::db::Def>();
    POS_TABLAS(POS_PRUEBA_LLAMAR)
#undef POS_PRUEBA_LLAMAR
}

template <class D> inline constexpr bool tieneParcial = !std::is_same_v<typename D::TipoParcial, pos::db::SinParcial>;

inline QString idNuevo() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline std::string s(const QString& t) {
    return t.toStdString();
}

// The id of one row of each table that foreign keys name, by table name.
using Padres = std::map<QString, QString>;

// The table that a "REFERENCES t (id)" constraint names; empty when the column has none.
inline QString tablaReferida(const Columna& c) {
    return c.referencia ? QString::fromUtf8(c.referencia) : QString();
}

// A value that the column accepts: the parent's id for a foreign key, a fresh id for an id column, otherwise a short
// value derived from the seed (so that keys and the sale folio stay unique while seeds do).
inline ValorSql valorValido(const Columna& c, const Padres& padres, int semilla) {
    if (const QString t = tablaReferida(c); !t.isEmpty()) {
        const auto it = padres.find(t);
        return it == padres.end() ? ValorSql() : ValorSql(it->second);
    }
    switch (c.tipo) {
    case pos::db::TipoColumna::texto:
        return c.largoMinimo == 36 ? ValorSql(idNuevo()) : ValorSql(QString::number(semilla));
    case pos::db::TipoColumna::entero:
        return ValorSql(semilla);
    case pos::db::TipoColumna::booleano:
        return ValorSql(false);
    case pos::db::TipoColumna::bytes:
        return ValorSql(QByteArray("x"));
    }
    return {};
}

template <class T> T convertir(const ValorSql& v) {
    if constexpr (pos::db::esOpcional<T>) {
        return v.esNulo() ? T{} : T{convertir<typename T::value_type>(v)};
    } else if constexpr (std::is_same_v<T, QString>) {
        return v.aTexto();
    } else if constexpr (std::is_same_v<T, qint64>) {
        return v.aEntero();
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.aEntero() != 0;
    } else {
        return v.aBytes();
    }
}

template <class T> void asignar(pos::db::Valor<T>& miembro, const ValorSql& v) {
    miembro = pos::db::Valor<T>(convertir<T>(v));
}

// Sets the member of column i of a partial row.
template <class P> void asignarColumna(P& p, int i, const ValorSql& v) {
    P::visitar(p, [&](int j, auto& miembro) {
        if (j == i) {
            asignar(miembro, v);
        }
    });
}

// A partial row of D with every column present (or only the required ones): foreign keys name the parents (a
// nullable one without parent stays absent), ids are fresh.
template <class D>
typename D::TipoParcial parcialValido(const Padres& padres, int semilla, bool soloRequeridas = false) {
    typename D::TipoParcial p;
    const auto& d = D::descriptor();
    D::TipoParcial::visitar(p, [&](int i, auto& miembro) {
        const Columna& c = d.columnas[static_cast<size_t>(i)];
        if (soloRequeridas && !c.requerida()) {
            return;
        }
        const ValorSql v = valorValido(c, padres, semilla);
        if (!v.esNulo()) {
            asignar(miembro, v);
        }
    });
    return p;
}

// The value of a present column of a partial row, by SQL name.
template <class D> ValorSql valorDe(const typename D::TipoParcial& p, const char* columna) {
    const int i = D::descriptor().indice(QString::fromUtf8(columna));
    for (const auto& [j, v] : pos::db::columnasDeParcial(p)) {
        if (j == i) {
            return v;
        }
    }
    return {};
}

// One row in every table that a foreign key names, inserted in creation order so that each finds its own parents.
inline Padres sembrarPadres(pos::db::BaseDatos& db, int& semilla) {
    Padres padres;
    paraCadaTabla([&]<class D>() {
        const QString tabla = QString::fromUtf8(D::kTabla);
        bool esPadre = false;
        for (const auto* t : pos::db::tablasEsquema()) {
            for (const auto& c : t->columnas) {
                esPadre = esPadre || tablaReferida(c) == tabla;
            }
        }
        if constexpr (tieneParcial<D>) {
            if (esPadre) {
                const auto p = parcialValido<D>(padres, ++semilla);
                db.tabla<D>().insertar(p);
                padres[tabla] = valorDe<D>(p, "id").aTexto();
            }
        }
    });
    return padres;
}

} // namespace prueba
