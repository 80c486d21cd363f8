#include "servidor/almacen_sqlite.h"

#include "db/archivos_privados.h"
#include "dominio/errores.h"
#include "servicios/archivos.h"
#include "servidor/formato.h"
#include "servidor/marcas.h"
#include "servidor/sqlite.h"
#include "servidor/transaccion_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace pos::servidor {

namespace {

// Rows of every store live in one table, keyed by store, table name and id; the row itself is its JSON text.
// References (the ids a row names) sit in their own table so that a row is found by what it names. The devices tills
// were answered from belong to the server, not to a store; a file of an earlier version gets their table when it is
// opened, as every table here is made when missing.
constexpr const char* kEsquemaSqlite = R"sql(
CREATE TABLE IF NOT EXISTS tiendas (
    id INTEGER PRIMARY KEY,
    ultimo INTEGER NOT NULL DEFAULT 0,
    creada_en TEXT NOT NULL,
    mudanza TEXT,
    identidad TEXT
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
    ultimo_inicio TEXT,
    marca TEXT,
    visto_en TEXT,
    visto_desde TEXT,
    quitada_en TEXT,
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
CREATE TABLE IF NOT EXISTS equipos_cajas (
    equipo TEXT PRIMARY KEY,
    visto_en TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS equipos_cajas_visto ON equipos_cajas (visto_en);
CREATE TABLE IF NOT EXISTS series_usadas (
    tienda_id INTEGER NOT NULL REFERENCES tiendas (id),
    serie TEXT NOT NULL,
    PRIMARY KEY (tienda_id, serie)
) WITHOUT ROWID;
)sql";
// The format of the file this version writes (its user_version).
constexpr qint64 kFormatoSqlite = 5;

// What a file of an earlier version lacks. The first: where the store moved. The second: each till's last login
// as the store received it; the file holds its rows in the order they came, so the last one it stored is that one.
constexpr const char* kVersion2Sqlite = "ALTER TABLE tiendas ADD COLUMN mudanza TEXT";
constexpr const char* kVersion3Sqlite = R"sql(
ALTER TABLE dispositivos ADD COLUMN ultimo_inicio TEXT;
UPDATE dispositivos SET ultimo_inicio = (
    SELECT g.id FROM referencias x JOIN registros g ON g.tienda_id = x.tienda_id AND g.tabla = x.tabla AND g.id = x.id
    WHERE x.tienda_id = dispositivos.tienda_id AND x.valor = dispositivos.id AND x.tabla = 'bitacora'
        AND json_valid(g.datos) AND json_extract(g.datos, '$.accion') = 'inicio_sesion'
        AND json_type(g.datos, '$.dispositivo_id') = 'text' AND json_extract(g.datos, '$.dispositivo_id') = dispositivos.id
        AND json_type(g.datos, '$.usuario_id') = 'text'
    ORDER BY g.rowid DESC LIMIT 1);
)sql";
// The fourth: the store's identity (a store that was there gets the one derived from its row, see
// identidadesHeredadas), each till's mark of the newest upload the store took, where and when it was last seen, and
// whether it was shut out.
constexpr const char* kVersion4Sqlite = R"sql(
ALTER TABLE tiendas ADD COLUMN identidad TEXT;
ALTER TABLE dispositivos ADD COLUMN marca TEXT;
ALTER TABLE dispositivos ADD COLUMN visto_en TEXT;
ALTER TABLE dispositivos ADD COLUMN visto_desde TEXT;
ALTER TABLE dispositivos ADD COLUMN quitada_en TEXT;
)sql";

// The fifth: the series the sales and payments on account already stored carry (serieDeFila), which the store gives no
// new till.
constexpr const char* kVersion5Sqlite = R"sql(
INSERT INTO series_usadas (tienda_id, serie)
    SELECT DISTINCT tienda_id, json_extract(datos, '$.serie') FROM registros
    WHERE tabla IN ('ventas', 'abonos_cliente') AND json_valid(datos) AND json_type(datos, '$.serie') = 'text'
        AND json_extract(datos, '$.serie') <> ''
    ON CONFLICT DO NOTHING;
)sql";

