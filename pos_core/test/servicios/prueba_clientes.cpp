/*
 * Checks customer accounts: the customer's data, the credit limit, the balance and the payments on
 * account. The balance a test sees is put together from two sources, the server's figure stored
 * with the customer and the local sales, cancellations and payments still waiting in the outbox.
 * Tests steer these apart with saldoDelServidor(), which plays the server's answer, and
 * marcarTodoEnviado(), which plays the upload. An open shift is needed for payments, so the set-up
 * opens one. Amounts are whole centavos, and due dates depend on the clock, which tests set by
 * hand.
 */
#include "servicios/fixture_cuentas.h"

#include "servicios/caja.h"
#include "servicios/clientes.h"

#include <atomic>
#include <set>
#include <thread>

using namespace pos;
using namespace pos::db;
using namespace std::chrono;

namespace {

class Clientes : public CuentasPrueba {
protected:
    // The order matters: the base fixture first, then the owner's session, then the shift, which
    // is opened in the owner's name. Sales made by the tests carry this shift's id.
    void SetUp() override {
        CuentasPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
        m_turno = ServicioCaja(db(), reloj()).abrir(m_dueno, 0).id;
    }
    ServicioClientes clientes() { return ServicioClientes(db(), reloj()); }
    // The defaults, a limit of 1,000.00 and 30 days, are the figures that the balance and due-date
    // checks below reckon with.
    Cliente cliente(const QString& nombre, qint64 limite = 100000, qint64 dias = 30) {
        return clientes().crear(m_dueno, {.nombre = nombre, .diasCredito = dias}, limite);
    }
    // Puts the whole amount on credit, so the customer's debt grows by exactly monto.
    QString ventaACredito(const QString& clienteId, qint64 monto) {
        return venta(m_turno, monto, {{FormaPago::credito, monto}}, clienteId);
    }
    // The hour is UTC, not local time. This matters for tests near midnight: 05:00 here is 23:00
    // of the day before in Mexico City.
    void fijarFecha(int anio, unsigned mes, unsigned dia, int hora) {
        m_reloj.fijar(Instante(sys_days(year(anio) / mes / dia)) + hours(hora));
    }

    Sesion m_dueno;
    QString m_turno;
};

} // namespace

