#include "servicios/fixture_servicios.h"

#include "servicios/impuesto_adicional.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"

#include <QSet>

using namespace pos;
using namespace pos::db;

namespace {

class Ventas : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
        m_turno = abrirTurno();
    }

    // An open shift of this till, written straight into the table.
    QString abrirTurno() {
        const QString id = nuevoId();
        db().turnos().insertar(TurnosCompanion{.id = id,
                                               .dispositivoId = m_dispositivo,
                                               .usuarioId = m_dueno.usuario.id,
                                               .abiertoEn = ahoraIso(),
                                               .fondoInicial = qint64{50000}});
        return id;
    }

    QString cliente(const QString& nombre, qint64 limite, qint64 saldo = 0) {
        const QString id = nuevoId();
        db().clientes().insertar(ClientesCompanion{
            .id = id, .nombre = nombre, .limiteCredito = limite, .saldo = saldo, .actualizadoEn = ahoraIso()});
        return id;
    }

    QString promocionPorcentaje(const QString& productoId, qint64 porcentajePb) {
        const QString id = nuevoId();
        db().promociones().insertar(PromocionesCompanion{.id = id,
                                                         .nombre = QStringLiteral("Diez por ciento"),
                                                         .tipo = QStringLiteral("porcentaje"),
                                                         .porcentajePb = porcentajePb,
                                                         .actualizadoEn = ahoraIso()});
        db().promocionProductos().insertar(
            PromocionProductosCompanion{.id = nuevoId(), .promocionId = id, .productoId = productoId});
        return id;
    }

    void existencias(const QString& productoId, qint64 cantidad, const std::optional<QString>& loteId = {}) {
        db().transaccion([&] {
            ServicioInventario(db(), reloj())
                .registrar(cantidad, productoId, TipoMovimiento::compra, {.loteId = loteId});
        });
    }

    static std::vector<PagoIngresado> efectivo(qint64 monto) { return {{QStringLiteral("efectivo"), monto}}; }

    VentaRegistrada vender(std::vector<ItemVenta> items, std::vector<PagoIngresado> pagos,
                           std::optional<QString> clienteId = std::nullopt,
                           std::optional<Receta> receta = std::nullopt) {
        return ServicioVentas(db(), reloj()).registrar(items, clienteId, pagos, receta, m_dueno);
    }

    std::vector<VentaLinea> lineas(const QString& ventaId) {
        return db().ventaLineas().lista(igual(VentaLineasTable::c::ventaId, ventaId),
                                        {asc(VentaLineasTable::c::rowid)});
    }
    std::vector<Movimiento> movimientos(const QString& documentoId) {
        return db().movimientos().lista(igual(MovimientosTable::c::documentoId, documentoId),
                                        {asc(MovimientosTable::c::rowid)});
    }
    qint64 filas(const char* tabla) { return contar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabla)); }

    Sesion m_dueno;
    QString m_turno;
};

} // namespace

TEST(AplicarPagos, SoloElEfectivoDaCambio) {
    const PagoIngresado tarjeta{QStringLiteral("tarjeta"), 4000, QStringLiteral("1234")};
    const PagoIngresado efectivo{QStringLiteral("efectivo"), 10000};
    for (const auto& pagos : {std::vector{tarjeta, efectivo}, std::vector{efectivo, tarjeta}}) {
        const auto r = aplicarPagos(10000, pagos);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].forma, QStringLiteral("tarjeta"));
        EXPECT_EQ(r[0].monto, 4000);
        EXPECT_EQ(r[0].cambio, 0);
        EXPECT_EQ(r[0].referencia, QStringLiteral("1234"));
        EXPECT_EQ(r[1].monto, 6000);
        EXPECT_EQ(r[1].recibido, 10000);
        EXPECT_EQ(r[1].cambio, 4000);
    }
    // Cash after the total is covered is all change.
    const auto sobra = aplicarPagos(5000, {{QStringLiteral("tarjeta"), 5000}, efectivo});
    EXPECT_EQ(sobra[1].monto, 0);
    EXPECT_EQ(sobra[1].cambio, 10000);

    const std::vector<std::pair<std::vector<PagoIngresado>, QString>> fallas{
        {{}, QStringLiteral("Indica cómo paga el cliente")},
        {{{QStringLiteral("tarjeta"), 12000}}, QStringLiteral("El pago con tarjeta supera lo que falta por cobrar")},
        {{{QStringLiteral("efectivo"), 9000}}, QStringLiteral("Faltan $10.00 por cobrar")},
        {{{QStringLiteral("vales"), 100}}, QStringLiteral("Forma de pago desconocida: vales")},
        {{{QStringLiteral("efectivo"), 10000}, {QStringLiteral("tarjeta"), 0}},
         QStringLiteral("Los pagos deben ser mayores a cero")},
    };
    for (const auto& [pagos, mensaje] : fallas) {
        esperarError<PagoInvalido>([&] { aplicarPagos(10000, pagos); }, mensaje);
    }
}

