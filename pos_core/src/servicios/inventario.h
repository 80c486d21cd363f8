#pragma once

#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Where a movement comes from, beside its quantity, product and type.
struct OpcionesMovimiento {
    std::optional<QString> loteId{};
    std::optional<db::DocumentoMovimiento> documentoTipo{};
    std::optional<QString> documentoId{};
    bool revisar = false;
};

// Adds a signed quantity to the running balance of a product and batch, by one additive upsert.
void sumarExistencia(db::BaseDatos& datos, const QString& productoId, const std::optional<QString>& loteId,
                     qint64 cantidad, const QString& fecha);

// The stock ledger: the one place where stock changes. Every change is one signed movement, added to the balance of
// its product and batch and queued for upload.
class ServicioInventario {
public:
    explicit ServicioInventario(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(std::move(reloj)) {}

    // Writes a movement with its outbox entry, then its balance. Callers wrap it in their transaction, which makes
    // the three one unit.
    db::Movimiento registrar(qint64 cantidad, const QString& productoId, db::TipoMovimiento tipo,
                             const OpcionesMovimiento& opciones = {});
    // registrar as a unit of its own, in a transaction of its own (an opening stock or an entry typed alone).
    db::Movimiento registrarAparte(qint64 cantidad, const QString& productoId, db::TipoMovimiento tipo,
                                   const OpcionesMovimiento& opciones = {});
    // The opening stocks of products created in the caller's transaction, whose balances are therefore 0: per
    // product (id, quantity) one "inicial" movement of the device `dispositivo` at `fecha`, queued, and its balance;
    // without the reads that registrar makes, and one multi-row statement per table (the product import).
    void registrarIniciales(const std::vector<std::pair<QString, qint64>>& existencias,
                            const std::optional<QString>& dispositivo, const QString& fecha);

    // Stock of a product over all its balance rows (0 without any).
    qint64 existencia(const QString& productoId);
    // Stock of one product and batch (none: the batch-less row); 0 when that row does not exist.
    qint64 existenciaDe(const QString& productoId, const std::optional<QString>& loteId);
    // Stock per product; products without a balance row are absent.
    QHash<QString, qint64> existenciasDe(const QStringList& productoIds);
    // Stock of each product and batch as existenciaDe gives it, in the order asked, read in chunks.
    std::vector<qint64> existenciasDeLotes(const std::vector<std::pair<QString, std::optional<QString>>>& pares);
    // What each product sold over the last 30 days, in thousandths; products without sales are absent.
    QHash<QString, qint64> vendidoEn30Dias(const QStringList& productoIds);
    // Average daily sale over the last 30 days (vendidoEn30Dias over 30), in thousandths; products without sales are
    // absent.
    QHash<QString, double> ventaDiaria(const QStringList& productoIds);

    // The product's lots that expire on `desde` (YYYY-MM-DD) or later, by expiry.
    std::vector<db::Lote> lotesDesde(const QString& productoId, const QString& desde);
    // The products the stock list shows: active, no kits, carrying stock; those whose name holds the text or whose
    // barcode is exactly it ("%" and "_" dropped, blanks around trimmed), or, for an empty text, those with a
    // price; by name, without limit.
    std::vector<db::Producto> productosConExistencia(const QString& texto);

    // Books the difference between a physical count and the stock; gives the difference (0: nothing booked).
    qint64 ajustarAConteo(const Sesion& sesion, const QString& productoId, qint64 contada);
    // Writes off what is left of an expired batch; gives the quantity written off (0: nothing written).
    qint64 bajaPorCaducidad(const Sesion& sesion, const QString& loteId);

private:
    db::BaseDatos& m_datos;
    Reloj m_reloj;
};

// A quantity in thousandths as a unit count with at least one decimal: 2.0, -0.5, 1.25.
QString cantidadConDecimal(qint64 milesimas);

} // namespace pos