TEST_F(Clientes, CrearLimpiaYValidaLosCampos) {
    auto s = clientes();
    // Several fields carry blanks around them, the address consists of nothing else, and the RFC
    // is in lower case; the checks below show how each is stored.
    const Cliente c = s.crear(m_dueno,
                              {.nombre = QStringLiteral("  Ana López "),
                               .tipo = QStringLiteral("empresa"),
                               .telefono = QStringLiteral(" (55) 1234-5678 "),
                               .correo = QStringLiteral(" ana@correo.mx "),
                               .domicilio = QStringLiteral("   "),
                               .diasCredito = 15,
                               .rfc = QStringLiteral(" lopa800101ab1 "),
                               .codigoPostal = QStringLiteral("06700"),
                               .usoCfdi = QStringLiteral("G03")},
                              50000);
    EXPECT_EQ(c.nombre, QStringLiteral("Ana López"));
    EXPECT_EQ(c.tipo, QStringLiteral("empresa"));
    // The telephone loses its outer blanks but keeps its brackets and hyphen; the digits are
    // counted, not rewritten.
    EXPECT_EQ(c.telefono, QStringLiteral("(55) 1234-5678"));
    EXPECT_EQ(c.correo, QStringLiteral("ana@correo.mx"));
    // Blank and omitted texts end up alike, as no value.
    EXPECT_EQ(c.domicilio, std::nullopt);
    EXPECT_EQ(c.notas, std::nullopt);
    EXPECT_EQ(c.rfc, QStringLiteral("LOPA800101AB1"));
    EXPECT_EQ(c.limiteCredito, 50000);
    EXPECT_EQ(c.diasCredito, 15);
    EXPECT_EQ(c.saldo, 0);
    EXPECT_TRUE(c.activo);
    EXPECT_EQ(c.actualizadoEn, ahoraIso());
    // The returned object has to equal the stored row, so the cleaned values were written and not
    // merely returned.
    EXPECT_EQ(db().clientes().unica(igual(ClientesTable::c::id, c.id)), c);

    struct Caso {
        DatosCliente datos;
        qint64 limite;
        QString mensaje;
    };
    // Each case has a single fault. "12-345" has 5 digits where at least 7 are asked for, the
    // first bad address has no dot after the "@" and the second holds a blank, and "LOPA80010AB1"
    // has five digits in the middle where the accepted RFC has six.
    const std::vector<Caso> casos{
        {{.nombre = QStringLiteral("   ")}, 0, QStringLiteral("El cliente necesita nombre")},
        {{.nombre = QStringLiteral("Ana"), .tipo = QStringLiteral("otro")},
         0,
         QStringLiteral("Tipo de cliente desconocido: otro")},
        {{.nombre = QStringLiteral("Ana"), .telefono = QStringLiteral("12-345")},
         0,
         QStringLiteral("El teléfono debe tener de 7 a 15 dígitos")},
        {{.nombre = QStringLiteral("Ana"), .telefono = QStringLiteral("55 1234 abcd")},
         0,
         QStringLiteral("El teléfono debe tener de 7 a 15 dígitos")},
        {{.nombre = QStringLiteral("Ana"), .correo = QStringLiteral("ana@correo")},
         0,
         QStringLiteral("Correo inválido")},
        {{.nombre = QStringLiteral("Ana"), .correo = QStringLiteral("ana lopez@correo.mx")},
         0,
         QStringLiteral("Correo inválido")},
        {{.nombre = QStringLiteral("Ana"), .rfc = QStringLiteral("LOPA80010AB1")}, 0, QStringLiteral("RFC inválido")},
        {{.nombre = QStringLiteral("Ana"), .codigoPostal = QStringLiteral("0670")},
         0,
         QStringLiteral("El código postal debe tener 5 dígitos")},
        {{.nombre = QStringLiteral("Ana")}, -1, QStringLiteral("Límite y plazo no pueden ser negativos")},
        {{.nombre = QStringLiteral("Ana"), .diasCredito = -1},
         0,
         QStringLiteral("Límite y plazo no pueden ser negativos")},
    };
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    // Counted after the cashier's session is made, so that only the refused calls could change it.
    const qint64 antes = filasEscritas();
    for (const auto& caso : casos) {
        esperarError<ErrorArgumento>([&] { s.crear(m_dueno, caso.datos, caso.limite); }, caso.mensaje);
    }
    EXPECT_THROW(s.crear(cajero, {.nombre = QStringLiteral("Ana")}), SinPermiso);
    EXPECT_EQ(filasEscritas(), antes);

    // "Ñ" and "&" belong to an RFC; a text longer than its column is refused by the table's own check.
    EXPECT_EQ(s.crear(m_dueno, {.nombre = QStringLiteral("Peña"), .rfc = QStringLiteral("peñ&800101XX1")}).rfc,
              QStringLiteral("PEÑ&800101XX1"));
    // The service has no check of its own for this length, hence ErrorDatosInvalidos and not the
    // ErrorArgumento of the cases above.
    EXPECT_THROW(s.crear(m_dueno, {.nombre = QStringLiteral("Ana"), .regimenFiscal = QStringLiteral("6120")}),
                 ErrorDatosInvalidos);
}

