/*
 * Pins the schema that a new database file receives: its tables, indexes and triggers, their
 * creation order and, for chosen objects, their exact SQL text. The helpers read sqlite_master in
 * rowid order and turn its rows into plain strings, which the tests compare with the lists written
 * out here. Further cases check that reopening a file leaves its bytes alone and that creating the
 * triggers twice adds none. The last ones tie the outbox's table codes to the schema and to the
 * catalogue order used by the triggers.
 */
#include "filas_prueba.h"
#include "prueba_base.h"

#include "db/caches.h"
#include "db/esquema.h"

#include <QFile>

using namespace pos::db;
using prueba::s;
using namespace Qt::StringLiterals;

namespace {

// Compared as a sequence, so a table added, dropped or created in another place fails the test. A
// new table must be entered here at its place in the creation order.
const QStringList kTablas = {
    u"grupos_variantes"_s, u"productos"_s,       u"kit_componentes"_s, u"promociones"_s,      u"promocion_productos"_s,
    u"proveedores"_s,      u"clientes"_s,        u"lotes"_s,           u"usuarios"_s,         u"turnos"_s,
    u"ventas"_s,           u"venta_lineas"_s,    u"pagos"_s,           u"compras"_s,          u"compra_lineas"_s,
    u"pagos_proveedor"_s,  u"abonos_cliente"_s,  u"movimientos"_s,     u"movimientos_caja"_s, u"bitacora"_s,
    u"existencias"_s,      u"folios"_s,          u"bandeja_salida"_s,  u"configuracion"_s,    u"catalogo_base"_s,
    u"fotos_producto"_s,   u"registros_ajenos"_s};

// Table and column of each index, in creation order.
const QStringList kIndices = {u"productos codigo_barras"_s,
                              u"productos plu"_s,
                              u"productos grupo_id"_s,
                              u"productos categoria"_s,
                              u"kit_componentes kit_id"_s,
                              u"promocion_productos promocion_id"_s,
                              u"clientes nombre"_s,
                              u"clientes telefono"_s,
                              u"lotes producto_id"_s,
                              u"turnos dispositivo_id"_s,
                              u"ventas dispositivo_id"_s,
                              u"ventas turno_id"_s,
                              u"ventas cliente_id"_s,
                              u"ventas fecha"_s,
                              u"venta_lineas venta_id"_s,
                              u"pagos venta_id"_s,
                              u"compras dispositivo_id"_s,
                              u"compras proveedor_id"_s,
                              u"compras fecha"_s,
                              u"compra_lineas compra_id"_s,
                              u"pagos_proveedor compra_id"_s,
                              u"abonos_cliente cliente_id"_s,
                              u"abonos_cliente dispositivo_id"_s,
                              u"abonos_cliente turno_id"_s,
                              u"abonos_cliente fecha"_s,
                              u"movimientos producto_id"_s,
                              u"movimientos documento_id"_s,
                              u"movimientos_caja turno_id"_s,
                              u"bitacora dispositivo_id"_s,
                              u"bitacora usuario_id"_s,
                              u"bitacora fecha"_s,
                              u"existencias producto_id"_s,
                              u"bandeja_salida creado_en"_s,
                              u"bandeja_salida enviado_en"_s,
                              u"catalogo_base nombre"_s};

// The order matters twice: the expected trigger names are built from it, and the first nine
// TablaSalida codes must follow it.
const QStringList kCatalogo = {
    u"grupos_variantes"_s, u"productos"_s, u"kit_componentes"_s, u"promociones"_s, u"promocion_productos"_s,
    u"proveedores"_s,      u"clientes"_s,  u"lotes"_s,           u"usuarios"_s};

// Holds std::string rather than QString so that a failed comparison prints as readable text.
struct Objeto {
    std::string nombre;
    std::string sql;
    bool operator==(const Objeto&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Objeto; without it a mismatch would be printed as raw bytes.
void PrintTo(const Objeto& o, std::ostream* os) {
    *os << o.nombre << ": " << o.sql;
}

// The named objects of one type, in creation order, without SQLite's own automatic indexes and without the caches,
// which are no part of the schema.
std::vector<Objeto> objetos(BaseDatos& db, const QString& tipo) {
    std::vector<Objeto> r;
    // The texts are kept as SQLite stores them, so comparing two objects also compares spacing and
    // quotes. The rowid order stands for the creation order.
    for (const auto& f : db.seleccionar(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = ? AND sql IS "
                                                       "NOT NULL ORDER BY rowid"),
                                        {tipo})) {
        // A cache may be present in the file without being part of the schema, so counting it
        // would make the lists depend on which caches exist.
        if (esObjetoDeCache(f.texto(QStringLiteral("name")))) {
            continue;
        }
        r.push_back({s(f.texto(QStringLiteral("name"))), s(f.texto(QStringLiteral("sql")))});
    }
    return r;
}

std::vector<std::string> nombres(const std::vector<Objeto>& os) {
    std::vector<std::string> r;
    for (const auto& o : os) {
        r.push_back(o.nombre);
    }
    return r;
}

// Every row of sqlite_master, automatic indexes included.
std::vector<std::string> maestro(BaseDatos& db) {
    std::vector<std::string> r;
    for (const auto& f : db.seleccionar(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY "
                                                       "rowid"))) {
        r.push_back(s(QStringList{f.texto(QStringLiteral("type")), f.texto(QStringLiteral("name")),
                                  f.texto(QStringLiteral("tbl_name")), f.texto(QStringLiteral("sql"))}
                          .join(QLatin1Char('|'))));
    }
    return r;
}

std::string sqlDe(BaseDatos& db, const QString& nombre) {
    return s(db.seleccionarUna(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {nombre})
                 .texto(QStringLiteral("sql")));
}

// Gives an empty array when the file cannot be opened, the same as for an empty file; the caller
// asserts that its first reading is not empty, or two failed readings would compare as equal.
QByteArray leerBytes(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The WHEN clause reads the setting each time the trigger fires: a missing row or a NULL counts as
// '0' and the row is queued, while '1' stops it. The store comes from registros_ajenos by the new
// row's id, and is NULL when no such row exists. This text is compared character by character, so
// even a changed space counts.
const char* const kDisparadorAltaProductos =
    "CREATE TRIGGER IF NOT EXISTS sync_productos_alta AFTER INSERT ON productos WHEN COALESCE((SELECT valor FROM "
    "configuracion WHERE clave = 'aplicando_bajada'), '0') <> '1' BEGIN INSERT INTO bandeja_salida (id, tabla, "
    "registro_id, creado_en, tienda) VALUES (lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
    "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6))), 'productos', NEW.id, "
    "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), (SELECT tienda FROM registros_ajenos WHERE registro_id = NEW.id)); END";
// As files of versions 5 to 8 keep it.
const char* const kDisparadorAltaProductosAnterior =
    "CREATE TRIGGER IF NOT EXISTS sync_productos_alta AFTER INSERT ON productos WHEN COALESCE((SELECT valor FROM "
    "configuracion WHERE clave = 'aplicando_bajada'), '0') <> '1' BEGIN INSERT INTO bandeja_salida (id, tabla, "
    "registro_id, creado_en) VALUES (lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
    "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6))), 'productos', NEW.id, "
    "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')); END";

} // namespace

TEST_F(BaseTemporal, UnArchivoNuevoTieneTodoElEsquemaEnOrden) {
    EXPECT_EQ(db().leerConfig(QStringLiteral("dispositivo_id")), std::nullopt);

    std::vector<std::string> tablas;
    for (const auto& t : kTablas) {
        tablas.push_back(s(t));
    }
    EXPECT_EQ(nombres(objetos(db(), QStringLiteral("table"))), tablas);

    std::vector<Objeto> indices;
    for (const auto& i : kIndices) {
        // A space parts the table from the column because both may contain underscores: "productos
        // codigo_barras" gives idx_productos_codigo_barras on productos (codigo_barras).
        const QString tabla = i.section(QLatin1Char(' '), 0, 0);
        const QString columna = i.section(QLatin1Char(' '), 1, 1);
        const QString nombre = QStringLiteral("idx_%1_%2").arg(tabla, columna);
        indices.push_back({s(nombre), s(QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(nombre, tabla, columna))});
    }
    // The outbox's rows of other stores, alone.
    indices.push_back({"idx_bandeja_salida_tienda", "CREATE INDEX idx_bandeja_salida_tienda ON bandeja_salida (tienda, "
                                                    "tabla) WHERE tienda IS NOT NULL"});
    indices.push_back({"idx_bandeja_salida_marca",
                       "CREATE INDEX idx_bandeja_salida_marca ON bandeja_salida (marca) WHERE marca IS NOT NULL"});
    // The rows waiting to go up: the linked store's by their row, and the other stores'.
    indices.push_back({"idx_bandeja_salida_espera",
                       "CREATE INDEX idx_bandeja_salida_espera ON bandeja_salida (registro_id, tabla) WHERE tienda IS "
                       "NULL AND enviado_en IS NULL"});
    indices.push_back({"idx_bandeja_salida_espera_ajena",
                       "CREATE INDEX idx_bandeja_salida_espera_ajena ON bandeja_salida (enviado_en, tienda, tabla, "
                       "registro_id) WHERE tienda IS NOT NULL AND enviado_en IS NULL"});
    // The four partial indexes were appended last, so the comparison also requires them to be
    // created after the plain ones, in that order.
    EXPECT_EQ(objetos(db(), QStringLiteral("index")), indices);

    std::vector<std::string> disparadores;
    // Each table gives its insert trigger and then its update trigger, so the table at position n
    // owns the statements 2n and 2n + 1. There is no delete trigger in the list.
    for (const auto& t : kCatalogo) {
        disparadores.push_back(s(QStringLiteral("sync_%1_alta").arg(t)));
        disparadores.push_back(s(QStringLiteral("sync_%1_cambio").arg(t)));
    }
    EXPECT_EQ(nombres(objetos(db(), QStringLiteral("trigger"))), disparadores);

    // The version number lives in the file's header; a new file must carry the current one from
    // the start, or it would look like one that still needs an upgrade.
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), kVersionEsquema);
    // SQLite keeps this switch per connection and not in the file, so it has to be set at every
    // opening; the reopening test checks it again.
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA foreign_keys")).valor(0).aEntero(), 1);
    EXPECT_EQ(db().configuracion().contar(ConfiguracionTable::c::clave), 0);
}

