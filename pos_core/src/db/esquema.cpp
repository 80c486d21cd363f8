/*
 * Holds the database's layout as data and turns it into SQL for a chosen schema version. The
 * tables come from their descriptors, while two lists record the indexes and the columns added
 * later, with the version each needs; existia reads the column list so that crearEsquema can build
 * an older layout from today's descriptors. Triggers on the catalogue tables queue a row in
 * bandeja_salida at each insert or update, and the backfill statements queue rows that are already
 * there. Tables must exist before their indexes and triggers, which is the order crearEsquema
 * follows.
 */
#include "db/esquema.h"

#include "db/conexion.h"
#include "db/tablas.h"
#include "dominio/errores.h"

namespace pos::db {

namespace {

// 32 random lower-case hex digits in 8-4-4-4-12 groups, drawn anew for every row: the id of an outbox row that
// the database itself queues.
const QString kIdAleatorio =
    QStringLiteral("lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || "
                   "hex(randomblob(2)) || '-' || hex(randomblob(6)))");

// An SQL expression, evaluated when the statement runs: UTC with milliseconds and a fixed width,
// so comparing the texts compares the times. SQLite keeps 'now' constant within one step of a
// statement, so the rows queued by one backfill INSERT share the same creado_en.
const QString kAhoraUtc = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");

} // namespace

// POS_TABLAS applies the macro to each table definition, and the macro keeps only the address of
// its descriptor, ignoring the accessor. The list is built at the first call and its order is the
// order in which crearEsquema creates the tables.
const std::vector<const DescriptorTabla*>& tablasEsquema() {
#define POS_DESCRIPTOR_DE(accesor, Def) &Def::descriptor(),
    static const std::vector<const DescriptorTabla*> tablas{POS_TABLAS(POS_DESCRIPTOR_DE)};
#undef POS_DESCRIPTOR_DE
    return tablas;
}

// Walks the list comparing exact, case-sensitive names. An unknown name throws, so the reference
// returned is always to a real descriptor.
const DescriptorTabla& tablaEsquema(const QString& nombre) {
    for (const auto* t : tablasEsquema()) {
        if (nombre == QLatin1String(t->nombre)) {
            return *t;
        }
    }
    throw ErrorEstado(QStringLiteral("La tabla %1 no existe en el esquema.").arg(nombre));
}

// Each entry repeats the index's name: indiceEsquema finds it by the first text, SQLite knows it
// by the one inside the statement, so both must agree. The third value is the first version that
// has the index; it must not be lower than the version that brought the indexed columns, or
// creating that older layout fails. The statements have no IF NOT EXISTS, so running one where the
// index is already present is an error. For the partial indexes, a query has to repeat the index's
// WHERE terms for SQLite to use it.
const std::vector<Indice>& indicesEsquema() {
    static const std::vector<Indice> indices{
        {"idx_productos_codigo_barras", "CREATE INDEX idx_productos_codigo_barras ON productos (codigo_barras)"},
        {"idx_productos_plu", "CREATE INDEX idx_productos_plu ON productos (plu)"},
        {"idx_productos_grupo_id", "CREATE INDEX idx_productos_grupo_id ON productos (grupo_id)"},
        {"idx_productos_categoria", "CREATE INDEX idx_productos_categoria ON productos (categoria)",
         kVersionIndiceCategoria},
        {"idx_kit_componentes_kit_id", "CREATE INDEX idx_kit_componentes_kit_id ON kit_componentes (kit_id)"},
        {"idx_promocion_productos_promocion_id",
         "CREATE INDEX idx_promocion_productos_promocion_id ON promocion_productos (promocion_id)"},
        {"idx_clientes_nombre", "CREATE INDEX idx_clientes_nombre ON clientes (nombre)"},
        {"idx_clientes_telefono", "CREATE INDEX idx_clientes_telefono ON clientes (telefono)"},
        {"idx_lotes_producto_id", "CREATE INDEX idx_lotes_producto_id ON lotes (producto_id)"},
        {"idx_turnos_dispositivo_id", "CREATE INDEX idx_turnos_dispositivo_id ON turnos (dispositivo_id)"},
        {"idx_ventas_dispositivo_id", "CREATE INDEX idx_ventas_dispositivo_id ON ventas (dispositivo_id)"},
        {"idx_ventas_turno_id", "CREATE INDEX idx_ventas_turno_id ON ventas (turno_id)"},
        {"idx_ventas_cliente_id", "CREATE INDEX idx_ventas_cliente_id ON ventas (cliente_id)"},
        {"idx_ventas_fecha", "CREATE INDEX idx_ventas_fecha ON ventas (fecha)"},
        {"idx_venta_lineas_venta_id", "CREATE INDEX idx_venta_lineas_venta_id ON venta_lineas (venta_id)"},
        {"idx_pagos_venta_id", "CREATE INDEX idx_pagos_venta_id ON pagos (venta_id)"},
        {"idx_compras_dispositivo_id", "CREATE INDEX idx_compras_dispositivo_id ON compras (dispositivo_id)"},
        {"idx_compras_proveedor_id", "CREATE INDEX idx_compras_proveedor_id ON compras (proveedor_id)"},
        {"idx_compras_fecha", "CREATE INDEX idx_compras_fecha ON compras (fecha)"},
        {"idx_compra_lineas_compra_id", "CREATE INDEX idx_compra_lineas_compra_id ON compra_lineas (compra_id)"},
        {"idx_pagos_proveedor_compra_id", "CREATE INDEX idx_pagos_proveedor_compra_id ON pagos_proveedor (compra_id)"},
        {"idx_abonos_cliente_cliente_id", "CREATE INDEX idx_abonos_cliente_cliente_id ON abonos_cliente (cliente_id)"},
        {"idx_abonos_cliente_dispositivo_id",
         "CREATE INDEX idx_abonos_cliente_dispositivo_id ON abonos_cliente (dispositivo_id)"},
        {"idx_abonos_cliente_turno_id", "CREATE INDEX idx_abonos_cliente_turno_id ON abonos_cliente (turno_id)"},
        {"idx_abonos_cliente_fecha", "CREATE INDEX idx_abonos_cliente_fecha ON abonos_cliente (fecha)"},
        {"idx_movimientos_producto_id", "CREATE INDEX idx_movimientos_producto_id ON movimientos (producto_id)"},
        {"idx_movimientos_documento_id", "CREATE INDEX idx_movimientos_documento_id ON movimientos (documento_id)"},
        {"idx_movimientos_caja_turno_id", "CREATE INDEX idx_movimientos_caja_turno_id ON movimientos_caja (turno_id)"},
        {"idx_bitacora_dispositivo_id", "CREATE INDEX idx_bitacora_dispositivo_id ON bitacora (dispositivo_id)"},
        {"idx_bitacora_usuario_id", "CREATE INDEX idx_bitacora_usuario_id ON bitacora (usuario_id)"},
        {"idx_bitacora_fecha", "CREATE INDEX idx_bitacora_fecha ON bitacora (fecha)"},
        {"idx_existencias_producto_id", "CREATE INDEX idx_existencias_producto_id ON existencias (producto_id)"},
        {"idx_bandeja_salida_creado_en", "CREATE INDEX idx_bandeja_salida_creado_en ON bandeja_salida (creado_en)"},
        {"idx_bandeja_salida_enviado_en", "CREATE INDEX idx_bandeja_salida_enviado_en ON bandeja_salida (enviado_en)"},
        {"idx_catalogo_base_nombre", "CREATE INDEX idx_catalogo_base_nombre ON catalogo_base (nombre)"},
        // Only the rows of other stores: a few, looked for at every change of store and on the link page.
        {"idx_bandeja_salida_tienda",
         "CREATE INDEX idx_bandeja_salida_tienda ON bandeja_salida (tienda, tabla) WHERE tienda IS NOT NULL",
         kVersionTiendas},
        // Only the rows going up again, by their marks: read first, in that order, by every upload.
        {"idx_bandeja_salida_marca",
         "CREATE INDEX idx_bandeja_salida_marca ON bandeja_salida (marca) WHERE marca IS "
         "NOT NULL",
         kVersionTiendas},
        // Only the linked store's rows waiting to go up, by their row: whether a row already waits is one look-up,
        // never a walk over everything waiting.
        {"idx_bandeja_salida_espera",
         "CREATE INDEX idx_bandeja_salida_espera ON bandeja_salida (registro_id, tabla) WHERE tienda IS NULL AND "
         "enviado_en IS NULL",
         kVersionEsperas},
        // Only the rows waiting for other stores: a few, read after every commit and at every upload.
        {"idx_bandeja_salida_espera_ajena",
         "CREATE INDEX idx_bandeja_salida_espera_ajena ON bandeja_salida (enviado_en, tienda, tabla, registro_id) "
         "WHERE tienda IS NOT NULL AND enviado_en IS NULL",
         kVersionEsperas},
    };
    return indices;
}

const Indice& indiceEsquema(const QString& nombre) {
    for (const auto& i : indicesEsquema()) {
        if (nombre == QLatin1String(i.nombre)) {
            return i;
        }
    }
    throw ErrorEstado(QStringLiteral("El índice %1 no existe en el esquema.").arg(nombre));
}

// Makes two triggers per catalogue table, one after INSERT and one after UPDATE; deletes queue
// nothing. From kVersionTiendas on, the queued row also carries the store found in
// registros_ajenos, or NULL when the row isn't listed there. Because of IF NOT EXISTS, a trigger
// already present keeps its old body: moving a database to the form with the store needs
// quitarDisparadoresCatalogo first.
std::vector<QString> sentenciasDisparadoresCatalogo(int version) {
    std::vector<QString> sentencias;
    const struct {
        const char* sufijo;
        const char* evento;
    } clases[] = {{"alta", "INSERT"}, {"cambio", "UPDATE"}};
    // The column list and the VALUES list both depend on this flag and must change together.
    // Before kVersionTiendas neither the tienda column nor the registros_ajenos table exists, and
    // a trigger naming them would make the catalogue write that fires it fail.
    const bool conTienda = version >= kVersionTiendas;
    for (const TablaSalida t : kTablasCatalogo) {
        const QString tabla = codigo(t);
        for (const auto& clase : clases) {
            // The WHEN clause holds the queueing back only while aplicando_bajada is exactly '1'.
            // A missing setting or a NULL value becomes '0' through COALESCE, so the row is
            // queued; without it the comparison would give NULL and the trigger would stay silent.
            sentencias.push_back(
                QStringLiteral("CREATE TRIGGER IF NOT EXISTS sync_") + tabla + QLatin1Char('_') +
                QLatin1String(clase.sufijo) + QStringLiteral(" AFTER ") + QLatin1String(clase.evento) +
                QStringLiteral(" ON ") + tabla + QStringLiteral(" WHEN ") +
                QStringLiteral(
                    "COALESCE((SELECT valor FROM configuracion WHERE clave = 'aplicando_bajada'), '0') <> '1'") +
                QStringLiteral(" BEGIN INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en") +
                (conTienda ? QStringLiteral(", tienda") : QString()) + QStringLiteral(") VALUES (") + kIdAleatorio +
                QStringLiteral(", '") + tabla + QStringLiteral("', NEW.id, ") + kAhoraUtc +
                (conTienda ? QStringLiteral(", (SELECT tienda FROM registros_ajenos WHERE registro_id = NEW.id)")
                           : QString()) +
                QStringLiteral("); END"));
        }
    }
    return sentencias;
}

void crearDisparadoresCatalogo(Conexion& c, int version) {
    for (const auto& s : sentenciasDisparadoresCatalogo(version)) {
        c.ejecutarVarias(s);
    }
}

// The suffixes must match those in sentenciasDisparadoresCatalogo, or a trigger would be left
// behind. IF EXISTS lets this run on a database that has none of them.
void quitarDisparadoresCatalogo(Conexion& c) {
    for (const TablaSalida t : kTablasCatalogo) {
        for (const char* sufijo : {"alta", "cambio"}) {
            c.ejecutarVarias(QStringLiteral("DROP TRIGGER IF EXISTS sync_") + codigo(t) + QLatin1Char('_') +
                             QLatin1String(sufijo) + QLatin1Char(';'));
        }
    }
}

// One INSERT per catalogue table, queueing all its rows when soloSi is empty. Otherwise soloSi is
// a condition on the alias x, with %1 standing for the table's name: b.tabla = '%1' becomes
// b.tabla = 'productos' for productos. Nothing here looks for rows already waiting, so a second
// run queues them again unless soloSi excludes them. The tienda column is not named, so the
// statements also fit a bandeja_salida that lacks it.
std::vector<QString> sentenciasRellenoBandeja(const QString& soloSi) {
    std::vector<QString> sentencias;
    for (const TablaSalida t : kTablasCatalogo) {
        const QString tabla = codigo(t);
        sentencias.push_back(QStringLiteral("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) SELECT ") +
                             kIdAleatorio + QStringLiteral(", '") + tabla + QStringLiteral("', id, ") + kAhoraUtc +
                             QStringLiteral(" FROM ") + tabla +
                             (soloSi.isEmpty() ? QString() : QStringLiteral(" x WHERE ") + soloSi.arg(tabla)));
    }
    return sentencias;
}

// The version is the first one that has the column. A column missing from this list counts as
// present in every version that has its table, so a new column in a descriptor needs an entry here
// too. The entries need no order, since existia looks through them all.
const std::vector<ColumnaAgregada>& columnasAgregadas() {
    static const std::vector<ColumnaAgregada> columnas{
        {3, "productos", "categoria"},
        {3, "productos", "precio_libre"},
        {3, "productos", "sin_inventario"},
        {3, "venta_lineas", "descripcion"},
        {3, "clientes", "tipo"},
        {3, "clientes", "domicilio"},
        {3, "clientes", "notas"},
        {4, "catalogo_base", "imagen"},
        {7, "productos", "lleva_adicional"},
        {7, "productos", "ganancia_en"},
        {7, "venta_lineas", "adicional"},
        {7, "ventas", "adicional"},
        {6, "productos", "requiere_receta"},
        {6, "productos", "antibiotico"},
        {6, "productos", "registro_sanitario"},
        {6, "ventas", "receta_medico"},
        {6, "ventas", "receta_cedula"},
        {6, "ventas", "receta_especialidad"},
        {6, "ventas", "receta_paciente"},
        {8, "bandeja_salida", "apartado"},
        {kVersionTiendas, "bandeja_salida", "tienda"},
        {kVersionTiendas, "bandeja_salida", "marca"},
    };
    return columnas;
}

// Tables that came later are tested first, so none of their columns exist before them either. For
// productos.categoria, added in 3, version 2 gives false and version 3 gives true. A name no rule
// mentions gives true, even when no such table or column exists.
bool existia(int version, const QString& tabla, const QString& columna) {
    if (tabla == QLatin1String(FotosProductoTable::descriptor().nombre) && version < kVersionFotos) {
        return false;
    }
    if (tabla == QLatin1String(RegistrosAjenosTable::descriptor().nombre) && version < kVersionTiendas) {
        return false;
    }
    for (const auto& a : columnasAgregadas()) {
        if (version < a.version && tabla == QLatin1String(a.tabla) && columna == QLatin1String(a.columna)) {
            return false;
        }
    }
    return true;
}

void crearEsquema(Conexion& c, int version) {
    for (const auto* t : tablasEsquema()) {
        const QString tabla = QString::fromUtf8(t->nombre);
        if (!existia(version, tabla)) {
            continue;
        }
        // Works on a copy, because the descriptor is shared by the whole program and must keep all
        // its columns. The columns kept stay in the descriptor's order.
        DescriptorTabla deVersion = *t;
        deVersion.columnas.clear();
        for (const auto& col : t->columnas) {
            if (existia(version, tabla, QString::fromUtf8(col.sql))) {
                deVersion.columnas.push_back(col);
            }
        }
        c.ejecutarVarias(deVersion.crearTabla());
    }
    for (const auto& i : indicesEsquema()) {
        if (version >= i.desde) {
            c.ejecutarVarias(QString::fromUtf8(i.sql));
        }
    }
    // Triggers come last, and they get the version as well, so their bodies name only the columns
    // this layout has.
    if (version >= kVersionDisparadores) {
        crearDisparadoresCatalogo(c, version);
    }
}

} // namespace pos::db