TEST_F(Ventas, DescuentosSeRepartenEntreLotesYElUltimoTomaElResto) {
    const QString p = producto(QStringLiteral("Jarabe"), 1000, [](auto& x) { x.manejaLotes = true; });
    const QString a = lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31"));
    const QString b = lote(p, QStringLiteral("B"), QStringLiteral("2027-06-30"));
    existencias(p, 2000, a);
    existencias(p, 5000, b);
    const QString promo = promocionPorcentaje(p, 1000); // 10 % of 3000 = 300

    const auto r = vender({{.productoId = p, .cantidad = 3000, .descuento = 100}}, efectivo(2600));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].loteId, a);
    EXPECT_EQ(ls[0].cantidad, 2000);
    EXPECT_EQ(ls[0].descuento, 266);
    EXPECT_EQ(ls[0].descuentoPromocion, 200);
    EXPECT_EQ(ls[1].loteId, b);
    EXPECT_EQ(ls[1].descuento, 134);
    EXPECT_EQ(ls[1].descuentoPromocion, 100);
    EXPECT_EQ(ls[0].promocionId, promo);
    EXPECT_EQ(ls[1].promocionId, promo);
    EXPECT_EQ(r.venta.descuento, 400);
    EXPECT_EQ(r.venta.total, 2600);
    EXPECT_EQ(ls[0].importe + ls[1].importe, 2600);
    EXPECT_EQ(ls[0].base + ls[0].ieps + ls[0].iva, ls[0].importe);
    // The manual discount leaves its audit event.
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("descuento")));
    EXPECT_EQ(evento.detalle, QStringLiteral("A-1: $1.00"));
    EXPECT_EQ(evento.referenciaId, r.venta.id);
}

TEST_F(Ventas, DescuentoManualMayorQueElImporteSeRechazaSinEscribir) {
    const QString p = producto(QStringLiteral("Galletas"), 1000);
    promocionPorcentaje(p, 5000);
    esperarError<ErrorArgumento>(
        [&] { vender({{.productoId = p, .cantidad = 1000, .descuento = 1001}}, efectivo(100)); },
        QStringLiteral("El descuento supera el importe"));
    EXPECT_EQ(filas("ventas") + filas("venta_lineas") + filas("movimientos"), 0);
    // A promotion that would take more than what the manual discount leaves is cut down to it.
    const auto r = vender({{.productoId = p, .cantidad = 1000, .descuento = 800}}, efectivo(100));
    const auto ls = lineas(r.venta.id);
    EXPECT_EQ(ls[0].descuentoPromocion, 200);
    EXPECT_EQ(ls[0].importe, 0);
}

