#pragma once

#include "db/condicion.h"
#include "db/conexion.h"
#include "db/tablas.h"

#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pos::db {

class BaseDatos;

template <class D> class Consulta;

// The table object of one table, bound to a database: typed writes, typed selects and aggregates.
template <class D> class TablaBd {
public:
    using Fila = typename D::TipoFila;
    using Parcial = typename D::TipoParcial;

    explicit TablaBd(BaseDatos& db) : m_db(db) {}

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

// The database of one till: one SQLite connection, opened, created or upgraded by the first statement; the table
// objects; transactions (a nested one is a savepoint); raw statements; the settings store; change notices.
// A BaseDatos is used from one thread at a time: the till's runs on its worker thread (HiloBaseDatos).
class BaseDatos {
public:
    explicit BaseDatos(QString ruta, ModoApertura modo = ModoApertura::lecturaEscritura);
    ~BaseDatos();
    BaseDatos(const BaseDatos&) = delete;
    BaseDatos& operator=(const BaseDatos&) = delete;

    template <class D> TablaBd<D> tabla() { return TablaBd<D>(*this); }
#define POS_ACCESOR_TABLA(accesor, Def)                                                                                \
    TablaBd<Def> accesor() {                                                                                           \
        return TablaBd<Def>(*this);                                                                                    \
    }
    POS_TABLAS(POS_ACCESOR_TABLA)
#undef POS_ACCESOR_TABLA

    // Raw selects, read by column name.
    std::vector<FilaResultado> seleccionar(const QString& sql, const Parametros& parametros = {});
    FilaResultado seleccionarUna(const QString& sql, const Parametros& parametros = {});
    std::optional<FilaResultado> seleccionarUnaONinguna(const QString& sql, const Parametros& parametros = {});
    // A raw statement; it sends no change notice.
    void ejecutar(const QString& sql, const Parametros& parametros = {});
    // Raw writes that name the tables they write, so that watched queries over them run again.
    qint64 insertarRaw(const QString& sql, const Parametros& parametros, const QStringList& tablas);
    int actualizarRaw(const QString& sql, const Parametros& parametros, const QStringList& tablas);

    // Runs f in a transaction ("BEGIN IMMEDIATE"), or in a savepoint when one is already open. A failure undoes
    // the unit and reaches the caller unchanged. When SQLite itself ends the transaction on a failure, every later
    // statement of the unit fails with that failure and so does the unit, even if f caught it.
    template <class F> auto transaccion(F&& f) -> std::invoke_result_t<F> {
        return enNivel(false, std::forward<F>(f));
    }
    // Runs reads that must see one state of the file in a deferred transaction ("BEGIN"): it takes no write lock,
    // so it works on a read-only connection and does not hold back other connections' writes. Inside another
    // transaction f simply runs in it.
    template <class F> auto lectura(F&& f) -> std::invoke_result_t<F> {
        if (profundidadTransaccion() > 0) {
            return f();
        }
        return enNivel(true, std::forward<F>(f));
    }
    int profundidadTransaccion() const {
        return static_cast<int>(m_cambios.size());
    }

    // Creates the 18 catalogue triggers that queue catalogue inserts and updates into the outbox; triggers that
    // exist already are kept.
    void crearDisparadoresCatalogo();

    // Settings: the value of a key, absent when there is no row or its value is NULL.
    std::optional<QString> leerConfig(const QString& clave);
    // Stores a value (absent stores NULL). A key over 64 characters is refused before any statement, and so is a
    // value for "token" or "cuenta_token" (an argument error): tokens are kept out of the database.
    void guardarConfig(const QString& clave, const std::optional<QString>& valor);

    // Change notices: called after the outermost COMMIT with the tables written in it (or right after a write made
    // outside a transaction); dropped on ROLLBACK. Listeners must not throw.
    using Oyente = std::function<void(const QSet<QString>&)>;
    int escucharCambios(Oyente oyente);
    void dejarDeEscuchar(int id);
    // Records that a table was written (the table objects and raw writes call it).
    void anotarCambio(const QString& tabla);
    void anotarCambios(const QStringList& tablas);

    // Ends the connection; nothing may follow.
    void cerrar();
    const QString& ruta() const {
        return m_ruta;
    }
    // The connection, opened (created or upgraded) on first use. A failed opening fails every later call alike.
    Conexion& conexion();
    // Texts of the statements built for the table objects, cached per shape.
    const QString& sqlEscritura(const DescriptorTabla& d, const ColumnasEscritas& cols, int clase);

    enum ClaseEscritura { kInsert = 0, kInsertDevolviendo = 1, kUpsert = 2, kUpdate = 3 };

private:
    // One level of a unit of work: a transaction (deferred for reads) or, inside one, a savepoint.
    template <class F> auto enNivel(bool paraLeer, F&& f) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        iniciarNivel(paraLeer);
        if constexpr (std::is_void_v<R>) {
            try {
                f();
            } catch (...) {
                deshacerNivel();
                throw;
            }
            confirmarNivel();
        } else {
            std::optional<R> r;
            try {
                r.emplace(f());
            } catch (...) {
                deshacerNivel();
                throw;
            }
            confirmarNivel();
            return std::move(*r);
        }
    }

    void abrir();
    void iniciarNivel(bool paraLeer);
    void confirmarNivel();
    void deshacerNivel();
    void publicar(const QSet<QString>& tablas);

    QString m_ruta;
    ModoApertura m_modo;
    std::unique_ptr<Conexion> m_conexion;
    std::exception_ptr m_errorApertura;
    bool m_cerrada = false;
    std::vector<QSet<QString>> m_cambios; // one set per open transaction level
    std::map<int, Oyente> m_oyentes;
    int m_siguienteOyente = 1;
    struct ClaveSql {
        const DescriptorTabla* tabla;
        quint64 mascara;
        int clase;
        bool operator==(const ClaveSql&) const = default;
    };
    struct HashClaveSql {
        size_t operator()(const ClaveSql& k) const {
            return std::hash<const void*>()(k.tabla) ^ (std::hash<quint64>()(k.mascara) * 31) ^
                   (static_cast<size_t>(k.clase) << 1);
        }
    };
    std::unordered_map<ClaveSql, QString, HashClaveSql> m_sqlEscritura;
};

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
    const QStringList fallos = fallosDeEscritura(D::descriptor(), cols, esInsert);
    if (!fallos.isEmpty()) {
        rechazarEscritura(x.aTexto(), fallos);
    }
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

QString sqlDonde(const Condicion& donde);
QString sqlOrden(const std::vector<Orden>& orden);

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

// ---- Consulta ----

QString columnasConEtiqueta(const DescriptorTabla& d);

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

[[noreturn]] void fallarUnica(qsizetype encontradas);

template <class D> typename Consulta<D>::Fila Consulta<D>::unica() const {
    auto filas = lista();
    if (filas.size() != 1) {
        fallarUnica(static_cast<qsizetype>(filas.size()));
    }
    return std::move(filas.front());
}

template <class D> std::optional<typename Consulta<D>::Fila> Consulta<D>::unicaONinguna() const {
    auto filas = lista();
    if (filas.size() > 1) {
        fallarUnica(static_cast<qsizetype>(filas.size()));
    }
    if (filas.empty()) {
        return std::nullopt;
    }
    return std::move(filas.front());
}

template <class D> std::vector<FilaUnida> Consulta<D>::listaUnida() const {
    std::vector<FilaUnida> filas;
    for (auto& r : m_db.seleccionar(sql(), parametros())) {
        filas.emplace_back(std::move(r));
    }
    return filas;
}

} // namespace pos::db
