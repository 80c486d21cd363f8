#include "servidor/almacen_sqlite.h"

#include "dominio/errores.h"
#include "servidor/sqlite.h"

namespace pos::servidor {

namespace {

// Rows of every store live in one table, keyed by store, table name and id; the row itself is its JSON text.
// References (the ids a row names) sit in their own table so that a row is found by what it names.
constexpr const char* kEsquema = R"sql(
CREATE TABLE IF NOT EXISTS tiendas (
    id INTEGER PRIMARY KEY,
    ultimo INTEGER NOT NULL DEFAULT 0,
    creada_en TEXT NOT NULL,
    mudanza TEXT
);
CREATE TABLE IF NOT EXISTS ajustes (
    clave TEXT PRIMARY KEY,
    valor TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS dispositivos (
    tienda_id INTEGER NOT NULL REFERENCES tiendas (id),
    id TEXT NOT NULL,
    nombre TEXT NOT NULL,
    serie TEXT NOT NULL,
    token_huella TEXT NOT NULL UNIQUE,
    vinculado_en TEXT NOT NULL,
    PRIMARY KEY (tienda_id, id)
);
CREATE TABLE IF NOT EXISTS codigos (
    huella TEXT PRIMARY KEY,
    tienda_id INTEGER NOT NULL REFERENCES tiendas (id),
    creado_en TEXT NOT NULL,
    vence_en TEXT NOT NULL,
    usado_en TEXT
);
CREATE TABLE IF NOT EXISTS registros (
    tienda_id INTEGER NOT NULL REFERENCES tiendas (id),
    tabla TEXT NOT NULL,
    id TEXT NOT NULL,
    datos TEXT NOT NULL,
    numero INTEGER,
    espera INTEGER NOT NULL DEFAULT 0 CHECK (espera IN (0, 1)),
    borrado INTEGER NOT NULL DEFAULT 0 CHECK (borrado IN (0, 1)),
    cargo INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS registros_clave ON registros (tienda_id, tabla, id);
CREATE UNIQUE INDEX IF NOT EXISTS registros_numero ON registros (tienda_id, numero) WHERE numero IS NOT NULL;
CREATE INDEX IF NOT EXISTS registros_espera ON registros (tienda_id) WHERE espera = 1;
CREATE TABLE IF NOT EXISTS referencias (
    tienda_id INTEGER NOT NULL,
    valor TEXT NOT NULL,
    tabla TEXT NOT NULL,
    id TEXT NOT NULL,
    PRIMARY KEY (tienda_id, valor, tabla, id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS referencias_fila ON referencias (tienda_id, tabla, id);
CREATE TABLE IF NOT EXISTS apartados (
    tienda_id INTEGER NOT NULL REFERENCES tiendas (id),
    tabla TEXT NOT NULL,
    id TEXT NOT NULL,
    datos TEXT NOT NULL,
    recibido_en TEXT NOT NULL
);
PRAGMA user_version = 2;
)sql";

// A file of the first version: the store learns where it moved.
constexpr const char* kVersion2 = "ALTER TABLE tiendas ADD COLUMN mudanza TEXT; PRAGMA user_version = 2;";

Fila filaDe(const sql::Consulta& c, int primera) {
    Fila f;
    f.datos = leerDatos(c.texto(primera));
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

void prepararConexion(sql::Conexion& c) {
    // Every commit reaches the disk before it returns: an answered upload survives a crash or a power cut.
    c.ejecutar("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
    // A shop's rows fit in memory: a large page cache and the file mapped keep look-ups off the disk.
    c.ejecutar("PRAGMA cache_size = -65536; PRAGMA mmap_size = 268435456; PRAGMA temp_store = MEMORY");
}

} // namespace

class TransaccionSqlite : public TransaccionTienda {
public:
    TransaccionSqlite(AlmacenSqlite& almacen, qint64 tienda, bool escritura)
        : m_almacen(almacen), m_tienda(tienda), m_escritura(escritura) {
        if (escritura) {
            m_bloqueo = std::unique_lock(almacen.m_escritura);
        }
        m_c = almacen.tomar();
        m_c->ejecutar(escritura ? "BEGIN IMMEDIATE" : "BEGIN");
    }

    ~TransaccionSqlite() override {
        if (!m_c) {
            return;
        }
        if (!m_cerrada) {
            try {
                m_c->ejecutar("ROLLBACK");
            } catch (...) {
                return; // a connection that cannot roll back is dropped, not reused
            }
        }
        m_almacen.devolver(std::move(m_c));
    }

    std::optional<Fila> fila(std::string_view tabla, std::string_view id) override {
        auto c = m_c->consulta(
            "SELECT datos, numero, espera, borrado, cargo FROM registros WHERE tienda_id = ? AND tabla = ? AND id = ?",
            {m_tienda, std::string(tabla), std::string(id)});
        if (!c.siguiente()) {
            return std::nullopt;
        }
        return filaDe(c, 0);
    }

    std::vector<std::pair<std::string, Fila>> filasPorId(std::string_view tabla,
                                                         const std::vector<std::string>& ids) override {
        std::vector<std::pair<std::string, Fila>> r;
        for (const auto& id : ids) {
            if (auto f = fila(tabla, id)) {
                r.emplace_back(id, std::move(*f));
            }
        }
        return r;
    }

    bool hayEnEspera() override {
        auto c = m_c->consulta("SELECT 1 FROM registros WHERE tienda_id = ? AND espera = 1 LIMIT 1", {m_tienda});
        return c.siguiente();
    }

    void guardar(std::string_view tabla, std::string_view id, const Fila& f,
                 const std::vector<std::string>* referencias) override {
        exigirEscritura();
        const std::string t(tabla);
        const std::string i(id);
        const sql::Valor numero = f.numero ? sql::Valor(*f.numero) : sql::Valor();
        const sql::Valor cargo = f.cargo ? sql::Valor(*f.cargo) : sql::Valor();
        m_c->cambiar(
            "INSERT INTO registros (tienda_id, tabla, id, datos, numero, espera, borrado, cargo) VALUES (?, ?, "
            "?, ?, ?, ?, ?, ?) ON CONFLICT (tienda_id, tabla, id) DO UPDATE SET datos = excluded.datos, numero "
            "= excluded.numero, espera = excluded.espera, borrado = excluded.borrado, cargo = excluded.cargo",
            {m_tienda, t, i, f.datos.dump(), numero, qint64{f.espera}, qint64{f.borrado}, cargo});
        if (!referencias) {
            return;
        }
        m_c->cambiar("DELETE FROM referencias WHERE tienda_id = ? AND tabla = ? AND id = ?", {m_tienda, t, i});
        for (const auto& r : *referencias) {
            m_c->cambiar("INSERT OR IGNORE INTO referencias (tienda_id, valor, tabla, id) VALUES (?, ?, ?, ?)",
                         {m_tienda, r, t, i});
        }
    }

    std::vector<std::pair<std::string, Fila>> referentes(std::string_view valor, std::string_view tabla) override {
        std::vector<std::pair<std::string, Fila>> r;
        auto c = m_c->consulta(
            "SELECT x.id, g.datos, g.numero, g.espera, g.borrado, g.cargo FROM referencias x JOIN registros g "
            "ON g.tienda_id = x.tienda_id AND g.tabla = x.tabla AND g.id = x.id WHERE x.tienda_id = "
            "? AND x.valor = ? AND x.tabla = ? ORDER BY x.id",
            {m_tienda, std::string(valor), std::string(tabla)});
        while (c.siguiente()) {
            r.emplace_back(c.texto(0), filaDe(c, 1));
        }
        return r;
    }

    qint64 sumaCargos(std::string_view clienteId) override {
        auto c =
            m_c->consulta("SELECT COALESCE(SUM(g.cargo), 0) FROM referencias x JOIN registros g ON g.tienda_id = "
                          "x.tienda_id AND g.tabla = x.tabla AND g.id = x.id WHERE x.tienda_id = ? AND x.valor = ?",
                          {m_tienda, std::string(clienteId)});
        c.siguiente();
        return c.entero(0);
    }

    bool referido(std::string_view valor, const std::vector<std::string_view>& tablas) override {
        for (const auto tabla : tablas) {
            auto c = m_c->consulta("SELECT 1 FROM referencias WHERE tienda_id = ? AND valor = ? AND tabla = ? LIMIT 1",
                                   {m_tienda, std::string(valor), std::string(tabla)});
            if (c.siguiente()) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::pair<std::string, Fila>> filas(std::string_view tabla) override {
        std::vector<std::pair<std::string, Fila>> r;
        auto c = m_c->consulta("SELECT id, datos, numero, espera, borrado, cargo FROM registros WHERE tienda_id = ? "
                               "AND tabla = ? ORDER BY id",
                               {m_tienda, std::string(tabla)});
        while (c.siguiente()) {
            r.emplace_back(c.texto(0), filaDe(c, 1));
        }
        return r;
    }

    qint64 ultimoNumero() override {
        if (!m_ultimo) {
            auto c = m_c->consulta("SELECT ultimo FROM tiendas WHERE id = ?", {m_tienda});
            if (!c.siguiente()) {
                throw ErrorEstado(QStringLiteral("La tienda %1 no existe").arg(m_tienda));
            }
            m_ultimo = c.entero(0);
        }
        return *m_ultimo;
    }

    void fijarUltimoNumero(qint64 numero) override {
        exigirEscritura();
        ultimoNumero();
        m_ultimo = numero;
        m_ultimoCambiado = true;
    }

    std::vector<FilaNumerada> numeradas(qint64 desde, int limite) override {
        std::vector<FilaNumerada> r;
        auto c = m_c->consulta("SELECT tabla, id, numero, borrado, datos FROM registros WHERE tienda_id = ? AND numero "
                               "> ? ORDER BY numero LIMIT ?",
                               {m_tienda, desde, qint64{limite}});
        while (c.siguiente()) {
            r.push_back(FilaNumerada{c.texto(0), c.texto(1), c.entero(2), c.entero(3) != 0, leerDatos(c.texto(4))});
        }
        return r;
    }

    void apartar(std::string_view tabla, std::string_view id, const Json& datos, Instante recibido) override {
        exigirEscritura();
        m_c->cambiar("INSERT INTO apartados (tienda_id, tabla, id, datos, recibido_en) VALUES (?, ?, ?, ?, ?)",
                     {m_tienda, std::string(tabla), std::string(id), datos.dump(), iso(recibido)});
    }

    qint64 apartadas() override {
        auto c = m_c->consulta("SELECT COUNT(*) FROM apartados WHERE tienda_id = ?", {m_tienda});
        c.siguiente();
        return c.entero(0);
    }

    std::optional<CodigoVinculo> codigo(const std::string& huella) override {
        auto c =
            m_c->consulta("SELECT tienda_id, vence_en, usado_en IS NOT NULL FROM codigos WHERE huella = ?", {huella});
        if (!c.siguiente() || c.entero(0) != m_tienda) {
            return std::nullopt;
        }
        return CodigoVinculo{c.entero(0), deIso(c.texto(1)), c.entero(2) != 0};
    }

    void usarCodigo(const std::string& huella, Instante cuando) override {
        exigirEscritura();
        m_c->cambiar("UPDATE codigos SET usado_en = ? WHERE huella = ? AND tienda_id = ?",
                     {iso(cuando), huella, m_tienda});
    }

    std::optional<Dispositivo> dispositivo(const std::string& id) override {
        auto c = m_c->consulta("SELECT nombre, serie FROM dispositivos WHERE tienda_id = ? AND id = ?", {m_tienda, id});
        if (!c.siguiente()) {
            return std::nullopt;
        }
        return Dispositivo{m_tienda, id, c.texto(0), c.texto(1)};
    }

    qint64 dispositivos() override {
        auto c = m_c->consulta("SELECT COUNT(*) FROM dispositivos WHERE tienda_id = ?", {m_tienda});
        c.siguiente();
        return c.entero(0);
    }

    void guardarDispositivo(const Dispositivo& d, const std::string& huellaToken, Instante cuando) override {
        exigirEscritura();
        m_c->cambiar(
            "INSERT INTO dispositivos (tienda_id, id, nombre, serie, token_huella, vinculado_en) VALUES (?, ?, "
            "?, ?, ?, ?) ON CONFLICT (tienda_id, id) DO UPDATE SET nombre = excluded.nombre, serie = "
            "excluded.serie, token_huella = excluded.token_huella, vinculado_en = excluded.vinculado_en",
            {m_tienda, d.id, d.nombre, d.serie, huellaToken, iso(cuando)});
    }

    std::optional<std::string> mudanza() override {
        auto c = m_c->consulta("SELECT mudanza FROM tiendas WHERE id = ?", {m_tienda});
        if (!c.siguiente() || c.nulo(0)) {
            return std::nullopt;
        }
        return c.texto(0);
    }

    void fijarMudanza(const std::string& direccion) override {
        exigirEscritura();
        m_c->cambiar("UPDATE tiendas SET mudanza = ? WHERE id = ?", {direccion, m_tienda});
    }

    std::vector<FilaGuardada> filasDesde(const std::string& tabla, const std::string& id, int limite) override {
        std::vector<FilaGuardada> r;
        auto c = m_c->consulta("SELECT tabla, id, datos, numero, espera, borrado, cargo FROM registros WHERE "
                               "tienda_id = ? AND (tabla, id) > (?, ?) ORDER BY tabla, id LIMIT ?",
                               {m_tienda, tabla, id, qint64{limite}});
        while (c.siguiente()) {
            r.push_back(FilaGuardada{c.texto(0), c.texto(1), filaDe(c, 2)});
        }
        return r;
    }

    std::vector<Apartada> apartadasDesde(qint64 desde, int limite) override {
        std::vector<Apartada> r;
        auto c = m_c->consulta("SELECT tabla, id, datos, recibido_en FROM apartados WHERE tienda_id = ? ORDER BY "
                               "rowid LIMIT ? OFFSET ?",
                               {m_tienda, qint64{limite}, desde});
        while (c.siguiente()) {
            r.push_back(Apartada{c.texto(0), c.texto(1), leerDatos(c.texto(2)), deIso(c.texto(3))});
        }
        return r;
    }

    std::vector<DispositivoGuardado> dispositivosGuardados() override {
        std::vector<DispositivoGuardado> r;
        auto c = m_c->consulta(
            "SELECT id, nombre, serie, token_huella, vinculado_en FROM dispositivos WHERE tienda_id = ? ORDER BY id",
            {m_tienda});
        while (c.siguiente()) {
            r.push_back(DispositivoGuardado{Dispositivo{m_tienda, c.texto(0), c.texto(1), c.texto(2)}, c.texto(3),
                                            deIso(c.texto(4))});
        }
        return r;
    }

    void confirmar() override {
        if (m_ultimoCambiado) {
            m_c->cambiar("UPDATE tiendas SET ultimo = ? WHERE id = ?", {*m_ultimo, m_tienda});
        }
        m_c->ejecutar("COMMIT");
        m_cerrada = true;
    }

private:
    void exigirEscritura() const {
        if (!m_escritura) {
            throw ErrorEstado(QStringLiteral("Una lectura no puede escribir"));
        }
    }

    AlmacenSqlite& m_almacen;
    qint64 m_tienda;
    bool m_escritura;
    std::unique_lock<std::mutex> m_bloqueo;
    std::unique_ptr<sql::Conexion> m_c;
    bool m_cerrada = false;
    std::optional<qint64> m_ultimo;
    bool m_ultimoCambiado = false;
};

AlmacenSqlite::AlmacenSqlite(std::string ruta) : m_ruta(std::move(ruta)) {
    auto c = tomar();
    {
        std::lock_guard bloqueo(m_escritura);
        c->ejecutar("PRAGMA journal_mode = WAL");
        c->ejecutar("BEGIN IMMEDIATE");
        try {
            c->ejecutar(kEsquema);
            c->ejecutar("COMMIT");
        } catch (...) {
            c->ejecutar("ROLLBACK");
            throw;
        }
    }
    devolver(std::move(c));
}

AlmacenSqlite::~AlmacenSqlite() = default;

std::unique_ptr<sql::Conexion> AlmacenSqlite::tomar() {
    {
        std::lock_guard bloqueo(m_pool);
        if (!m_libres.empty()) {
            auto c = std::move(m_libres.back());
            m_libres.pop_back();
            return c;
        }
    }
    auto c = std::make_unique<sql::Conexion>(m_ruta);
    prepararConexion(*c);
    return c;
}

void AlmacenSqlite::devolver(std::unique_ptr<sql::Conexion> c) {
    std::lock_guard bloqueo(m_pool);
    m_libres.push_back(std::move(c));
}

// A short-lived loan of a pooled connection for one statement outside any store's transaction.
class AlmacenSqlite::Prestamo {
public:
    explicit Prestamo(AlmacenSqlite& a) : m_a(a), m_c(a.tomar()) {}
    ~Prestamo() { m_a.devolver(std::move(m_c)); }
    Prestamo(const Prestamo&) = delete;
    Prestamo& operator=(const Prestamo&) = delete;
    sql::Conexion* operator->() { return m_c.get(); }

private:
    AlmacenSqlite& m_a;
    std::unique_ptr<sql::Conexion> m_c;
};

std::unique_ptr<TransaccionTienda> AlmacenSqlite::escribir(qint64 tienda) {
    return std::make_unique<TransaccionSqlite>(*this, tienda, true);
}

std::unique_ptr<TransaccionTienda> AlmacenSqlite::leer(qint64 tienda) {
    return std::make_unique<TransaccionSqlite>(*this, tienda, false);
}

std::optional<Dispositivo> AlmacenSqlite::dispositivoDeToken(const std::string& huella) {
    Prestamo c(*this);
    auto q = c->consulta("SELECT d.tienda_id, d.id, d.nombre, d.serie, t.mudanza FROM dispositivos d JOIN tiendas t ON "
                         "t.id = d.tienda_id WHERE d.token_huella = ?",
                         {huella});
    if (!q.siguiente()) {
        return std::nullopt;
    }
    Dispositivo d{q.entero(0), q.texto(1), q.texto(2), q.texto(3)};
    if (!q.nulo(4)) {
        d.mudanza = q.texto(4);
    }
    return d;
}

std::optional<qint64> AlmacenSqlite::tiendaDeCodigo(const std::string& huella) {
    Prestamo c(*this);
    auto q = c->consulta("SELECT tienda_id FROM codigos WHERE huella = ?", {huella});
    if (!q.siguiente()) {
        return std::nullopt;
    }
    return q.entero(0);
}

void AlmacenSqlite::guardarCodigo(qint64 tienda, const std::string& huella, Instante creado, Instante vence) {
    Prestamo c(*this);
    c->cambiar("INSERT INTO codigos (huella, tienda_id, creado_en, vence_en) VALUES (?, ?, ?, ?)",
               {huella, tienda, iso(creado), iso(vence)});
}

qint64 AlmacenSqlite::tiendaLocal() {
    std::lock_guard bloqueo(m_escritura);
    Prestamo c(*this);
    {
        auto q = c->consulta("SELECT id FROM tiendas ORDER BY id LIMIT 1");
        if (q.siguiente()) {
            return q.entero(0);
        }
    }
    c->cambiar("INSERT INTO tiendas (ultimo, creada_en) VALUES (0, ?)", {iso(relojDelSistema())});
    auto q = c->consulta("SELECT id FROM tiendas ORDER BY id LIMIT 1");
    q.siguiente();
    return q.entero(0);
}

std::optional<std::string> AlmacenSqlite::ajuste(const std::string& clave) {
    Prestamo c(*this);
    auto q = c->consulta("SELECT valor FROM ajustes WHERE clave = ?", {clave});
    if (!q.siguiente()) {
        return std::nullopt;
    }
    return q.texto(0);
}

void AlmacenSqlite::guardarAjuste(const std::string& clave, const std::string& valor) {
    Prestamo c(*this);
    c->cambiar("INSERT INTO ajustes (clave, valor) VALUES (?, ?) ON CONFLICT (clave) DO UPDATE SET valor = "
               "excluded.valor",
               {clave, valor});
}

std::string AlmacenSqlite::revisarIntegridad() {
    Prestamo c(*this);
    std::string r;
    auto q = c->consulta("PRAGMA integrity_check");
    while (q.siguiente()) {
        r += r.empty() ? q.texto(0) : "\n" + q.texto(0);
    }
    return r;
}

} // namespace pos::servidor