TEST_F(Clientes, ActualizarConservaLoOmitido) {
    auto s = clientes();
    const Cliente c = s.crear(m_dueno,
                              {.nombre = QStringLiteral("Ana"),
                               .telefono = QStringLiteral("5512345678"),
                               .correo = QStringLiteral("ana@correo.mx"),
                               .notas = QStringLiteral("Paga los viernes"),
                               .codigoPostal = QStringLiteral("06700")},
                              30000);
    // A balance other than zero, so that the check further down can show that editing the customer
    // does not reset it.
    saldoDelServidor(c.id, 12000);
    m_reloj.avanzar(minutes(1));
    // Omission has two meanings here: the telephone is kept, while e-mail and postal code are
    // written as empty. A caller that edits one field has to pass the current values of those two
    // along, or they are lost.
    const Cliente u = s.actualizar(m_dueno, c.id,
                                   {.nombre = QStringLiteral(" Ana María "),
                                    .notas = QStringLiteral(" "),
                                    .diasCredito = 45,
                                    .rfc = QStringLiteral("lopa800101ab1")});
    EXPECT_EQ(u.nombre, QStringLiteral("Ana María"));
    EXPECT_EQ(u.telefono, QStringLiteral("5512345678")); // omitted: kept
    EXPECT_EQ(u.notas, std::nullopt);                    // given blank: cleared
    EXPECT_EQ(u.correo, std::nullopt);                   // always written
    EXPECT_EQ(u.codigoPostal, std::nullopt);
    EXPECT_EQ(u.rfc, QStringLiteral("LOPA800101AB1"));
    EXPECT_EQ(u.diasCredito, 45);
    // The credit limit cannot be given here; it changes through cambiarLimite(), which also logs
    // the change.
    EXPECT_EQ(u.limiteCredito, 30000);
    EXPECT_EQ(u.saldo, 12000);
    EXPECT_EQ(u.actualizadoEn, ahoraIso());

    esperarError<ErrorArgumento>([&] { s.actualizar(m_dueno, nuevoId(), {.nombre = QStringLiteral("Ana")}); },
                                 QStringLiteral("Cliente inexistente"));
    esperarError<ErrorArgumento>(
        [&] { s.actualizar(m_dueno, c.id, {.nombre = QStringLiteral("Ana"), .diasCredito = -1}); },
        QStringLiteral("El plazo no puede ser negativo"));
    // A null name is refused like a blank one; it does not mean that the name is to be kept.
    esperarError<ErrorArgumento>([&] { s.actualizar(m_dueno, c.id, {.nombre = QString()}); },
                                 QStringLiteral("El cliente necesita nombre"));
    // The three refused updates left the row as the accepted one wrote it.
    EXPECT_EQ(db().clientes().unica(igual(ClientesTable::c::id, c.id)), u);
}

TEST_F(Clientes, CambiarLimiteGuardaLimiteYEventoJuntos) {
    auto s = clientes();
    // Starts at a limit of 0, so the event can show both figures.
    const Cliente c = cliente(QStringLiteral("Ana"), 0);
    m_reloj.avanzar(minutes(1));
    s.cambiarLimite(m_dueno, c.id, 100000);
    EXPECT_EQ(db().clientes().unica(igual(ClientesTable::c::id, c.id)).limiteCredito, 100000);
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("limite_credito")));
    // The text gives the old limit and then the new one: 100000 centavos are written as $1,000.00.
    // The old value must therefore be read before it is overwritten.
    EXPECT_EQ(evento.detalle, QStringLiteral("Ana: $0.00 a $1,000.00"));
    EXPECT_EQ(evento.referenciaId, c.id);
    EXPECT_EQ(evento.fecha, ahoraIso());

    esperarError<ErrorArgumento>([&] { s.cambiarLimite(m_dueno, c.id, -1); },
                                 QStringLiteral("El límite no puede ser negativo"));
    esperarError<ErrorArgumento>([&] { s.cambiarLimite(m_dueno, nuevoId(), 100); },
                                 QStringLiteral("Cliente inexistente"));

    // When the event cannot be written the limit stays as it was, and nothing is queued for upload.
    fallarAlEscribir(QStringLiteral("bitacora"));
    // Counted after the fault is in place, so the comparison covers the failed call alone.
    const qint64 antes = filasEscritas();
    EXPECT_THROW(s.cambiarLimite(m_dueno, c.id, 500), ErrorBaseDatos);
    EXPECT_EQ(db().clientes().unica(igual(ClientesTable::c::id, c.id)).limiteCredito, 100000);
    EXPECT_EQ(filasEscritas(), antes);
}

