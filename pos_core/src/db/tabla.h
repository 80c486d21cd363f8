#pragma once

// The declaration of a table: one line per column generates the row type, the partial-row type, the column
// descriptors, the column references for conditions, the reader and the text forms.
//
//   #define POS_COLUMNAS_EJEMPLO(C)                                   (a backslash ends each line but the last)
//       C(id, "id", Texto, NoNulo, nullptr, 36, 36, nullptr)
//       C(nombre, "nombre", Texto, NoNulo, nullptr, 0, 200, nullptr)
//   POS_TABLA(Ejemplo, EjemplosCompanion, EjemplosTable, "ejemplos", POS_COLUMNAS_EJEMPLO, "id")
//
// A column line is C(field, SQL name, kind, nullability, SQL default literal or nullptr, minimum length,
// maximum length (0 = unchecked), REFERENCES text or nullptr). Trailing arguments of POS_TABLA name the columns
// of the table's unique key, if it has one.

#include "db/columna.h"
#include "dominio/errores.h"

#include <QStringList>

namespace pos::db {

template <class T>
inline constexpr bool esOpcional = false;
template <class T>
inline constexpr bool esOpcional<std::optional<T>> = true;

// The columns that writing a row puts into a statement: every column, except null nullable fields, which are left
// out so that writing a full row back never clears a column.
template <class Fila>
ColumnasEscritas columnasDeFila(const Fila& f) {
    ColumnasEscritas cols;
    Fila::visitar(f, [&](int i, const auto& v) {
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (esOpcional<T>) {
            if (!v.has_value()) {
                return;
            }
        }
        cols.emplace_back(i, aSql(v));
    });
    return cols;
}

// The present members of a partial row, a present NULL included.
template <class Parcial>
ColumnasEscritas columnasDeParcial(const Parcial& p) {
    ColumnasEscritas cols;
    Parcial::visitar(p, [&](int i, const auto& v) {
        if (v.presente()) {
            cols.emplace_back(i, aSql(v.valor()));
        }
    });
    return cols;
}

template <class Fila>
QString textoDeFila(const DescriptorTabla& d, const Fila& f) {
    QStringList partes;
    Fila::visitar(f, [&](int i, const auto& v) {
        const auto& c = d.columnas[static_cast<size_t>(i)];
        partes << QString::fromUtf8(c.campo) + QStringLiteral(": ") + (c.secreto ? textoSecreto() : textoDeValor(v));
    });
    return QString::fromUtf8(d.nombreFila) + QLatin1Char('(') + partes.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

template <class T>
QString textoDeMiembro(const Valor<T>& v, bool secreto) {
    if (!v.presente()) {
        return QStringLiteral("Value.absent()");
    }
    return QStringLiteral("Value(") + (secreto ? textoSecreto() : textoDeValor(v.valor())) + QLatin1Char(')');
}

template <class Parcial>
QString textoDeParcial(const DescriptorTabla& d, const Parcial& p) {
    QString s = QString::fromUtf8(d.nombreParcial) + QLatin1Char('(');
    Parcial::visitar(p, [&](int i, const auto& v) {
        const auto& c = d.columnas[static_cast<size_t>(i)];
        s += QString::fromUtf8(c.campo) + QStringLiteral(": ") + textoDeMiembro(v, c.secreto) + QStringLiteral(", ");
    });
    return s + QStringLiteral("rowid: ") + textoDeMiembro(p.rowid, false) + QLatin1Char(')');
}

// The write check: one line per failing column, in column order; empty when the write may proceed.
QStringList fallosDeEscritura(const DescriptorTabla& d, const ColumnasEscritas& cols, bool esInsert);

// Refuses a write before any statement runs when the check finds failures.
[[noreturn]] void rechazarEscritura(const QString& textoDeLoEscrito, const QStringList& fallos);

// Reads a row from a result row labelled by column name, or by prefix + "." + column name.
template <class Fila>
Fila leerFila(const DescriptorTabla& d, const FilaResultado& r, const QString& prefijo = {}) {
    Fila f;
    Fila::visitar(f, [&](int i, auto& campo) {
        const auto& c = d.columnas[static_cast<size_t>(i)];
        const QString etiqueta =
            prefijo.isEmpty() ? QString::fromUtf8(c.sql) : prefijo + QLatin1Char('.') + QString::fromUtf8(c.sql);
        leerCampo(r.valor(etiqueta, i), c, campo);
    });
    return f;
}

// True when some column labelled with the prefix holds a value (the matched side of an outer join).
bool hayFilaConPrefijo(const DescriptorTabla& d, const FilaResultado& r, const QString& prefijo);

// A type that no code can build: the partial-row type of a table written by raw statements only.
struct SinParcial {
    SinParcial() = delete;
};

} // namespace pos::db

#define POS_COL_CAMPO_FILA(campo, sql, K, N, def, mn, mx, ref) ::pos::db::CampoFila<::pos::db::K, ::pos::db::N> campo{};
#define POS_COL_CAMPO_PARCIAL(campo, sql, K, N, def, mn, mx, ref)                                                     \
    ::pos::db::Valor<::pos::db::CampoFila<::pos::db::K, ::pos::db::N>> campo{};
#define POS_COL_VISITAR(campo, sql, K, N, def, mn, mx, ref) f(i++, s.campo);
#define POS_COL_DESCRIPTOR(campo, sql, K, N, def, mn, mx, ref)                                                        \
    ::pos::db::Columna{#campo, sql, ::pos::db::K::kTipo, ::pos::db::N::kNulo, def, mn, mx, ref, ::pos::db::K::kSecreto},
#define POS_COL_REF(campo, sql, K, N, def, mn, mx, ref) static constexpr ::pos::db::ColumnaRef campo{kTabla, sql};

#define POS_TABLA_FILA(FILA, COLUMNAS)                                                                                 \
    struct FILA {                                                                                                      \
        COLUMNAS(POS_COL_CAMPO_FILA)                                                                                   \
        bool operator==(const FILA&) const = default;                                                                  \
        template <class S, class F> static void visitar(S& s, F&& f) {                                                 \
            int i = 0;                                                                                                 \
            COLUMNAS(POS_COL_VISITAR)                                                                                  \
        }                                                                                                              \
        QString aTexto() const;                                                                                        \
    };

#define POS_TABLA_PARCIAL(PARCIAL, COLUMNAS)                                                                           \
    struct PARCIAL {                                                                                                   \
        COLUMNAS(POS_COL_CAMPO_PARCIAL)                                                                                \
        ::pos::db::Valor<qint64> rowid{};                                                                              \
        bool operator==(const PARCIAL&) const = default;                                                               \
        template <class S, class F> static void visitar(S& s, F&& f) {                                                 \
            int i = 0;                                                                                                 \
            COLUMNAS(POS_COL_VISITAR)                                                                                  \
        }                                                                                                              \
        QString aTexto() const;                                                                                        \
    };

#define POS_TABLA_DEF(FILA, TIPO_PARCIAL, NOMBRE_PARCIAL, DEF, NOMBRE_SQL, COLUMNAS, CLAVE, ...)                       \
    struct DEF {                                                                                                       \
        using TipoFila = FILA;                                                                                         \
        using TipoParcial = TIPO_PARCIAL;                                                                              \
        static constexpr const char* kTabla = NOMBRE_SQL;                                                              \
        static const ::pos::db::DescriptorTabla& descriptor() {                                                        \
            static const ::pos::db::DescriptorTabla d{                                                                 \
                NOMBRE_SQL, #FILA, NOMBRE_PARCIAL, {COLUMNAS(POS_COL_DESCRIPTOR)}, CLAVE, {__VA_ARGS__}};              \
            return d;                                                                                                  \
        }                                                                                                              \
        struct c {                                                                                                     \
            COLUMNAS(POS_COL_REF)                                                                                      \
            static constexpr ::pos::db::ColumnaRef rowid{kTabla, "rowid"};                                             \
        };                                                                                                             \
    };                                                                                                                 \
    inline QString FILA::aTexto() const {                                                                              \
        return ::pos::db::textoDeFila(DEF::descriptor(), *this);                                                       \
    }

#define POS_TABLA(FILA, PARCIAL, DEF, NOMBRE_SQL, COLUMNAS, CLAVE, ...)                                                \
    POS_TABLA_FILA(FILA, COLUMNAS)                                                                                     \
    POS_TABLA_PARCIAL(PARCIAL, COLUMNAS)                                                                               \
    POS_TABLA_DEF(FILA, PARCIAL, #PARCIAL, DEF, NOMBRE_SQL, COLUMNAS, CLAVE, __VA_ARGS__)                              \
    inline QString PARCIAL::aTexto() const {                                                                           \
        return ::pos::db::textoDeParcial(DEF::descriptor(), *this);                                                    \
    }

// A table with a row type and no partial-row type: the table object reads it, raw statements write it.
#define POS_TABLA_SIN_PARCIAL(FILA, DEF, NOMBRE_SQL, COLUMNAS, CLAVE)                                                  \
    POS_TABLA_FILA(FILA, COLUMNAS)                                                                                     \
    POS_TABLA_DEF(FILA, ::pos::db::SinParcial, "", DEF, NOMBRE_SQL, COLUMNAS, CLAVE)
