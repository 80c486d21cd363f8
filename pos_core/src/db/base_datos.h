#pragma once

// The engine of the till's database: the connection, transactions, raw statements, the settings store and change
// notices. It names no table's columns: the table objects live in db/tabla_bd.h, selects in db/consulta.h, and each
// table's declaration in its family header, so that a change to one table rebuilds only the files that use it.

#include "db/columna.h"
#include "db/conexion.h"
#include "db/lista_tablas.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pos::db {

class CopiasDelRegistro;
template <class D> class TablaBd;

// The database of one till: one SQLite connection, opened, created or upgraded by the first statement; an accessor
// per table; transactions (a nested one is a savepoint); raw statements; the settings store; change notices.
// A BaseDatos is used from one thread at a time: the till's runs on its worker thread (HiloBaseDatos).
class BaseDatos {
public:
    explicit BaseDatos(QString ruta, ModoApertura modo = ModoApertura::lecturaEscritura);
    ~BaseDatos();
    BaseDatos(const BaseDatos&) = delete;
    BaseDatos& operator=(const BaseDatos&) = delete;

    // The table object of a table (db/tabla_bd.h), by its definition or by its accessor: `datos.clientes()`. Only
    // declared here; a file that calls one includes the table's family header and db/tabla_bd.h.
    template <class D> TablaBd<D> tabla() { return TablaBd<D>(*this); }
#define POS_ACCESOR_TABLA(accesor, Def) TablaBd<Def> accesor();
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
    // outside a transaction); dropped on ROLLBACK. A write to a catalogue table names bandeja_salida too, which its
    // triggers write. Listeners must not throw.
    using Oyente = std::function<void(const QSet<QString>&)>;
    int escucharCambios(Oyente oyente);
    void dejarDeEscuchar(int id);
    // Records that a table was written (the table objects and raw writes call it).
    void anotarCambio(const QString& tabla);
    void anotarCambios(const QStringList& tablas);

    // Ends the connection, after the log's copying connection if one runs (CopiasDelRegistro): the file is let go by
    // every connection of this database, and the log is copied whole into it. Nothing may follow, unless reabrir is
    // called.
    void cerrar();
    // After cerrar (a restore that failed once the file was let go): the file is opened again, as at the first
    // statement, and used as before; a failed opening fails every later call alike.
    void reabrir();
    // The log's copies on a connection of their own while long runs of writes last.
    CopiasDelRegistro& copiasDelRegistro() {
        return *m_copiasDelRegistro;
    }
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
    // After the connection, so that it goes before it.
    std::unique_ptr<CopiasDelRegistro> m_copiasDelRegistro;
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

// The failure of a select that had to find exactly one row: the table layer's no-row error when it found none.
[[noreturn]] void fallarUnica(qsizetype encontradas);

// The one row a select had to find; fails as fallarUnica when it found none or several.
template <class F> F unicaDe(std::vector<F> filas) {
    if (filas.size() != 1) {
        fallarUnica(static_cast<qsizetype>(filas.size()));
    }
    return std::move(filas.front());
}

// The row of a select that finds at most one; none when it found none, and fails as fallarUnica on several.
template <class F> std::optional<F> unicaONingunaDe(std::vector<F> filas) {
    if (filas.size() > 1) {
        fallarUnica(static_cast<qsizetype>(filas.size()));
    }
    if (filas.empty()) {
        return std::nullopt;
    }
    return std::move(filas.front());
}

} // namespace pos::db