TEST_F(Clientes, BuscarActivosPorNombreTelefonoOCorreo) {
    auto s = clientes();
    // Beto goes in before Ana, so the name order expected below cannot be the order of insertion.
    s.crear(m_dueno, {.nombre = QStringLiteral("Beto"), .correo = QStringLiteral("beto@tienda.mx")});
    s.crear(m_dueno, {.nombre = QStringLiteral("Ana"), .telefono = QStringLiteral("55 1234 5678")});
    const Cliente baja = s.crear(m_dueno, {.nombre = QStringLiteral("Anabel")});
    // Anabel also matches "ana"; being inactive is what keeps her out of the results.
    db().ejecutar(QStringLiteral("UPDATE clientes SET activo = 0 WHERE id = ?"), {baja.id});
    s.crear(m_dueno, {.nombre = QStringLiteral("Carla 10%")});

    // Joins the names with commas, so one comparison covers who was found, how many and in what
    // order.
    auto nombres = [&](const QString& texto, int limite = 30) {
        QStringList r;
        for (const auto& c : s.buscar(texto, limite)) {
            r << c.nombre;
        }
        return r.join(QLatin1Char(','));
    };
    EXPECT_EQ(nombres(QStringLiteral(" ana ")), QStringLiteral("Ana"));
    // Part of the number is enough, here the middle group of a telephone stored with its blanks.
    EXPECT_EQ(nombres(QStringLiteral("1234")), QStringLiteral("Ana"));
    EXPECT_EQ(nombres(QStringLiteral("TIENDA")), QStringLiteral("Beto"));
    EXPECT_EQ(nombres(QString()), QStringLiteral("Ana,Beto,Carla 10%"));
    // "%" and "_" are searched as typed, never as wildcards.
    EXPECT_EQ(nombres(QStringLiteral("%")), QStringLiteral("Carla 10%"));
    EXPECT_EQ(nombres(QStringLiteral("10%")), QStringLiteral("Carla 10%"));
    EXPECT_EQ(nombres(QStringLiteral("_")), QString());
    // As a pattern "a_a" would find "Ana"; taken as typed it finds nobody.
    EXPECT_EQ(nombres(QStringLiteral("a_a")), QString());
    EXPECT_EQ(nombres(QString(), 2), QStringLiteral("Ana,Beto"));
}

