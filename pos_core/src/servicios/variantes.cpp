/*
 * Turns a product model with one to three dimensions, such as size and colour, into one product
 * row per combination of their values, and reads those rows back in order or as a stock table. The
 * model row keeps its dimensions as JSON text and each variant keeps its own combination the same
 * way, so the order of the JSON keys carries meaning. Creation trims and checks the dimensions,
 * expands them and inserts model and variants in one transaction. Later calls start again from the
 * stored dimensions: they decide the order of the variants, the cells of the table and what a
 * newly added value creates.
 */
#include "servicios/variantes.h"

#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "dominio/dinero.h"
#include "dominio/ids.h"
#include "servicios/catalogo.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <algorithm>

namespace pos {

using db::ProductosTable;
using Json = nlohmann::ordered_json;

namespace {

// The cap applies to the product of the value counts, not to their sum: 10 sizes, 5 colours and 4
// fabrics make exactly 200 and pass, while one more size makes 220 and is refused.
constexpr qint64 kMaxCombinaciones = 200;
// Where a variant whose combination the model does not list sorts: after all the others.
constexpr int kSinPosicion = 1 << 30;

// What every variant of an operation gets beside its model, name and combination.
struct DatosVariante {
    qint64 precio;
    qint64 costo;
    QString tasaIva;
    qint64 tasaIepsPb;
    QString unidad;
    qint64 stockMinimo;
    bool llevaAdicional;
    QString gananciaEn;
};

// The JSON library holds its strings as UTF-8, so text goes through this on its way in and through
// desdeUtf8 on its way out.
std::string utf8(const QString& texto) {
    return texto.toStdString();
}

QString desdeUtf8(const std::string& texto) {
    return QString::fromStdString(texto);
}

// Names and values trimmed, in the same order; a name repeated after trimming keeps its first place and takes the
// later values.
Dimensiones normalizar(const Dimensiones& dimensiones) {
    Dimensiones r;
    for (const auto& [nombre, valores] : dimensiones) {
        QStringList limpios;
        for (const auto& v : valores) {
            limpios << v.trimmed();
        }
        const QString n = nombre.trimmed();
        const auto it = std::find_if(r.begin(), r.end(), [&](const auto& d) { return d.first == n; });
        if (it != r.end()) {
            // The later list replaces the earlier one and is not merged with it: "Talla" with S,
            // then " Talla " with M, leaves Talla with M alone. Repeated or blank values are kept
            // here so that validar can refuse them.
            it->second = limpios;
        } else {
            r.emplace_back(n, limpios);
        }
    }
    return r;
}

// Refuses dimensions that could not give a usable set of variants. agregarValor also passes it
// dimensions read from storage, which were not trimmed on reading, so names and values are trimmed
// again for the checks.
void validar(const Dimensiones& dimensiones) {
    if (dimensiones.empty() || dimensiones.size() > 3) {
        throw ErrorArgumento(QStringLiteral("Indica de 1 a 3 dimensiones (por ejemplo talla y color)"));
    }
    qint64 total = 1;
    for (const auto& [nombre, valores] : dimensiones) {
        if (nombre.trimmed().isEmpty()) {
            throw ErrorArgumento(QStringLiteral("Cada dimensión necesita nombre"));
        }
        QSet<QString> vistos;
        for (const auto& v : valores) {
            const QString t = v.trimmed();
            if (t.isEmpty()) {
                throw ErrorArgumento(nombre + QStringLiteral(": indica sus valores"));
            }
            vistos.insert(t);
        }
        // An empty list never enters the loop above, so it needs its own test; without it the
        // total would become 0, pass the cap and produce a model with no variants.
        if (valores.isEmpty()) {
            throw ErrorArgumento(nombre + QStringLiteral(": indica sus valores"));
        }
        // The set drops repeats, so S, M, S leaves 2 distinct values against 3 given. The
        // comparison is case-sensitive: "s" and "S" are two values.
        if (vistos.size() != valores.size()) {
            throw ErrorArgumento(nombre + QStringLiteral(": hay valores repetidos"));
        }
        total *= valores.size();
    }
    if (total > kMaxCombinaciones) {
        throw ErrorArgumento(QStringLiteral("Serían %1 variantes; el máximo es %2").arg(total).arg(kMaxCombinaciones));
    }
}

// An empty result means that the combination lacks the dimension; validar refuses blank values, so
// the two cases do not mix in checked dimensions.
QString valorDe(const Combinacion& combinacion, const QString& dimension) {
    for (const auto& [d, v] : combinacion) {
        if (d == dimension) {
            return v;
        }
    }
    return {};
}

// Inserts one variant and gives the stored row. The name joins model and values, "Playera" with M
// and Rojo giving "Playera M / Rojo". The callers run it inside their transaction, so a failed
// insert also undoes the variants before it.
db::Producto crearVariante(db::BaseDatos& datos, const db::GrupoVariantes& grupo, const Combinacion& combinacion,
                           const DatosVariante& d, const QString& ahora) {
    return datos.productos().insertarDevolviendo(
        db::ProductosCompanion{.id = nuevoId(),
                               .grupoId = grupo.id,
                               .atributos = textoAtributos(combinacion),
                               .nombre = grupo.nombre + QLatin1Char(' ') + textoVariante(combinacion),
                               .unidad = d.unidad,
                               .precio = d.precio,
                               .costo = d.costo,
                               .tasaIva = d.tasaIva,
                               .tasaIepsPb = d.tasaIepsPb,
                               .stockMinimo = d.stockMinimo,
                               .llevaAdicional = d.llevaAdicional,
                               .gananciaEn = normalizarGananciaEn(d.gananciaEn),
                               .actualizadoEn = ahora});
}

} // namespace

// Gives text such as {"Talla":["S","M"],"Color":["Rojo"]}. The ordered JSON type keeps the keys as
// inserted; a sorting one would put Color first and change which dimension becomes the rows of the
// stock table.
QString textoDimensiones(const Dimensiones& dimensiones) {
    Json j = Json::object();
    for (const auto& [nombre, valores] : dimensiones) {
        Json lista = Json::array();
        for (const auto& v : valores) {
            lista.push_back(utf8(v));
        }
        j[utf8(nombre)] = std::move(lista);
    }
    return desdeUtf8(j.dump());
}

// This text is also the key by which OrdenVariantes finds a variant's position, so a change in key
// order or spacing here would stop stored variants from matching.
QString textoAtributos(const Combinacion& combinacion) {
    Json j = Json::object();
    for (const auto& [dimension, valor] : combinacion) {
        j[utf8(dimension)] = utf8(valor);
    }
    return desdeUtf8(j.dump());
}

Dimensiones leerDimensiones(const db::GrupoVariantes& grupo) {
    // With exceptions turned off, malformed text gives a discarded value that is no object, so it
    // ends in the same ErrorFormato as JSON of the wrong shape.
    const Json j = Json::parse(utf8(grupo.dimensiones), nullptr, false);
    const auto fallar = [&] {
        return ErrorFormato(QStringLiteral("Las dimensiones del modelo ") + grupo.nombre +
                            QStringLiteral(" no se pueden leer"));
    };
    if (!j.is_object()) {
        throw fallar();
    }
    Dimensiones r;
    for (const auto& [nombre, valores] : j.items()) {
        if (!valores.is_array()) {
            throw fallar();
        }
        QStringList lista;
        for (const auto& v : valores) {
            if (!v.is_string()) {
                throw fallar();
            }
            lista << desdeUtf8(v.get<std::string>());
        }
        r.emplace_back(desdeUtf8(nombre), lista);
    }
    return r;
}

// A product without attributes gives an empty combination, not an error; only text that is present
// but is not an object of strings is refused.
Combinacion leerAtributos(const db::Producto& producto) {
    if (!producto.atributos) {
        return {};
    }
    const Json j = Json::parse(utf8(*producto.atributos), nullptr, false);
    const auto fallar = [&] {
        return ErrorFormato(QStringLiteral("Los atributos de ") + producto.nombre +
                            QStringLiteral(" no se pueden leer"));
    };
    if (!j.is_object()) {
        throw fallar();
    }
    Combinacion r;
    for (const auto& [dimension, valor] : j.items()) {
        if (!valor.is_string()) {
            throw fallar();
        }
        r.emplace_back(desdeUtf8(dimension), desdeUtf8(valor.get<std::string>()));
    }
    return r;
}

std::vector<Combinacion> combinaciones(const Dimensiones& dimensiones) {
    // The single empty combination is the seed that the first dimension extends; starting from an
    // empty list would give no combinations at all.
    std::vector<Combinacion> r{Combinacion{}};
    for (const auto& [nombre, valores] : dimensiones) {
        std::vector<Combinacion> siguiente;
        siguiente.reserve(r.size() * static_cast<size_t>(valores.size()));
        // Each pass extends every combination so far with each value, so the last dimension
        // changes fastest: S, M with Rojo, Azul gives S/Rojo, S/Azul, M/Rojo, M/Azul. This is the
        // order in which variants are created and listed.
        for (const auto& c : r) {
            for (const auto& v : valores) {
                Combinacion extendida = c;
                extendida.emplace_back(nombre, v);
                siguiente.push_back(std::move(extendida));
            }
        }
        r = std::move(siguiente);
    }
    return r;
}

QString textoVariante(const Combinacion& combinacion) {
    QStringList valores;
    for (const auto& [dimension, valor] : combinacion) {
        valores << valor;
    }
    return valores.join(QStringLiteral(" / "));
}

std::pair<db::GrupoVariantes, std::vector<db::Producto>>
ServicioVariantes::crear(const Sesion& sesion, const QString& nombre, const Dimensiones& dimensiones, qint64 precio,
                         qint64 costo, const QString& tasaIva, int tasaIepsPb, bool llevaAdicional,
                         const QString& gananciaEn) {
    sesion.exigir(Permiso::administrarCatalogo);
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("El modelo necesita nombre"));
    }
    if (precio < 1) {
        throw ErrorArgumento(QStringLiteral("Precio inválido"));
    }
    // The values a plain product could not be created with are refused for variants too.
    validarValoresProducto(precio, costo, tasaIva, tasaIepsPb);
    // Trimming comes first so that "Talla" and "Talla " count as one dimension, and so that the
    // stored text and the variants' attributes carry the same clean names.
    const Dimensiones dims = normalizar(dimensiones);
    validar(dims);
    const QString ahora = fechaHoraIso(m_reloj());
    const DatosVariante datos{.precio = precio,
                              .costo = costo,
                              .tasaIva = tasaIva,
                              .tasaIepsPb = tasaIepsPb,
                              .unidad = QStringLiteral("pieza"),
                              .stockMinimo = 0,
                              .llevaAdicional = llevaAdicional,
                              .gananciaEn = gananciaEn};
    // The model and its variants are stored together: a failure at a late variant leaves neither a
    // model without variants nor half of them.
    return m_datos.transaccion([&] {
        const auto grupo = m_datos.gruposVariantes().insertarDevolviendo(db::GruposVariantesCompanion{
            .id = nuevoId(), .nombre = limpio, .dimensiones = textoDimensiones(dims), .actualizadoEn = ahora});
        std::vector<db::Producto> variantes;
        for (const auto& c : combinaciones(dims)) {
            variantes.push_back(crearVariante(m_datos, grupo, c, datos, ahora));
        }
        return std::make_pair(grupo, std::move(variantes));
    });
}