TEST_F(Ventas, PagosMixtosConCreditoTarjetaYEfectivo) {
    const QString p = producto(QStringLiteral("Aceite"), 10000);
    const QString c = cliente(QStringLiteral("Doña Lupe"), 50000);
    const auto r = vender({{.productoId = p, .cantidad = 1000}},
                          {{QStringLiteral("credito"), 3000},
                           {QStringLiteral("tarjeta"), 4000, QStringLiteral("8812")},
                           {QStringLiteral("efectivo"), 5000}},
                          c);
    ASSERT_EQ(r.pagos.size(), 3u);
    EXPECT_EQ(r.pagos[0].forma, QStringLiteral("credito"));
    EXPECT_EQ(r.pagos[1].forma, QStringLiteral("tarjeta"));
    EXPECT_EQ(r.pagos[1].referencia, QStringLiteral("8812"));
    EXPECT_EQ(r.pagos[2].forma, QStringLiteral("efectivo"));
    EXPECT_EQ(r.pagos[2].monto, 3000);
    EXPECT_EQ(r.pagos[2].recibido, 5000);
    EXPECT_EQ(r.cambio(), 2000);
    EXPECT_EQ(r.folio(), QStringLiteral("A-1"));
    EXPECT_EQ(r.venta.clienteId, c);
    EXPECT_EQ(r.venta.estado, QStringLiteral("pagada"));

    // Each written row is queued once, with the sale's timestamp.
    const auto colas =
        db().seleccionar(QStringLiteral("SELECT tabla, COUNT(*) AS n FROM bandeja_salida WHERE creado_en "
                                        "= ? GROUP BY tabla ORDER BY tabla"),
                         {r.venta.fecha});
    QStringList vistas;
    for (const auto& f : colas) {
        vistas << f.texto(QStringLiteral("tabla")) + QLatin1Char('=') + f.texto(QStringLiteral("n"));
    }
    EXPECT_EQ(vistas, QStringList({QStringLiteral("movimientos=1"), QStringLiteral("pagos=3"),
                                   QStringLiteral("venta_lineas=1"), QStringLiteral("ventas=1")}));
}

TEST_F(Ventas, CreditoYClienteSeValidan) {
    const QString p = producto(QStringLiteral("Aceite"), 10000);
    const QString lupe = cliente(QStringLiteral("Doña Lupe"), 3000);
    const QString debe = cliente(QStringLiteral("Don Beto"), 1000, 4000);
    const std::vector<ItemVenta> items{{.productoId = p, .cantidad = 1000}};
    const std::vector<PagoIngresado> credito{{QStringLiteral("credito"), 5000}, {QStringLiteral("efectivo"), 5000}};
    esperarError<PagoInvalido>([&] { vender(items, credito, lupe); },
                               QStringLiteral("Crédito insuficiente: Doña Lupe tiene $30.00 disponibles"));
    esperarError<PagoInvalido>([&] { vender(items, credito, debe); },
                               QStringLiteral("Crédito insuficiente: Don Beto tiene $0.00 disponibles"));
    esperarError<PagoInvalido>([&] { vender(items, credito); },
                               QStringLiteral("Para vender a crédito elige un cliente"));
    esperarError<ErrorArgumento>([&] { vender(items, efectivo(10000), nuevoId()); },
                                 QStringLiteral("Cliente inexistente"));
    db().clientes().actualizar(ClientesCompanion{.activo = false}, igual(ClientesTable::c::id, lupe));
    esperarError<ErrorArgumento>([&] { vender(items, efectivo(10000), lupe); },
                                 QStringLiteral("El cliente está dado de baja"));
    EXPECT_EQ(filas("ventas"), 0);
}

TEST_F(Ventas, RecetasDeMedicamentos) {
    const QString receta = producto(QStringLiteral("Omeprazol"), 5000, [](auto& x) { x.requiereReceta = true; });
    const QString antibiotico = producto(QStringLiteral("Amoxicilina"), 8000, [](auto& x) {
        x.antibiotico = true;
        x.requiereReceta = true;
    });
    auto venta = [&](const QString& p, std::optional<Receta> r) {
        return vender({{.productoId = p, .cantidad = 1000}}, efectivo(10000), std::nullopt, r);
    };
    esperarError<RecetaRequerida>([&] { venta(receta, std::nullopt); },
                                  QStringLiteral("Captura el nombre del médico de la receta"));
    esperarError<RecetaRequerida>(
        [&] {
            venta(receta, Receta{QStringLiteral("Dra. Ruiz"), QStringLiteral("1234"), QString(), QString()});
        },
        QStringLiteral("La cédula profesional del médico debe tener de 5 a 10 dígitos"));
    esperarError<RecetaRequerida>(
        [&] {
            venta(antibiotico, Receta{QStringLiteral("Dra. Ruiz"), QStringLiteral("1234567"), QString(), QString()});
        },
        QStringLiteral("Para antibióticos captura el nombre del paciente"));
    try {
        venta(receta, std::nullopt);
    } catch (const RecetaRequerida& e) {
        EXPECT_EQ(e.aTexto(), e.mensaje());
    }
    // A prescription product that is no antibiotic needs no patient.
    const auto r =
        venta(receta, Receta{QStringLiteral(" Dra. Ruiz "), QStringLiteral("1234567"), QString(), QString()});
    EXPECT_EQ(r.venta.recetaMedico, QStringLiteral("Dra. Ruiz"));
    EXPECT_EQ(r.venta.recetaEspecialidad, std::nullopt);
}

