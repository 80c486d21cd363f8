#include "db/conexion.h"
#include "db/esquema.h"
#include "db/tablas.h"
#include "dominio/errores.h"

namespace pos::db {

namespace {

// "ALTER TABLE ... ADD COLUMN" with the column's definition exactly as a new file's CREATE TABLE writes it; the
// existing rows take its default, or NULL.
void agregarColumna(Conexion& c, ColumnaRef columna) {
    const DescriptorTabla& t = tablaEsquema(QString::fromUtf8(columna.tabla));
    const int i = t.indice(QString::fromUtf8(columna.columna));
    if (i < 0) {
        throw ErrorEstado(QStringLiteral("La columna %1 no existe en la tabla %2.")
                              .arg(QString::fromUtf8(columna.columna), QString::fromUtf8(columna.tabla)));
    }
    c.ejecutarVarias(QStringLiteral("ALTER TABLE \"") + QString::fromUtf8(t.nombre) + QStringLiteral("\" ADD COLUMN ") +
                     t.columnas[static_cast<size_t>(i)].definicion() + QLatin1Char(';'));
}

// The columns that the step to `version` adds, in their order.
void agregarColumnasDe(Conexion& c, int version) {
    for (const auto& a : columnasAgregadas()) {
        if (a.version == version) {
            agregarColumna(c, ColumnaRef{a.tabla, a.columna});
        }
    }
}

} // namespace

void actualizarEsquema(Conexion& c, int desde) {
    // Each step runs when the file is older than its bound, always in this order: the step bounded by 7 comes
    // before the one bounded by 6, then the outbox's "apartado" (8), the stores of its rows (9) and the indexes of
    // the waiting rows (10).
    for (const int paso :
         {kVersionFotos, kVersionIndiceCategoria, 4, kVersionDisparadores, 7, 6, 8, kVersionTiendas, kVersionEsperas}) {
        if (desde >= paso) {
            continue;
        }
        if (paso == kVersionFotos) {
            c.ejecutarVarias(FotosProductoTable::descriptor().crearTabla());
        }
        agregarColumnasDe(c, paso);
        if (paso == kVersionIndiceCategoria) {
            c.ejecutarVarias(QString::fromUtf8(indiceEsquema(QStringLiteral("idx_productos_categoria")).sql));
        }
        if (paso == kVersionDisparadores) {
            // The triggers arrive with this version: every catalogue row already stored is queued once, so that
            // the till sends its whole catalogue at its next upload.
            crearDisparadoresCatalogo(c, kVersionTiendas - 1); // as they were until the stores of the rows
            for (const auto& s : sentenciasRellenoBandeja()) {
                c.ejecutarVarias(s);
            }
        }
        if (paso == kVersionTiendas) {
            c.ejecutarVarias(RegistrosAjenosTable::descriptor().crearTabla());
            for (const char* indice : {"idx_bandeja_salida_tienda", "idx_bandeja_salida_marca"}) {
                c.ejecutarVarias(QString::fromUtf8(indiceEsquema(QString::fromLatin1(indice)).sql));
            }
            // An empty sending time was a row going up again: it now waits like a row never sent (its earlier mark
            // was lost when it was emptied).
            c.ejecutarVarias(QStringLiteral("UPDATE bandeja_salida SET enviado_en = NULL WHERE enviado_en = '';"));
            quitarDisparadoresCatalogo(c);
            crearDisparadoresCatalogo(c);
        }
        if (paso == kVersionEsperas) {
            for (const char* indice : {"idx_bandeja_salida_espera", "idx_bandeja_salida_espera_ajena"}) {
                c.ejecutarVarias(QString::fromUtf8(indiceEsquema(QString::fromLatin1(indice)).sql));
            }
        }
    }
}

} // namespace pos::db