TEST_F(Clientes, SaldoSumaLoQueElServidorNoConoce) {
    auto s = clientes();
    // With the default limit of 100000, the available credit below is 100000 less the balance.
    const Cliente ana = cliente(QStringLiteral("Ana"));
    esperarError<ErrorArgumento>([&] { s.saldo(nuevoId()); }, QStringLiteral("Cliente inexistente"));
    esperarError<ErrorArgumento>([&] { s.disponible(nuevoId()); }, QStringLiteral("Cliente inexistente"));

    // A credit sale not uploaded yet counts over the server's balance.
    ventaACredito(ana.id, 50000);
    venta(m_turno, 7000, {{FormaPago::efectivo, 7000}}, ana.id); // cash never touches the account
    EXPECT_EQ(s.saldo(ana.id), 50000);
    EXPECT_EQ(s.disponible(ana.id), 50000);
    // Once uploaded it counts only through the server's balance.
    marcarTodoEnviado();
    EXPECT_EQ(s.saldo(ana.id), 0);
    saldoDelServidor(ana.id, 50000);
    EXPECT_EQ(s.saldo(ana.id), 50000);

    // An uploaded sale cancelled: until the cancellation is uploaded, the server's balance less the credit.
    const Cliente beto = cliente(QStringLiteral("Beto"));
    const QString subida = ventaACredito(beto.id, 30000);
    marcarTodoEnviado();
    saldoDelServidor(beto.id, 30000);
    // 30000 from the server less the 30000 of the cancellation that is waiting gives 0. Once that
    // is uploaded as well, the server's old figure stands alone until a new one arrives.
    cancelar(subida);
    EXPECT_EQ(s.saldo(beto.id), 0);
    marcarTodoEnviado();
    EXPECT_EQ(s.saldo(beto.id), 30000);
    saldoDelServidor(beto.id, 0);
    EXPECT_EQ(s.saldo(beto.id), 0);

    // A sale created and cancelled before any upload changes nothing.
    const Cliente carla = cliente(QStringLiteral("Carla"));
    // The sale and its cancellation are both still local; if the cancellation were taken off
    // without the sale having been added, the balance would be -20000.
    cancelar(ventaACredito(carla.id, 20000));
    EXPECT_EQ(s.saldo(carla.id), 0);

    // A payment on account lowers the balance until it is uploaded; the balance may go below 0 and the available
    // credit above the limit.
    saldoDelServidor(ana.id, 150000);
    // 100000 of limit less 150000 of balance: the result is not cut at zero.
    EXPECT_EQ(s.disponible(ana.id), -50000);
    s.abonar(m_dueno, ana.id, FormaPago::transferencia, 150000);
    EXPECT_EQ(s.saldo(ana.id), 0);
    // The payment of 150000 is still waiting, so the balance is -2000 - 150000 = -152000, and the
    // available credit 100000 + 152000 = 252000.
    saldoDelServidor(ana.id, -2000); // a balance in the customer's favour
    EXPECT_EQ(s.saldo(ana.id), -152000);
    EXPECT_EQ(s.disponible(ana.id), 252000);
    marcarTodoEnviado();
    EXPECT_EQ(s.saldo(ana.id), -2000);
}

TEST_F(Clientes, SaldoNoSeLeeAMediasDeUnaSincronizacion) {
    auto s = clientes();
    const Cliente ana = cliente(QStringLiteral("Ana"));
    // Leaves 50000 waiting in the outbox and 0 as the server's figure, the state to which the
    // second step of each round returns.
    ventaACredito(ana.id, 50000);
    db().guardarConfig(QStringLiteral("aplicando_bajada"), QStringLiteral("1"));

    // Another connection plays the sync: it uploads the sale and brings the server's balance down in one step, then
    // puts both back. Either way the balance is 500.00; a balance read half before and half after a step is not.
    std::atomic<bool> fin{false};
    QString fallaSync;
    std::thread sync([&] {
        try {
            // The thread opens its own connection to the same database file; what is tested is two
            // connections getting in each other's way.
            BaseDatos otra(ruta());
            otra.ejecutar(QStringLiteral("PRAGMA synchronous = OFF")); // many steps while the balance is read
            // Changes both parts of the balance in one transaction. A reader that took the parts
            // from different moments would see 0, with the sale sent and the old figure, or
            // 100000, with the sale waiting and the new figure.
            auto paso = [&](const std::optional<QString>& enviado, qint64 saldo) {
                otra.transaccion([&] {
                    otra.ejecutar(QStringLiteral("UPDATE bandeja_salida SET enviado_en = ? WHERE tabla = 'ventas'"),
                                  {enviado});
                    otra.ejecutar(QStringLiteral("UPDATE clientes SET saldo = ? WHERE id = ?"), {saldo, ana.id});
                });
                std::this_thread::sleep_for(microseconds(50)); // neither side starves the other of the lock
            };
            // 600 steps, back and forth, to give the reads many chances to fall between two of
            // them.
            for (int i = 0; i < 300; ++i) {
                paso(ahoraIso(), 50000);
                paso(std::nullopt, 0);
            }
        } catch (const Error& e) {
            // An exception that left the thread's function would end the whole process, so the
            // message is kept and checked after the join.
            fallaSync = e.mensaje();
        }
        // Set after the catch block, so the reading loop also ends when the other connection
        // failed.
        fin = true;
    });
    std::set<qint64> vistos;
    int lecturas = 0;
    while (!fin) {
        vistos.insert(s.saldo(ana.id));
        ++lecturas;
        std::this_thread::sleep_for(microseconds(50));
    }
    sync.join();
    EXPECT_EQ(fallaSync, QString());
    // Shows that reads took place while the other thread was at work; without any, the test would
    // say nothing.
    EXPECT_GT(lecturas, 0);
    EXPECT_EQ(vistos, std::set<qint64>{50000});
}