// Files written by earlier versions must stay readable, so the stored texts are fixed.
TEST_F(BaseTemporal, TextosDeCreacionFijos) {
    // These texts include column order, defaults and checks. A change made only in the table
    // description shows up here as a difference from what existing files hold.
    EXPECT_EQ(sqlDe(db(), QStringLiteral("configuracion")),
              R"(CREATE TABLE "configuracion" ("clave" TEXT NOT NULL, "valor" TEXT NULL, PRIMARY KEY ("clave")))");
    EXPECT_EQ(
        sqlDe(db(), QStringLiteral("productos")),
        R"(CREATE TABLE "productos" ("id" TEXT NOT NULL, "codigo_barras" TEXT NULL, "plu" TEXT NULL, )"
        R"("grupo_id" TEXT NULL REFERENCES grupos_variantes (id), "atributos" TEXT NULL, "nombre" TEXT NOT NULL, )"
        R"("unidad" TEXT NOT NULL DEFAULT 'pieza', "precio" INTEGER NOT NULL, "costo" INTEGER NOT NULL DEFAULT 0, )"
        R"("tasa_iva" TEXT NOT NULL DEFAULT '16', "tasa_ieps_pb" INTEGER NOT NULL DEFAULT 0, )"
        R"("maneja_lotes" INTEGER NOT NULL DEFAULT 0 CHECK ("maneja_lotes" IN (0, 1)), )"
        R"("stock_minimo" INTEGER NOT NULL DEFAULT 0, "es_kit" INTEGER NOT NULL DEFAULT 0 CHECK ("es_kit" IN (0, 1)), )"
        R"("categoria" TEXT NULL, "precio_libre" INTEGER NOT NULL DEFAULT 0 CHECK ("precio_libre" IN (0, 1)), )"
        R"("sin_inventario" INTEGER NOT NULL DEFAULT 0 CHECK ("sin_inventario" IN (0, 1)), )"
        R"("requiere_receta" INTEGER NOT NULL DEFAULT 0 CHECK ("requiere_receta" IN (0, 1)), )"
        R"("antibiotico" INTEGER NOT NULL DEFAULT 0 CHECK ("antibiotico" IN (0, 1)), "registro_sanitario" TEXT NULL, )"
        R"("lleva_adicional" INTEGER NOT NULL DEFAULT 0 CHECK ("lleva_adicional" IN (0, 1)), )"
        R"("ganancia_en" TEXT NOT NULL DEFAULT 'pct', "activo" INTEGER NOT NULL DEFAULT 1 CHECK ("activo" IN (0, 1)), )"
        R"("actualizado_en" TEXT NOT NULL, PRIMARY KEY ("id")))");
    EXPECT_EQ(sqlDe(db(), QStringLiteral("ventas")),
              R"(CREATE TABLE "ventas" ("id" TEXT NOT NULL, "dispositivo_id" TEXT NOT NULL, )"
              R"("turno_id" TEXT NOT NULL REFERENCES turnos (id), "usuario_id" TEXT NOT NULL, "cliente_id" TEXT NULL, )"
              R"("serie" TEXT NOT NULL, "folio" INTEGER NOT NULL, "fecha" TEXT NOT NULL, "subtotal" INTEGER NOT NULL, )"
              R"("ieps" INTEGER NOT NULL, "iva" INTEGER NOT NULL, "descuento" INTEGER NOT NULL DEFAULT 0, )"
              R"("adicional" INTEGER NOT NULL DEFAULT 0, "total" INTEGER NOT NULL, "receta_medico" TEXT NULL, )"
              R"("receta_cedula" TEXT NULL, "receta_especialidad" TEXT NULL, "receta_paciente" TEXT NULL, )"
              R"("estado" TEXT NOT NULL DEFAULT 'pagada', "cancelada_en" TEXT NULL, "cancelada_por" TEXT NULL, )"
              R"("motivo_cancelacion" TEXT NULL, PRIMARY KEY ("id"), UNIQUE ("dispositivo_id", "serie", "folio")))");

    // The trigger statement as issued, and as the file keeps it (SQLite drops "IF NOT EXISTS").
    const auto sentencias = sentenciasDisparadoresCatalogo();
    ASSERT_EQ(sentencias.size(), 18u);
    // Position 2 is the insert trigger of productos: grupos_variantes, the first catalogue table,
    // takes positions 0 and 1.
    EXPECT_EQ(s(sentencias[2]), kDisparadorAltaProductos);
    std::string guardado = kDisparadorAltaProductos;
    // The 14 characters are "IF NOT EXISTS" with the space after it.
    guardado.erase(guardado.find("IF NOT EXISTS "), 14);
    EXPECT_EQ(sqlDe(db(), QStringLiteral("sync_productos_alta")), guardado);
    // Asked for version 8, the function gives the trigger without the tienda column, which the
    // outbox of those files did not have yet.
    EXPECT_EQ(s(sentenciasDisparadoresCatalogo(8)[2]), kDisparadorAltaProductosAnterior);

    // The statements that queue an upgraded file's whole catalogue, one per catalogue table.
    const auto relleno = sentenciasRellenoBandeja();
    ASSERT_EQ(relleno.size(), 9u);
    // Position 8 is the ninth catalogue table, usuarios. The statement selects straight from the
    // table, so it queues one row for each row found and none for an empty table. It names no
    // store, so tienda stays NULL.
    EXPECT_EQ(
        s(relleno[8]),
        "INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) SELECT lower(hex(randomblob(4)) || '-' || "
        "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || "
        "hex(randomblob(6))), 'usuarios', id, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM usuarios");
}

