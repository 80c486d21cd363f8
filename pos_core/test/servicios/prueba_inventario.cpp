/*
 * Checks the stock service by registering movements and reading back the balances, outbox entries
 * and log events they leave. Quantities are whole thousandths of a unit, so 2500 is 2.5 units,
 * negative when stock goes out. Balances are kept by product and lot, and a product's stock is
 * their sum. Count adjustments and expiry write-offs are built on movements and also leave a log
 * event. The tests steer the fixture's clock, since the sales window and lot expiry depend on the
 * current date.
 */
#include "servicios/fixture_servicios.h"

#include "dominio/dinero.h"
#include "servicios/inventario.h"

#include <functional>
#include <limits>

using namespace pos;
using namespace pos::db;
using namespace std::chrono;

namespace {

// Gives each test one product already created, with no movements yet, so every balance starts from
// nothing.
class Inventario : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_arroz = producto(QStringLiteral("Arroz"), 3000);
    }
    // Returns a new service on each call; the state lives in the database, so separate instances
    // see the same stock.
    ServicioInventario inventario() { return ServicioInventario(db(), reloj()); }

    QString m_arroz;
};

} // namespace

TEST_F(Inventario, MovimientosSumanSuSaldoPorProductoYLote) {
    auto inv = inventario();
    const QString l1 = lote(m_arroz, QStringLiteral("L1"), QStringLiteral("2027-01-31"));
    // Designated fields fill just the lot; the document and the review flag keep their defaults,
    // which is why revisar is expected false below.
    const Movimiento m = inv.registrar(5000, m_arroz, TipoMovimiento::compra, {.loteId = l1});
    EXPECT_EQ(m.tipo, QStringLiteral("compra"));
    EXPECT_EQ(m.dispositivoId, m_dispositivo);
    EXPECT_EQ(m.fecha, ahoraIso());
    EXPECT_FALSE(m.revisar);
    m_reloj.avanzar(minutes(5));
    inv.registrar(
        -2000, m_arroz, TipoMovimiento::venta,
        {.loteId = l1, .documentoTipo = DocumentoMovimiento::venta, .documentoId = nuevoId(), .revisar = true});
    inv.registrar(-1500, m_arroz, TipoMovimiento::venta);

    // Ordering by rowid lists balances as they were created: the lot's row first, then the one
    // without a lot.
    const auto saldos = db().existencias().lista({}, {asc(ExistenciasTable::c::rowid)});
    ASSERT_EQ(saldos.size(), 2u);
    EXPECT_EQ(saldos[0].id, idExistencia(m_arroz, l1));
    // 5000 bought less 2000 sold leaves 3000 in the lot, and the row carries the time of the later
    // movement.
    EXPECT_EQ(saldos[0].cantidad, 3000);
    EXPECT_EQ(saldos[0].actualizadoEn, ahoraIso());
    EXPECT_EQ(saldos[1].loteId, std::nullopt);
    EXPECT_EQ(saldos[1].cantidad, -1500); // a sale without stock leaves a negative balance
    EXPECT_EQ(inv.existencia(m_arroz), 1500);
    // A missing lot means the stock held under no lot, not the total: here -1500, while the
    // product's total is 3000 - 1500 = 1500. A lot with no movements reads as 0 instead of
    // failing.
    EXPECT_EQ(inv.existenciaDe(m_arroz, std::nullopt), -1500);
    EXPECT_EQ(inv.existenciaDe(m_arroz, l1), 3000);
    EXPECT_EQ(inv.existenciaDe(m_arroz, nuevoId()), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'movimientos'")), 3);
}

TEST_F(Inventario, CantidadCeroYFallasDelLlamadorNoDejanNada) {
    auto inv = inventario();
    try {
        inv.registrar(0, m_arroz, TipoMovimiento::inicial);
        FAIL();
    } catch (const ErrorArgumento& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Movimiento con cantidad cero"));
    }
    // The movement is valid and the caller fails after it. Its row, its balance and its outbox
    // entry must all go with the caller's transaction, or stock and synchronisation would disagree
    // with the sale that never happened.
    EXPECT_THROW(db().transaccion([&] {
        inv.registrar(4000, m_arroz, TipoMovimiento::inicial);
        throw ErrorEstado(QStringLiteral("falla del llamador"));
    }),
                 ErrorEstado);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM movimientos")), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM existencias")), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'movimientos'")), 0);
}