// Adds a value to one dimension and creates only the combinations that contain it. With 3 sizes
// and 2 colours, adding XL takes the model from 6 combinations to 8 and inserts the 2 with XL.
std::vector<db::Producto> ServicioVariantes::agregarValor(const Sesion& sesion, const QString& grupoId,
                                                          const QString& dimension, const QString& valor) {
    sesion.exigir(Permiso::administrarCatalogo);
    return m_datos.transaccion([&] {
        Dimensiones dims = leerDimensiones(grupo(grupoId));
        const QString nuevo = valor.trimmed();
        const auto it = std::find_if(dims.begin(), dims.end(), [&](const auto& d) { return d.first == dimension; });
        if (it == dims.end()) {
            throw ErrorArgumento(QStringLiteral("El modelo no tiene la dimensión ") + dimension);
        }
        it->second << nuevo;
        // Checking the whole list after appending covers a blank value, one already present and a
        // total past the cap, all before anything is written.
        validar(dims);
        const QString ahora = fechaHoraIso(m_reloj());
        m_datos.gruposVariantes().actualizar(
            db::GruposVariantesCompanion{.dimensiones = textoDimensiones(dims), .actualizadoEn = ahora},
            db::igual(db::GruposVariantesTable::c::id, grupoId));

        const auto activas = variantes(grupoId);
        if (activas.empty()) {
            // The new dimensions are already written at this point; throwing inside the
            // transaction takes them back.
            throw ErrorEstado(QStringLiteral("El modelo no tiene variantes activas de las que copiar precio y datos"));
        }
        // The first active variant in the model's order lends its price and data to the new ones,
        // even when other variants have different prices.
        const db::Producto& plantilla = activas.front();
        // The template may have come from elsewhere: its values must pass like those of any new product.
        validarValoresProducto(plantilla.precio, plantilla.costo, plantilla.tasaIva, plantilla.tasaIepsPb);
        const DatosVariante datos{.precio = plantilla.precio,
                                  .costo = plantilla.costo,
                                  .tasaIva = plantilla.tasaIva,
                                  .tasaIepsPb = plantilla.tasaIepsPb,
                                  .unidad = plantilla.unidad,
                                  .stockMinimo = plantilla.stockMinimo,
                                  .llevaAdicional = plantilla.llevaAdicional,
                                  .gananciaEn = plantilla.gananciaEn};
        // Read again after the update, so the combinations below include the new value.
        const auto modelo = grupo(grupoId);
        std::vector<db::Producto> creadas;
        for (const auto& c : combinaciones(leerDimensiones(modelo))) {
            if (valorDe(c, dimension) == nuevo) {
                creadas.push_back(crearVariante(m_datos, modelo, c, datos, ahora));
            }
        }
        return creadas;
    });
}