// The balance reads take no write lock: they work on a connection that may only read.
TEST_F(Clientes, SaldosSeLeenDesdeUnaConexionDeSoloLectura) {
    const Cliente ana = cliente(QStringLiteral("Ana"));
    ventaACredito(ana.id, 50000);
    // Opened after the sale was written by the normal connection. A method that wrote, or asked
    // for the write lock, would fail on this one.
    BaseDatos lectora(ruta(), ModoApertura::soloLectura);
    ServicioClientes s(lectora, reloj());
    EXPECT_EQ(s.saldo(ana.id), 50000);
    EXPECT_EQ(s.disponible(ana.id), 50000);
    EXPECT_EQ(s.resumen(ana.id).saldo, 50000);
    ASSERT_EQ(s.conSaldo().size(), 1u);
    EXPECT_EQ(s.estadoCuenta(ana.id).size(), 1u);
}

TEST_F(Clientes, VencidoSeColocaEnLosCargosMasNuevos) {
    auto s = clientes();
    const Cliente ana = cliente(QStringLiteral("Ana"));
    // 300.00 due last month, 200.00 due next week; the server holds a balance of 350.00.
    fijarFecha(2026, 10, 20, 18);
    ventaACredito(ana.id, 30000);
    fijarFecha(2026, 11, 21, 18);
    ventaACredito(ana.id, 20000);
    // Back to the fixture's start time: what is overdue is judged by the clock's date, not by that
    // of the last sale.
    m_reloj.fijar(inicio());
    marcarTodoEnviado();
    saldoDelServidor(ana.id, 35000);
    // The balance is laid on the newest charges first: 20000 on the November sale, not due yet,
    // and the remaining 15000 on the October one, which is past due. Older payments are thus taken
    // to have settled the oldest debt.
    const SaldoCliente r = s.resumen(ana.id);
    EXPECT_EQ(r.cliente.id, ana.id);
    EXPECT_EQ(r.saldo, 35000);
    EXPECT_EQ(r.vencido, 15000);

    // A balance that came from the server, with no charge on this till, has nothing overdue.
    const Cliente beto = cliente(QStringLiteral("Beto"));
    saldoDelServidor(beto.id, 90000);
    EXPECT_EQ(s.resumen(beto.id).vencido, 0);

    // Due dates are local dates: 23:00 on 13 November in Mexico City is already the 14th in UTC. At 30 days it fell
    // due yesterday; a charge due today is not overdue yet.
    const Cliente carla = cliente(QStringLiteral("Carla"));
    // With 30 days from 13 November the charge is due on 13 December, a day before the start date.
    // Counted from the UTC date it would be due on the 14th, today, and the result would be 0.
    fijarFecha(2026, 11, 14, 5);
    ventaACredito(carla.id, 10000);
    m_reloj.fijar(inicio());
    EXPECT_EQ(s.resumen(carla.id).vencido, 10000);
    // Zero days of credit make the charge due on the day of the sale.
    const Cliente dani = cliente(QStringLiteral("Dani"), 100000, 0);
    ventaACredito(dani.id, 10000);
    EXPECT_EQ(s.resumen(dani.id).vencido, 0);
    esperarError<ErrorArgumento>([&] { s.resumen(nuevoId()); }, QStringLiteral("Cliente inexistente"));

    // Customers who owe, largest balance first; inactive ones too.
    db().ejecutar(QStringLiteral("UPDATE clientes SET activo = 0 WHERE id = ?"), {beto.id});
    cliente(QStringLiteral("Eva")); // owes nothing
    QStringList deudores;
    // Two kinds of debt meet here: the balances of Beto and Ana are the server's, those of Carla
    // and Dani come from sales still waiting for upload. Sorting has to use the combined figure,
    // not the stored column.
    for (const auto& d : s.conSaldo()) {
        deudores << d.cliente.nombre + QLatin1Char('=') + QString::number(d.saldo);
    }
    EXPECT_EQ(deudores.join(QLatin1Char(',')), QStringLiteral("Beto=90000,Ana=35000,Carla=10000,Dani=10000"));
}