TEST_F(Ventas, KitMueveLaExistenciaDeSusComponentes) {
    const QString a = producto(QStringLiteral("Refresco"), 2000, [](auto& x) { x.costo = 1200; });
    const QString b = producto(QStringLiteral("Papas"), 1500, [](auto& x) { x.costo = 900; });
    const QString kit = producto(QStringLiteral("Combo"), 5000, [](auto& x) { x.esKit = true; });
    for (const auto& [componente, cantidad] : {std::pair{a, 2000}, std::pair{b, 1000}}) {
        db().kitComponentes().insertar(KitComponentesCompanion{
            .id = nuevoId(), .kitId = kit, .componenteId = componente, .cantidad = qint64{cantidad}});
    }
    existencias(a, 10000);
    existencias(b, 10000);
    const auto r = vender({{.productoId = kit, .cantidad = 3000}}, efectivo(15000));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0].productoId, kit);
    EXPECT_EQ(ls[0].cantidad, 3000);
    EXPECT_EQ(ls[0].costo, 3300);
    const auto ms = movimientos(r.venta.id);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].productoId, a);
    EXPECT_EQ(ms[0].cantidad, -6000);
    EXPECT_EQ(ms[1].productoId, b);
    EXPECT_EQ(ms[1].cantidad, -3000);
}

TEST_F(Ventas, LotesPrimeroEnCaducarYFaltanteMarcadoParaRevision) {
    const QString p = producto(QStringLiteral("Yogur"), 1500, [](auto& x) { x.manejaLotes = true; });
    const QString vencido = lote(p, QStringLiteral("V"), QStringLiteral("2026-12-01"));
    const QString tarde = lote(p, QStringLiteral("T"), QStringLiteral("2027-03-01"));
    existencias(p, 9000, vencido);
    existencias(p, 3000, tarde);
    const auto r = vender({{.productoId = p, .cantidad = 5000}}, efectivo(7500));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].loteId, tarde);
    EXPECT_EQ(ls[0].cantidad, 3000);
    EXPECT_EQ(ls[1].loteId, std::nullopt);
    EXPECT_EQ(ls[1].cantidad, 2000);
    const auto ms = movimientos(r.venta.id);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].cantidad, -3000);
    EXPECT_FALSE(ms[0].revisar);
    EXPECT_EQ(ms[1].cantidad, -2000);
    EXPECT_TRUE(ms[1].revisar);

    // Without batches: one row, one movement flagged when the stock falls short; the sale is never refused.
    const QString sinLotes = producto(QStringLiteral("Pan"), 500);
    existencias(sinLotes, 2000);
    const auto r2 = vender({{.productoId = sinLotes, .cantidad = 5000}}, efectivo(2500));
    EXPECT_EQ(lineas(r2.venta.id).size(), 1u);
    const auto m2 = movimientos(r2.venta.id);
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0].cantidad, -5000);
    EXPECT_TRUE(m2[0].revisar);
    EXPECT_EQ(ServicioInventario(db()).existencia(sinLotes), -3000);
}

TEST_F(Ventas, UnaFallaDespuesDeLasLineasNoDejaNada) {
    const QString p = producto(QStringLiteral("Leche"), 2500);
    existencias(p, 5000);
    const qint64 colaAntes = filas("bandeja_salida");
    db().ejecutar(QStringLiteral("CREATE TRIGGER falla_pago BEFORE INSERT ON pagos BEGIN SELECT RAISE(ABORT, 'disco "
                                 "lleno'); END"));
    EXPECT_THROW(vender({{.productoId = p, .cantidad = 1000, .descuento = 100}}, efectivo(2500)), ErrorBaseDatos);
    EXPECT_EQ(filas("ventas") + filas("venta_lineas") + filas("pagos") + filas("bitacora"), 0);
    EXPECT_EQ(filas("movimientos"), 1); // only the stock entry of the fixture
    EXPECT_EQ(filas("bandeja_salida"), colaAntes);
    EXPECT_EQ(ServicioInventario(db()).existencia(p), 5000);
    db().ejecutar(QStringLiteral("DROP TRIGGER falla_pago"));
    // The folio taken by the failed sale is given again.
    EXPECT_EQ(vender({{.productoId = p, .cantidad = 1000}}, efectivo(2500)).folio(), QStringLiteral("A-1"));
}

