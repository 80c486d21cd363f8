/*
 * Exercises the purchase service against the fixture's database: buying from suppliers, paying
 * them, cancelling and restocking. A typical test creates products, registers purchases through
 * the fixture's helpers as the owner, then reads the tables back directly, so it checks the stored
 * rows, stock, audit log and outbox as well as the returned object. Money is in centavos and
 * quantities are in thousandths of a unit, so 2000 at cost 1050 means two units at $10.50. The
 * clock is controlled by the tests, and due dates and overdue amounts depend on where it stands
 * when a purchase is registered or the debts are listed.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/caja.h"
#include "servicios/compras.h"
#include "servicios/inventario.h"

using namespace pos;
using namespace pos::db;
using namespace std::chrono;
using namespace Qt::StringLiterals;

namespace {

// Every test starts with an owner session and one supplier already stored. Counts of suppliers
// must allow for that one, while the purchase tables start empty.
class Compras : public ServiciosPrueba {
protected:
    // The base SetUp has to run first, because opening the session and creating the supplier
    // already use the database and the clock. The final 0 gives this supplier no credit days, so a
    // credit purchase from it falls due the same day.
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
        m_proveedor = compras().crearProveedor(m_dueno, u"Abarrotera del Centro"_s, {}, {}, {}, 0).id;
    }
    // Builds a new service on each call. State lives in the database, so a purchase registered
    // through one instance is visible to the next, and an instance kept in a variable still
    // follows later clock changes.
    ServicioCompras compras() { return ServicioCompras(db(), reloj()); }
    QString proveedor(const QString& nombre, qint64 dias) {
        return compras().crearProveedor(m_dueno, nombre, {}, {}, {}, dias).id;
    }
    // The defaults describe a cash purchase from the fixture's supplier that is not paid from the
    // till. An empty proveedorId selects that supplier, so an unknown supplier has to be tested
    // with a fresh id, not an empty one.
    Compra registrar(const std::vector<LineaCompra>& lineas, const QString& forma = u"contado"_s,
                     const QString& folio = {}, bool deCaja = false, const QString& proveedorId = {}) {
        return compras().registrar(m_dueno, proveedorId.isEmpty() ? m_proveedor : proveedorId, lineas, forma, folio,
                                   deCaja);
    }
    QString conLotes(const QString& nombre) {
        return producto(nombre, 5000, [](ProductosCompanion& p) { p.manejaLotes = true; });
    }
    Producto leerProducto(const QString& id) { return db().productos().unica(igual(ProductosTable::c::id, id)); }
    qint64 existencia(const QString& id) { return ServicioInventario(db(), reloj()).existencia(id); }
    // SQL cannot bind a table name as a parameter, so it is joined into the text; callers pass
    // fixed names. In enBandeja the name is a column value and is bound normally.
    qint64 filas(const char* tabla) { return contar(u"SELECT COUNT(*) FROM "_s + QString::fromUtf8(tabla)); }
    // Counts outbox rows for one table. Each write queues its own row: a purchase registered and
    // then cancelled counts 2 under "compras".
    qint64 enBandeja(const char* tabla) {
        return contar(u"SELECT COUNT(*) FROM bandeja_salida WHERE tabla = ?"_s, {QString::fromUtf8(tabla)});
    }
    QStringList eventos(const QString& accion) {
        QStringList r;
        // Ordering by rowid gives insertion order, so the expected lists also check the sequence
        // of events. A missing detail becomes an empty string and still counts as an entry.
        for (const auto& e :
             db().bitacora().lista(igual(BitacoraTable::c::accion, accion), {asc(BitacoraTable::c::rowid)})) {
            r << e.detalle.value_or(QString());
        }
        return r;
    }
    // Nothing of a refused purchase is left behind.
    void esperarNadaGuardado() {
        for (const char* t :
             {"compras", "compra_lineas", "pagos_proveedor", "lotes", "movimientos", "movimientos_caja"}) {
            EXPECT_EQ(filas(t), 0) << t;
        }
        EXPECT_EQ(contar(u"SELECT COUNT(*) FROM bitacora WHERE accion <> 'apertura_caja'"_s), 0);
    }
    // Takes a local date and hour and stores the UTC instant: local midnight on 2024-02-01 becomes
    // 06:00 UTC that day. From 18:00 local onwards the UTC date is already the next day.
    void fijarLocal(int anio, unsigned mes, unsigned dia, int hora) {
        m_reloj.fijar(Instante(sys_days(year(anio) / mes / dia)) + hours(hora + 6)); // Mexico City is UTC-6
    }

    Sesion m_dueno;
    QString m_proveedor;
};

} // namespace

TEST_F(Compras, RegistrarGuardaLineasTotalesExistenciasYCostos) {
    // An IEPS rate of 800 is 8 %, in hundredths of a percent. Giving it to only one of the two
    // products shows that the tax is worked out line by line.
    const QString refresco = producto(u"Refresco"_s, 1800, [](ProductosCompanion& p) { p.tasaIepsPb = 800; });
    const QString arroz = producto(u"Arroz"_s, 3000);
    const Compra c =
        registrar({{refresco, 2000, 1050}, {arroz, 1500, 1999, u"L1"_s, u"2027-01-01"_s}}, u"contado"_s, u"  F-100 "_s);
    // The returned object must equal the stored row in every compared field, so values set while
    // saving cannot differ between the two.
    EXPECT_EQ(c, db().compras().unica(igual(ComprasTable::c::id, c.id)));
    EXPECT_EQ(c.dispositivoId, m_dispositivo);
    EXPECT_EQ(c.usuarioId, m_dueno.usuario.id);
    EXPECT_EQ(c.proveedorId, m_proveedor);
    EXPECT_EQ(c.folioProveedor, u"F-100"_s);
    EXPECT_EQ(c.fecha, ahoraIso());
    // Totals are sums of the already rounded lines: 2100 + 2999 = 5099, IEPS 168 + 0, IVA 363 +
    // 480 = 843, and 5099 + 168 + 843 = 6110.
    EXPECT_EQ((std::vector<qint64>{c.subtotal, c.ieps, c.iva, c.total}), (std::vector<qint64>{5099, 168, 843, 6110}));
    EXPECT_EQ(c.formaPago, u"contado"_s);
    EXPECT_EQ(c.vence, std::nullopt);
    EXPECT_EQ(c.estado, u"recibida"_s);

    const auto lineas =
        db().compraLineas().lista(igual(CompraLineasTable::c::compraId, c.id), {asc(CompraLineasTable::c::rowid)});
    ASSERT_EQ(lineas.size(), 2u);
    // Two units at 1050 give a base of 2100. IEPS is 8 % of that, 168, and IVA is 16 % of base
    // plus IEPS: 2268 × 0.16 = 362.88, rounded to 363. The line amount is 2100 + 168 + 363 = 2631.
    EXPECT_EQ((std::vector<qint64>{lineas[0].cantidad, lineas[0].costo, lineas[0].base, lineas[0].ieps, lineas[0].iva,
                                   lineas[0].importe}),
              (std::vector<qint64>{2000, 1050, 2100, 168, 363, 2631}));
    // 1.5 units at 1999 give 2998.5, rounded up to 2999. IVA is then taken on the rounded base:
    // 479.84 becomes 480.
    EXPECT_EQ((std::vector<qint64>{lineas[1].base, lineas[1].ieps, lineas[1].iva, lineas[1].importe}),
              (std::vector<qint64>{2999, 0, 480, 3479}));
    EXPECT_EQ(lineas[1].loteId, std::nullopt); // the product does not manage batches
    EXPECT_EQ(filas("lotes"), 0);

    const auto movs = db().movimientos().lista({}, {asc(MovimientosTable::c::rowid)});
    ASSERT_EQ(movs.size(), 2u);
    EXPECT_EQ(movs[0].productoId, refresco);
    EXPECT_EQ(movs[0].cantidad, 2000);
    EXPECT_EQ(movs[0].tipo, u"compra"_s);
    EXPECT_EQ(movs[0].documentoTipo, u"compra"_s);
    EXPECT_EQ(movs[0].documentoId, c.id);
    EXPECT_EQ(existencia(arroz), 1500);
    // Registering overwrites the product's cost with the line's unit cost before tax, and the
    // change carries the purchase's own timestamp.
    EXPECT_EQ(leerProducto(refresco).costo, 1050);
    EXPECT_EQ(leerProducto(arroz).costo, 1999);
    EXPECT_EQ(leerProducto(arroz).actualizadoEn, c.fecha);

    // A cash purchase not paid from the till: one transfer of the whole total, at the purchase's time.
    const auto pagos = db().pagosProveedor().lista();
    ASSERT_EQ(pagos.size(), 1u);
    EXPECT_EQ(pagos[0].monto, 6110);
    EXPECT_EQ(pagos[0].forma, u"transferencia"_s);
    EXPECT_FALSE(pagos[0].deCaja);
    EXPECT_EQ(pagos[0].fecha, c.fecha);
    EXPECT_EQ(compras().saldo(c.id), 0);
    EXPECT_EQ(eventos(u"pago_proveedor"_s), QStringList{u"Abarrotera del Centro: $61.10"_s});
    EXPECT_EQ(enBandeja("compras"), 1);
    EXPECT_EQ(enBandeja("compra_lineas"), 2);
    EXPECT_EQ(enBandeja("pagos_proveedor"), 1);
    EXPECT_EQ(enBandeja("movimientos"), 2);
    EXPECT_EQ(filas("movimientos_caja"), 0);
    // The automatic payment has already settled the purchase, so even one centavo exceeds the
    // balance.
    esperarError<ErrorArgumento>([&] { compras().abonar(m_dueno, c.id, 1); }, u"El abono supera el saldo de $0.00"_s);
}

TEST_F(Compras, ElMismoProductoDosVecesYLotes) {
    const QString leche = producto(u"Leche"_s, 2500);
    // Repeated products are not merged: each line keeps its own row and stock movement, and the
    // stock adds up to 1000 + 2000. A folio made only of spaces is stored as no folio.
    registrar({{leche, 1000, 1500}, {leche, 2000, 1400}}, u"credito"_s, u"   "_s);
    EXPECT_EQ(filas("compra_lineas"), 2);
    EXPECT_EQ(filas("movimientos"), 2);
    EXPECT_EQ(existencia(leche), 3000);
    EXPECT_EQ(leerProducto(leche).costo, 1400); // the last line's cost
    EXPECT_EQ(db().compras().lista().front().folioProveedor, std::nullopt);

    const QString amoxi = conLotes(u"Amoxicilina"_s);
    const QString paracetamol = conLotes(u"Paracetamol"_s);
    // Three lines yield two batches. The code is trimmed, so \" A1 \" and \"A1\" are the same
    // batch of amoxi with 2000 in stock, while paracetamol gets its own A1 because codes are told
    // apart per product.
    registrar({{amoxi, 1000, 100, u" A1 "_s, u"2027-05-31"_s},
               {amoxi, 1000, 100, u"A1"_s, u"2027-05-31"_s},
               {paracetamol, 1000, 100, u"A1"_s, u"2027-13-40"_s}}); // shape only: an impossible date is taken
    const auto lotes = db().lotes().lista({}, {asc(LotesTable::c::rowid)});
    ASSERT_EQ(lotes.size(), 2u);
    EXPECT_EQ(lotes[0].productoId, amoxi);
    EXPECT_EQ(lotes[0].codigo, u"A1"_s);
    EXPECT_EQ(lotes[0].caducidad, u"2027-05-31"_s);
    EXPECT_EQ(lotes[1].productoId, paracetamol);
    EXPECT_EQ(ServicioInventario(db(), reloj()).existenciaDe(amoxi, lotes[0].id), 2000);

    // A known code with another expiry, or a batch not given in full, refuses the whole purchase.
    const qint64 compras0 = filas("compras");
    esperarError<ErrorArgumento>(
        [&] {
            // The first line is valid on its own and would set the cost of leche to 1. The cost
            // still being 1400 at the end shows that a later bad line undoes the earlier ones too.
            registrar({{leche, 1000, 1}, {amoxi, 1000, 100, u"A1"_s, u"2027-06-30"_s}});
        },
        u"El lote A1 ya existe con caducidad 2027-05-31"_s);
    // The batch code is trimmed, so spaces count as missing, but the expiry is matched exactly as
    // given: a leading space, a one-digit month or another date order is refused. The trailing
    // newline matters because a pattern ending in $ would let it through.
    for (const auto& [lote, caducidad] :
         std::vector<std::pair<std::optional<QString>, std::optional<QString>>>{{std::nullopt, u"2027-01-01"_s},
                                                                                {u"  "_s, u"2027-01-01"_s},
                                                                                {u"B1"_s, std::nullopt},
                                                                                {u"B1"_s, u" 2027-01-01"_s},
                                                                                {u"B1"_s, u"2027-1-01"_s},
                                                                                {u"B1"_s, u"2027-01-01\n"_s},
                                                                                {u"B1"_s, u"01/01/2027"_s}}) {
        esperarError<ErrorArgumento>(
            [&] {
                registrar({{amoxi, 1000, 100, lote, caducidad}});
            },
            u"Amoxicilina maneja lotes: indica el lote y la caducidad"_s);
    }
    EXPECT_EQ(filas("compras"), compras0);
    EXPECT_EQ(filas("lotes"), 2);
    EXPECT_EQ(leerProducto(leche).costo, 1400);
}

TEST_F(Compras, UnaCompraRechazadaNoDejaNada) {
    const QString pan = producto(u"Pan"_s, 500);
    const std::vector<LineaCompra> una{{pan, 1000, 300}};
    struct Caso {
        std::function<void()> f;
        QString mensaje;
    };
    // Each case breaks one rule and pairs the call with its exact message, so the table also fixes
    // which check answers first when several could apply.
    const std::vector<Caso> casos{
        {[&] { registrar({}); }, u"La compra no tiene productos"_s},
        {[&] { registrar(una, u"efectivo"_s); }, u"Forma de pago desconocida: efectivo"_s},
        {[&] { registrar(una, u"credito"_s, {}, true); }, u"Solo una compra de contado se paga con la caja"_s},
        {[&] { registrar(una, u"contado"_s, {}, false, nuevoId()); }, u"Proveedor inexistente"_s},
        {[&] {
             // The valid first line must leave no trace when the second names an unknown product.
             registrar({{pan, 1000, 300}, {u"x"_s, 1000, 1}});
         },
         u"Producto inexistente: x"_s},
        {[&] {
             registrar({{pan, 0, 300}});
         },
         u"La cantidad debe ser positiva"_s},
        {[&] {
             registrar({{pan, 1000, -1}});
         },
         u"El costo no puede ser negativo"_s},
        {[&] {
             // No till shift is open here either, so this message shows that the amount is checked
             // before the shift. A zero amount is refused only when the till pays.
             registrar({{pan, 1000, 0}}, u"contado"_s, {}, true);
         },
         u"El monto debe ser positivo"_s},
        {[&] { registrar(una, u"contado"_s, {}, true); }, u"No hay un turno abierto: abre la caja primero"_s},
        {[&] {
             // Quantity times cost is 10^19, above the signed 64-bit limit of about 9.22 × 10^18,
             // although the amount after dividing by 1000 would fit.
             registrar({{pan, 1000, 300}, {pan, 1'000'000'000'000'000, 10'000}});
         },
         u"El importe de la compra es demasiado grande"_s},
        {[&] {
             // Each line comes to 4 × 10^18, or 4.64 × 10^18 with 16 % IVA, which fits in 64 bits.
             // The two together make 9.28 × 10^18, which does not, so the sum needs guarding as
             // well as the lines.
             registrar({{pan, 1000, 4'000'000'000'000'000'000}, {pan, 1000, 4'000'000'000'000'000'000}});
         },
         u"El importe de la compra es demasiado grande"_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDe(c.f), c.mensaje);
    }
    // A folio of 65 characters is refused with a different exception type, so it is checked by
    // type and not by message.
    EXPECT_THROW(registrar(una, u"contado"_s, QString(65, u'F')), ErrorDatosInvalidos);
    const Sesion cajero = sesion(Rol::cajero, u"Luis"_s);
    // The same purchase made by the owner fails for lack of an open shift. The cashier gets
    // SinPermiso instead, so permission is checked before the till.
    EXPECT_THROW(compras().registrar(cajero, m_proveedor, una, u"contado"_s, {}, true), SinPermiso);
    EXPECT_EQ(leerProducto(pan).costo, 0);
    esperarNadaGuardado();
}

TEST_F(Compras, PagadaConLaCajaEsUnRetiroDelCorte) {
    ServicioCaja caja(db(), reloj());
    // The shift must be open before a purchase can be paid from the till. It starts with
    // $1,000.00, the base for the expected cash below.
    caja.abrir(m_dueno, 100000);
    const QString pan = producto(u"Pan"_s, 500);
    // Ten units at $15.00 are 15000, plus 2400 of IVA: 17400.
    const Compra c = registrar({{pan, 10000, 1500}}, u"contado"_s, u"F-7"_s, true);
    EXPECT_EQ(c.total, 17400);

    const auto pago = db().pagosProveedor().unica(igual(PagosProveedorTable::c::compraId, c.id));
    EXPECT_EQ(pago.forma, u"efectivo"_s);
    EXPECT_TRUE(pago.deCaja);
    EXPECT_EQ(pago.monto, 17400);
    // Paying from the till writes two linked facts: a supplier payment in cash and a till
    // withdrawal of the same amount. Without the withdrawal the cut would expect 17400 more than
    // the drawer holds.
    const auto retiro = db().movimientosCaja().unica({});
    EXPECT_EQ(retiro.tipo, u"retiro"_s);
    EXPECT_EQ(retiro.monto, 17400);
    EXPECT_EQ(retiro.motivo, u"Pago a Abarrotera del Centro (F-7)"_s);
    const CorteCaja corte = caja.corteX();
    EXPECT_EQ(corte.retiros, 17400);
    EXPECT_EQ(corte.efectivoEsperado(), 100000 - 17400);
    // Both facts are logged separately, and the payment's text ends in \"de la caja\" to set it
    // apart from a transfer.
    EXPECT_EQ(eventos(u"retiro_efectivo"_s), QStringList{u"$174.00: Pago a Abarrotera del Centro (F-7)"_s});
    EXPECT_EQ(eventos(u"pago_proveedor"_s), QStringList{u"Abarrotera del Centro: $174.00 de la caja"_s});
    EXPECT_EQ(enBandeja("movimientos_caja"), 1);

    // A cash purchase of 0 not paid from the till stores its payment of 0.
    registrar({{pan, 1000, 0}});
    EXPECT_EQ(db().pagosProveedor().lista(igual(PagosProveedorTable::c::monto, 0)).size(), 1u);
}

TEST_F(Compras, CreditoVenceConLosDiasDelProveedorYSeAbona) {
    const QString pan = producto(u"Pan"_s, 500);
    const QString mensual = proveedor(u"Bimbo"_s, 30);
    // The clock is set before registering because the due date is computed then. From 31 January,
    // 30 days cross the 29 days of February 2024 and end on 1 March.
    fijarLocal(2024, 1, 31, 12);
    const Compra mes = registrar({{pan, 10000, 1000}}, u"credito"_s, u"B-1"_s, false, mensual);
    EXPECT_EQ(mes.vence, u"2024-03-01"_s);
    EXPECT_EQ(filas("pagos_proveedor"), 0);
    const Compra hoy = registrar({{pan, 1000, 1000}}, u"credito"_s); // 0 credit days: due today
    EXPECT_EQ(hoy.vence, u"2024-01-31"_s);

    auto s = compras();
    auto cuentas = s.cuentasPorPagar();
    ASSERT_EQ(cuentas.size(), 2u);
    EXPECT_EQ(cuentas[0].proveedor.nombre, u"Bimbo"_s); // the largest debt first
    EXPECT_EQ(cuentas[0].total, 11600);
    EXPECT_EQ(cuentas[1].total, 1160);
    EXPECT_EQ(cuentas[1].vencido, 0); // due today is not overdue
    // Local midnight of the next day is the first moment at which the purchase due on 31 January
    // counts as overdue. The other debt, due in March, stays at 0.
    fijarLocal(2024, 2, 1, 0);
    cuentas = s.cuentasPorPagar();
    EXPECT_EQ(cuentas[1].vencido, 1160);
    EXPECT_EQ(cuentas[0].vencido, 0);

    // A partial payment lowers the balance; paying exactly the rest closes it; one centavo more is refused.
    const PagoProveedor abono = s.abonar(m_dueno, mes.id, 5000);
    EXPECT_EQ(abono.forma, u"transferencia"_s);
    EXPECT_FALSE(abono.deCaja);
    EXPECT_EQ(abono.fecha, ahoraIso());
    // 11600 - 5000 leaves 6600, which is why 6601 is the smallest payment refused next.
    EXPECT_EQ(s.saldo(mes.id), 6600);
    EXPECT_EQ(s.cuentasPorPagar()[0].total, 6600);
    esperarError<ErrorArgumento>([&] { s.abonar(m_dueno, mes.id, 6601); }, u"El abono supera el saldo de $66.00"_s);
    esperarError<ErrorArgumento>([&] { s.abonar(m_dueno, mes.id, 0); }, u"El abono debe ser mayor a cero"_s);
    s.abonar(m_dueno, mes.id, 6600);
    EXPECT_EQ(s.saldo(mes.id), 0);
    cuentas = s.cuentasPorPagar();
    ASSERT_EQ(cuentas.size(), 1u);
    EXPECT_EQ(cuentas[0].proveedor.id, m_proveedor);
    // Paying in full does not change the purchase's state; being settled shows only in the
    // balance, and a supplier with nothing owed drops off the list.
    EXPECT_EQ(db().compras().unica(igual(ComprasTable::c::id, mes.id)).estado, u"recibida"_s);
    // The two refused payments in between, 6601 and 0, left no entry in the log.
    EXPECT_EQ(eventos(u"pago_proveedor"_s), (QStringList{u"Bimbo: $50.00"_s, u"Bimbo: $66.00"_s}));
    // This purchase still owes 1160, so a payment of 1 would be acceptable; only the role causes
    // the refusal.
    EXPECT_THROW(s.abonar(sesion(Rol::cajero, u"Luis"_s), hoy.id, 1), SinPermiso);
    esperarError<ErrorArgumento>([&] { s.abonar(m_dueno, nuevoId(), 1); }, u"Compra inexistente"_s);
}

TEST_F(Compras, CuentasPorPagarOrdenaPorVencimiento) {
    const QString pan = producto(u"Pan"_s, 500);
    EXPECT_TRUE(compras().cuentasPorPagar().empty());
    const QString lala = proveedor(u"Lala"_s, 15);
    const QString otro = proveedor(u"Sigma"_s, 7);
    const Compra tarde = registrar({{pan, 1000, 1000}}, u"credito"_s, {}, false, lala); // due 2026-12-29
    // The store changed the supplier's terms meanwhile (a downloaded row).
    db().proveedores().actualizar(ProveedoresCompanion{.diasCredito = 1}, igual(ProveedoresTable::c::id, lala));
    const Compra pronto = registrar({{pan, 2000, 1000}}, u"credito"_s, {}, false, lala); // due 2026-12-15
    registrar({{pan, 4000, 1000}}, u"credito"_s, {}, false, otro);
    // With IVA this one is worth 10440 and would head the list if cash purchases counted as debt.
    registrar({{pan, 9000, 1000}}); // cash purchases owe nothing
    const auto cuentas = compras().cuentasPorPagar();
    ASSERT_EQ(cuentas.size(), 2u);
    EXPECT_EQ(cuentas[0].proveedor.nombre, u"Sigma"_s);
    EXPECT_EQ(cuentas[0].total, 4640);
    EXPECT_EQ(cuentas[1].proveedor.nombre, u"Lala"_s);
    EXPECT_EQ(cuentas[1].total, 3480);
    ASSERT_EQ(cuentas[1].compras.size(), 2u);
    // Within a supplier the earliest due date comes first, although this purchase was registered
    // second. Suppliers themselves are ordered by amount owed: 4640 before 2320 + 1160 = 3480.
    EXPECT_EQ(cuentas[1].compras[0], (CompraConSaldo{pronto, 2320}));
    EXPECT_EQ(cuentas[1].compras[1], (CompraConSaldo{tarde, 1160}));
}

TEST_F(Compras, CancelarDevuelveExistenciasYRespetaLosAbonos) {
    const QString pan = producto(u"Pan"_s, 500);
    auto s = compras();
    const Compra credito = registrar({{pan, 4000, 1000}}, u"credito"_s);
    // Moving the clock separates the cancellation time from the purchase time, so canceladaEn
    // cannot pass by copying the purchase date.
    m_reloj.avanzar(minutes(5));
    esperarError<ErrorArgumento>([&] { s.cancelar(m_dueno, credito.id, u"  "_s); },
                                 u"Indica el motivo de la cancelación"_s);
    const Compra cancelada = s.cancelar(m_dueno, credito.id, u" Llegó dañada "_s);
    EXPECT_EQ(cancelada.estado, u"cancelada"_s);
    EXPECT_EQ(cancelada.canceladaEn, ahoraIso());
    EXPECT_EQ(cancelada.canceladaPor, m_dueno.usuario.id);
    EXPECT_EQ(cancelada.motivoCancelacion, u"Llegó dañada"_s);
    EXPECT_EQ(existencia(pan), 0);
    // Cancelling does not delete the original movement; it appends an opposite one of -4000 that
    // points to the same purchase, so the history stays and the stock returns to 0.
    const auto salida = db().movimientos().lista({}, {asc(MovimientosTable::c::rowid)}).back();
    EXPECT_EQ(salida.cantidad, -4000);
    EXPECT_EQ(salida.tipo, u"ajuste"_s);
    EXPECT_EQ(salida.documentoTipo, u"cancela_compra"_s);
    EXPECT_EQ(salida.documentoId, credito.id);
    // Nothing was paid, yet the balance is 0: a cancelled purchase owes nothing.
    EXPECT_EQ(s.saldo(credito.id), 0);
    EXPECT_TRUE(s.cuentasPorPagar().empty());
    EXPECT_EQ(eventos(u"cancelacion_compra"_s), QStringList{u"$46.40: Llegó dañada"_s});
    EXPECT_EQ(enBandeja("compras"), 2);
    esperarError<ErrorEstado>([&] { s.cancelar(m_dueno, credito.id, u"otra vez"_s); },
                              u"La compra ya está cancelada"_s);
    // On an already cancelled purchase, an empty reason is still reported as the error, so the
    // reason is checked before the state.
    esperarError<ErrorArgumento>([&] { s.cancelar(m_dueno, credito.id, u""_s); },
                                 u"Indica el motivo de la cancelación"_s);
    esperarError<ErrorEstado>([&] { s.abonar(m_dueno, credito.id, 1); }, u"La compra está cancelada"_s);

    // A credit purchase with a payment stays; a cash one is cancelled and keeps its payment and the cost it set.
    const Compra abonada = registrar({{pan, 1000, 1000}}, u"credito"_s);
    s.abonar(m_dueno, abonada.id, 100);
    esperarError<ErrorEstado>([&] { s.cancelar(m_dueno, abonada.id, u"error"_s); },
                              u"La compra tiene abonos: no se puede cancelar"_s);
    const Compra contado = registrar({{pan, 1000, 2500}});
    // The rule about payments concerns credit purchases. A cash purchase is paid at once, so
    // applying it there would make cancelling impossible.
    s.cancelar(m_dueno, contado.id, u"duplicada"_s);
    EXPECT_EQ(db().pagosProveedor().lista(igual(PagosProveedorTable::c::compraId, contado.id)).size(), 1u);
    EXPECT_EQ(leerProducto(pan).costo, 2500);
    // 4000 bought and cancelled, 1000 bought on credit, then 1000 bought in cash and cancelled:
    // 1000 remain.
    EXPECT_EQ(existencia(pan), 1000);
    EXPECT_THROW(s.cancelar(sesion(Rol::cajero, u"Luis"_s), abonada.id, u"x"_s), SinPermiso);
}

// A supplier whose credit days every credit purchase would refuse is not stored; the bound itself is bought on credit.
TEST_F(Compras, LosDiasDeCreditoDelProveedorSonLosQueLaCompraAcepta) {
    esperarError<ErrorArgumento>([&] { proveedor(u"X"_s, kMaximoDiasCredito + 1); },
                                 u"Los días de crédito no pueden pasar de 1000000"_s);
    const QString lejano = proveedor(u"Lejano"_s, kMaximoDiasCredito);
    // A million days is roughly 2,738 years, and the purchase must still get a due date. The check
    // is that the optional holds a value, not which one.
    EXPECT_TRUE(registrar({{producto(u"Pan"_s, 1000), 1000, 500}}, u"credito"_s, {}, false, lejano).vence);
}

TEST_F(Compras, ProveedoresPorSurtirYRecientes) {
    auto s = compras();
    // Texts are trimmed, a blank phone is stored as absent and the RFC is put in upper case.
    const Proveedor p = s.crearProveedor(m_dueno, u"  Dulces Mary "_s, u" Mary "_s, u"  "_s, u" mary800101ab1 "_s, 15);
    EXPECT_EQ(p, db().proveedores().unica(igual(ProveedoresTable::c::id, p.id)));
    EXPECT_EQ(p.nombre, u"Dulces Mary"_s);
    EXPECT_EQ(p.contacto, u"Mary"_s);
    EXPECT_EQ(p.telefono, std::nullopt);
    EXPECT_EQ(p.rfc, u"MARY800101AB1"_s);
    EXPECT_EQ(p.diasCredito, 15);
    EXPECT_TRUE(p.activo);
    esperarError<ErrorArgumento>([&] { s.crearProveedor(m_dueno, u" "_s, {}, {}, {}, 0); },
                                 u"El proveedor necesita nombre"_s);
    esperarError<ErrorArgumento>([&] { s.crearProveedor(m_dueno, u"X"_s, {}, {}, {}, -1); },
                                 u"Los días de crédito no pueden ser negativos"_s);
    EXPECT_THROW(s.crearProveedor(sesion(Rol::cajero, u"Luis"_s), u"X"_s, {}, {}, {}, 0), SinPermiso);
    // Retiring the fixture's supplier takes it off the list of suppliers, but the purchases below
    // still use it by default.
    db().proveedores().actualizar(ProveedoresCompanion{.activo = false}, igual(ProveedoresTable::c::id, m_proveedor));
    QStringList nombres;
    for (const auto& v : s.proveedores()) {
        nombres << v.nombre;
    }
    EXPECT_EQ(nombres, QStringList{u"Dulces Mary"_s});
    // A retired supplier can still be bought from.
    const QString bajo = producto(u"Bajo"_s, 100, [](ProductosCompanion& x) { x.stockMinimo = 5000; });
    registrar({{bajo, 4000, 10}});

    // Returns a product customiser for a given minimum. The inner lambda must capture m by value,
    // since the parameter is gone by the time producto calls it.
    const auto minimo = [](qint64 m) { return [m](ProductosCompanion& x) { x.stockMinimo = m; }; };
    // Will hold exactly its minimum, 2000 of 2000, and must stay off the restocking list: only
    // stock below the minimum counts.
    const QString justo = producto(u"Justo"_s, 100, minimo(2000));
    const QString agotado = producto(u"Agotado"_s, 100, minimo(1000));
    // The kit and the inactive product have a minimum and no stock, so only those flags keep them
    // off the list.
    producto(u"Kit"_s, 100, [](ProductosCompanion& x) {
        x.stockMinimo = 1000;
        x.esKit = true;
    });
    producto(u"Inactivo"_s, 100, [](ProductosCompanion& x) {
        x.stockMinimo = 1000;
        x.activo = false;
    });
    producto(u"Sin mínimo"_s, 100);
    registrar({{justo, 2000, 10}});
    const auto surtir = s.porSurtir();
    ASSERT_EQ(surtir.size(), 2u);
    // Both listed products are 1000 short of their minimum, 0 of 1000 and 4000 of 5000, so the
    // size of the shortfall alone does not decide their order.
    EXPECT_EQ(surtir[0].producto.id, agotado);
    EXPECT_EQ(surtir[0].existencia, 0);
    EXPECT_EQ(surtir[1].producto.id, bajo);
    EXPECT_EQ(surtir[1].existencia, 4000);

    const auto recientes = s.recientes();
    ASSERT_EQ(recientes.size(), 2u);
    // Equality has to be allowed because the test does not advance the clock between the two
    // purchases.
    EXPECT_GE(recientes[0].fecha, recientes[1].fecha);
}
