/*
 * Keeps the list of tables in one macro that takes another macro, T, and applies it to each
 * accessor and table object pair. Whoever expands POS_TABLAS decides what a pair turns into, so
 * one list can serve several kinds of generated code and they cannot drift apart. Here it is
 * expanded once, to forward-declare the table objects in pos::db. An added table needs its line at
 * its place in the creation order, with a backslash on each line but the last.
 */
#pragma once

// Every table of the till's database, in creation order: T(accessor, table object). The table objects are only
// declared here, so that BaseDatos can name an accessor per table without any table's columns: a file that uses a
// table includes its family header (db/tablas_<family>.h) and db/tabla_bd.h; db/tablas.h brings every family.
#define POS_TABLAS(T)                                                                                                  \
    T(gruposVariantes, GruposVariantesTable)                                                                           \
    T(productos, ProductosTable)                                                                                       \
    T(kitComponentes, KitComponentesTable)                                                                             \
    T(promociones, PromocionesTable)                                                                                   \
    T(promocionProductos, PromocionProductosTable)                                                                     \
    T(proveedores, ProveedoresTable)                                                                                   \
    T(clientes, ClientesTable)                                                                                         \
    T(lotes, LotesTable)                                                                                               \
    T(usuarios, UsuariosTable)                                                                                         \
    T(turnos, TurnosTable)                                                                                             \
    T(ventas, VentasTable)                                                                                             \
    T(ventaLineas, VentaLineasTable)                                                                                   \
    T(pagos, PagosTable)                                                                                               \
    T(compras, ComprasTable)                                                                                           \
    T(compraLineas, CompraLineasTable)                                                                                 \
    T(pagosProveedor, PagosProveedorTable)                                                                             \
    T(abonosCliente, AbonosClienteTable)                                                                               \
    T(movimientos, MovimientosTable)                                                                                   \
    T(movimientosCaja, MovimientosCajaTable)                                                                           \
    T(bitacora, BitacoraTable)                                                                                         \
    T(existencias, ExistenciasTable)                                                                                   \
    T(folios, FoliosTable)                                                                                             \
    T(bandejaSalida, BandejaSalidaTable)                                                                               \
    T(configuracion, ConfiguracionTable)                                                                               \
    T(catalogoBase, CatalogoBaseTable)                                                                                 \
    T(fotosProducto, FotosProductoTable)                                                                               \
    T(registrosAjenos, RegistrosAjenosTable)

namespace pos::db {

// Leaves `accesor` unused, since a declaration needs just the type. It says `struct` because
// POS_TABLA_DEF in db/tabla.h defines the table objects as structs. Until that definition is
// included, the name serves for pointers, references and function declarations, but not for
// reaching its members or creating an object.
#define POS_DECLARAR_TABLA(accesor, Def) struct Def;
// Expands to 27 declarations, the first being `struct GruposVariantesTable;`. The semicolon comes
// from the helper macro, so none follows here. The helper is undefined right after, so its name
// does not reach the files that include this header, while POS_TABLAS stays defined for them.
POS_TABLAS(POS_DECLARAR_TABLA)
#undef POS_DECLARAR_TABLA

} // namespace pos::db