void ServicioVariantes::cambiarPrecio(const Sesion& sesion, const QString& grupoId, qint64 precio) {
    sesion.exigir(Permiso::administrarCatalogo);
    if (precio < 1) {
        throw ErrorArgumento(QStringLiteral("Precio inválido"));
    }
    exigirImporte(precio);
    // The filter is the model alone, so inactive variants get the new price too, and prices set
    // apart on single variants are overwritten.
    m_datos.productos().actualizar(db::ProductosCompanion{.precio = precio, .actualizadoEn = fechaHoraIso(m_reloj())},
                                   db::igual(ProductosTable::c::grupoId, grupoId));
}

std::vector<db::Producto> ServicioVariantes::variantes(const QString& grupoId) {
    // Building the order first also refuses an unknown model, or one whose dimensions cannot be
    // read, before the products are queried.
    const OrdenVariantes orden(grupo(grupoId));
    // Creation order settles equal positions.
    auto productos = m_datos.productos().lista(db::igual(ProductosTable::c::grupoId, grupoId) &&
                                                   db::igual(ProductosTable::c::activo, true) &&
                                                   db::deEstaTienda(ProductosTable::c::id),
                                               {db::asc(ProductosTable::c::rowid)});
    // The sort must be stable: variants outside the model's list share the position kSinPosicion,
    // and only a stable sort keeps them in the rowid order of the query.
    std::stable_sort(productos.begin(), productos.end(), [&](const db::Producto& a, const db::Producto& b) {
        return orden.posicion(a) < orden.posicion(b);
    });
    return productos;
}

