#pragma once

#include "db/codigo.h"
#include "db/tabla.h"
#include "dominio/codigos_tienda.h"

#include <algorithm>
#include <array>
#include <optional>

namespace pos::db {

using ::pos::AccionBitacora;

// The audit log: rows are only ever inserted, each queued for upload by the call that writes it.
#define POS_COLUMNAS_BITACORA(C)                                                                                       \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(dispositivoId, "dispositivo_id", Texto, NoNulo, LargoExacto(36))                                                 \
    C(usuarioId, "usuario_id", Texto, Nulo, LargoExacto(36))                                                           \
    C(accion, "accion", Texto, NoNulo, LargoMaximo(32))                                                                \
    C(detalle, "detalle", Texto, Nulo)                                                                                 \
    C(referenciaId, "referencia_id", Texto, Nulo, LargoExacto(36))                                                     \
    C(fecha, "fecha", Texto, NoNulo)
POS_TABLA(EventoBitacora, BitacoraCompanion, BitacoraTable, "bitacora", POS_COLUMNAS_BITACORA, "id")

// The last folio number given per kind of document, under the series it was given in.
#define POS_COLUMNAS_FOLIOS(C)                                                                                         \
    C(documento, "documento", Texto, NoNulo, LargoMaximo(16))                                                          \
    C(serie, "serie", Texto, NoNulo, LargoMaximo(8))                                                                   \
    C(ultimo, "ultimo", Entero, NoNulo, Defecto("0"))
POS_TABLA(Folio, FoliosCompanion, FoliosTable, "folios", POS_COLUMNAS_FOLIOS, "documento")

// The sync outbox: one row per change of one uploaded record. Sent rows are kept (the customer balance reads
// them); only the unsent rows of removed products are ever deleted. `apartado` holds the server's reason when it
// refused the row on its own: the row stays unsent, is not sent again, and the sync status counts it. `tienda` is
// the store the row belongs to while the till is linked to another one (NULL: the linked store). `enviado_en` is the
// mark of the upload that first took the row at its store; `marca` keeps that mark while the row waits to go up
// again because its store was put back from a copy that lacks it (see sync/marcas.h).
#define POS_COLUMNAS_BANDEJA_SALIDA(C)                                                                                 \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(tabla, "tabla", Texto, NoNulo, LargoMaximo(32))                                                                  \
    C(registroId, "registro_id", Texto, NoNulo, LargoExacto(36))                                                       \
    C(creadoEn, "creado_en", Texto, NoNulo)                                                                            \
    C(enviadoEn, "enviado_en", Texto, Nulo)                                                                            \
    C(apartado, "apartado", Texto, Nulo)                                                                               \
    C(tienda, "tienda", Texto, Nulo, LargoMaximo(32))                                                                  \
    C(marca, "marca", Texto, Nulo)
POS_TABLA(SalidaPendiente, BandejaSalidaCompanion, BandejaSalidaTable, "bandeja_salida", POS_COLUMNAS_BANDEJA_SALIDA,
          "id")

// The catalogue rows that belong to another store than the one the till is linked to (downloaded from it, or made
// here while linked to it): an edit made here of one of them is queued for that store, never for the linked one.
#define POS_COLUMNAS_REGISTROS_AJENOS(C)                                                                               \
    C(registroId, "registro_id", Texto, NoNulo, LargoExacto(36))                                                       \
    C(tienda, "tienda", Texto, NoNulo, LargoMaximo(32))
POS_TABLA(RegistroAjeno, RegistrosAjenosCompanion, RegistrosAjenosTable, "registros_ajenos",
          POS_COLUMNAS_REGISTROS_AJENOS, "registro_id")

// `folios`.`documento`.
#define POS_DOCUMENTOS_FOLIO(X) X(venta, "venta") X(abono, "abono")
POS_CODIGOS(DocumentoFolio, POS_DOCUMENTOS_FOLIO)

// `bandeja_salida`.`tabla`: the uploaded tables, in the order the upload sends them. The first nine are the
// catalogue tables, queued by triggers; the others are queued by the operations that write them.
#define POS_TABLAS_SALIDA(X)                                                                                           \
    X(gruposVariantes, "grupos_variantes")                                                                             \
    X(productos, "productos")                                                                                          \
    X(kitComponentes, "kit_componentes")                                                                               \
    X(promociones, "promociones")                                                                                      \
    X(promocionProductos, "promocion_productos")                                                                       \
    X(proveedores, "proveedores")                                                                                      \
    X(clientes, "clientes")                                                                                            \
    X(lotes, "lotes")                                                                                                  \
    X(usuarios, "usuarios")                                                                                            \
    X(turnos, "turnos")                                                                                                \
    X(ventas, "ventas")                                                                                                \
    X(ventaLineas, "venta_lineas")                                                                                     \
    X(pagos, "pagos")                                                                                                  \
    X(compras, "compras")                                                                                              \
    X(compraLineas, "compra_lineas")                                                                                   \
    X(pagosProveedor, "pagos_proveedor")                                                                               \
    X(abonosCliente, "abonos_cliente")                                                                                 \
    X(movimientos, "movimientos")                                                                                      \
    X(movimientosCaja, "movimientos_caja")                                                                             \
    X(bitacora, "bitacora")
POS_CODIGOS(TablaSalida, POS_TABLAS_SALIDA)

// The catalogue tables, whose inserts and updates the database itself queues.
inline constexpr std::array<TablaSalida, 9> kTablasCatalogo{TablaSalida::gruposVariantes,
                                                            TablaSalida::productos,
                                                            TablaSalida::kitComponentes,
                                                            TablaSalida::promociones,
                                                            TablaSalida::promocionProductos,
                                                            TablaSalida::proveedores,
                                                            TablaSalida::clientes,
                                                            TablaSalida::lotes,
                                                            TablaSalida::usuarios};

namespace detalle {
constexpr bool mismoNombre(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
} // namespace detalle

// Whether the database itself queues this table's rows (a catalogue table).
constexpr bool esTablaCatalogo(TablaSalida tabla) {
    return std::find(kTablasCatalogo.begin(), kTablasCatalogo.end(), tabla) != kTablasCatalogo.end();
}

// The outbox code of a table by its definition; none for a table that is not uploaded.
template <class D> constexpr std::optional<TablaSalida> salidaDe() {
    for (const auto& d : CodigosDe<TablaSalida>::k) {
        if (detalle::mismoNombre(d.codigo, D::kTabla)) {
            return d.valor;
        }
    }
    return std::nullopt;
}

// Whether the operations writing this table must queue its rows themselves: uploaded, and not a catalogue table.
template <class D> constexpr bool encoladaPorOperacion() {
    constexpr auto salida = salidaDe<D>();
    return salida.has_value() && !esTablaCatalogo(*salida);
}

} // namespace pos::db
