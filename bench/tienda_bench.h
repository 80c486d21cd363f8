#pragma once

// A till with a year of earlier sales, written set-based: a recursive CTE per table with the summary caches off,
// then the caches built from the rows in one pass when the till opens the file again. The file is made once per
// program (plantillaTienda) and each benchmark works on its own copy (TiendaBench), so that none sees another's
// sales.

#include "caja_bench.h"
#include "db/caches.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/ids.h"
#include "servicios/inventario.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

// The file of a till: its device, the owner "Ana" with an open shift, five products with plenty of stock and
// `ventas` earlier sales (series "Z", one every five minutes back from CajaBench::kAhora), each of `lineas` lines of
// the first product and one cash payment.
struct PlantillaTienda {
    CajaBench caja;
    QString ruta;
    QStringList productos;

    PlantillaTienda(int ventas, int lineas) : ruta(caja.db->ruta()) {
        using namespace pos;
        using namespace pos::db;
        const QString& dispositivo = caja.dispositivo;
        const Sesion& sesion = caja.sesion;
        const QString& turno = caja.turno;
        auto& db = *caja.db;
        db.transaccion([&] {
            ServicioInventario inventario(db);
            for (int i = 0; i < 5; ++i) {
                const QString id = nuevoId();
                db.productos().insertar(ProductosCompanion{.id = id,
                                                           .codigoBarras = QStringLiteral("75010000000%1").arg(i),
                                                           .nombre = QStringLiteral("Producto %1").arg(i),
                                                           .precio = qint64{1000 + 250 * i},
                                                           .costo = qint64{700},
                                                           .actualizadoEn = CajaBench::kAhora});
                inventario.registrar(1'000'000'000, id, TipoMovimiento::inicial);
                productos << id;
            }
        });
        quitarCaches(db.conexion());
        db.transaccion([&] {
            db.ejecutar(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, "
                               "fecha, subtotal, ieps, iva, total) SELECT printf('%08x-0000-7000-8000-%012x', "
                               "4, i), ?, ?, ?, 'Z', i, strftime('%Y-%m-%dT%H:%M:%fZ', ?, "
                               "printf('-%d seconds', (? - i) * 300)), ? * 862, 0, ? * 138, ? * 1000 FROM n"),
                {ventas, dispositivo, turno, sesion.usuario.id, CajaBench::kAhora, ventas, lineas, lineas, lineas});
            db.ejecutar(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) "
                                       "INSERT INTO venta_lineas (id, venta_id, producto_id, cantidad, precio, costo, "
                                       "base, ieps, iva, importe) SELECT printf('%08x-0000-7000-8000-%012x', 5, "
                                       "v.folio * 16 + n.k), v.id, ?, 1000, 1000, 700, 862, 0, 138, 1000 FROM ventas "
                                       "v, n WHERE v.serie = 'Z' ORDER BY v.folio, n.k"),
                        {lineas, productos[0]});
            db.ejecutar(QStringLiteral("INSERT INTO pagos (id, venta_id, forma, monto, recibido) SELECT "
                                       "printf('%08x-0000-7000-8000-%012x', 6, folio), id, 'efectivo', total, total "
                                       "FROM ventas WHERE serie = 'Z' ORDER BY folio"));
        });
        caja.db.reset();
        // Opening it again builds the caches from the rows; closing it leaves a file without a log beside it.
        BaseDatos(ruta).leerConfig(QStringLiteral("x"));
        if (!cacheLista(BaseDatos(ruta).conexion(), kCacheResumenVentas)) {
            std::fprintf(stderr, "la plantilla quedó sin su resumen por día\n");
            std::abort();
        }
    }
};

// The 100,000-sale till of the sale benchmarks, built on first use.
inline const PlantillaTienda& plantillaTienda() {
    static const PlantillaTienda p(100'000, 1);
    return p;
}

// A copy of a template till's file in a folder of its own, open.
struct TiendaBench {
    QTemporaryDir dir;
    const PlantillaTienda& plantilla;
    std::unique_ptr<pos::db::BaseDatos> db;

    explicit TiendaBench(const PlantillaTienda& p = plantillaTienda()) : plantilla(p) {
        if (!QFile::copy(p.ruta, ruta())) {
            std::fprintf(stderr, "no se pudo copiar la plantilla\n");
            std::abort();
        }
        db = std::make_unique<pos::db::BaseDatos>(ruta());
    }
    QString ruta() const { return dir.filePath(QStringLiteral("pos.sqlite")); }
};
