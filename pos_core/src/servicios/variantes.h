#pragma once

#include "db/tablas_catalogo.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "servicios/inventario.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// A model's dimensions in the owner's order: each name with its values in order. The order fixes the order of the
// combinations, the words of the variants' names and the rows and columns of the stock table.
using Dimensiones = std::vector<std::pair<QString, QStringList>>;
// One value per dimension, in the model's order.
using Combinacion = std::vector<std::pair<QString, QString>>;

// A model's stock: one row per value of the first dimension, one column per value of the second ("Existencia" for
// a model of one dimension); the cells in thousandths.
struct TablaExistencias {
    QStringList columnas;
    QStringList filas;
    std::map<QString, std::map<QString, qint64>> valores; // fila -> columna -> stock
};

// Variant models: a family of products along one to three dimensions, one product per combination of values.
class ServicioVariantes {
public:
    explicit ServicioVariantes(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(reloj), m_inventario(datos, reloj) {}

    // Creates the model and its variants in combination order, all in one transaction.
    std::pair<db::GrupoVariantes, std::vector<db::Producto>> crear(const Sesion& sesion, const QString& nombre,
                                                                   const Dimensiones& dimensiones, qint64 precio,
                                                                   qint64 costo, const QString& tasaIva, int tasaIepsPb,
                                                                   bool llevaAdicional, const QString& gananciaEn);
    // Appends a value to a dimension and creates the variants it brings, copying the first active variant's data.
    std::vector<db::Producto> agregarValor(const Sesion& sesion, const QString& grupoId, const QString& dimension,
                                           const QString& valor);
    // One price for every variant of the model, retired ones included.
    void cambiarPrecio(const Sesion& sesion, const QString& grupoId, qint64 precio);
    // The model's active variants in combination order; variants matching no combination go last.
    std::vector<db::Producto> variantes(const QString& grupoId);
    // Every model by name.
    std::vector<db::GrupoVariantes> grupos();
    TablaExistencias tablaExistencias(const QString& grupoId);

private:
    db::GrupoVariantes grupo(const QString& grupoId);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    ServicioInventario m_inventario;
};

// The dimensions stored in a model, in the order of its JSON text. Fails with a format error when unreadable.
Dimensiones leerDimensiones(const db::GrupoVariantes& grupo);
// A variant's combination in the order of its JSON text; empty for a product that is no variant.
Combinacion leerAtributos(const db::Producto& producto);
// Every combination, the first dimension changing slowest.
std::vector<Combinacion> combinaciones(const Dimensiones& dimensiones);
// The values joined by " / ": "S / Rojo".
QString textoVariante(const Combinacion& combinacion);

// The order variants are listed in: their model's combinations in creation order, the first dimension changing
// slowest. A variant whose stored combination the model does not list comes after all the others.
class OrdenVariantes {
public:
    // Fails with a format error when the model's dimensions cannot be read.
    explicit OrdenVariantes(const db::GrupoVariantes& modelo);
    int posicion(const db::Producto& variante) const;

private:
    QHash<QString, int> m_posiciones;
};

// The stored JSON texts: no whitespace, keys in order, non-ASCII letters as they are.
QString textoDimensiones(const Dimensiones& dimensiones);
QString textoAtributos(const Combinacion& combinacion);

} // namespace pos
