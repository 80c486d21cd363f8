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

void agregarColumnas(Conexion& c, std::initializer_list<ColumnaRef> columnas) {
    for (const auto& col : columnas) {
        agregarColumna(c, col);
    }
}

} // namespace

void actualizarEsquema(Conexion& c, int desde) {
    // Each step runs when the file is older than its bound, always in this order: the step bounded by 7 comes
    // before the one bounded by 6.
    if (desde < 2) {
        c.ejecutarVarias(FotosProductoTable::descriptor().crearTabla());
    }
    if (desde < 3) {
        agregarColumna(c, ProductosTable::c::categoria);
        c.ejecutarVarias(QString::fromUtf8(indiceEsquema(QStringLiteral("idx_productos_categoria")).sql));
        agregarColumnas(c, {ProductosTable::c::precioLibre, ProductosTable::c::sinInventario,
                            VentaLineasTable::c::descripcion, ClientesTable::c::tipo, ClientesTable::c::domicilio,
                            ClientesTable::c::notas});
    }
    if (desde < 4) {
        agregarColumna(c, CatalogoBaseTable::c::imagen);
    }
    if (desde < 5) {
        // The triggers arrive with this version: every catalogue row already stored is queued once, so that the
        // till sends its whole catalogue at its next upload.
        crearDisparadoresCatalogo(c);
        for (const auto& s : sentenciasRellenoBandeja()) {
            c.ejecutarVarias(s);
        }
    }
    if (desde < 7) {
        agregarColumnas(c, {ProductosTable::c::llevaAdicional, ProductosTable::c::gananciaEn,
                            VentaLineasTable::c::adicional, VentasTable::c::adicional});
    }
    if (desde < 6) {
        agregarColumnas(c, {ProductosTable::c::requiereReceta, ProductosTable::c::antibiotico,
                            ProductosTable::c::registroSanitario, VentasTable::c::recetaMedico,
                            VentasTable::c::recetaCedula, VentasTable::c::recetaEspecialidad,
                            VentasTable::c::recetaPaciente});
    }
    if (desde < 8) {
        agregarColumna(c, BandejaSalidaTable::c::apartado);
    }
}

} // namespace pos::db
