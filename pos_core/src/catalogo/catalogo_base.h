#pragma once

#include "db/tablas_catalogo.h"
#include "db/tablas_catalogo_base.h"
#include "dominio/sesion.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The setting that holds the tag of the loaded base catalogue, and the tag of the one this version ships.
inline const QString kClaveVersionCatalogoBase = QStringLiteral("version_catalogo_base");
inline const QString kVersionCatalogoBase = QStringLiteral("off-mx-2026-12-08-fotos");
// The image service of Open Food Facts, where the entries' pictures live under "/images/products/".
inline const QString kServidorImagenes = QStringLiteral("https://images.openfoodfacts.org");

// The preloaded reference list of common products, keyed by barcode: loaded from the shipped asset when its tag
// changes, searched by code and text, and used to register a store product by scanning it. Local to the till.
class ServicioCatalogoBase {
public:
    explicit ServicioCatalogoBase(db::BaseDatos& datos) : m_datos(datos) {}

    // Loads the CSV text when the stored tag is not the current one, replacing the whole table in one transaction;
    // gives the number of entries afterwards. A header without "codigo" and "nombre" is a format error, and any
    // failure leaves the previous catalogue and tag.
    qint64 cargar(const QString& csv);
    qint64 cantidad();
    // The entry of a scanned code; a 12-digit code is also tried with a leading "0", a 13-digit code that begins
    // with "0" also without it.
    std::optional<db::EntradaCatalogoBase> buscar(const QString& codigo);
    // Entries whose name or brand contains the text, by name.
    std::vector<db::EntradaCatalogoBase> buscarTexto(const QString& texto, int limite = 40);

    // The address of the entry's picture; none unless its image path is a plain relative path ending in ".jpg".
    static std::optional<QString> urlImagen(const db::EntradaCatalogoBase& entrada);
    // The picture of a store product, through its barcode and the base catalogue.
    std::optional<QString> urlImagenDeProducto(const db::Producto& producto);
    // The entry's name, followed by its content unless the name already holds it.
    static QString nombreSugerido(const db::EntradaCatalogoBase& entrada);

    // Registers a store product from an entry with the values typed in the register dialog. Needs
    // `administrarCatalogo`.
    db::Producto darDeAlta(const Sesion& sesion, const db::EntradaCatalogoBase& entrada, qint64 costo,
                           const QString& nombre, qint64 precio, int tasaIepsPb, const QString& tasaIva);

private:
    db::BaseDatos& m_datos;
};

// The bytes of a gzip file, decompressed; a format error when they are no complete gzip data.
QByteArray descomprimirGzip(const QByteArray& comprimido);

// The shipped asset read as the start-up needs it: the file decompressed and decoded as UTF-8, or none when it
// is missing or anything in it is wrong (nothing is loaded then).
std::optional<QString> leerCatalogoComprimido(const QString& ruta);

} // namespace pos
