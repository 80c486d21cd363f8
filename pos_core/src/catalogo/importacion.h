#pragma once

#include "dominio/sesion.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// What a product import did: counts per outcome and one error per rejected row (row number, message).
struct ResultadoImportacion {
    int creados = 0;
    int actualizados = 0;
    int sinCambios = 0;
    std::vector<std::pair<int, QString>> errores;

    // "3 creados, 1 actualizados, 0 sin cambios, 2 con error" (the last part only when there are errors).
    QString aTexto() const;
    bool operator==(const ResultadoImportacion&) const = default;
};

// Imports products from a CSV text made in a spreadsheet: Spanish column names, each row checked on its own, new
// barcodes created with their opening stock, existing ones left alone or updated (name, price and, when the file
// has those columns, cost and minimum). A bad row becomes an error of the result and the others go on; rows are
// committed one by one. Needs `administrarCatalogo`.
ResultadoImportacion importarProductos(db::BaseDatos& datos, const Sesion& sesion, const QString& texto,
                                       bool actualizarExistentes);
// The same from the bytes of the chosen file, which must be UTF-8: any other encoding is refused before a row is
// read.
ResultadoImportacion importarProductos(db::BaseDatos& datos, const Sesion& sesion, const QByteArray& archivo,
                                       bool actualizarExistentes);

// The value forms of the import, each none when the text does not match: money in centavos ("$1,234.50"), a
// quantity in thousandths ("1,5", "-2"), an IEPS rate in basis points ("8%", "26.5"), a VAT code ("16%" -> "16")
// and a unit code ("Kilo" -> "kg").
std::optional<qint64> leerDinero(const QString& texto);
std::optional<qint64> leerCantidad(const QString& texto);
std::optional<int> leerIeps(const QString& texto);
std::optional<QString> leerIva(const QString& texto);
std::optional<QString> leerUnidad(const QString& texto);

} // namespace pos