// The file reopened here is the one the fixture has just created, at the current schema version.
// Opening it again must find nothing to create or upgrade.
TEST_F(BaseTemporal, ReabrirUnArchivoDeLaVersionSieteNoLoCambia) {
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("A"));
    const auto antes = maestro(db());
    // Closed before the bytes are read: while a connection is open, recent writes may still sit in
    // the -wal file, and the main file alone would be incomplete.
    m_db.reset();
    const QByteArray bytes = leerBytes(ruta());
    ASSERT_FALSE(bytes.isEmpty());

    BaseDatos otra(ruta());
    EXPECT_EQ(otra.leerConfig(QStringLiteral("serie")), QStringLiteral("A"));
    EXPECT_EQ(otra.seleccionarUna(QStringLiteral("PRAGMA foreign_keys")).valor(0).aEntero(), 1);
    EXPECT_EQ(maestro(otra), antes);
    // Closed for the same reason as the first connection, so that both readings see a settled
    // file. Equal bytes rule out even a rewrite that leaves the schema and the setting the same.
    otra.cerrar();
    EXPECT_EQ(leerBytes(ruta()), bytes);
}

TEST_F(BaseTemporal, CrearLosDisparadoresOtraVezNoDuplicaNada) {
    db().crearDisparadoresCatalogo();
    db().crearDisparadoresCatalogo();
    // Nine tables with two triggers each. The count stays at 18 because the statements say IF NOT
    // EXISTS and the fixture's database already has the triggers.
    EXPECT_EQ(objetos(db(), QStringLiteral("trigger")).size(), 18u);
}