TEST_F(Ventas, PreciosYProductosSeValidan) {
    const QString libre = producto(QStringLiteral("Varios"), 0, [](auto& x) { x.precioLibre = true; });
    const QString normal = producto(QStringLiteral("Jabón"), 1800);
    const QString inactivo = producto(QStringLiteral("Viejo"), 1800, [](auto& x) { x.activo = false; });
    esperarError<ErrorArgumento>([&] { vender({{.productoId = libre, .cantidad = 1000}}, efectivo(100)); },
                                 QStringLiteral("Indica el importe de Varios"));
    esperarError<ErrorArgumento>(
        [&] { vender({{.productoId = normal, .cantidad = 1000, .precio = qint64{1500}}}, efectivo(2000)); },
        QStringLiteral("Jabón no admite otro precio"));
    esperarError<ErrorArgumento>([&] { vender({{.productoId = inactivo, .cantidad = 1000}}, efectivo(2000)); },
                                 QStringLiteral("Producto inactivo: Viejo"));
    esperarError<ErrorArgumento>([&] { vender({}, efectivo(2000)); }, QStringLiteral("La venta no tiene productos"));
    // A quantity below 1 is refused as such, with or without a discount on the line.
    for (const qint64 cantidad : {0, -1000}) {
        for (const qint64 descuento : {0, 100}) {
            esperarError<ErrorArgumento>(
                [&] { vender({{.productoId = normal, .cantidad = cantidad, .descuento = descuento}}, efectivo(2000)); },
                QStringLiteral("La cantidad debe ser positiva"));
        }
    }
    const QString largo(150, QLatin1Char('d'));
    const auto r =
        vender({{.productoId = libre, .cantidad = 1000, .precio = qint64{4200}, .descripcion = largo}}, efectivo(4200));
    EXPECT_EQ(lineas(r.venta.id)[0].descripcion, largo.left(120));
}

TEST_F(Ventas, PermisosYTurno) {
    const QString p = producto(QStringLiteral("Jabón"), 1800);
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    esperarError<SinPermiso>(
        [&] {
            ServicioVentas(db(), reloj())
                .registrar({{.productoId = p, .cantidad = 1000, .descuento = 100}}, std::nullopt, efectivo(2000),
                           std::nullopt, cajero);
        },
        QStringLiteral("Luis no tiene permiso para aplicarDescuento"));
    db().turnos().actualizar(TurnosCompanion{.estado = QStringLiteral("cerrado")}, igual(TurnosTable::c::id, m_turno));
    esperarError<ErrorEstado>([&] { vender({{.productoId = p, .cantidad = 1000}}, efectivo(2000)); },
                              QStringLiteral("No hay un turno abierto: abre la caja primero"));
}

