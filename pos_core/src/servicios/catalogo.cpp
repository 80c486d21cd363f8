#include "servicios/catalogo.h"

#include "db/caches.h"
#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_catalogo_base.h"
#include "db/tablas_inventario.h"
#include "db/tablas_ventas.h"
#include "dominio/dinero.h"
#include "dominio/ids.h"
#include "dominio/impuestos.h"
#include "dominio/texto.h"
#include "servicios/bandeja.h"
#include "servicios/negocio.h"

#include <QRegularExpression>

namespace pos {

using db::ProductosTable;

namespace {

constexpr qsizetype kTrozo = 500;

// A product this store offers: another store's row that this till still holds is none of its products.
db::Condicion productoDeEstaTienda() {
    return db::deEstaTienda(ProductosTable::c::id);
}

// The one product of this store whose `columna` ("código", "PLU") is `valor` and that meets `ademas`, or none. Two
// that share it (made on two tills of the store before either synced) are named, so that the owner knows which to
// fix; neither is taken.
std::optional<db::Producto> elUnicoCon(db::BaseDatos& datos, db::ColumnaRef columna, const QString& que,
                                       const QString& valor, const db::Condicion& ademas = {}) {
    auto hallados = datos.productos().lista(db::igual(columna, valor) && ademas && productoDeEstaTienda(),
                                            {db::asc(ProductosTable::c::rowid)}, 3);
    if (hallados.size() <= 1) {
        return hallados.empty() ? std::nullopt : std::optional(std::move(hallados.front()));
    }
    const QString nombres = hallados.size() == 2 ? hallados[0].nombre + QStringLiteral(" y ") + hallados[1].nombre
                                                 : hallados[0].nombre + QStringLiteral(", ") + hallados[1].nombre +
                                                       QStringLiteral(" y otros");
    throw ErrorEstado(
        QStringLiteral("El %1 %2 es de varios productos (%3): deja el %1 en uno solo").arg(que, valor, nombres));
}

// Runs f once per chunk of at most 500 ids, in their order.
template <class F> void porTrozos(const QStringList& ids, F&& f) {
    for (qsizetype i = 0; i < ids.size(); i += kTrozo) {
        f(db::Parametros(ids.begin() + i, ids.begin() + std::min(i + kTrozo, ids.size())));
    }
}

db::ProductosCompanion productoNuevo(const QString& nombre, qint64 precio, const OpcionesProducto& o,
                                     const QString& ahora) {
    return db::ProductosCompanion{.id = nuevoId(),
                                  .codigoBarras = textoLimpio(o.codigoBarras),
                                  .plu = o.plu,
                                  .nombre = nombre,
                                  .unidad = o.unidad,
                                  .precio = precio,
                                  .costo = o.costo,
                                  .tasaIva = o.tasaIva,
                                  .tasaIepsPb = qint64{o.tasaIepsPb},
                                  .manejaLotes = o.manejaLotes,
                                  .stockMinimo = o.stockMinimo,
                                  .categoria = textoLimpio(o.categoria),
                                  .precioLibre = o.precioLibre,
                                  .sinInventario = o.sinInventario,
                                  .requiereReceta = o.requiereReceta || o.antibiotico,
                                  .antibiotico = o.antibiotico,
                                  .registroSanitario = textoLimpio(o.registroSanitario),
                                  .llevaAdicional = o.llevaAdicional,
                                  .gananciaEn = normalizarGananciaEn(o.gananciaEn),
                                  .actualizadoEn = ahora};
}

// The VAT code the business gives its new products; "16" when the stored one is no VAT code.
QString ivaDeProductosNuevos(db::BaseDatos& datos) {
    const QString iva = leerPreferencias(datos).ivaPorOmision;
    try {
        tasaIvaDesdeCodigo(iva);
        return iva;
    } catch (const ErrorArgumento&) {
        return codigo(TasaIva::general);
    }
}

// A product counts as used as soon as any row of these tables names it. Each subquery runs once, not per product.
const QString kSqlSinUsar = QStringLiteral(
    "SELECT \"productos\".\"id\" AS id FROM productos WHERE precio = 0 AND precio_libre = 0 AND es_kit = 0 "
    "AND grupo_id IS NULL AND id <> ? "
    "AND id NOT IN (SELECT producto_id FROM venta_lineas) "
    "AND id NOT IN (SELECT producto_id FROM compra_lineas) "
    "AND id NOT IN (SELECT producto_id FROM movimientos) "
    "AND id NOT IN (SELECT producto_id FROM lotes) "
    "AND id NOT IN (SELECT producto_id FROM promocion_productos WHERE producto_id IS NOT NULL) "
    "AND id NOT IN (SELECT kit_id FROM kit_componentes) "
    "AND id NOT IN (SELECT componente_id FROM kit_componentes) "
    "AND id NOT IN (SELECT producto_id FROM existencias WHERE cantidad <> 0)");

// The full-text query that asks for the three-character pieces of the text ("leche": "lec" AND "ech" AND "che"),
// at most 16 of them (a few narrow as well as all); empty for a text of fewer than three characters, which the index
// cannot narrow. A piece holding a NUL (a pasted or scanned text can bring one) is left out: the full-text query
// language ends a string there; the search's own comparison still decides.
QString trigramas(const QString& texto) {
    const QList<uint> letras = texto.toUcs4();
    QStringList piezas;
    for (qsizetype i = 0; i + 3 <= letras.size() && piezas.size() < 16; ++i) {
        if (letras[i] == 0 || letras[i + 1] == 0 || letras[i + 2] == 0) {
            continue;
        }
        const QString pieza = QString::fromUcs4(reinterpret_cast<const char32_t*>(letras.constData() + i), 3);
        const QString entre =
            QLatin1Char('"') + QString(pieza).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        if (!piezas.contains(entre)) {
            piezas << entre;
        }
    }
    return piezas.join(QStringLiteral(" AND "));
}

} // namespace

void validarValoresProducto(qint64 precio, qint64 costo, const QString& tasaIva, qint64 tasaIepsPb) {
    exigirImporte(precio);
    if (costo < 0) {
        throw ErrorArgumento(QStringLiteral("El costo no puede ser negativo"));
    }
    exigirImporte(costo);
    tasaIvaDesdeCodigo(tasaIva);
    if (tasaIepsPb < 0 || tasaIepsPb > kMaximoIepsPb) {
        throw ErrorArgumento(QStringLiteral("IEPS inválido"));
    }
}

QString normalizarGananciaEn(const QString& gananciaEn) {
    return db::codigo(gananciaEn == db::codigo(db::GananciaEn::pesos) ? db::GananciaEn::pesos : db::GananciaEn::pct);
}

db::Producto exigirProducto(db::BaseDatos& datos, const QString& id) {
    auto producto = datos.productos().unicaONinguna(db::igual(ProductosTable::c::id, id));
    if (!producto) {
        throw ErrorArgumento(QStringLiteral("Producto inexistente: ") + id);
    }
    return std::move(*producto);
}

void exigirCodigoLibre(db::BaseDatos& datos, const QString& codigo, const std::optional<QString>& propioId) {
    // Another store's product may hold the code: it is no product of this store.
    db::Condicion donde = db::igual(ProductosTable::c::codigoBarras, codigo) && productoDeEstaTienda();
    if (propioId) {
        donde = donde && db::distinto(ProductosTable::c::id, *propioId);
    }
    const auto otros = datos.productos().lista(donde, {db::asc(ProductosTable::c::rowid)}, 1);
    if (!otros.empty()) {
        throw ErrorArgumento(QStringLiteral("El código ") + codigo + QStringLiteral(" ya es de ") +
                             otros.front().nombre);
    }
}

db::ProductosCompanion ServicioCatalogo::productoNuevoComprobado(const Sesion& sesion, const QString& nombre,
                                                                 qint64 precio, const OpcionesProducto& opciones,
                                                                 const QString& actualizadoEn) {
    sesion.exigir(Permiso::administrarCatalogo);
    validarValoresProducto(precio, opciones.costo, opciones.tasaIva, opciones.tasaIepsPb);
    exigirCantidad(opciones.stockMinimo);
    return productoNuevo(nombre, precio, opciones, actualizadoEn);
}

db::Producto ServicioCatalogo::crearProducto(const Sesion& sesion, const QString& nombre, qint64 precio,
                                             const OpcionesProducto& opciones) {
    const auto fila = productoNuevoComprobado(sesion, nombre, precio, opciones, fechaHoraIso(m_reloj()));
    return m_datos.transaccion([&] {
        if (fila.codigoBarras.valor()) {
            exigirCodigoLibre(m_datos, *fila.codigoBarras.valor());
        }
        return m_datos.productos().insertarDevolviendo(fila);
    });
}

db::Producto ServicioCatalogo::actualizar(const Sesion& sesion, const QString& id, qint64 precio,
                                          const CambiosProducto& cambios) {
    sesion.exigir(Permiso::administrarCatalogo);
    if (cambios.nombre && cambios.nombre->trimmed().isEmpty()) {
        throw ErrorArgumento(QStringLiteral("El producto necesita nombre"));
    }
    const auto porId = db::igual(ProductosTable::c::id, id);
    return m_datos.transaccion([&] {
        const bool libre = cambios.precioLibre ? *cambios.precioLibre : m_datos.productos().unica(porId).precioLibre;
        if (precio < 0 || (precio == 0 && !libre) || (cambios.costo && *cambios.costo < 0) ||
            (cambios.stockMinimo && *cambios.stockMinimo < 0)) {
            throw ErrorArgumento(QStringLiteral("Precio, costo o mínimo inválidos"));
        }
        exigirImporte(precio);
        exigirImporte(cambios.costo.value_or(0));
        exigirCantidad(cambios.stockMinimo.value_or(0));
        if (cambios.tasaIva) {
            tasaIvaDesdeCodigo(*cambios.tasaIva);
        }
        if (cambios.tasaIepsPb && (*cambios.tasaIepsPb < 0 || *cambios.tasaIepsPb > kMaximoIepsPb)) {
            throw ErrorArgumento(QStringLiteral("IEPS inválido"));
        }
        db::ProductosCompanion p{.precio = precio, .actualizadoEn = fechaHoraIso(m_reloj())};
        if (cambios.codigoBarras) {
            const auto codigo = textoLimpio(cambios.codigoBarras);
            if (codigo) {
                exigirCodigoLibre(m_datos, *codigo, id);
            }
            p.codigoBarras = codigo;
        }
        if (cambios.nombre) {
            p.nombre = cambios.nombre->trimmed();
        }
        if (cambios.costo) {
            p.costo = *cambios.costo;
        }
        if (cambios.stockMinimo) {
            p.stockMinimo = *cambios.stockMinimo;
        }
        if (cambios.activo) {
            p.activo = *cambios.activo;
        }
        if (cambios.categoria) {
            p.categoria = textoLimpio(cambios.categoria);
        }
        if (cambios.precioLibre) {
            p.precioLibre = *cambios.precioLibre;
        }
        if (cambios.sinInventario) {
            p.sinInventario = *cambios.sinInventario;
        }
        if (cambios.antibiotico) {
            p.antibiotico = *cambios.antibiotico;
        }
        // An antibiotic always requires a prescription.
        if (cambios.requiereReceta || cambios.antibiotico.value_or(false)) {
            p.requiereReceta = cambios.requiereReceta.value_or(false) || cambios.antibiotico.value_or(false);
        }
        if (cambios.registroSanitario) {
            p.registroSanitario = textoLimpio(cambios.registroSanitario);
        }
        if (cambios.llevaAdicional) {
            p.llevaAdicional = *cambios.llevaAdicional;
        }
        if (cambios.gananciaEn) {
            p.gananciaEn = normalizarGananciaEn(*cambios.gananciaEn);
        }
        if (cambios.tasaIva) {
            p.tasaIva = *cambios.tasaIva;
        }
        if (cambios.tasaIepsPb) {
            p.tasaIepsPb = *cambios.tasaIepsPb;
        }
        m_datos.productos().actualizar(p, porId);
        return m_datos.productos().unica(porId);
    });
}

db::Condicion ServicioCatalogo::nombreOCategoria(const QString& buscado) {
    db::Condicion donde =
        db::contiene(ProductosTable::c::nombre, buscado) || db::contiene(ProductosTable::c::categoria, buscado);
    // With three characters or more, the name index gives the few products that hold every three-character piece
    // of the folded text; the comparison above still decides, so the matches are the same as reading every name.
    const QString candidatos = trigramas(buscado);
    if (!candidatos.isEmpty() && db::cacheLista(m_datos.conexion(), db::kCacheBusquedaProductos)) {
        donde = donde && db::Condicion{QStringLiteral("\"productos\".rowid IN (SELECT rowid FROM productos_busqueda "
                                                      "WHERE productos_busqueda MATCH ?)"),
                                       {candidatos}};
    }
    return donde;
}

std::vector<db::Producto> ServicioCatalogo::buscar(const QString& texto, int limite) {
    const db::Condicion donde = db::igual(ProductosTable::c::activo, true) &&
                                nombreOCategoria(plegarTexto(textoBusqueda(texto))) && productoDeEstaTienda();
    return m_datos.productos().lista(donde, {db::asc(ProductosTable::c::nombre), db::asc(ProductosTable::c::rowid)},
                                     limite);
}

PaginaProductos ServicioCatalogo::listar(const QString& texto, bool soloSinPrecio, int limite) {
    const QString limpio = textoBusqueda(texto);
    db::Condicion donde;
    if (!limpio.isEmpty()) {
        // A code is looked up whole: part of a barcode finds a product only through its name or category.
        donde = nombreOCategoria(plegarTexto(limpio)) || db::igual(ProductosTable::c::codigoBarras, limpio) ||
                db::igual(ProductosTable::c::plu, limpio);
    }
    if (soloSinPrecio) {
        donde = donde && db::igual(ProductosTable::c::precio, qint64{0});
    }
    donde = donde && productoDeEstaTienda();
    PaginaProductos pagina;
    pagina.productos = m_datos.productos().lista(
        donde, {db::asc(ProductosTable::c::nombre), db::asc(ProductosTable::c::rowid)}, limite);
    pagina.total = m_datos.productos().contar(ProductosTable::c::id, donde);
    return pagina;
}

std::optional<db::Producto> ServicioCatalogo::buscarPorCodigo(const QString& codigo) {
    // Codes are stored trimmed, so a scanner's or a paste's surrounding blanks must not hide the product.
    const auto limpio = textoLimpio(codigo);
    if (!limpio) {
        return std::nullopt;
    }
    return elUnicoCon(m_datos, ProductosTable::c::codigoBarras, QStringLiteral("código"), *limpio);
}

std::optional<db::Producto> ServicioCatalogo::buscarPorPlu(const QString& plu) {
    const auto activoCon = [this](const QString& p) {
        return elUnicoCon(m_datos, ProductosTable::c::plu, QStringLiteral("PLU"), p,
                          db::igual(ProductosTable::c::activo, true));
    };
    if (auto producto = activoCon(plu)) {
        return producto;
    }
    // At least one character stays: "000" is tried as "0".
    static const QRegularExpression cerosIniciales(QStringLiteral("^0+(?=.)"));
    return activoCon(QString(plu).remove(cerosIniciales));
}

db::Producto ServicioCatalogo::productoVentaRapida() {
    return m_datos.transaccion([&] {
        if (const auto id = m_datos.leerConfig(kClaveVentaRapida)) {
            // The one this till made while linked to another store is that store's: this store gets its own.
            if (auto producto = m_datos.productos().unicaONinguna(db::igual(ProductosTable::c::id, *id) &&
                                                                  productoDeEstaTienda())) {
                return *producto;
            }
        }
        // Every user who sells may need it, so no permission is asked. It is taxed as the business's new products
        // are: a shop whose goods go at 0 % does not charge 16 % on what it sells without a code.
        const auto producto =
            m_datos.productos().insertarDevolviendo(productoNuevo(QStringLiteral("Venta rápida"), 0,
                                                                  {.tasaIva = ivaDeProductosNuevos(m_datos),
                                                                   .categoria = QStringLiteral("Varios"),
                                                                   .precioLibre = true,
                                                                   .sinInventario = true},
                                                                  fechaHoraIso(m_reloj())));
        m_datos.guardarConfig(kClaveVentaRapida, producto.id);
        return producto;
    });
}

QStringList productosSinUsar(db::BaseDatos& datos, const std::optional<QStringList>& entre) {
    const QString ventaRapida = datos.leerConfig(kClaveVentaRapida).value_or(QString());
    QStringList ids;
    const auto consultar = [&](const db::Condicion& extra) {
        db::Parametros parametros{ventaRapida};
        parametros.insert(parametros.end(), extra.parametros.begin(), extra.parametros.end());
        // Another store's products are none of this store's to clear away.
        QString sql = kSqlSinUsar + QStringLiteral(" AND ") + db::sqlDeEstaTienda(QStringLiteral("productos.id"));
        if (!extra.vacia()) {
            sql += QStringLiteral(" AND ") + extra.sql;
        }
        for (const auto& fila : datos.seleccionar(sql, parametros)) {
            ids << fila.texto(QStringLiteral("id"));
        }
    };
    if (!entre) {
        consultar({});
    } else {
        porTrozos(*entre, [&](const db::Parametros& trozo) { consultar(db::en(ProductosTable::c::id, trozo)); });
    }
    return ids;
}

int borrarProductosSinUsar(db::BaseDatos& datos, const QStringList& ids) {
    return datos.transaccion([&] {
        int borrados = 0;
        porTrozos(productosSinUsar(datos, ids), [&](const db::Parametros& trozo) {
            const auto borrar = [&](const QString& tabla, const QString& donde, const db::Condicion& en) {
                return datos.actualizarRaw(QStringLiteral("DELETE FROM ") + tabla + QStringLiteral(" WHERE ") + donde +
                                               en.sql,
                                           en.parametros, {tabla});
            };
            borrar(QStringLiteral("fotos_producto"), {}, db::en(db::FotosProductoTable::c::productoId, trozo));
            borrar(QStringLiteral("existencias"), {}, db::en(db::ExistenciasTable::c::productoId, trozo));
            // Entries never sent go with their products, so the server never receives them.
            borrar(QStringLiteral("bandeja_salida"),
                   QStringLiteral("tabla = 'productos' AND ") + sinEnviar() + QStringLiteral(" AND "),
                   db::en(db::BandejaSalidaTable::c::registroId, trozo));
            borrados += borrar(QStringLiteral("productos"), {}, db::en(ProductosTable::c::id, trozo));
        });
        return borrados;
    });
}

bool ServicioCatalogo::esCodigoDeProducto(const QString& codigo) {
    return !m_datos.productos()
                .lista(db::igual(db::ProductosTable::c::codigoBarras, codigo) && productoDeEstaTienda(), {}, 1)
                .empty();
}

} // namespace pos