TEST_F(Clientes, EstadoDeCuenta) {
    auto s = clientes();
    const Cliente ana = cliente(QStringLiteral("Ana"), 100000, 10);
    fijarFecha(2026, 12, 1, 18);
    ventaACredito(ana.id, 40000);
    fijarFecha(2026, 12, 5, 18);
    // Of the 20000 handed over, 15000 go to the account; the statement has to show the payment and
    // not the cash received.
    s.abonar(m_dueno, ana.id, FormaPago::efectivo, 15000, 20000);
    fijarFecha(2026, 12, 10, 18);
    // The cancelled sale has no line in the statement but keeps its number, which is why the next
    // one is A-3.
    const QString cancelada = ventaACredito(ana.id, 9900);
    cancelar(cancelada);
    ventaACredito(ana.id, 5000);

    const auto lineas = s.estadoCuenta(ana.id);
    ASSERT_EQ(lineas.size(), 3u);
    // The fields are date, text, charge, payment, running balance and due date. The balance runs
    // 40000, then 25000 after the payment, then 30000; due dates are the sale's date plus 10 days,
    // and a payment has none. Sales and payments are numbered separately, so both have an A-1.
    EXPECT_EQ(lineas[0], (MovimientoCuenta{QStringLiteral("2026-12-01T18:00:00.000Z"), QStringLiteral("Venta A-1"),
                                           40000, 0, 40000, QStringLiteral("2026-12-11")}));
    EXPECT_EQ(lineas[1], (MovimientoCuenta{QStringLiteral("2026-12-05T18:00:00.000Z"),
                                           QStringLiteral("Abono A-1 (efectivo)"), 0, 15000, 25000, std::nullopt}));
    EXPECT_EQ(lineas[2], (MovimientoCuenta{QStringLiteral("2026-12-10T18:00:00.000Z"), QStringLiteral("Venta A-3"),
                                           5000, 0, 30000, QStringLiteral("2026-12-20")}));
    esperarError<ErrorArgumento>([&] { s.estadoCuenta(nuevoId()); }, QStringLiteral("Cliente inexistente"));
}