OrdenVariantes::OrdenVariantes(const db::GrupoVariantes& modelo) {
    int i = 0;
    for (const auto& c : combinaciones(leerDimensiones(modelo))) {
        // With S, M and Rojo, Azul, the text of S/Rojo maps to 0, S/Azul to 1, M/Rojo to 2 and
        // M/Azul to 3.
        m_posiciones.insert(textoAtributos(c), i++);
    }
}

int OrdenVariantes::posicion(const db::Producto& variante) const {
    return variante.atributos ? m_posiciones.value(*variante.atributos, kSinPosicion) : kSinPosicion;
}

std::vector<db::GrupoVariantes> ServicioVariantes::grupos() {
    return m_datos.gruposVariantes().lista(db::deEstaTienda(db::GruposVariantesTable::c::id),
                                           {db::asc(db::GruposVariantesTable::c::nombre)});
}

// Rows come from the first dimension and columns from the second, or a single column when there is
// only one. A third dimension has no axis: its variants add up in the same cell, so 3 pieces of
// S/Rojo in one fabric and 2 in another show as 5.
TablaExistencias ServicioVariantes::tablaExistencias(const QString& grupoId) {
    const Dimensiones dims = leerDimensiones(grupo(grupoId));
    TablaExistencias t;
    // The first dimension is read by index below, so a model without dimensions must leave here
    // with an empty table.
    if (dims.empty()) {
        return t;
    }
    t.filas = dims[0].second;
    t.columnas = dims.size() > 1 ? dims[1].second : QStringList{QStringLiteral("Existencia")};
    for (const auto& f : t.filas) {
        for (const auto& c : t.columnas) {
            // Cells start at 0 so that a combination without an active variant still shows in the
            // table.
            t.valores[f][c] = 0;
        }
    }
    for (const auto& variante : variantes(grupoId)) {
        Combinacion combinacion;
        try {
            combinacion = leerAtributos(variante);
        } catch (const ErrorFormato&) {
            continue; // a row synced from elsewhere that names no cell
        }
        const QString fila = valorDe(combinacion, dims[0].first);
        const QString columna = dims.size() > 1 ? valorDe(combinacion, dims[1].first) : t.columnas.front();
        // A combination the model does not list has no cell to add to.
        if (!t.filas.contains(fila) || !t.columnas.contains(columna)) {
            continue;
        }
        t.valores[fila][columna] += m_inventario.existencia(variante.id);
    }
    return t;
}

// Throws on an unknown id, so callers can use the result without a check of their own.
db::GrupoVariantes ServicioVariantes::grupo(const QString& grupoId) {
    auto g = m_datos.gruposVariantes().unicaONinguna(db::igual(db::GruposVariantesTable::c::id, grupoId));
    if (!g) {
        throw ErrorArgumento(QStringLiteral("Modelo inexistente"));
    }
    return *g;
}

} // namespace pos