TEST_F(Inventario, ExistenciasDeMuchosProductosEnTrozos) {
    auto inv = inventario();
    EXPECT_TRUE(inv.existenciasDe({}).isEmpty());
    QStringList ids;
    for (int i = 0; i < 1200; ++i) {
        ids << nuevoId();
    }
    // The two real products take the first and last places of the list, so a chunk lost at either
    // end would change the result.
    ids[0] = m_arroz;
    ids[1199] = producto(QStringLiteral("Frijol"), 2500);
    inv.registrar(2000, ids[0], TipoMovimiento::inicial);
    inv.registrar(750, ids[1199], TipoMovimiento::inicial);
    inv.registrar(250, ids[1199], TipoMovimiento::compra);
    ids << ids[0]; // repeats count once
    const auto r = inv.existenciasDe(ids);
    // Ids without stock rows are left out of the result instead of being returned with 0, so 1198
    // of the 1200 are absent.
    EXPECT_EQ(r.size(), 2);
    EXPECT_EQ(r.value(ids[0]), 2000);
    EXPECT_EQ(r.value(ids[1199]), 1000);
}

TEST_F(Inventario, VentaDiariaDeLosUltimosTreintaDias) {
    auto inv = inventario();
    EXPECT_TRUE(inv.ventaDiaria({}).isEmpty());
    const QString frijol = producto(QStringLiteral("Frijol"), 2500);
    // A sale 30 days and one minute ago is out of the window.
    m_reloj.fijar(inicio() - hours(24 * 30) - minutes(1));
    inv.registrar(-9000, m_arroz, TipoMovimiento::venta);
    m_reloj.fijar(inicio() - hours(24 * 2));
    inv.registrar(-3000, m_arroz, TipoMovimiento::venta);
    inv.registrar(3000, m_arroz, TipoMovimiento::devolucion); // a cancelled sale still counts
    inv.registrar(5000, frijol, TipoMovimiento::compra);
    m_reloj.fijar(inicio());
    const auto r = inv.ventaDiaria({m_arroz, frijol});
    // Beans were only bought, so they have no entry at all.
    EXPECT_EQ(r.size(), 1);
    // 3000 sold over 30 days is 100 a day. Counting the old sale too would give 12000 / 30 = 400.
    EXPECT_DOUBLE_EQ(r.value(m_arroz), 100.0);
    EXPECT_EQ(inv.vendidoEn30Dias({m_arroz, frijol}), (QHash<QString, qint64>{{m_arroz, 3000}}));
}

TEST_F(Inventario, AjusteAConteo) {
    auto inv = inventario();
    const Sesion dueno = sesion(Rol::dueno);
    inv.registrar(10000, m_arroz, TipoMovimiento::inicial);

    // A count equal to the stock returns 0 and writes neither a movement nor a log event.
    EXPECT_EQ(inv.ajustarAConteo(dueno, m_arroz, 10000), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bitacora")), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM movimientos")), 1);

    // The result is the signed difference, counted less current: 7500 - 10000 = -2500. That same
    // amount is what the movement stores.
    EXPECT_EQ(inv.ajustarAConteo(dueno, m_arroz, 7500), -2500);
    // Read before the next adjustment, while there is a single row of this type and a single log
    // event.
    const auto ajuste = db().movimientos().unica(igual(MovimientosTable::c::tipo, QStringLiteral("ajuste")));
    EXPECT_EQ(ajuste.cantidad, -2500);
    EXPECT_EQ(ajuste.documentoTipo, QStringLiteral("conteo"));
    EXPECT_EQ(ajuste.documentoId, std::nullopt);
    const auto evento = db().bitacora().unica({});
    EXPECT_EQ(evento.accion, QStringLiteral("ajuste_inventario"));
    EXPECT_EQ(evento.detalle, QStringLiteral("Arroz: -2.5"));
    EXPECT_EQ(evento.referenciaId, m_arroz);
    EXPECT_EQ(evento.usuarioId, dueno.usuario.id);
    EXPECT_EQ(inv.ajustarAConteo(dueno, m_arroz, 9500), 2000);
    // With two events in the log, the newest is taken by descending rowid. An increase is written
    // with an explicit plus sign.
    EXPECT_EQ(db().bitacora().lista({}, {desc(BitacoraTable::c::rowid)}, 1)[0].detalle, QStringLiteral("Arroz: +2.0"));
    EXPECT_EQ(inv.existencia(m_arroz), 9500);

    const QString conLotes = producto(QStringLiteral("Amoxicilina"), 9000, [](auto& p) { p.manejaLotes = true; });
    const QString kit = producto(QStringLiteral("Despensa"), 9000, [](auto& p) { p.esKit = true; });
    // Pairs a call that must be refused with the exact sentence the user should get.
    struct Caso {
        std::function<void()> accion;
        QString mensaje;
    };
    const std::vector<Caso> fallas{
        {[&] { inv.ajustarAConteo(dueno, m_arroz, -1); },
         QStringLiteral("La existencia contada no puede ser negativa")},
        {[&] { inv.ajustarAConteo(dueno, conLotes, 1000); },
         QStringLiteral("Amoxicilina maneja lotes: ajústalo por lote")},
        {[&] { inv.ajustarAConteo(dueno, kit, 1000); }, QStringLiteral("Un kit no tiene existencia propia")},
    };
    // Reaching the line after the call means nothing was thrown; the message then tells which case
    // it was.
    for (const auto& f : fallas) {
        try {
            f.accion();
            ADD_FAILURE() << f.mensaje.toStdString();
        } catch (const ErrorArgumento& e) {
            EXPECT_EQ(e.mensaje(), f.mensaje);
        }
    }
    EXPECT_THROW(inv.ajustarAConteo(sesion(Rol::cajero, QStringLiteral("Luis")), m_arroz, 1000), SinPermiso);
    EXPECT_EQ(inv.existencia(m_arroz), 9500);
}