TEST_F(Ventas, CancelarDevuelveLaExistenciaUnaSolaVez) {
    const QString p = producto(QStringLiteral("Yogur"), 1500, [](auto& x) { x.manejaLotes = true; });
    const QString l = lote(p, QStringLiteral("A"), QStringLiteral("2027-03-01"));
    existencias(p, 3000, l);
    ServicioVentas ventas(db(), reloj());
    const auto r = vender({{.productoId = p, .cantidad = 5000}}, efectivo(7500));
    esperarError<ErrorArgumento>([&] { ventas.cancelar(r.venta.id, QStringLiteral("   "), m_dueno); },
                                 QStringLiteral("Indica el motivo de la cancelación"));
    const Venta cancelada = ventas.cancelar(r.venta.id, QStringLiteral(" Cliente se arrepintió "), m_dueno);
    EXPECT_EQ(cancelada.estado, QStringLiteral("cancelada"));
    EXPECT_EQ(cancelada.motivoCancelacion, QStringLiteral("Cliente se arrepintió"));
    EXPECT_EQ(cancelada.canceladaPor, m_dueno.usuario.id);
    EXPECT_EQ(cancelada.folio, r.venta.folio);

    const auto devueltos = db().movimientos().lista(igual(MovimientosTable::c::tipo, QStringLiteral("devolucion")),
                                                    {asc(MovimientosTable::c::rowid)});
    ASSERT_EQ(devueltos.size(), 2u);
    EXPECT_EQ(devueltos[0].cantidad, 3000);
    EXPECT_EQ(devueltos[0].loteId, l);
    EXPECT_EQ(devueltos[1].cantidad, 2000);
    EXPECT_EQ(devueltos[1].loteId, std::nullopt);
    EXPECT_EQ(devueltos[1].documentoTipo, QStringLiteral("cancelacion"));
    EXPECT_FALSE(devueltos[1].revisar);
    ServicioInventario inv(db());
    EXPECT_EQ(inv.existenciaDe(p, l), 3000);
    EXPECT_EQ(inv.existenciaDe(p, std::nullopt), 0);
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("cancelacion")));
    EXPECT_EQ(evento.detalle, QStringLiteral("A-1 por $75.00: Cliente se arrepintió"));
    EXPECT_EQ(db().pagos().contar(PagosTable::c::id), 1);

    esperarError<ErrorEstado>([&] { ventas.cancelar(r.venta.id, QStringLiteral("otra vez"), m_dueno); },
                              QStringLiteral("La venta ya está cancelada"));
    EXPECT_EQ(inv.existenciaDe(p, l), 3000);

    // A sale of an earlier shift cannot be cancelled.
    const auto otra = vender({{.productoId = p, .cantidad = 1000}}, efectivo(1500));
    db().turnos().actualizar(TurnosCompanion{.estado = QStringLiteral("cerrado")}, igual(TurnosTable::c::id, m_turno));
    abrirTurno();
    esperarError<ErrorEstado>([&] { ventas.cancelar(otra.venta.id, QStringLiteral("error"), m_dueno); },
                              QStringLiteral("Solo se cancelan ventas del turno abierto"));
    esperarError<SinPermiso>(
        [&] { ventas.cancelar(otra.venta.id, QStringLiteral("error"), sesion(Rol::cajero, QStringLiteral("Luis"))); },
        QStringLiteral("Luis no tiene permiso para cancelarVenta"));
}

TEST_F(Ventas, MilVentasSeguidasTienenFoliosUnicos) {
    // Durability is not under test here; skipping the disk syncs keeps the run short.
    db().ejecutar(QStringLiteral("PRAGMA synchronous = OFF"));
    const QString p = producto(QStringLiteral("Chicle"), 100);
    ServicioVentas ventas(db(), reloj());
    QSet<qint64> folios;
    for (int i = 0; i < 1000; ++i) {
        folios.insert(
            ventas.registrar({{.productoId = p, .cantidad = 1000}}, std::nullopt, efectivo(100), std::nullopt, m_dueno)
                .venta.folio);
    }
    EXPECT_EQ(folios.size(), 1000);
    EXPECT_TRUE(folios.contains(1));
    EXPECT_TRUE(folios.contains(1000));
}

TEST_F(Ventas, ImpuestoAdicionalSeCalculaUnaVezPorArticuloEnSuUltimoRenglon) {
    guardarImpuestoAdicional(db(), ImpuestoAdicional{true, QStringLiteral("Municipal"), 300}, m_dueno);
    const QString p = producto(QStringLiteral("Cerveza"), 500, [](auto& x) {
        x.manejaLotes = true;
        x.llevaAdicional = true;
    });
    const QString otro = producto(QStringLiteral("Hielo"), 1000);
    const QString a = lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31"));
    existencias(p, 2000, a);
    // 3 units at 5.00: 2 from batch A (10.00) and 1 without batch (5.00); 3 % of 15.00 is 0.45 on the last row.
    const auto r =
        vender({{.productoId = p, .cantidad = 3000}, {.productoId = otro, .cantidad = 1000}}, efectivo(3000));
    const auto ls = lineas(r.venta.id);
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_EQ(ls[0].importe, 1000);
    EXPECT_EQ(ls[0].adicional, 0);
    EXPECT_EQ(ls[1].importe, 500);
    EXPECT_EQ(ls[1].adicional, 45);
    EXPECT_EQ(ls[2].adicional, 0);
    EXPECT_EQ(r.venta.adicional, 45);
    EXPECT_EQ(r.venta.total, 2545);
}
