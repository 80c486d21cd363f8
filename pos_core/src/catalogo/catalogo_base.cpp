/*
 * Keeps a preloaded product list in the database and creates store products from its entries.
 * leerCatalogoComprimido yields the CSV text that cargar parses, and cargar swaps the table's rows
 * and the version tag in one transaction. Searches and picture addresses then work from those
 * rows, while registration writes through ServicioCatalogo. The tag alone decides whether a load
 * happens, so a changed list is picked up only if kVersionCatalogoBase changes too.
 */
#include "catalogo/catalogo_base.h"

#include "catalogo/csv_lector.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_catalogo_base.h"
#include "dominio/errores.h"
#include "dominio/texto.h"
#include "servicios/catalogo.h"

#include <QFile>

#include <zlib.h>

#include <array>

namespace pos {

using db::CatalogoBaseTable;

namespace {

// Rows are written in slices of this size, which bounds both the pending rows held in memory and
// each bulk write.
constexpr qsizetype kRebanada = 1000;
// A decompressed catalogue larger than this is taken as damaged data, not as a catalogue.
constexpr qsizetype kMaxDescomprimido = qsizetype{512} * 1024 * 1024;

// The position of the first header field equal to the name; -1 when none is.
qsizetype posicion(const QStringList& encabezado, const char* nombre) {
    // The match is exact, including case and blanks: a header "Codigo" does not count as "codigo".
    return encabezado.indexOf(QLatin1String(nombre));
}

// The trimmed field at a position, or none when the column is missing, the row is shorter or the field is blank.
std::optional<QString> opcional(const QStringList& fila, qsizetype i) {
    if (i < 0 || i >= fila.size()) {
        return std::nullopt;
    }
    QString t = fila.at(i).trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

} // namespace

qint64 ServicioCatalogoBase::cargar(const QString& csv) {
    if (m_datos.leerConfig(kClaveVersionCatalogoBase) == kVersionCatalogoBase) {
        return cantidad();
    }
    const auto filas = leerCsv(csv);
    // Text without rows leaves table and tag as they were, so the next call tries to load again.
    if (filas.empty()) {
        return 0;
    }
    const QStringList& encabezado = filas.front();
    const qsizetype iCodigo = posicion(encabezado, "codigo");
    const qsizetype iNombre = posicion(encabezado, "nombre");
    // Only these two columns are required. Another missing column keeps position -1, which
    // opcional turns into none.
    if (iCodigo < 0 || iNombre < 0) {
        throw ErrorFormato(QStringLiteral("El catálogo base no tiene columnas codigo y nombre"));
    }
    const qsizetype iMarca = posicion(encabezado, "marca");
    const qsizetype iContenido = posicion(encabezado, "contenido");
    const qsizetype iCategoria = posicion(encabezado, "categoria");
    const qsizetype iIva = posicion(encabezado, "iva_sugerido");
    const qsizetype iImagen = posicion(encabezado, "imagen");

    m_datos.transaccion([&] {
        // Clearing first keeps entries that the new list dropped from surviving beside it.
        m_datos.catalogoBase().borrar({});
        std::vector<db::CatalogoBaseCompanion> rebanada;
        rebanada.reserve(kRebanada);
        const auto escribir = [&] {
            if (!rebanada.empty()) {
                m_datos.catalogoBase().insertarOActualizarLote(rebanada);
                rebanada.clear();
            }
        };
        for (size_t r = 1; r < filas.size(); ++r) {
            const QStringList& fila = filas[r];
            // Both required fields must exist before at() is used; a shorter row is skipped
            // instead of failing the whole load.
            if (fila.size() <= std::max(iCodigo, iNombre)) {
                continue;
            }
            const QString codigo = fila.at(iCodigo).trimmed();
            if (codigo.isEmpty()) {
                continue;
            }
            // The barcode and name are trimmed, and a blank or missing suggested rate becomes
            // "16".
            rebanada.push_back(db::CatalogoBaseCompanion{
                .codigo = codigo,
                .nombre = fila.at(iNombre).trimmed(),
                .marca = opcional(fila, iMarca),
                .contenido = opcional(fila, iContenido),
                .categoria = opcional(fila, iCategoria),
                .ivaSugerido = opcional(fila, iIva).value_or(QStringLiteral("16")),
                .imagen = opcional(fila, iImagen),
            });
            if (static_cast<qsizetype>(rebanada.size()) == kRebanada) {
                escribir();
            }
        }
        // Writes the remainder: 2300 valid rows go out as 1000, 1000 and these last 300.
        escribir();
        // Stored in the same transaction as the rows, so the tag can't announce a list that was
        // not fully written.
        m_datos.guardarConfig(kClaveVersionCatalogoBase, kVersionCatalogoBase);
    });
    return cantidad();
}

qint64 ServicioCatalogoBase::cantidad() {
    return m_datos.catalogoBase().contar(CatalogoBaseTable::c::codigo);
}

std::optional<db::EntradaCatalogoBase> ServicioCatalogoBase::buscar(const QString& codigo) {
    const QString c = codigo.trimmed();
    db::Parametros candidatos{c};
    // A 12-digit UPC-A code is the same number as the EAN-13 with a zero in front, and scanners
    // may report either: "012345678905" also looks for "0012345678905".
    if (c.size() == 12) {
        candidatos.emplace_back(QLatin1Char('0') + c);
    } else if (c.size() == 13 && c.startsWith(QLatin1Char('0'))) {
        candidatos.emplace_back(c.mid(1));
    }
    // Both forms may be stored; the code as scanned wins.
    const auto filas = m_datos.catalogoBase().lista(db::en(CatalogoBaseTable::c::codigo, candidatos));
    for (const auto& f : filas) {
        if (f.codigo == c) {
            return f;
        }
    }
    if (filas.empty()) {
        return std::nullopt;
    }
    // No row equals the scanned code here, so what was found is the other form.
    return filas.front();
}

std::vector<db::EntradaCatalogoBase> ServicioCatalogoBase::buscarTexto(const QString& texto, int limite) {
    const QString buscado = plegarTexto(textoBusqueda(texto));
    return m_datos.catalogoBase().lista(db::contiene(CatalogoBaseTable::c::nombre, buscado) ||
                                            db::contiene(CatalogoBaseTable::c::marca, buscado),
                                        {db::asc(CatalogoBaseTable::c::nombre)}, limite);
}

std::optional<QString> ServicioCatalogoBase::urlImagen(const db::EntradaCatalogoBase& entrada) {
    if (!entrada.imagen) {
        return std::nullopt;
    }
    const QString& ruta = *entrada.imagen;
    // Only a plain path below the service's picture folder: nothing that climbs out of it, starts at the host's
    // root, or turns into a query, a fragment or an escaped character once it is part of an address.
    static const std::array<QLatin1String, 5> kProhibidos{QLatin1String(".."), QLatin1String("\\"), QLatin1String("%"),
                                                          QLatin1String("?"), QLatin1String("#")};
    if (ruta.isEmpty() || ruta.startsWith(QLatin1Char('/')) || !ruta.endsWith(QLatin1String(".jpg"))) {
        return std::nullopt;
    }
    // The pieces are refused anywhere in the path, so even "a..b.jpg" gets no picture.
    for (const auto& p : kProhibidos) {
        if (ruta.contains(p)) {
            return std::nullopt;
        }
    }
    return kServidorImagenes + QStringLiteral("/images/products/") + ruta;
}

std::optional<QString> ServicioCatalogoBase::urlImagenDeProducto(const db::Producto& producto) {
    if (!producto.codigoBarras || producto.codigoBarras->isEmpty()) {
        return std::nullopt;
    }
    // Going through buscar lets a product saved with 12 digits find the picture of its 13-digit
    // entry.
    const auto entrada = buscar(*producto.codigoBarras);
    if (!entrada) {
        return std::nullopt;
    }
    return urlImagen(*entrada);
}

QString ServicioCatalogoBase::nombreSugerido(const db::EntradaCatalogoBase& entrada) {
    // The comparison ignores case: "Refresco" with "600 ml" becomes "Refresco 600 ml", while
    // "Refresco 600 ML" stays as it is.
    if (!entrada.contenido || entrada.nombre.toLower().contains(entrada.contenido->toLower())) {
        return entrada.nombre;
    }
    return entrada.nombre + QLatin1Char(' ') + *entrada.contenido;
}

db::Producto ServicioCatalogoBase::darDeAlta(const Sesion& sesion, const db::EntradaCatalogoBase& entrada, qint64 costo,
                                             const QString& nombre, qint64 precio, int tasaIepsPb,
                                             const QString& tasaIva) {
    sesion.exigir(Permiso::administrarCatalogo);
    if (precio < 1) {
        throw ErrorArgumento(QStringLiteral("Indica el precio"));
    }
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("El producto necesita nombre"));
    }
    ServicioCatalogo catalogo(m_datos);
    // The duplicate check and the insert share a transaction, so that the check still holds when
    // the product is created.
    return m_datos.transaccion([&] {
        if (const auto existente = catalogo.buscarPorCodigo(entrada.codigo)) {
            throw ErrorArgumento(entrada.codigo + QStringLiteral(" ya está dado de alta como ") + existente->nombre);
        }
        // Only the barcode and category come from the entry; its suggested tax rate is not applied
        // here, the caller passes the rate to use.
        return catalogo.crearProducto(sesion, limpio, precio,
                                      {.codigoBarras = entrada.codigo,
                                       .costo = costo,
                                       .tasaIva = tasaIva,
                                       .tasaIepsPb = tasaIepsPb,
                                       .categoria = textoLimpio(entrada.categoria)});
    });
}

