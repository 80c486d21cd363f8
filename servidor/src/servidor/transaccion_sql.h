/*
 * Runs one store's reads and writes inside a single backend transaction, from the lock, connection
 * and opening statement taken by the constructor to confirmar(), or to the rollback on
 * destruction. Written rows wait in a map in memory: look-ups by id consult that map first, while
 * queries by reference, table or number flush it before they run. New series and the last number
 * are held back too, and confirmar() sends what remains before the COMMIT. Writing methods refuse
 * to run in a transaction opened for reading.
 */
#pragma once

#include "dominio/errores.h"
#include "servidor/almacen.h"
#include "servidor/marcas.h"
#include "servidor/series.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// One store's transaction over an SQL backend. Both backends keep the same tables and answer the same statements;
// what differs is given by a dialect D (the SQLite file's, PostgreSQL's):
//   Almacen, Conexion, Cursor          the store, its pooled connection, the rows a statement gives back (read
//                                      with siguiente(), nulo(c), entero(c), texto(c));
//   tomar, devolver                    a connection from the store's pool and back (a broken one is dropped);
//   bloquear(almacen, escritura)       the store's writer lock held by the transaction, when the backend has one;
//   comienzo(escritura)                the statement that opens the transaction;
//   kBloqueoTienda                     the row lock a writer takes on its store (ultimo, mudanza), or none;
//   consulta, cambiar                  a statement written with "?" placeholders, run with bound values;
//   kEnEspera, kApartadasDesde         the two statements whose text differs (a flag column, the order of rows);
//   kOrdenDeTextos                     what makes texts compare byte by byte (empty where they always do);
//   kLote, volcar                      how many written rows are kept before they reach the backend, and how they
//                                      reach it (the upsert of the rows and of their references);
//   buscarPorId                        the look-up of many rows of a table by id.
namespace pos::servidor {

// A row written by the transaction that has not reached the backend yet.
struct FilaPendiente {
    Fila fila;
    // Not the same as an empty list, which says that the row now has no references.
    std::optional<std::vector<std::string>> referencias; // none: those stored stay
};
using Pendientes = std::map<std::pair<std::string, std::string>, FilaPendiente>; // by table and id

using FilasConId = std::vector<std::pair<std::string, Fila>>;

// datos, numero, espera, borrado, cargo from column `primera` on.
template <class Cursor> Fila filaDe(const Cursor& c, int primera) {
    Fila f;
    f.datos = leerDatos(c.texto(primera));
    // A NULL numero or cargo leaves the optional unset, so "no number" is not confused with 0.
    // With `primera` = 1 the five columns read are 1 to 5, after an id in column 0.
    if (!c.nulo(primera + 1)) {
        f.numero = c.entero(primera + 1);
    }
    f.espera = c.entero(primera + 2) != 0;
    f.borrado = c.entero(primera + 3) != 0;
    if (!c.nulo(primera + 4)) {
        f.cargo = c.entero(primera + 4);
    }
    return f;
}

// The dialect is a template parameter, so its statements and constants are fixed at compile time;
// callers see only TransaccionTienda.
template <class D> class TransaccionSql final : public TransaccionTienda {
public:
    using Valores = std::initializer_list<std::variant<std::monostate, qint64, std::string>>;

    TransaccionSql(typename D::Almacen& almacen, qint64 tienda, bool escritura)
        : m_almacen(almacen), m_tienda(tienda), m_escritura(escritura) {
        // The writer lock comes before the connection, so a writer waiting for its turn does not
        // hold one of the pool's connections meanwhile.
        m_bloqueo = D::bloquear(almacen, escritura);
        m_c = D::tomar(almacen);
        try {
            m_c->ejecutar(D::comienzo(escritura));
            if (escritura && D::kBloqueoTienda) {
                // The store's lock: every other writer of this store waits here until this transaction ends.
                auto c = D::consulta(*m_c, D::kBloqueoTienda, {tienda});
                if (!c.siguiente()) {
                    throw ErrorEstado(QStringLiteral("La tienda %1 no existe").arg(tienda));
                }
                m_ultimo = c.entero(0);
                // The outer optional now counts as read even when the column is NULL, so mudanza()
                // answers from the value seen under the lock without another query.
                m_mudanza = c.nulo(1) ? std::nullopt : std::optional(c.texto(1));
            }
        } catch (...) {
            // The destructor does not run when the constructor throws, so the rollback and the
            // return of the connection have to happen here.
            cerrar();
            throw;
        }
    }

    ~TransaccionSql() override { cerrar(); }

    std::optional<Fila> fila(std::string_view tabla, std::string_view id) override {
        // The pending version is newer than the stored one. Without this look the transaction
        // would miss its own writes, as they may not have reached the backend.
        if (const auto it = m_pendientes.find(std::pair(std::string(tabla), std::string(id)));
            it != m_pendientes.end()) {
            return it->second.fila;
        }
        auto c = consulta(
            "SELECT datos, numero, espera, borrado, cargo FROM registros WHERE tienda_id = ? AND tabla = ? AND id = ?",
            {m_tienda, std::string(tabla), std::string(id)});
        if (!c.siguiente()) {
            return std::nullopt;
        }
        return filaDe(c, 0);
    }

    // The result does not follow the order of `ids`: pending rows are added first, then the rest
    // are looked up together in one call to the dialect. Callers match rows by the id in each
    // pair.
    FilasConId filasPorId(std::string_view tabla, const std::vector<std::string>& ids) override {
        FilasConId v;
        std::vector<std::string> buscar;
        for (const auto& id : ids) {
            if (const auto it = m_pendientes.find(std::pair(std::string(tabla), id)); it != m_pendientes.end()) {
                v.emplace_back(id, it->second.fila);
            } else {
                buscar.push_back(id);
            }
        }
        if (!buscar.empty()) {
            D::buscarPorId(*m_c, m_tienda, std::string(tabla), buscar, v);
        }
        return v;
    }

    bool hayEnEspera() override {
        // A pending row with the mark settles the answer without a query, and without forcing the
        // batch out early.
        for (const auto& [clave, p] : m_pendientes) {
            if (p.fila.espera) {
                return true;
            }
        }
        return consulta(D::kEnEspera, {m_tienda}).siguiente();
    }

    // Kept until a look-up needs the backend to hold it, the batch is full, or the end: on a backend that takes a
    // whole batch, the rows of an upload reach it in a few statements instead of one per row.
    void guardar(std::string_view tabla, std::string_view id, const Fila& f,
                 const std::vector<std::string>* referencias) override {
        exigirEscritura();
        // The series is noted when the row is written, not when it is flushed, so seriesTomadas()
        // knows it even while the row is still pending.
        if (auto serie = serieDeFila(tabla, f.datos); serie && !m_seriesAnotadas.contains(*serie)) {
            m_seriesNuevas.insert(std::move(*serie));
        }
        // The key is table and id, so writing a row twice before a flush leaves one entry with the
        // later content.
        FilaPendiente& p = m_pendientes[std::pair(std::string(tabla), std::string(id))];
        p.fila = f;
        // Without a list, references given by an earlier pending write of the same row are kept.
        // If the first write gives {"c1"} and the second none, the flush still carries {"c1"}.
        if (referencias) {
            p.referencias = *referencias;
        }
        // The size counts distinct rows, not calls. With a kLote of 1 each write goes straight to
        // the backend.
        if (m_pendientes.size() >= D::kLote) {
            volcar();
        }
    }

    FilasConId referentes(std::string_view valor, std::string_view tabla) override {
        // The join reads both the rows and their references from the backend, so pending ones must
        // be there first. Deleted rows are returned as well, with their `borrado` flag set.
        volcar();
        FilasConId v;
        auto c = consulta("SELECT x.id, g.datos, g.numero, g.espera, g.borrado, g.cargo FROM referencias x JOIN "
                          "registros g ON g.tienda_id = x.tienda_id AND g.tabla = x.tabla AND g.id = x.id WHERE "
                          "x.tienda_id = ? AND x.valor = ? AND x.tabla = ? ORDER BY x.id",
                          {m_tienda, std::string(valor), std::string(tabla)});
        while (c.siguiente()) {
            v.emplace_back(c.texto(0), filaDe(c, 1));
        }
        return v;
    }

    qint64 sumaCargos(std::string_view clienteId) override {
        volcar();
        // SUM skips rows whose cargo is NULL, and COALESCE turns the NULL of an empty sum into 0:
        // cargos of 500, NULL and -200 give 300. Every row that refers to the client takes part,
        // whatever its table. The aggregate always gives one row, so the result of siguiente()
        // needs no check.
        auto c = consulta("SELECT COALESCE(SUM(g.cargo), 0) FROM referencias x JOIN registros g ON g.tienda_id = "
                          "x.tienda_id AND g.tabla = x.tabla AND g.id = x.id WHERE x.tienda_id = ? AND x.valor = ?",
                          {m_tienda, std::string(clienteId)});
        c.siguiente();
        return c.entero(0);
    }

    bool referido(std::string_view valor, const std::vector<std::string_view>& tablas) override {
        volcar();
        // One short query per table, stopping at the first hit; an empty list of tables gives
        // false.
        for (const auto tabla : tablas) {
            if (consulta("SELECT 1 FROM referencias WHERE tienda_id = ? AND valor = ? AND tabla = ? LIMIT 1",
                         {m_tienda, std::string(valor), std::string(tabla)})
                    .siguiente()) {
                return true;
            }
        }
        return false;
    }

    FilasConId filas(std::string_view tabla) override {
        volcar();
        FilasConId v;
        auto c = consulta("SELECT id, datos, numero, espera, borrado, cargo FROM registros WHERE tienda_id = ? AND "
                          "tabla = ? ORDER BY id",
                          {m_tienda, std::string(tabla)});
        while (c.siguiente()) {
            v.emplace_back(c.texto(0), filaDe(c, 1));
        }
        return v;
    }

    qint64 ultimoNumero() override {
        // A writer whose dialect has a row lock already has the value from the constructor.
        // Otherwise it is read on first use and then kept for the rest of the transaction.
        if (!m_ultimo) {
            auto c = consulta("SELECT ultimo FROM tiendas WHERE id = ?", {m_tienda});
            if (!c.siguiente()) {
                throw ErrorEstado(QStringLiteral("La tienda %1 no existe").arg(m_tienda));
            }
            m_ultimo = c.entero(0);
        }
        return *m_ultimo;
    }

    void fijarUltimoNumero(qint64 numero) override {
        exigirEscritura();
        // Called for its check: it throws when the store does not exist, whereas the UPDATE in
        // confirmar() would simply match no row. The new value stays in memory until then.
        ultimoNumero();
        m_ultimo = numero;
        m_ultimoCambiado = true;
    }

    std::vector<FilaNumerada> numeradas(qint64 desde, int limite) override {
        volcar();
        std::vector<FilaNumerada> v;
        // `desde` is excluded, so a caller pages by passing the last number it got: with rows 3, 5
        // and 9, a `desde` of 3 and a limit of 1 give row 5. Rows without a number never match, as
        // NULL > ? is not true.
        auto c = consulta("SELECT tabla, id, numero, borrado, datos FROM registros WHERE tienda_id = ? AND numero > ? "
                          "ORDER BY numero LIMIT ?",
                          {m_tienda, desde, qint64{limite}});
        while (c.siguiente()) {
            v.push_back(FilaNumerada{c.texto(0), c.texto(1), c.entero(2), c.entero(3) != 0, leerDatos(c.texto(4))});
        }
        return v;
    }

    void apartar(std::string_view tabla, std::string_view id, const Json& datos, Instante recibido) override {
        exigirEscritura();
        // Goes to its own table at once, outside the buffer of pending rows, and is undone with
        // the rest if the transaction is not confirmed.
        cambiar("INSERT INTO apartados (tienda_id, tabla, id, datos, recibido_en) VALUES (?, ?, ?, ?, ?)",
                {m_tienda, std::string(tabla), std::string(id), datos.dump(), iso(recibido)});
    }

    qint64 apartadas() override { return contar("SELECT COUNT(*) FROM apartados WHERE tienda_id = ?"); }

    std::optional<CodigoVinculo> codigo(const std::string& huella) override {
        // A code that belongs to another store gives nullopt, just like an unknown one. Expired
        // and used codes are returned, and judging them is left to the caller.
        auto c =
            consulta("SELECT tienda_id, vence_en, usado_en IS NOT NULL FROM codigos WHERE huella = ? AND tienda_id = ?",
                     {huella, m_tienda});
        if (!c.siguiente()) {
            return std::nullopt;
        }
        return CodigoVinculo{c.entero(0), deIso(c.texto(1)), c.entero(2) != 0};
    }

    void usarCodigo(const std::string& huella, Instante cuando) override {
        exigirEscritura();
        cambiar("UPDATE codigos SET usado_en = ? WHERE huella = ? AND tienda_id = ?", {iso(cuando), huella, m_tienda});
    }

    std::optional<Dispositivo> dispositivo(const std::string& id) override {
        // There is no filter on quitada_en, so a removed device is found too.
        auto c = consulta("SELECT nombre, serie, ultimo_inicio, marca FROM dispositivos WHERE tienda_id = ? AND id = ?",
                          {m_tienda, id});
        if (!c.siguiente()) {
            return std::nullopt;
        }
        Dispositivo d{m_tienda, id, c.texto(0), c.texto(1)};
        d.ultimoInicio = textoONada(c, 2);
        d.marca = textoONada(c, 3);
        return d;
    }

    std::set<std::string> seriesTomadas() override {
        // Series from rows written in this transaction are stored first, so that the query below
        // includes them. A reading transaction has none to store, since only writing methods add
        // to the set.
        anotarSeries();
        std::set<std::string> r;
        for (const char* sql : {"SELECT serie FROM dispositivos WHERE tienda_id = ?",
                                "SELECT serie FROM series_usadas WHERE tienda_id = ?"}) {
            auto c = consulta(sql, {m_tienda});
            while (c.siguiente()) {
                r.insert(c.texto(0));
            }
        }
        return r;
    }

    void tomarSeries(const std::vector<std::string>& series) override {
        exigirEscritura();
        // Joins the series met in rows, so that anotarSeries() stores each one once, whichever way
        // it arrived.
        m_seriesNuevas.insert(series.begin(), series.end());
        anotarSeries();
    }

    Instante creadaEn() override { return deIso(creadaEnTexto()); }

    std::optional<std::string> ajuste(const std::string& clave) override {
        // Settings have no tienda_id: a key is shared by all the stores in the same backend.
        auto c = consulta("SELECT valor FROM ajustes WHERE clave = ?", {clave});
        return c.siguiente() ? std::optional(c.texto(0)) : std::nullopt;
    }

    void guardarAjuste(const std::string& clave, const std::optional<std::string>& valor) override {
        exigirEscritura();
        // No value means the key is removed, so that ajuste() gives nullopt again rather than an
        // empty text.
        if (valor) {
            cambiar("INSERT INTO ajustes (clave, valor) VALUES (?, ?) ON CONFLICT (clave) DO UPDATE SET valor = "
                    "excluded.valor",
                    {clave, *valor});
        } else {
            cambiar("DELETE FROM ajustes WHERE clave = ?", {clave});
        }
    }

    std::optional<Instante> instanteMasNuevo() override {
        // The server writes its times as ISO text in UTC: the greatest text is the newest.
        static const std::string sql = [] {
            // Looks across every store, not only this one. The text of the query is built once per
            // dialect, on the first call.
            const std::pair<const char*, const char*> columnas[] = {
                {"creada_en", "tiendas"},       {"vinculado_en", "dispositivos"}, {"visto_en", "dispositivos"},
                {"quitada_en", "dispositivos"}, {"creado_en", "codigos"},         {"usado_en", "codigos"},
                {"recibido_en", "apartados"},   {"visto_en", "equipos_cajas"}};
            std::string todas;
            for (const auto& [columna, tabla] : columnas) {
                todas += std::string(todas.empty() ? "" : " UNION ALL ") + "SELECT max(" + columna + D::kOrdenDeTextos +
                         ") AS v FROM " + tabla;
            }
            return "SELECT max(v" + std::string(D::kOrdenDeTextos) + ") FROM (" + todas + ") AS x";
        }();
        auto c = consulta(sql.c_str(), {});
        // The max of an empty table is NULL and the outer max ignores it, so the result is NULL
        // only when none of the columns holds a time.
        if (!c.siguiente() || c.nulo(0)) {
            return std::nullopt;
        }
        return leerFechaHoraIso(QString::fromStdString(c.texto(0)));
    }

    void guardarDispositivo(const Dispositivo& d, const std::string& huellaToken, Instante cuando) override {
        exigirEscritura();
        // Linking a known device again replaces its name, series, token hash and date, and clears
        // quitada_en so it is active again. ultimo_inicio and marca are not in the list, so they
        // keep their values.
        cambiar("INSERT INTO dispositivos (tienda_id, id, nombre, serie, token_huella, vinculado_en) VALUES (?, ?, ?, "
                "?, ?, ?) ON CONFLICT (tienda_id, id) DO UPDATE SET nombre = excluded.nombre, serie = excluded.serie, "
                "token_huella = excluded.token_huella, vinculado_en = excluded.vinculado_en, quitada_en = NULL",
                {m_tienda, d.id, d.nombre, d.serie, huellaToken, iso(cuando)});
    }

    void fijarMarca(const std::string& dispositivoId, const std::string& marca) override {
        exigirEscritura();
        cambiar("UPDATE dispositivos SET marca = ? WHERE tienda_id = ? AND id = ?", {marca, m_tienda, dispositivoId});
    }

    std::vector<CajaVinculada> cajas() override {
        std::vector<CajaVinculada> v;
        // Removed tills are listed too; they are the ones whose last field holds a time.
        auto c = consulta("SELECT id, nombre, serie, vinculado_en, visto_en, visto_desde, quitada_en FROM dispositivos "
                          "WHERE tienda_id = ?",
                          {m_tienda});
        while (c.siguiente()) {
            const auto instante = [&](int columna) {
                return c.nulo(columna) ? std::nullopt : std::optional(deIso(c.texto(columna)));
            };
            v.push_back(CajaVinculada{c.texto(0), c.texto(1), c.texto(2), deIso(c.texto(3)), instante(4),
                                      textoONada(c, 5), instante(6)});
        }
        // "B" before "AA": the order the store gave them out.
        std::sort(v.begin(), v.end(), [](const CajaVinculada& a, const CajaVinculada& b) {
            // Length is compared before text: "B", "Z", "AA" stay in that order, while plain text
            // order would put "AA" first.
            return std::pair(a.serie.size(), a.serie) < std::pair(b.serie.size(), b.serie);
        });
        return v;
    }

    void quitarCaja(const std::string& dispositivoId, const std::string& huellaNueva, Instante cuando) override {
        exigirEscritura();
        // The row stays, so its series still counts as taken in seriesTomadas(). Replacing the
        // hash is what makes the till's earlier token stop matching this row.
        cambiar("UPDATE dispositivos SET token_huella = ?, quitada_en = ? WHERE tienda_id = ? AND id = ?",
                {huellaNueva, iso(cuando), m_tienda, dispositivoId});
    }

    std::string identidad() override {
        auto c = consulta("SELECT identidad FROM tiendas WHERE id = ?", {m_tienda});
        if (!c.siguiente() || c.nulo(0)) {
            throw ErrorEstado(QStringLiteral("La tienda %1 no tiene identidad").arg(m_tienda));
        }
        return c.texto(0);
    }

    // Works from the stored text of the date, not from a parsed and rewritten one, so a difference
    // in format cannot change the identity derived from it.
    std::string identidadDerivada() override { return identidadHeredada(m_tienda, creadaEnTexto()); }

    void fijarUltimoInicio(const std::string& dispositivoId, const std::string& bitacoraId) override {
        exigirEscritura();
        cambiar("UPDATE dispositivos SET ultimo_inicio = ? WHERE tienda_id = ? AND id = ?",
                {bitacoraId, m_tienda, dispositivoId});
    }

    std::optional<std::string> mudanza() override {
        // The outer optional tells whether the column was read and the inner one whether it has an
        // address. A NULL column is thus remembered as "no address" and not queried again.
        if (!m_mudanza) {
            auto c = consulta("SELECT mudanza FROM tiendas WHERE id = ?", {m_tienda});
            m_mudanza = !c.siguiente() || c.nulo(0) ? std::nullopt : std::optional(c.texto(0));
        }
        return *m_mudanza;
    }

    void fijarMudanza(const std::string& direccion) override {
        exigirEscritura();
        cambiar("UPDATE tiendas SET mudanza = ? WHERE id = ?", {direccion, m_tienda});
        // The copy in memory follows the write, so that a later mudanza() in this transaction
        // gives the new address.
        m_mudanza = direccion;
    }

    std::vector<FilaGuardada> filasDesde(const std::string& tabla, const std::string& id, int limite) override {
        volcar();
        std::vector<FilaGuardada> v;
        // The pair is compared as a whole: after ("pagos", "p9") come the remaining ids of pagos
        // and then the tables that sort later. Passing the last pair received gives the next page
        // without skipping or repeating rows.
        auto c = consulta("SELECT tabla, id, datos, numero, espera, borrado, cargo FROM registros WHERE tienda_id = ? "
                          "AND (tabla, id) > (?, ?) ORDER BY tabla, id LIMIT ?",
                          {m_tienda, tabla, id, qint64{limite}});
        while (c.siguiente()) {
            v.push_back(FilaGuardada{c.texto(0), c.texto(1), filaDe(c, 2)});
        }
        return v;
    }

    std::vector<Apartada> apartadasDesde(qint64 desde, int limite) override {
        std::vector<Apartada> v;
        // The values are bound as store, limit, start; the statement of each dialect must have its
        // placeholders in that order.
        auto c = consulta(D::kApartadasDesde, {m_tienda, qint64{limite}, desde});
        while (c.siguiente()) {
            v.push_back(Apartada{c.texto(0), c.texto(1), leerDatos(c.texto(2)), deIso(c.texto(3))});
        }
        return v;
    }

    std::vector<DispositivoGuardado> dispositivosGuardados() override {
        std::vector<DispositivoGuardado> v;
        // Removed devices are included, with the hash they have now. ultimo_inicio is not read, so
        // that field stays unset in the result.
        auto c = consulta("SELECT id, nombre, serie, token_huella, vinculado_en, marca FROM dispositivos WHERE "
                          "tienda_id = ? ORDER BY id",
                          {m_tienda});
        while (c.siguiente()) {
            Dispositivo d{m_tienda, c.texto(0), c.texto(1), c.texto(2)};
            d.marca = textoONada(c, 5);
            v.push_back(DispositivoGuardado{std::move(d), c.texto(3), deIso(c.texto(4))});
        }
        return v;
    }

    void confirmar() override {
        // Rows, series and the last number have to reach the backend before the COMMIT, so that
        // they are stored together or not at all.
        volcar();
        anotarSeries();
        if (m_ultimoCambiado) {
            cambiar("UPDATE tiendas SET ultimo = ? WHERE id = ?", {*m_ultimo, m_tienda});
        }
        m_c->ejecutar("COMMIT");
        // Set only once COMMIT has succeeded; if it throws, cerrar() still tries to roll back.
        m_cerrada = true;
    }

private:
    static std::optional<std::string> textoONada(const typename D::Cursor& c, int columna) {
        return c.nulo(columna) ? std::nullopt : std::optional(c.texto(columna));
    }

    typename D::Cursor consulta(const char* sql, Valores valores) { return D::consulta(*m_c, sql, valores); }
    void cambiar(const char* sql, Valores valores) { D::cambiar(*m_c, sql, valores); }

    qint64 contar(const char* sql) {
        auto c = consulta(sql, {m_tienda});
        // COUNT gives a row even when nothing matches, so there is always a value to read.
        c.siguiente();
        return c.entero(0);
    }

    void exigirEscritura() const {
        if (!m_escritura) {
            throw ErrorEstado(QStringLiteral("Una lectura no puede escribir"));
        }
    }

    // The series met since the last time, each stored once per transaction (an upload's rows mostly carry one).
    void anotarSeries() {
        for (const auto& serie : m_seriesNuevas) {
            // The set is asked before the backend: 200 rows of series "B" cost one INSERT. ON
            // CONFLICT covers series stored by earlier transactions.
            if (m_seriesAnotadas.insert(serie).second) {
                cambiar("INSERT INTO series_usadas (tienda_id, serie) VALUES (?, ?) ON CONFLICT DO NOTHING",
                        {m_tienda, serie});
            }
        }
        m_seriesNuevas.clear();
    }

    std::string creadaEnTexto() {
        auto c = consulta("SELECT creada_en FROM tiendas WHERE id = ?", {m_tienda});
        if (!c.siguiente()) {
            throw ErrorEstado(QStringLiteral("No existe la tienda %1").arg(m_tienda));
        }
        return c.texto(0);
    }

    void volcar() {
        if (m_pendientes.empty()) {
            return;
        }
        // The map is emptied only after the dialect returns, so a failed flush does not make the
        // rows look stored.
        D::volcar(*m_c, m_tienda, m_pendientes);
        m_pendientes.clear();
    }

    // Rolls back what was not confirmed and gives the connection back.
    void cerrar() {
        // m_c is empty once the connection has been returned or dropped, which makes a second call
        // do nothing.
        if (!m_c) {
            return;
        }
        if (!m_cerrada) {
            try {
                m_c->ejecutar("ROLLBACK");
            } catch (...) {
                m_c.reset(); // a connection that cannot roll back is dropped, not reused
                return;
            }
        }
        D::devolver(m_almacen, std::move(m_c));
    }

    typename D::Almacen& m_almacen;
    qint64 m_tienda;
    bool m_escritura;
    std::unique_lock<std::mutex> m_bloqueo; // released after the connection is given back
    std::unique_ptr<typename D::Conexion> m_c;
    bool m_cerrada = false;
    std::optional<qint64> m_ultimo;
    bool m_ultimoCambiado = false;
    Pendientes m_pendientes;
    std::set<std::string> m_seriesNuevas;                // met in rows or told, not stored yet
    std::set<std::string> m_seriesAnotadas;              // stored by this transaction
    std::optional<std::optional<std::string>> m_mudanza; // read once per transaction (with the lock, if any)
};

} // namespace pos::servidor
