#pragma once

#include "db/condicion.h"
#include "db/tablas_catalogo.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "dominio/texto.h"

#include <QStringList>

#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The setting that names the quick-sale product.
inline const QString kClaveVentaRapida = QStringLiteral("producto_venta_rapida");

// The optional values of a new product; every one has the column's default.
struct OpcionesProducto {
    std::optional<QString> codigoBarras{};
    std::optional<QString> plu{};
    QString unidad = QStringLiteral("pieza");
    qint64 costo = 0;
    QString tasaIva = QStringLiteral("16");
    int tasaIepsPb = 0;
    bool manejaLotes = false;
    qint64 stockMinimo = 0;
    std::optional<QString> categoria{};
    bool precioLibre = false;
    bool sinInventario = false;
    bool requiereReceta = false;
    bool antibiotico = false;
    std::optional<QString> registroSanitario{};
    bool llevaAdicional = false;
    QString gananciaEn = QStringLiteral("pct");
};

// A page of the catalogue's list: the products shown and how many match in all.
struct PaginaProductos {
    std::vector<db::Producto> productos;
    qint64 total = 0;
};

// The changes of a product update: an absent value leaves its column as it is. An empty category, barcode or
// sanitary registration clears the column.
struct CambiosProducto {
    std::optional<QString> nombre{};
    std::optional<QString> codigoBarras{};
    std::optional<qint64> costo{};
    std::optional<qint64> stockMinimo{};
    std::optional<bool> activo{};
    std::optional<QString> categoria{};
    std::optional<bool> precioLibre{};
    std::optional<bool> sinInventario{};
    std::optional<bool> antibiotico{};
    std::optional<bool> requiereReceta{};
    std::optional<QString> registroSanitario{};
    std::optional<bool> llevaAdicional{};
    std::optional<QString> gananciaEn{};
    std::optional<QString> tasaIva{};
    std::optional<qint64> tasaIepsPb{};
};

// The product catalogue: creating and changing products and the look-ups made while capturing a sale.
class ServicioCatalogo {
public:
    explicit ServicioCatalogo(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(std::move(reloj)) {}

    // Stores a new product as given, once its price, cost and taxes pass validarValoresProducto, its minimum stock
    // lies within the till's range and no other product holds its barcode.
    db::Producto crearProducto(const Sesion& sesion, const QString& nombre, qint64 precio,
                               const OpcionesProducto& opciones = {});
    // The row crearProducto would store, with `actualizadoEn` as its time, checked as crearProducto checks it (the
    // permission, its values, its minimum stock) but for its barcode, and not stored: for a caller that looks the
    // codes up and stores many products at once (the product import).
    db::ProductosCompanion productoNuevoComprobado(const Sesion& sesion, const QString& nombre, qint64 precio,
                                                   const OpcionesProducto& opciones, const QString& actualizadoEn);
    // Changes a product; the price is always written, and its taxes pass the checks of validarValoresProducto. Unit,
    // PLU, batches, kit flag and model stay fixed. Sales already stored keep the taxes they were charged with.
    db::Producto actualizar(const Sesion& sesion, const QString& id, qint64 precio,
                            const CambiosProducto& cambios = {});

    // The look-ups and lists below give this store's products alone: another store's rows that this till keeps (it
    // was linked to that store before) are none of them (db/de_esta_tienda.h).
    //
    // Active products whose name or category contains the text, by name; "%" and "_" are dropped from the text.
    std::vector<db::Producto> buscar(const QString& texto, int limite = 30);
    // The catalogue's list, retired products included: those whose name or category holds the text (read as
    // buscar reads it) or whose barcode or PLU is that text, only those priced 0 with `soloSinPrecio`; by name, at
    // most `limite`, with the number of all that match. An empty text matches every product.
    PaginaProductos listar(const QString& texto, bool soloSinPrecio, int limite = 200);
    // The product with this barcode (blanks around it ignored, as when it is stored), active or retired; none for a
    // blank code. Fails with a state error that names them when several share it.
    std::optional<db::Producto> buscarPorCodigo(const QString& codigo);
    // Whether the code, exactly as given, is the barcode of some product, active or retired.
    bool esCodigoDeProducto(const QString& codigo);
    // The active product with this PLU, else with the PLU without its leading zeros; a state error that names them
    // when several share it.
    std::optional<db::Producto> buscarPorPlu(const QString& plu);
    // The product of sales without a product ("Venta rápida"), created the first time it is needed, and again when
    // the one the setting names is another store's.
    db::Producto productoVentaRapida();

private:
    // Name or category holds the folded text (plegarTexto), narrowed by the name index when it is long enough.
    db::Condicion nombreOCategoria(const QString& buscado);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
};

// The product with that id, active or not, for the operations given one to sell, buy or count: an argument error
// "Producto inexistente: <id>" when there is none.
db::Producto exigirProducto(db::BaseDatos& datos, const QString& id);

// Refuses a barcode that a product of this store other than `propioId` holds: "El código <code> ya es de <name>"; one
// that only another store's products hold is free. Callers run it inside the transaction that writes the code, so a
// row synced in between cannot slip past it.
void exigirCodigoLibre(db::BaseDatos& datos, const QString& codigo, const std::optional<QString>& propioId = {});

// The highest IEPS rate a product may carry, in basis points: 300 %, above every ad valorem rate of the law (160 %
// on tobacco is the highest).
inline constexpr qint64 kMaximoIepsPb = 30000;

// The checks of every path that writes a product's price, cost and taxes: a price and a cost within the till's
// range, a cost of 0 or more ("El costo no puede ser negativo"), a known VAT code ("Tasa de IVA desconocida: …")
// and an IEPS rate from 0 to kMaximoIepsPb ("IEPS inválido"); a rate that cancels the tax factors would make every
// later sale of the product fail.
void validarValoresProducto(qint64 precio, qint64 costo, const QString& tasaIva, qint64 tasaIepsPb);

// "pesos" only for exactly that code; "pct" for anything else.
QString normalizarGananciaEn(const QString& gananciaEn);

// The products without any use (no price, not free-price, no kit, no variant, not the quick-sale product, never
// sold, bought, moved, batched, put in a kit or a promotion, no stock other than 0): all of them, or only those
// among `entre`, which is read in chunks of 500 ids.
QStringList productosSinUsar(db::BaseDatos& datos, const std::optional<QStringList>& entre = std::nullopt);

// Deletes those of `ids` that are without use, with their photos, their stock rows and their unsent outbox entries,
// in one transaction; gives how many products it deleted.
int borrarProductosSinUsar(db::BaseDatos& datos, const QStringList& ids);

} // namespace pos