QByteArray descomprimirGzip(const QByteArray& comprimido) {
    const auto fallar = [] { throw ErrorFormato(QStringLiteral("El archivo comprimido está dañado")); };
    // The zeroed structure matters: null allocator fields make zlib use its own defaults.
    z_stream z{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data, the trailer's CRC checked by zlib.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        fallar();
    }
    QByteArray salida;
    std::array<char, 64 * 1024> bloque{};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(comprimido.constData()));
    z.avail_in = static_cast<uInt>(comprimido.size());
    int r = Z_OK;
    // Empty input never enters the loop and is reported as damaged.
    bool ok = !comprimido.isEmpty();
    while (ok) {
        z.next_out = reinterpret_cast<Bytef*>(bloque.data());
        z.avail_out = static_cast<uInt>(bloque.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) {
            ok = false;
            break;
        }
        // avail_out is the room left over, so the difference is what this pass produced.
        salida.append(bloque.data(), static_cast<qsizetype>(bloque.size() - z.avail_out));
        // Checked after each block, so the output passes the limit by at most 64 KiB before the
        // loop stops.
        if (salida.size() > kMaxDescomprimido) {
            ok = false;
            break;
        }
        if (r == Z_STREAM_END) {
            // A gzip file may hold several members one after the other.
            if (z.avail_in == 0) {
                break;
            }
            // The reset keeps the input position, so the next pass starts at the following member
            // and its output is appended. Trailing bytes that are no gzip member make that pass
            // fail.
            if (inflateReset(&z) != Z_OK) {
                ok = false;
            }
        } else if (z.avail_in == 0 && z.avail_out != 0) {
            // A full output block proves nothing, as zlib may still hold data to hand over; spare
            // room with no input left means the stream was cut short.
            ok = false; // the data ends before its stream does
        }
    }
    // Failures in the loop set ok instead of throwing, so the zlib state is released before fallar
    // throws.
    inflateEnd(&z);
    if (!ok) {
        fallar();
    }
    return salida;
}

std::optional<QString> leerCatalogoComprimido(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    try {
        // Damaged gzip data and invalid UTF-8 both arrive as ErrorFormato; other exceptions pass
        // through to the caller.
        return textoUtf8(descomprimirGzip(archivo.readAll()));
    } catch (const ErrorFormato&) {
        return std::nullopt;
    }
}

} // namespace pos