TEST_F(Inventario, BajaDeLoteCaducado) {
    auto inv = inventario();
    const Sesion dueno = sesion(Rol::dueno);
    // One lot expired the day before the fixture's date and the other expires on it. A lot is
    // still good on its expiry day, so only the first may be written off.
    const QString vencido = lote(m_arroz, QStringLiteral("L7"), QStringLiteral("2026-12-13"));
    const QString hoy = lote(m_arroz, QStringLiteral("L8"), QStringLiteral("2026-12-14"));
    try {
        inv.bajaPorCaducidad(dueno, hoy);
        FAIL();
    } catch (const ErrorArgumento& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El lote L8 todavía no caduca"));
    }
    // An expired lot with no stock returns 0 and records nothing, since a movement of zero is not
    // allowed.
    EXPECT_EQ(inv.bajaPorCaducidad(dueno, vencido), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM movimientos")), 0);

    inv.registrar(4000, m_arroz, TipoMovimiento::compra, {.loteId = vencido});
    EXPECT_EQ(inv.bajaPorCaducidad(dueno, vencido), 4000);
    const auto merma = db().movimientos().unica(igual(MovimientosTable::c::tipo, QStringLiteral("merma")));
    EXPECT_EQ(merma.cantidad, -4000);
    EXPECT_EQ(merma.loteId, vencido);
    EXPECT_EQ(merma.documentoTipo, QStringLiteral("caducidad"));
    const auto evento = db().bitacora().unica({});
    EXPECT_EQ(evento.accion, QStringLiteral("merma_caducidad"));
    EXPECT_EQ(evento.detalle, QStringLiteral("Lote L7 (caducó 2026-12-13): 4.0"));
    // The event points to the write-off movement, unlike a count adjustment, whose event points to
    // the product.
    EXPECT_EQ(evento.referenciaId, merma.id);
    EXPECT_EQ(inv.existenciaDe(m_arroz, vencido), 0);
}

// A count of INT64_MAX once turned a stock row into a floating-point number. No movement, count or balance may
// leave the till's range; its edges pass.
TEST_F(Inventario, CantidadesFueraDelRangoDeLaCajaSeRechazan) {
    const QString cantidad = QStringLiteral("La cantidad supera el máximo de la caja (10,000,000 unidades)");
    auto inv = inventario();
    const Sesion dueno = sesion(Rol::dueno);
    // Starting below zero makes a count that is itself in range need a difference that is not:
    // kMaximaCantidad - (-5000) exceeds the maximum by 5000.
    inv.registrar(-5000, m_arroz, TipoMovimiento::inicial);
    const qint64 movimientos = contar(QStringLiteral("SELECT COUNT(*) FROM movimientos"));
    const std::vector<std::function<void()>> fuera{
        [&] { inv.ajustarAConteo(dueno, m_arroz, std::numeric_limits<qint64>::max()); },
        [&] { inv.ajustarAConteo(dueno, m_arroz, kMaximaCantidad + 1); },
        // Within range, but 5 below zero the difference is not.
        [&] { inv.ajustarAConteo(dueno, m_arroz, kMaximaCantidad); },
        [&] { db().transaccion([&] { inv.registrar(kMaximaCantidad + 1, m_arroz, TipoMovimiento::compra); }); },
        [&] {
            db().transaccion(
                [&] { inv.registrar(std::numeric_limits<qint64>::min(), m_arroz, TipoMovimiento::compra); });
        },
        // Within range, but the balance it leaves is not.
        [&] { db().transaccion([&] { inv.registrar(-kMaximaCantidad, m_arroz, TipoMovimiento::compra); }); },
    };
    for (const auto& f : fuera) {
        esperarError<ErrorArgumento>(f, cantidad);
    }
    // The attempts must leave the number of movements and the balance as they were, not just
    // throw.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM movimientos")), movimientos);
    EXPECT_EQ(inv.existencia(m_arroz), -5000);

    // The largest difference allowed: (kMaximaCantidad - 5000) - (-5000) is exactly
    // kMaximaCantidad.
    EXPECT_EQ(inv.ajustarAConteo(dueno, m_arroz, kMaximaCantidad - 5000), kMaximaCantidad);
    EXPECT_EQ(inv.existencia(m_arroz), kMaximaCantidad - 5000);
    // SQLite records a type for each stored value, so a balance that had become floating point
    // would be counted here.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM existencias WHERE typeof(cantidad) <> 'integer'")), 0);
}

TEST_F(Inventario, LotesDesdeUnaFechaPorCaducidad) {
    const QString otro = producto(QStringLiteral("Frijol"), 2000);
    // The latest expiry is created first, so creation order could not produce the expected list.
    const QString tarde = lote(m_arroz, QStringLiteral("L3"), QStringLiteral("2027-03-01"));
    lote(m_arroz, QStringLiteral("L1"), QStringLiteral("2026-12-13"));
    const QString hoy = lote(m_arroz, QStringLiteral("L2"), QStringLiteral("2026-12-14"));
    lote(otro, QStringLiteral("L4"), QStringLiteral("2027-01-01"));
    QStringList ids;
    // The starting date is included: L2 expires on it and stays, L1 expired the day before and is
    // left out. L4 is in range but belongs to the other product.
    for (const Lote& l : inventario().lotesDesde(m_arroz, QStringLiteral("2026-12-14"))) {
        ids << l.id;
    }
    EXPECT_EQ(ids, QStringList({hoy, tarde}));
}

TEST_F(Inventario, ProductosConExistenciaFiltraLosQueLlevanInventario) {
    producto(QStringLiteral("Arroz integral"), 0); // no price: only a search finds it
    // These three names also contain the searched word, so it is their flags, not their text, that
    // keep them out of every list below.
    producto(QStringLiteral("Arroz kit"), 5000, [](ProductosCompanion& p) { p.esKit = true; });
    producto(QStringLiteral("Arroz servicio"), 5000, [](ProductosCompanion& p) { p.sinInventario = true; });
    producto(QStringLiteral("Arroz viejo"), 5000, [](ProductosCompanion& p) { p.activo = false; });
    producto(QStringLiteral("Lata"), 1500, [](ProductosCompanion& p) { p.codigoBarras = QStringLiteral("750100"); });
    const auto nombres = [this](const QString& texto) {
        QStringList n;
        for (const Producto& p : inventario().productosConExistencia(texto)) {
            n << p.nombre;
        }
        return n;
    };
    // An empty search lists the products that have a price, by name.
    EXPECT_EQ(nombres(QString()), QStringList({QStringLiteral("Arroz"), QStringLiteral("Lata")}));
    // The text is trimmed and compared without regard to case, and a search also brings the
    // product without a price.
    EXPECT_EQ(nombres(QStringLiteral("  arroz ")),
              QStringList({QStringLiteral("Arroz"), QStringLiteral("Arroz integral")}));
    EXPECT_TRUE(nombres(QStringLiteral("%rr_")).isEmpty()); // searched as typed: no name holds it
    EXPECT_EQ(nombres(QStringLiteral("750100")), QStringList({QStringLiteral("Lata")}));
    EXPECT_TRUE(nombres(QStringLiteral("75010")).isEmpty()); // a barcode matches whole
}

TEST_F(Inventario, RegistrarAparteEsSuPropiaUnidad) {
    auto inv = inventario();
    // Called with no transaction around it, it must still leave the movement, its balance and one
    // outbox entry together.
    const Movimiento m = inv.registrarAparte(2500, m_arroz, TipoMovimiento::inicial);
    EXPECT_EQ(m.cantidad, 2500);
    EXPECT_EQ(inv.existencia(m_arroz), 2500);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'movimientos'")), 1);
    // A refused movement leaves nothing of itself.
    EXPECT_THROW(inv.registrarAparte(0, m_arroz, TipoMovimiento::compra), ErrorArgumento);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM movimientos")), 1);
}