// A new store's identity: 128 random bits in hexadecimal.
std::string nuevaIdentidad() {
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

// The stores of a file of an earlier version get the identity their row gives: the live file and a copy of it,
// each upgraded on its own, name the same store.
void identidadesHeredadas(sql::Conexion& c) {
    std::vector<std::pair<qint64, std::string>> tiendas;
    {
        auto q = c.consulta("SELECT id, creada_en FROM tiendas WHERE identidad IS NULL");
        while (q.siguiente()) {
            tiendas.emplace_back(q.entero(0), q.texto(1));
        }
    }
    for (const auto& [id, creada] : tiendas) {
        c.cambiar("UPDATE tiendas SET identidad = ? WHERE id = ?", {identidadHeredada(id, creada), id});
    }
}

// The version of the program that gave the file its format, when the file says (a format of a newer program may
// keep it elsewhere).
std::optional<std::string> versionGuardada(sql::Conexion& c) {
    try {
        auto q = c.consulta("SELECT valor FROM ajustes WHERE clave = ?", {std::string(kAjusteVersion)});
        if (q.siguiente()) {
            return q.texto(0);
        }
    } catch (const Error&) {
    }
    return std::nullopt;
}

// The file's format; ErrorEstado, naming both versions, when it is a newer program's.
qint64 exigirFormatoConocido(sql::Conexion& c, const std::string& ruta) {
    auto q = c.consulta("PRAGMA user_version");
    const qint64 formato = q.siguiente() ? q.entero(0) : 0;
    if (formato > kFormatoSqlite) {
        throw tiendaMasNueva(QStringLiteral("la carpeta ") + QFileInfo(QString::fromStdString(ruta)).absolutePath(),
                             formato, kFormatoSqlite, versionGuardada(c));
    }
    return formato;
}

void prepararConexion(sql::Conexion& c) {
    // Every commit reaches the disk before it returns: an answered upload survives a crash or a power cut.
    c.ejecutar("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
    // A shop's rows fit in memory: a large page cache and the file mapped keep look-ups off the disk.
    c.ejecutar("PRAGMA cache_size = -65536; PRAGMA mmap_size = 268435456; PRAGMA temp_store = MEMORY");
}

// Runs `f` in a write transaction on `c` (the caller holds the file's writer lock): committed whole, or rolled back
// and the failure passed on.
template <class F> void enEscritura(sql::Conexion& c, F&& f) {
    c.ejecutar("BEGIN IMMEDIATE");
    try {
        f();
        c.ejecutar("COMMIT");
    } catch (...) {
        try {
            c.ejecutar("ROLLBACK");
        } catch (...) {
            // The first failure is the one to tell.
        }
        throw;
    }
}

// A setting written in the open transaction.
void guardarEn(sql::Conexion& c, const std::string& clave, const std::string& valor) {
    c.cambiar(
        "INSERT INTO ajustes (clave, valor) VALUES (?, ?) ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor",
        {clave, valor});
}

// The one store of the file, made with a new identity in the open transaction; ErrorEstado when there is one.
qint64 insertarTienda(sql::Conexion& c, const std::string& ruta) {
    if (auto q = c.consulta("SELECT id FROM tiendas LIMIT 1"); q.siguiente()) {
        throw ErrorEstado(QStringLiteral("El archivo %1 ya guarda una tienda.").arg(QString::fromStdString(ruta)));
    }
    c.cambiar("INSERT INTO tiendas (ultimo, creada_en, identidad) VALUES (0, ?, ?)",
              {iso(relojDelSistema()), nuevaIdentidad()});
    auto q = c.consulta("SELECT id FROM tiendas ORDER BY id LIMIT 1");
    q.siguiente();
    return q.entero(0);
}

QString carpetaDe(const std::string& ruta) {
    return QFileInfo(QString::fromStdString(ruta)).absolutePath();
}

// The setting that keeps the number of the last start's mark, and the marks beside the file ("arranque-N"), by N.
constexpr const char* kAjusteArranque = "arranque_almacen";
const QString kMarcaArranque = QStringLiteral("arranque-");

std::map<qint64, QString> marcasDeArranque(const QString& carpeta) {
    std::map<qint64, QString> marcas;
    for (const QString& nombre : QDir(carpeta).entryList({kMarcaArranque + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        const qint64 n = nombre.mid(kMarcaArranque.size()).toLongLong(&ok);
        if (ok && n > 0) {
            marcas.emplace(n, QDir(carpeta).filePath(nombre));
        }
    }
    return marcas;
}

} // namespace

// What the file says its own way: one writer at a time under the file's lock (BEGIN IMMEDIATE), integer flags,
// each written row stored at once, a look-up per id.
struct DialectoSqlite {
    using Almacen = AlmacenSqlite;
    using Conexion = sql::Conexion;
    using Cursor = sql::Consulta;
    using Valores = std::initializer_list<sql::Valor>;

    static constexpr const char* kBloqueoTienda = nullptr; // the file's writer lock serves every store in it
    static constexpr const char* kEnEspera = "SELECT 1 FROM registros WHERE tienda_id = ? AND espera = 1 LIMIT 1";
    static constexpr const char* kOrdenDeTextos = "";
    static constexpr const char* kApartadasDesde =
        "SELECT tabla, id, datos, recibido_en FROM apartados WHERE tienda_id = ? ORDER BY rowid LIMIT ? OFFSET ?";
    static constexpr std::size_t kLote = 1;

    static std::unique_ptr<Conexion> tomar(AlmacenSqlite& a) { return a.tomar(); }
    static void devolver(AlmacenSqlite& a, std::unique_ptr<Conexion> c) { a.devolver(std::move(c)); }
    static std::unique_lock<std::mutex> bloquear(AlmacenSqlite& a, bool escritura) {
        return escritura ? std::unique_lock(a.m_escritura) : std::unique_lock<std::mutex>();
    }
    static const char* comienzo(bool escritura) { return escritura ? "BEGIN IMMEDIATE" : "BEGIN"; }
    static Cursor consulta(Conexion& c, const char* sql, Valores valores) { return c.consulta(sql, valores); }
    static void cambiar(Conexion& c, const char* sql, Valores valores) { c.cambiar(sql, valores); }

    static void buscarPorId(Conexion& c, qint64 tienda, const std::string& tabla, const std::vector<std::string>& ids,
                            FilasConId& salida) {
        for (const auto& id : ids) {
            auto q = c.consulta("SELECT datos, numero, espera, borrado, cargo FROM registros WHERE tienda_id = ? AND "
                                "tabla = ? AND id = ?",
                                {tienda, tabla, id});
            if (q.siguiente()) {
                salida.emplace_back(id, filaDe(q, 0));
            }
        }
    }

    static void volcar(Conexion& c, qint64 tienda, const Pendientes& pendientes) {
        for (const auto& [clave, p] : pendientes) {
            const auto& [t, i] = clave;
            const Fila& f = p.fila;
            const sql::Valor numero = f.numero ? sql::Valor(*f.numero) : sql::Valor();
            const sql::Valor cargo = f.cargo ? sql::Valor(*f.cargo) : sql::Valor();
            c.cambiar("INSERT INTO registros (tienda_id, tabla, id, datos, numero, espera, borrado, cargo) VALUES (?, "
                      "?, ?, ?, ?, ?, ?, ?) ON CONFLICT (tienda_id, tabla, id) DO UPDATE SET datos = excluded.datos, "
                      "numero = excluded.numero, espera = excluded.espera, borrado = excluded.borrado, cargo = "
                      "excluded.cargo",
                      {tienda, t, i, f.datos.dump(), numero, qint64{f.espera}, qint64{f.borrado}, cargo});
            if (!p.referencias) {
                continue;
            }
            c.cambiar("DELETE FROM referencias WHERE tienda_id = ? AND tabla = ? AND id = ?", {tienda, t, i});
            for (const auto& r : *p.referencias) {
                c.cambiar("INSERT OR IGNORE INTO referencias (tienda_id, valor, tabla, id) VALUES (?, ?, ?, ?)",
                          {tienda, r, t, i});
            }
        }
    }
};

AlmacenSqlite::AlmacenSqlite(std::string ruta, std::function<void(const std::string&)> bitacora)
    : m_ruta(std::move(ruta)) {
    preparar(nullptr, bitacora);
}

AlmacenSqlite::AlmacenSqlite(std::string ruta, const TiendaNueva& nueva) : m_ruta(std::move(ruta)) {
    preparar(&nueva, {});
}

void AlmacenSqlite::preparar(const TiendaNueva* nueva, const std::function<void(const std::string&)>& bitacora) {
    // A file of a newer program is left as it is: read first without writing anything in its folder, and again under
    // the write lock, in case such a program upgraded it meanwhile.
    if (QFileInfo::exists(QString::fromStdString(m_ruta))) {
        sql::Conexion lectura(m_ruta, sql::Conexion::SoloLectura{});
        exigirFormatoConocido(lectura, m_ruta);
    }
    auto c = tomar();
    qint64 version = 0;
    {
        std::lock_guard bloqueo(m_escritura);
        c->ejecutar("PRAGMA journal_mode = WAL");
        enEscritura(*c, [&] {
            version = exigirFormatoConocido(*c, m_ruta);
            c->ejecutar(kEsquemaSqlite); // a new file gets the whole schema; an older one, its missing tables
            if (version == 1) {
                c->ejecutar(kVersion2Sqlite);
            }
            if (version == 1 || version == 2) {
                c->ejecutar(kVersion3Sqlite);
            }
            if (version >= 1 && version <= 3) {
                c->ejecutar(kVersion4Sqlite);
                identidadesHeredadas(*c);
            }
            if (version >= 1 && version <= 4) {
                c->ejecutar(kVersion5Sqlite);
            }
            if (version < kFormatoSqlite) { // made or brought up to this format: by this version
                c->ejecutar(("PRAGMA user_version = " + std::to_string(kFormatoSqlite)).c_str());
                guardarEn(*c, kAjusteVersion, versionPrograma());
            }
            if (nueva) {
                insertarTienda(*c, m_ruta);
                for (const auto& [clave, valor] : nueva->ajustes) {
                    guardarEn(*c, clave, valor);
                }
                guardarEn(*c, kAjusteSoporte, soporte());
            }
        });
    }
    devolver(std::move(c));
    if (version >= 1 && version < kFormatoSqlite) {
        const std::string linea =
            formatoActualizado(QStringLiteral("la carpeta ") + carpetaDe(m_ruta), version, kFormatoSqlite);
        if (bitacora) {
            bitacora(linea);
        } else {
            std::cerr << linea + "\n" << std::flush;
        }
    }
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
    sql::Conexion& operator*() { return *m_c; }

private:
    AlmacenSqlite& m_a;
    std::unique_ptr<sql::Conexion> m_c;
};

std::unique_ptr<TransaccionTienda> AlmacenSqlite::escribir(qint64 tienda) {
    return std::make_unique<TransaccionSql<DialectoSqlite>>(*this, tienda, true);
}

std::unique_ptr<TransaccionTienda> AlmacenSqlite::leer(qint64 tienda) {
    return std::make_unique<TransaccionSql<DialectoSqlite>>(*this, tienda, false);
}

std::optional<Dispositivo> AlmacenSqlite::dispositivoDeToken(const std::string& huella) {
    Prestamo c(*this);
    auto q = c->consulta("SELECT d.tienda_id, d.id, d.nombre, d.serie, t.mudanza FROM dispositivos d JOIN tiendas t ON "
                         "t.id = d.tienda_id WHERE d.token_huella = ? AND d.quitada_en IS NULL",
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
    Prestamo c(*this);
    auto q = c->consulta("SELECT id FROM tiendas ORDER BY id LIMIT 1");
    if (!q.siguiente()) {
        throw ErrorEstado(
            QStringLiteral("El archivo %1 no guarda ninguna tienda.").arg(QString::fromStdString(m_ruta)));
    }
    return q.entero(0);
}

qint64 AlmacenSqlite::crearTiendaLocal() {
    std::lock_guard bloqueo(m_escritura);
    Prestamo c(*this);
    qint64 tienda = 0;
    enEscritura(*c, [&] { tienda = insertarTienda(*c, m_ruta); });
    return tienda;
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
    guardarEn(*c, clave, valor);
}

std::vector<std::pair<std::string, Instante>> AlmacenSqlite::equiposDeCajas(std::size_t cuantos) {
    Prestamo c(*this);
    auto q = c->consulta("SELECT equipo, visto_en FROM (SELECT equipo, visto_en FROM equipos_cajas ORDER BY visto_en "
                         "DESC, equipo DESC LIMIT ?) ORDER BY visto_en, equipo",
                         {static_cast<qint64>(cuantos)});
    std::vector<std::pair<std::string, Instante>> r;
    while (q.siguiente()) {
        if (const auto visto = leerFechaHoraIso(QString::fromStdString(q.texto(1)))) {
            r.emplace_back(q.texto(0), *visto);
        }
    }
    return r;
}

bool AlmacenSqlite::anotarEquipoDeCaja(const std::string& equipo, Instante cuando, std::size_t cuantos) {
    // The file's writer may hold its lock for long (a move of the store to the cloud holds it to the end).
    std::unique_lock bloqueo(m_escritura, std::try_to_lock);
    if (!bloqueo) {
        return false;
    }
    Prestamo c(*this);
    enEscritura(*c, [&] {
        c->cambiar("INSERT INTO equipos_cajas (equipo, visto_en) VALUES (?, ?) ON CONFLICT (equipo) DO UPDATE SET "
                   "visto_en = excluded.visto_en",
                   {equipo, iso(cuando)});
        c->cambiar("DELETE FROM equipos_cajas WHERE equipo NOT IN (SELECT equipo FROM equipos_cajas ORDER BY visto_en "
                   "DESC, equipo DESC LIMIT ?)",
                   {static_cast<qint64>(cuantos)});
    });
    return true;
}

bool AlmacenSqlite::anotarVisita(qint64 tienda, const std::string& dispositivoId, const std::string& direccion,
                                 Instante cuando) {
    std::unique_lock bloqueo(m_escritura, std::try_to_lock);
    if (!bloqueo) {
        return false;
    }
    Prestamo c(*this);
    return c->cambiar("UPDATE dispositivos SET visto_en = ?, visto_desde = ? WHERE tienda_id = ? AND id = ?",
                      {iso(cuando), direccion, tienda, dispositivoId}) > 0;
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

std::string AlmacenSqlite::soporte() {
    struct statx s {};
    if (statx(AT_FDCWD, m_ruta.c_str(), 0, STATX_INO | STATX_BTIME, &s) != 0) {
        throw ErrorEstado(QStringLiteral("No se pudo leer el archivo %1: %2")
                              .arg(QString::fromStdString(m_ruta), QString::fromLocal8Bit(std::strerror(errno))));
    }
    std::string r = "sqlite " + std::to_string(s.stx_dev_major) + ":" + std::to_string(s.stx_dev_minor) + " " +
                    std::to_string(s.stx_ino);
    // A file system that keeps no birth time tells the device and the inode only.
    if ((s.stx_mask & STATX_BTIME) != 0) {
        r += " " + std::to_string(s.stx_btime.tv_sec) + "." + std::to_string(s.stx_btime.tv_nsec);
    }
    return r;
}

bool AlmacenSqlite::contenidoRepuesto() {
    const auto marcas = marcasDeArranque(carpetaDe(m_ruta));
    const qint64 enCarpeta = marcas.empty() ? 0 : marcas.rbegin()->first;
    return enCarpeta > QString::fromStdString(ajuste(kAjusteArranque).value_or("0")).toLongLong();
}

void AlmacenSqlite::marcarArranque() {
    const QString carpeta = carpetaDe(m_ruta);
    const auto marcas = marcasDeArranque(carpeta);
    const qint64 n = std::max(marcas.empty() ? 0 : marcas.rbegin()->first,
                              QString::fromStdString(ajuste(kAjusteArranque).value_or("0")).toLongLong()) +
                     1;
    // The mark first, on disk: a start cut off before the file keeps its number finds a newer mark than the file's,
    // and counts as a copy put back (new series from a new block), never the other way round.
    const QString ruta = QDir(carpeta).filePath(kMarcaArranque + QString::number(n));
    db::prepararArchivoPrivado(ruta);
    QFile marca(ruta);
    if (!marca.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        marca.write((iso(relojDelSistema()) + "\n").c_str()) < 0) {
        throw errorArchivo(QStringLiteral("No se pudo escribir la marca de arranque %1").arg(ruta),
                           motivoArchivo(marca));
    }
    sincronizarArchivo(marca);
    marca.close();
    sincronizarCarpeta(carpeta);
    guardarAjuste(kAjusteArranque, std::to_string(n));
    for (const auto& [vieja, archivo] : marcas) {
        QFile::remove(archivo);
    }
}

} // namespace pos::servidor