TEST(Codigos, LasTablasDeLaBandejaSonTablasDelEsquemaYLasNuevePrimerasLasDelCatalogo) {
    for (const TablaSalida t : todos<TablaSalida>()) {
        // The code of each enum value doubles as a table name, so a value without a table in the
        // schema would throw here.
        EXPECT_NO_THROW(tablaEsquema(codigo(t))) << s(codigo(t));
    }
    QStringList catalogo;
    for (const TablaSalida t : kTablasCatalogo) {
        catalogo << codigo(t);
    }
    EXPECT_EQ(catalogo, kCatalogo);
    const auto todas = todos<TablaSalida>();
    // The catalogue must be the opening run of the full list, in the same order; a new catalogue
    // table therefore cannot be appended at the end of the enum.
    EXPECT_TRUE(std::equal(kTablasCatalogo.begin(), kTablasCatalogo.end(), todas.begin()));
    // Fewer than the tables of the schema: outbox, settings and caches of the till are among those
    // that have no code.
    EXPECT_EQ(todas.size(), 20u);
}

// Reading a code neither folds case nor trims spaces. An unknown text gives nullopt instead of a
// default, so the caller has to decide what to do with it.
TEST(Codigos, UnCodigoSeLeeSoloTalCual) {
    EXPECT_EQ(desdeCodigo<DocumentoMovimiento>(QStringLiteral("cancela_compra")), DocumentoMovimiento::cancelaCompra);
    EXPECT_EQ(codigo(AccionBitacora::pinFallido), QStringLiteral("pin_fallido"));
    EXPECT_EQ(desdeCodigo<EstadoVenta>(QStringLiteral("Pagada")), std::nullopt);
    EXPECT_EQ(desdeCodigo<FormaPago>(QStringLiteral(" efectivo")), std::nullopt);
}
