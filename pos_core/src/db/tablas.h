#pragma once

// Every table of the till's database, in creation order: T(accessor, table object).
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_catalogo_base.h"
#include "db/tablas_clientes.h"
#include "db/tablas_compras.h"
#include "db/tablas_configuracion.h"
#include "db/tablas_inventario.h"
#include "db/tablas_promociones.h"
#include "db/tablas_usuarios.h"
#include "db/tablas_ventas.h"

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
    T(fotosProducto, FotosProductoTable)