TEST_F(Clientes, AbonoConFolioYCambio) {
    auto s = clientes();
    const Cliente ana = cliente(QStringLiteral("Ana"));
    ventaACredito(ana.id, 100000);

    // 500.00 received for a payment of 200.00 leaves 300.00 of change; the balance falls by the
    // payment alone.
    const AbonoCliente a = s.abonar(m_dueno, ana.id, FormaPago::efectivo, 20000, 50000);
    EXPECT_EQ(a.clienteId, ana.id);
    EXPECT_EQ(a.dispositivoId, m_dispositivo);
    EXPECT_EQ(a.turnoId, m_turno);
    EXPECT_EQ(a.usuarioId, m_dueno.usuario.id);
    EXPECT_EQ(a.serie, QStringLiteral("A"));
    EXPECT_EQ(a.folio, 1);
    EXPECT_EQ(a.forma, QStringLiteral("efectivo"));
    EXPECT_EQ(a.monto, 20000);
    EXPECT_EQ(a.recibido, 50000);
    EXPECT_EQ(a.cambio, 30000);
    EXPECT_EQ(a.fecha, ahoraIso());
    // One outbox row with the payment's own timestamp: it was queued together with the payment.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'abonos_cliente' AND "
                                    "registro_id = ? AND creado_en = ?"),
                     {a.id, a.fecha}),
              1);
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("abono_cliente")));
    EXPECT_EQ(evento.detalle, QStringLiteral("Ana: $200.00 (efectivo)"));
    EXPECT_EQ(evento.referenciaId, a.id);
    EXPECT_EQ(s.saldo(ana.id), 80000);

    // Cash without a received amount takes the amount; other forms ignore what was received.
    const AbonoCliente justo = s.abonar(m_dueno, ana.id, FormaPago::efectivo, 10000);
    EXPECT_EQ(justo.recibido, 10000);
    EXPECT_EQ(justo.cambio, 0);
    // For a card the 99999 are ignored: received equals the amount and there is no change, since
    // no cash is handed back.
    const AbonoCliente tarjeta = s.abonar(m_dueno, ana.id, FormaPago::tarjeta, 10000, 99999);
    EXPECT_EQ(tarjeta.folio, 3);
    EXPECT_EQ(tarjeta.recibido, 10000);
    EXPECT_EQ(tarjeta.cambio, 0);

    // Every refusal comes before the first write: no folio is used up.
    const qint64 antes = filasEscritas();
    struct Caso {
        std::function<void()> accion;
        QString mensaje;
    };
    // After payments of 20000, 10000 and 10000 the debt is 60000. The cases sit right at the
    // edges: 60001 is one centavo too much, and 4999 received is one short of 5000.
    const std::vector<Caso> casos{
        {[&] { s.abonar(m_dueno, ana.id, FormaPago::efectivo, 60001); },
         QStringLiteral("El abono supera el saldo de $600.00")},
        {[&] { s.abonar(m_dueno, ana.id, FormaPago::credito, 100); },
         QStringLiteral("Forma de pago inválida para un abono")},
        {[&] { s.abonar(m_dueno, ana.id, FormaPago::efectivo, 0); }, QStringLiteral("El abono debe ser mayor a cero")},
        {[&] { s.abonar(m_dueno, ana.id, FormaPago::efectivo, 5000, 4999); },
         QStringLiteral("Lo recibido no cubre el abono")},
        {[&] { s.abonar(m_dueno, nuevoId(), FormaPago::efectivo, 100); }, QStringLiteral("Cliente inexistente")},
    };
    for (const auto& caso : casos) {
        esperarError<ErrorArgumento>(caso.accion, caso.mensaje);
    }
    EXPECT_EQ(filasEscritas(), antes);

    // A failure after the folio was taken leaves neither the payment nor its folio, outbox row or event.
    fallarAlEscribir(QStringLiteral("bitacora"));
    EXPECT_THROW(s.abonar(m_dueno, ana.id, FormaPago::efectivo, 100), ErrorBaseDatos);
    EXPECT_EQ(filasEscritas(), antes);
    // The trigger behind the simulated fault has to go, or the payment below would fail as well.
    db().ejecutar(QStringLiteral("DROP TRIGGER falla_bitacora"));

    // Paying the whole balance is allowed; with the shift closed no payment is taken.
    EXPECT_EQ(s.abonar(m_dueno, ana.id, FormaPago::transferencia, 60000).folio, 4);
    EXPECT_EQ(s.saldo(ana.id), 0);
    // The debt is 0 by now, so 100 would also exceed the balance. That the message is about the
    // shift shows that the open shift is checked first.
    ServicioCaja(db(), reloj()).cerrar(m_dueno, 0);
    esperarError<ErrorEstado>([&] { s.abonar(m_dueno, ana.id, FormaPago::efectivo, 100); },
                              QStringLiteral("Abre la caja para recibir abonos"));
}
