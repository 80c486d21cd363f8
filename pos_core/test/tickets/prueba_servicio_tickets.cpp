/*
 * Checks how sales, customer payments and cash cuts become tickets, and what reaches the printer,
 * the cash drawer and the audit log. Tests build their data through the real services on the
 * fixture's database and clock, ask the ticket service for a document, and compare its text layout
 * with golden texts. The printing tests pass a fake printer that keeps the bytes it receives, and
 * compare them with bytes generated from the same document. The shift opened in SetUp comes before
 * each test's sales, and its opening cash enters the expected amounts of the cuts.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/caja.h"
#include "servicios/clientes.h"
#include "servicios/impuesto_adicional.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"
#include "tickets/escpos.h"
#include "tickets/servicio_tickets.h"

#include <QStringList>

using namespace pos;
using namespace pos::db;

namespace {

// The bytes each call handed over; `falla` makes the next calls fail as an unreachable printer does.
class ImpresoraDePrueba : public Impresora {
public:
    // The failure is thrown before the bytes are kept, so a failed call leaves `enviados` as it
    // was and a test can switch `falla` on and off on the same printer without losing count.
    void enviar(const QByteArray& bytes) override {
        if (falla) {
            throw ErrorImpresion(QStringLiteral("la impresora 10.0.0.9:9100 no responde (Connection refused)"));
        }
        enviados.push_back(bytes);
    }

    // One entry per call, in call order; tests index it, so an extra or split send would shift the
    // entries that follow.
    std::vector<QByteArray> enviados;
    bool falla = false;
};

// The drawer command as it stands inside a ticket, without the initialise bytes 1B40 that
// comandoAbrirCajon() sends first. That lets contains() find it after the code page command of a
// full ticket.
const QByteArray kPulso = QByteArray::fromHex("1B700019FA");

// Shared setup and shortcuts for the ticket tests. Money is in cents (15000 prints as $150.00) and
// quantities are in thousandths (1000 is one piece, 750 prints as 0.75 kg).
class Tickets : public ServiciosPrueba {
protected:
    // The base setup runs first because the session and the shift need its database and clock. The
    // shift opens with 50000, the $500.00 that the cuts print as "Fondo inicial" and include in
    // the expected cash.
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno, QStringLiteral("Rosa Martínez"));
        ServicioCaja(db(), reloj()).abrir(m_dueno, 50000);
    }

    // Builds a new service on every call, so a test that saves through one and prints through
    // another depends on what the database holds, not on the state of an object.
    ServicioTickets tickets() { return ServicioTickets(db(), reloj()); }

    // Fills only the five lines of the ticket's head. The rest keeps its defaults: 80 mm paper,
    // accents on, the drawer opening with cash and the thank-you footer; tests override what they
    // need.
    static ConfigTicket cabecera() {
        ConfigTicket c;
        c.negocio = QStringLiteral("Abarrotes La Esperanza");
        c.sucursal = QStringLiteral("Centro");
        c.direccion = QStringLiteral("Av. Juárez 12, Oaxaca");
        c.telefono = QStringLiteral("951 123 4567");
        c.rfc = QStringLiteral("EMA850101AB1");
        return c;
    }

    // The limit is in cents, so the 100000 used by these tests allows $1,000.00 of credit, well
    // above the amounts they sell on credit. Returns the id, which is what sales and payments
    // take.
    QString cliente(const QString& nombre, qint64 limite) {
        return ServicioClientes(db(), reloj()).crear(m_dueno, DatosCliente{.nombre = nombre}, limite).id;
    }

    // The customer and the prescription come last here so that they can be left out, whereas
    // registrar() takes the customer before the payments. Keep the swap in mind when moving a call
    // from one to the other.
    VentaRegistrada vender(const std::vector<ItemVenta>& items, const std::vector<PagoIngresado>& pagos,
                           const std::optional<QString>& clienteId = std::nullopt,
                           const std::optional<Receta>& receta = std::nullopt) {
        return ServicioVentas(db(), reloj()).registrar(items, clienteId, pagos, receta, m_dueno);
    }

    // The amount is what the customer hands over, which for cash may exceed the total: 20000 for a
    // $150.00 sale leaves $50.00 of change.
    static PagoIngresado pago(const char* forma, qint64 monto) { return {QString::fromLatin1(forma), monto}; }

    // A sale of one piece at $150.00.
    VentaRegistrada ventaSencilla(const std::vector<PagoIngresado>& pagos) {
        const QString p = producto(QStringLiteral("Pastel"), 15000);
        return vender({{.productoId = p, .cantidad = 1000}}, pagos);
    }

    // Counts the audit rows of one action. Tests use it to show that a refused or failed action
    // left no trace.
    qint64 eventos(const char* accion) {
        return contar(QStringLiteral("SELECT COUNT(*) FROM bitacora WHERE accion = ?"), {QString::fromLatin1(accion)});
    }

    // The document as text, one entry per printed line.
    static QStringList lineas(const DocumentoTicket& d, AnchoPapel papel = AnchoPapel::mm80) {
        // Every printed line ends in a line break, so the split leaves one empty entry at the end:
        // "a\nb\n" gives "a", "b" and "". Dropping it makes last() the last printed line.
        QStringList r = generarTexto(d, papel).split(QLatin1Char('\n'));
        r.removeLast();
        return r;
    }

    Sesion m_dueno;
};

// A golden text, written as a raw string that starts with a line break.
QString dorado(const char* texto) {
    // mid(1) drops the line break right after the opening parenthesis, which is there so that the
    // first line aligns with the others in the source. The final break stays, since generarTexto()
    // ends its last line with one too.
    return QString::fromUtf8(texto).mid(1);
}

} // namespace

// Follows the settings from an empty store, through unexpected stored texts, to a full save and a
// save that fails halfway.
TEST_F(Tickets, ConfiguracionPorDefectoLeidaYGuardada) {
    auto t = tickets();
    const ConfigTicket nueva = t.configuracion();
    EXPECT_EQ(nueva, ConfigTicket{});
    EXPECT_EQ(nueva.papel, AnchoPapel::mm80);
    EXPECT_EQ(nueva.pie, QStringLiteral("¡Gracias por su compra!"));
    EXPECT_TRUE(nueva.acentos && nueva.imprimirAlCobrar && nueva.cajonConEfectivo);
    EXPECT_EQ(nueva.tipoImpresora, QStringLiteral("ninguna"));
    EXPECT_FALSE(nueva.hayImpresora());

    // Any stored text reads as a valid value.
    db().guardarConfig(QStringLiteral("ticket_papel"), QStringLiteral("57"));
    // An unrecognised text does not fall back to the default here: "si" turns accents off although
    // an absent key leaves them on. The paper differs, as an unknown width reads as the default 80
    // mm.
    db().guardarConfig(QStringLiteral("ticket_acentos"), QStringLiteral("si"));
    db().guardarConfig(QStringLiteral("cajon_con_efectivo"), QStringLiteral("0"));
    const ConfigTicket leida = t.configuracion();
    EXPECT_EQ(leida.papel, AnchoPapel::mm80);
    EXPECT_FALSE(leida.acentos);
    EXPECT_FALSE(leida.cajonConEfectivo);

    ConfigTicket c;
    c.papel = AnchoPapel::mm58;
    c.negocio = QStringLiteral("  Tienda  ");
    // The spaces and the lower case are deliberate: the tax id is stored trimmed and in capitals,
    // while the name and the destination are only trimmed.
    c.rfc = QStringLiteral(" ema850101ab1 ");
    c.pie = QString();
    c.acentos = false;
    c.tipoImpresora = QStringLiteral("red");
    c.destino = QStringLiteral(" 192.168.1.50:9100 ");
    c.imprimirAlCobrar = false;
    t.guardarConfiguracion(c, m_dueno);
    EXPECT_EQ(db().leerConfig(QStringLiteral("ticket_papel")), QStringLiteral("58"));
    EXPECT_EQ(db().leerConfig(QStringLiteral("nombre_negocio")), QStringLiteral("Tienda"));
    EXPECT_EQ(db().leerConfig(QStringLiteral("ticket_rfc")), QStringLiteral("EMA850101AB1"));
    // leerConfig() returns an optional, so this equality also requires the key to be present. An
    // absent key would compare unequal and would bring the default footer back on the next read.
    EXPECT_EQ(db().leerConfig(QStringLiteral("ticket_pie")), QString());
    EXPECT_EQ(db().leerConfig(QStringLiteral("ticket_acentos")), QStringLiteral("0"));
    EXPECT_EQ(db().leerConfig(QStringLiteral("imprimir_al_cobrar")), QStringLiteral("0"));
    // The "0" stored earlier is overwritten because saving writes the whole struct, and `c` was
    // built from defaults. A caller that wants to change one setting has to start from
    // configuracion().
    EXPECT_EQ(db().leerConfig(QStringLiteral("cajon_con_efectivo")), QStringLiteral("1"));
    const ConfigTicket guardada = t.configuracion();
    // An empty footer stays empty: the default applies only while the key is absent.
    EXPECT_EQ(guardada.pie, QString());
    EXPECT_EQ(guardada.destino, QStringLiteral("192.168.1.50:9100"));
    EXPECT_TRUE(guardada.hayImpresora());
    ConfigTicket soloEspacios = guardada;
    // A printer kind alone does not count as having a printer; a destination made of spaces is as
    // good as none.
    soloEspacios.destino = QStringLiteral("   ");
    EXPECT_FALSE(soloEspacios.hayImpresora());

    // A cashier cannot save, and a failing write leaves all twelve keys as they were.
    esperarError<SinPermiso>([&] { t.guardarConfiguracion(ConfigTicket{}, sesion(Rol::cajero)); },
                             QStringLiteral("Ana no tiene permiso para configurar"));
    // The trigger makes the write of one key fail in the middle of the save. The comparison with
    // `guardada` below then shows that the keys written before it were rolled back, so saving has
    // to stay a single transaction.
    db().ejecutar(QStringLiteral("CREATE TRIGGER falla BEFORE INSERT ON configuracion WHEN NEW.clave = "
                                 "'cajon_con_efectivo' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    EXPECT_THROW(t.guardarConfiguracion(ConfigTicket{}, m_dueno), ErrorBaseDatos);
    EXPECT_EQ(t.configuracion(), guardada);
}

// A printer that could never print is refused when saved, with a sentence that names the field to mend, and
// nothing is stored; a kind without a printer, or a destination that can print, is stored.
TEST_F(Tickets, UnaImpresoraQueNoPuedeImprimirNoSeGuarda) {
    ServicioTickets t(db(), reloj());
    struct Caso {
        QString tipo;
        QString destino;
        QString error; // empty: stored
    };
    const QString sinHost = QStringLiteral("Falta la dirección IP de la impresora");
    const QString puerto = QStringLiteral("El puerto de la dirección IP de la impresora debe estar entre 1 y 65535");
    // The rows cover each kind of printer and the edges of the port range: 0, 70000 and -1 are
    // refused, while 65535 is accepted. ":9100" has a port but no host, so it gets the missing
    // address message. A port that is not a number, as in "impresora.local:abc", is not refused.
    const Caso casos[] = {
        {kImpresoraRed, QString(), sinHost},
        {kImpresoraRed, QStringLiteral("  "), sinHost},
        {kImpresoraRed, QStringLiteral(":9100"), sinHost},
        {kImpresoraRed, QStringLiteral("192.168.1.50:0"), puerto},
        {kImpresoraRed, QStringLiteral("192.168.1.50:70000"), puerto},
        {kImpresoraRed, QStringLiteral("192.168.1.50:-1"), puerto},
        {kImpresoraArchivo, QStringLiteral(" "),
         QStringLiteral("Falta la ruta del archivo o de la impresora compartida")},
        {kImpresoraWindows, QString(), QStringLiteral("Falta el nombre de la impresora de Windows")},
        {kImpresoraBluetooth, QString(), QStringLiteral("Falta elegir la impresora Bluetooth")},
        {kImpresoraRed, QStringLiteral("192.168.1.50:65535"), QString()},
        {kImpresoraRed, QStringLiteral("impresora.local:abc"), QString()},
        {kImpresoraArchivo, QStringLiteral("/dev/usb/lp0"), QString()},
        {kImpresoraNinguna, QString(), QString()},
        {QStringLiteral("usb"), QString(), QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.tipo + QLatin1Char(' ') + c.destino).toStdString());
        // Clears the kind that an earlier row may have stored. Without this, the check that a
        // refused save stored nothing would read the previous row's value.
        db().guardarConfig(clave_ticket::tipoImpresora, std::nullopt);
        ConfigTicket config;
        config.negocio = QStringLiteral("Tienda");
        config.tipoImpresora = c.tipo;
        config.destino = c.destino;
        // The check and the save must agree on the sentence. value_or() turns "no problem" into
        // the empty string that marks the accepted rows of the table.
        EXPECT_EQ(problemaImpresora(config).value_or(QString()), c.error);
        if (c.error.isEmpty()) {
            t.guardarConfiguracion(config, m_dueno);
            EXPECT_EQ(db().leerConfig(clave_ticket::tipoImpresora), c.tipo);
        } else {
            esperarError<ErrorArgumento>([&] { t.guardarConfiguracion(config, m_dueno); }, c.error);
            EXPECT_EQ(db().leerConfig(clave_ticket::tipoImpresora), std::nullopt);
        }
    }
}

TEST_F(Tickets, VentaDoradaA32Y48Columnas) {
    // The name has 34 characters, so it wraps after "600" on 58 mm paper (32 columns) and fits on
    // one line on 80 mm paper (48 columns).
    const QString refresco = producto(QStringLiteral("Refresco de cola retornable 600 ml"), 1800);
    // Sold by weight and with a zero IVA rate: the ticket prints the unit after the quantity, and
    // the $120.00 adds nothing to the IVA line.
    const QString queso = producto(QStringLiteral("Queso Oaxaca"), 16000, [](auto& x) {
        x.unidad = QStringLiteral("kg");
        x.tasaIva = QStringLiteral("0");
    });
    // Rates are in hundredths of a percent, so 800 is 8 % of IEPS. Of the four products, this one
    // alone produces the IEPS line.
    const QString jarabe = producto(QStringLiteral("Jarabe para la tos"), 8950, [](auto& x) {
        x.manejaLotes = true;
        x.tasaIepsPb = qint64{800};
    });
    const QString jabon = producto(QStringLiteral("Jabón de tocador"), 2500, [](auto& x) { x.llevaAdicional = true; });
    const QString lote = this->lote(jarabe, QStringLiteral("L2301"), QStringLiteral("2027-05-31"));
    // Puts five pieces of the batch in stock. The sale below names no batch, so the "Lote L2301"
    // line on the ticket shows that the sale picked it by itself and recorded it.
    db().transaccion(
        [&] { ServicioInventario(db(), reloj()).registrar(5000, jarabe, TipoMovimiento::compra, {.loteId = lote}); });
    // 300 is 3 %, and it is charged on top of the price of the products that carry it: the two
    // soaps cost $50.00, which gives the $1.50 of the "Municipal" line.
    guardarImpuestoAdicional(db(), {true, QStringLiteral("Municipal"), 300}, m_dueno);
    // In every group of three, one piece gets 10000, that is 100 %, off. Three soft drinks at
    // $18.00 make $54.00, less $18.00 for the free one.
    const QString promo = nuevoId();
    db().promociones().insertar(PromocionesCompanion{.id = promo,
                                                     .nombre = QStringLiteral("3x2 refrescos"),
                                                     .tipo = QStringLiteral("paquete"),
                                                     .n = qint64{3},
                                                     .m = qint64{1},
                                                     .porcentajePb = qint64{10000},
                                                     .actualizadoEn = ahoraIso()});
    db().promocionProductos().insertar(
        PromocionProductosCompanion{.id = nuevoId(), .promocionId = promo, .productoId = refresco});
    const QString ana = cliente(QStringLiteral("Ana López"), 100000);

    // The lines come to 54.00 - 18.00 + 120.00 + 89.50 - 5.00 + 50.00 = $290.50, and the 3 % tax
    // raises that to $292.00. The four payments add up to $320.00, so $28.00 is change. "Ahorro"
    // joins the promotion and the manual discount: 18.00 + 5.00 = $23.00.
    const auto venta = vender(
        {{.productoId = refresco, .cantidad = 3000},
         {.productoId = queso, .cantidad = 750},
         {.productoId = jarabe, .cantidad = 1000, .descuento = 500},
         {.productoId = jabon, .cantidad = 2000}},
        {pago("credito", 5000), pago("tarjeta", 4000), pago("transferencia", 3000), pago("efectivo", 20000)}, ana);
    // The document is built once and laid out twice below. It holds no width of its own, so the
    // same object has to give both golden texts.
    const auto d = tickets().documentoVenta(venta.venta.id, cabecera());
    // The totals must add up to the cent: 261.58 + 5.40 + 23.52 + 1.50 = 292.00. "Artículos"
    // counts whole pieces, and a weighed product counts as one whatever it weighs: 3 + 1 + 1 + 2 =
    // 7.
    EXPECT_EQ(generarTexto(d, AnchoPapel::mm58), dorado(R"(
     Abarrotes La Esperanza
        Sucursal Centro
     Av. Juárez 12, Oaxaca
       Tel. 951 123 4567
       RFC: EMA850101AB1
--------------------------------
Folio: A-1      14/12/2026 10:00
Atendió: Rosa Martínez
Cliente: Ana López
--------------------------------
Refresco de cola retornable 600
ml
  3 x $18.00              $54.00
  3x2 refrescos          -$18.00
Queso Oaxaca
  0.75 kg x $160.00      $120.00
Jarabe para la tos
  1 x $89.50              $89.50
  Descuento               -$5.00
  Lote L2301, cad. 2027-05-31
Jabón de tocador
  2 x $25.00              $50.00
--------------------------------
Subtotal                 $261.58
IEPS                       $5.40
IVA                       $23.52
Municipal                  $1.50
Ahorro                    $23.00
TOTAL                    $292.00
A crédito                 $50.00
Tarjeta                   $40.00
Transferencia             $30.00
Efectivo                 $200.00
Cambio                    $28.00
--------------------------------
Artículos: 7
Saldo de Ana López: $50.00


     ______________________
      Firma de conformidad

    ¡Gracias por su compra!
)"));
    EXPECT_EQ(generarTexto(d, AnchoPapel::mm80), dorado(R"(
             Abarrotes La Esperanza
                Sucursal Centro
             Av. Juárez 12, Oaxaca
               Tel. 951 123 4567
               RFC: EMA850101AB1
------------------------------------------------
Folio: A-1                      14/12/2026 10:00
Atendió: Rosa Martínez
Cliente: Ana López
------------------------------------------------
Refresco de cola retornable 600 ml
  3 x $18.00                              $54.00
  3x2 refrescos                          -$18.00
Queso Oaxaca
  0.75 kg x $160.00                      $120.00
Jarabe para la tos
  1 x $89.50                              $89.50
  Descuento                               -$5.00
  Lote L2301, cad. 2027-05-31
Jabón de tocador
  2 x $25.00                              $50.00
------------------------------------------------
Subtotal                                 $261.58
IEPS                                       $5.40
IVA                                       $23.52
Municipal                                  $1.50
Ahorro                                    $23.00
TOTAL                                    $292.00
A crédito                                 $50.00
Tarjeta                                   $40.00
Transferencia                             $30.00
Efectivo                                 $200.00
Cambio                                    $28.00
------------------------------------------------
Artículos: 7
Saldo de Ana López: $50.00


             ______________________
              Firma de conformidad

            ¡Gracias por su compra!
)"));
    // The head and the total are bold and double height on paper; accents go out in code page 850.
    const QByteArray bytes = generarEscPos(d, AnchoPapel::mm58, true);
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("1B6101 1B4501 1D2101") + "Abarrotes La Esperanza\n"));
    // Double height does not change the column count: 5 letters, 20 spaces and 7 characters of
    // amount still fill the 32 columns.
    EXPECT_TRUE(
        bytes.contains(QByteArray::fromHex("1B6100 1B4501 1D2101") + "TOTAL" + QByteArray(20, ' ') + "$292.00\n"));
    // The literal is split because a hexadecimal escape takes every hex digit that follows it: in
    // "\xA1culos" the "c" would become part of the number.
    EXPECT_TRUE(bytes.contains("Art\xA1"
                               "culos: 7\n"));
}

TEST_F(Tickets, SinCabeceraNiPieConTarjetaExacta) {
    ConfigTicket vacia;
    vacia.pie = QString();
    // The price already includes the tax: 150.00 / 1.16 = 129.31 of subtotal, and the other 20.69
    // is IVA.
    const auto venta = ventaSencilla({pago("tarjeta", 15000)});
    // Only Subtotal, IVA and TOTAL in the totals, no change line, no footer.
    EXPECT_EQ(generarTexto(tickets().documentoVenta(venta.venta.id, vacia), AnchoPapel::mm58), dorado(R"(
--------------------------------
Folio: A-1      14/12/2026 10:00
Atendió: Rosa Martínez
--------------------------------
Pastel
  1 x $150.00            $150.00
--------------------------------
Subtotal                 $129.31
IVA                       $20.69
TOTAL                    $150.00
Tarjeta                  $150.00
--------------------------------
Artículos: 1
)"));
}

TEST_F(Tickets, RecetaYVentaCanceladaEnLaReimpresion) {
    const QString p = producto(QStringLiteral("Amoxicilina 500 mg"), 12000, [](auto& x) {
        x.requiereReceta = true;
        x.antibiotico = true;
    });
    // The prescription lists the doctor, the licence number, the speciality and the patient. The
    // two ticket lines checked below carry the doctor with the licence, then the patient, and
    // leave the speciality out.
    const auto venta = vender({{.productoId = p, .cantidad = 1000}}, {pago("efectivo", 12000)}, std::nullopt,
                              Receta{QStringLiteral("Dra. Elena Ruiz"), QStringLiteral("1234567"),
                                     QStringLiteral("Pediatría"), QStringLiteral("Luis Pérez")});
    // Cancelled before the document is built: the ticket follows the sale's present state, so a
    // reprint shows the cancellation even though the original was sold as valid.
    ServicioVentas(db(), reloj()).cancelar(venta.venta.id, QStringLiteral("cliente se arrepintió"), m_dueno);

    const QStringList l = lineas(tickets().documentoVenta(venta.venta.id, cabecera(), true));
    // The mark has 19 characters, so centring it in 48 columns leaves 14 spaces before it; the odd
    // space falls on the right and is trimmed.
    EXPECT_EQ(l.first(), QStringLiteral("              *** REIMPRESIÓN ***"));
    EXPECT_EQ(l.at(1).trimmed(), QStringLiteral("Abarrotes La Esperanza"));
    const qsizetype receta = l.indexOf(QStringLiteral("Receta: Dra. Elena Ruiz, céd. 1234567"));
    // indexOf() gives -1 when the line is missing, and the lookups below would then read the first
    // lines of the ticket. Stopping here keeps the failure message on the real cause.
    ASSERT_GT(receta, 0);
    EXPECT_EQ(l.at(receta + 1), QStringLiteral("Paciente: Luis Pérez"));
    EXPECT_EQ(l.at(receta + 2), QStringLiteral("            *** VENTA CANCELADA ***"));
    EXPECT_EQ(l.at(receta + 3), QString(48, QLatin1Char('-')));
    // Without the reprint mark the ticket starts with the head.
    EXPECT_EQ(lineas(tickets().documentoVenta(venta.venta.id, cabecera())).first().trimmed(),
              QStringLiteral("Abarrotes La Esperanza"));
}

TEST_F(Tickets, BloqueDeCreditoConElSaldoDelMomento) {
    const QString ana = cliente(QStringLiteral("Ana"), 100000);
    const auto aCredito =
        vender({{.productoId = producto(QStringLiteral("Pan"), 5000), .cantidad = 1000}}, {pago("credito", 5000)}, ana);
    // Builds the document again on each call, so it reads the balance as it stands at that moment.
    // If no balance line is printed it returns an empty string, which fails the comparison instead
    // of passing unnoticed.
    auto saldoImpreso = [&] {
        for (const QString& l : lineas(tickets().documentoVenta(aCredito.venta.id, cabecera()))) {
            if (l.startsWith(QStringLiteral("Saldo de "))) {
                return l;
            }
        }
        return QString();
    };
    EXPECT_EQ(saldoImpreso(), QStringLiteral("Saldo de Ana: $50.00"));
    // A $20.00 payment after the sale lowers the printed balance from $50.00 to $30.00: the ticket
    // shows what the customer owes when it is printed, not what was owed at the sale.
    ServicioClientes(db(), reloj()).abonar(m_dueno, ana, FormaPago::transferencia, 2000);
    EXPECT_EQ(saldoImpreso(), QStringLiteral("Saldo de Ana: $30.00"));

    // Without the customer's row there is neither customer line nor credit block.
    db().ejecutar(QStringLiteral("DELETE FROM abonos_cliente"));
    db().ejecutar(QStringLiteral("DELETE FROM clientes WHERE id = ?"), {ana});
    const QString texto = generarTexto(tickets().documentoVenta(aCredito.venta.id, cabecera()), AnchoPapel::mm80);
    EXPECT_FALSE(texto.contains(QStringLiteral("Cliente:")));
    EXPECT_FALSE(texto.contains(QStringLiteral("Saldo de")));
    EXPECT_FALSE(texto.contains(QStringLiteral("Firma")));
    // The credit payment belongs to the sale, so its line stays even when the customer's row is
    // gone.
    EXPECT_TRUE(texto.contains(QStringLiteral("\nA crédito")));
}

TEST_F(Tickets, VentaInexistenteYFechaIlegible) {
    auto t = tickets();
    EXPECT_THROW(t.documentoVenta(nuevoId(), cabecera()), ErrorEstado);
    const auto venta = ventaSencilla({pago("efectivo", 15000)});
    // Written straight into the table to get a date that cannot be parsed. The ticket must then
    // fail with the offending text rather than print an empty or invented date.
    db().ejecutar(QStringLiteral("UPDATE ventas SET fecha = 'ayer' WHERE id = ?"), {venta.venta.id});
    esperarError<ErrorFormato>([&] { t.documentoVenta(venta.venta.id, cabecera()); },
                               QStringLiteral("Fecha ilegible: ayer"));

    struct Caso {
        const char* guardada;
        const char* impresa;
    };
    // A date with a zone is converted to the store's local time, six hours behind UTC here, so
    // 05:59 on 1 January becomes 23:59 on 31 December. One without a zone is taken as local
    // already. Seconds are cut off, not rounded: 16:05:59 still prints as 10:05.
    for (const auto& c : std::vector<Caso>{{"2026-12-14T16:05:00.000Z", "14/12/2026 10:05"},
                                           {"2026-12-14T16:05:59.123456Z", "14/12/2026 10:05"},
                                           {"2027-01-01T05:59:00Z", "31/12/2026 23:59"},
                                           {"2026-12-14T10:05:00-06:00", "14/12/2026 10:05"},
                                           {"2026-12-14 08:00", "14/12/2026 08:00"}}) {
        EXPECT_EQ(ServicioTickets::fecha(QString::fromLatin1(c.guardada)), QString::fromLatin1(c.impresa))
            << c.guardada;
    }
    // An impossible day is an error; it does not roll over to the first days of March.
    EXPECT_THROW(ServicioTickets::fecha(QStringLiteral("2026-02-30T10:00:00Z")), ErrorFormato);
}

TEST_F(Tickets, CorteXYCorteZ) {
    using namespace std::chrono;
    const QString ana = cliente(QStringLiteral("Ana López"), 100000);
    const QString p = producto(QStringLiteral("Pastel"), 15000);
    // The customer hands over $200.00 for a $150.00 sale. The cut counts the $150.00 that stays in
    // the drawer, not the amount received.
    vender({{.productoId = p, .cantidad = 1000}}, {pago("efectivo", 20000)});
    vender({{.productoId = p, .cantidad = 1000}}, {pago("tarjeta", 15000)});
    // A cancelled sale gets its own line in the cut and stays out of "Ventas (3)" and of the cash
    // collected.
    const auto cancelada = vender({{.productoId = p, .cantidad = 1000}}, {pago("efectivo", 15000)});
    ServicioVentas(db(), reloj()).cancelar(cancelada.venta.id, QStringLiteral("error"), m_dueno);
    vender({{.productoId = p, .cantidad = 1000}}, {pago("credito", 15000)}, ana);
    // The last argument tells the direction: false puts money in ("Entradas"), true takes it out
    // ("Retiros").
    ServicioCaja(db(), reloj()).movimiento(m_dueno, 10000, QStringLiteral("cambio"), false);
    ServicioCaja(db(), reloj()).movimiento(m_dueno, 5000, QStringLiteral("gas"), true);
    // The customer pays $100.00 off the debt with $500.00 in cash; as with sales, only the $100.00
    // enters the expected cash.
    ServicioClientes(db(), reloj()).abonar(m_dueno, ana, FormaPago::efectivo, 10000, 50000);
    // Moves the clock so that the opening time (10:00) and the printing or closing time (18:00)
    // differ and cannot be swapped without a failure.
    m_reloj.avanzar(hours(8));

    // While open: "CORTE X", the time of printing, no count, difference or signature.
    const QStringList x =
        lineas(tickets().documentoCorte(ServicioCaja(db(), reloj()).corteX(), cabecera()), AnchoPapel::mm58);
    // The head takes five lines and the separator one, so the title is at index 6. A change to the
    // number of head lines in cabecera() moves these positions.
    EXPECT_EQ(x.at(6), QStringLiteral("            CORTE X"));
    EXPECT_EQ(x.at(9), QStringLiteral("Impreso         14/12/2026 18:00"));
    EXPECT_EQ(x.last(), QStringLiteral("Efectivo esperado        $800.00"));

    const DocumentoTicket z = tickets().documentoCorte(ServicioCaja(db(), reloj()).cerrar(m_dueno, 75000), cabecera());
    // Expected cash is 500.00 + 150.00 + 100.00 + 100.00 - 50.00 = $800.00; card and credit sales
    // add nothing to it. The count of $750.00 leaves -$50.00, labelled "FALTANTE" rather than
    // "Diferencia".
    EXPECT_EQ(generarTexto(z, AnchoPapel::mm58), dorado(R"(
     Abarrotes La Esperanza
        Sucursal Centro
     Av. Juárez 12, Oaxaca
       Tel. 951 123 4567
       RFC: EMA850101AB1
--------------------------------
            CORTE Z
Apertura        14/12/2026 10:00
Abrió: Rosa Martínez
Cierre          14/12/2026 18:00
Cerró: Rosa Martínez
--------------------------------
Ventas (3)               $450.00
  Efectivo               $150.00
  Tarjeta                $150.00
  A crédito              $150.00
Canceladas (1)           $150.00
Descuentos                 $0.00
Abonos de clientes       $100.00
  Efectivo               $100.00
--------------------------------
Fondo inicial            $500.00
+ Efectivo cobrado       $150.00
+ Abonos en efectivo     $100.00
+ Entradas               $100.00
- Retiros                 $50.00
Efectivo esperado        $800.00
Efectivo contado         $750.00
FALTANTE                 -$50.00


     ______________________
             Firma
)"));
    // The shortfall is bold.
    const auto* faltante = std::get_if<Columnas>(&z.elementos.at(z.elementos.size() - 4));
    // get_if gives null if that element is not a Columnas, so this has to stop the test before the
    // pointer is used. The index counts back over what follows the shortfall: the blank space, the
    // signature rule and the word "Firma".
    ASSERT_NE(faltante, nullptr);
    EXPECT_EQ(faltante->izquierda(), QStringLiteral("FALTANTE"));
    EXPECT_TRUE(faltante->negrita());
}

TEST_F(Tickets, CorteSinEfectivoYConAbonosConTarjeta) {
    const QString ana = cliente(QStringLiteral("Ana"), 100000);
    const QString p = producto(QStringLiteral("Pastel"), 15000);
    vender({{.productoId = p, .cantidad = 1000}}, {pago("tarjeta", 15000)});
    const QString sinAbonos =
        generarTexto(tickets().documentoCorte(ServicioCaja(db(), reloj()).corteX(), ConfigTicket{}), AnchoPapel::mm58);
    // The cash line is printed even at zero, because the expected cash is worked out from it,
    // while the customer payment lines disappear when there are none.
    EXPECT_TRUE(sinAbonos.contains(QStringLiteral("\n+ Efectivo cobrado         $0.00\n")));
    EXPECT_FALSE(sinAbonos.contains(QStringLiteral("Abonos")));

    vender({{.productoId = p, .cantidad = 1000}}, {pago("credito", 15000)}, ana);
    ServicioClientes(db(), reloj()).abonar(m_dueno, ana, FormaPago::tarjeta, 5000);
    const QString conTarjeta =
        generarTexto(tickets().documentoCorte(ServicioCaja(db(), reloj()).corteX(), ConfigTicket{}), AnchoPapel::mm58);
    EXPECT_TRUE(conTarjeta.contains(QStringLiteral("\nAbonos de clientes        $50.00\n  Tarjeta")));
    // A payment by card is listed among the customer payments but must not appear in the cash
    // count, since it puts nothing in the drawer.
    EXPECT_FALSE(conTarjeta.contains(QStringLiteral("+ Abonos en efectivo")));

    // An exact count is a zero "Diferencia"; a closed shift without its closing time cannot be printed.
    auto z = ServicioCaja(db(), reloj()).cerrar(m_dueno, 50000);
    const QString cuadrado = generarTexto(tickets().documentoCorte(z, ConfigTicket{}), AnchoPapel::mm58);
    EXPECT_TRUE(cuadrado.contains(QStringLiteral("\nDiferencia                 $0.00\n")));
    z.turno.cerradoEn.reset();
    EXPECT_THROW(tickets().documentoCorte(z, ConfigTicket{}), ErrorEstado);
}

TEST_F(Tickets, AbonoEnEfectivoConCambio) {
    const QString ana = cliente(QStringLiteral("Ana López"), 100000);
    vender({{.productoId = producto(QStringLiteral("Pan"), 15000), .cantidad = 1000}}, {pago("credito", 15000)}, ana);
    // $500.00 received for a $100.00 payment gives $400.00 of change, and the debt goes from
    // $150.00 to $50.00. The receipt is A-1 although a sale was registered just before: payments
    // have their own numbering.
    const auto abono = ServicioClientes(db(), reloj()).abonar(m_dueno, ana, FormaPago::efectivo, 10000, 50000);
    EXPECT_EQ(generarTexto(tickets().documentoAbono(abono.id, cabecera()), AnchoPapel::mm58), dorado(R"(
     Abarrotes La Esperanza
        Sucursal Centro
     Av. Juárez 12, Oaxaca
       Tel. 951 123 4567
       RFC: EMA850101AB1
--------------------------------
         ABONO A CUENTA
Folio: A-1      14/12/2026 10:00
Recibió: Rosa Martínez
Cliente: Ana López
--------------------------------
ABONO                    $100.00
Efectivo                 $500.00
Cambio                   $400.00
--------------------------------
Saldo pendiente           $50.00

    ¡Gracias por su compra!
)"));
    EXPECT_THROW(tickets().documentoAbono(nuevoId(), cabecera()), ErrorEstado);
}

TEST_F(Tickets, PaginaDePruebaMuestraElAnchoDelPapel) {
    ConfigTicket c;
    c.papel = AnchoPapel::mm58;
    const QStringList corta = lineas(ServicioTickets::documentoPrueba(c), AnchoPapel::mm58);
    // With no business data the page has no head and starts at the separator, which keeps the line
    // positions below fixed.
    EXPECT_EQ(corta.first(), QString(32, QLatin1Char('-')));
    EXPECT_EQ(corta.at(1), QStringLiteral("      Prueba de impresión"));
    EXPECT_EQ(corta.at(2), QStringLiteral("     Acentos: áéíóú ñÑ ¡¿?!"));
    EXPECT_EQ(corta.at(3), QStringLiteral("Izquierda                Derecha"));
    EXPECT_EQ(corta.at(5), QStringLiteral("Papel 58 mm: 32 caracteres"));
    // The ruler fills one line exactly: its last digit is the paper's last column.
    EXPECT_EQ(corta.mid(6), QStringList{QStringLiteral("12345678901234567890123456789012")});
    c.papel = AnchoPapel::mm80;
    const QStringList larga = lineas(ServicioTickets::documentoPrueba(c), AnchoPapel::mm80);
    EXPECT_EQ(larga.at(5), QStringLiteral("Papel 80 mm: 48 caracteres"));
    EXPECT_EQ(larga.mid(6), QStringList{QStringLiteral("123456789012345678901234567890123456789012345678")});
}

TEST_F(Tickets, ElCajonSeAbreConElTicketSoloConEfectivo) {
    const QString p = producto(QStringLiteral("Pastel"), 15000);
    // Half card and half cash: any cash among the payments is enough to open the drawer.
    const auto mixta = vender({{.productoId = p, .cantidad = 1000}}, {pago("tarjeta", 7500), pago("efectivo", 7500)});
    const auto tarjeta = vender({{.productoId = p, .cantidad = 1000}}, {pago("tarjeta", 15000)});
    struct Caso {
        QString ventaId;
        bool cajonConEfectivo;
        bool pulso;
    };
    for (const auto& c : std::vector<Caso>{
             {mixta.venta.id, true, true}, {tarjeta.venta.id, true, false}, {mixta.venta.id, false, false}}) {
        // The settings passed to imprimirVenta() decide about the drawer, so turning the option
        // off keeps it shut even for the sale with cash.
        ConfigTicket config = cabecera();
        config.papel = AnchoPapel::mm58;
        config.cajonConEfectivo = c.cajonConEfectivo;
        ImpresoraDePrueba impresora;
        tickets().imprimirVenta(c.ventaId, impresora, config);
        ASSERT_EQ(impresora.enviados.size(), 1u);
        EXPECT_EQ(impresora.enviados[0],
                  generarEscPos(tickets().documentoVenta(c.ventaId, config), AnchoPapel::mm58, true, c.pulso));
        // Checks the place as well as the presence: the pulse comes right after the initialise and
        // code page commands, so the drawer opens before the first line is printed.
        EXPECT_EQ(impresora.enviados[0].startsWith(QByteArray::fromHex("1B40 1B7402") + kPulso), c.pulso);
    }
}

TEST_F(Tickets, ReimpresionSinCajonYConSuEvento) {
    // Starts the counter at 16 so that the sale gets folio A-17, a number the audit row could not
    // match by being a first folio.
    db().folios().insertar(
        FoliosCompanion{.documento = QStringLiteral("venta"), .serie = QStringLiteral("A"), .ultimo = qint64{16}});
    const auto venta = ventaSencilla({pago("efectivo", 20000)});
    ASSERT_EQ(venta.folio(), QStringLiteral("A-17"));
    ConfigTicket guardada = cabecera();
    guardada.papel = AnchoPapel::mm58;
    guardada.acentos = false;
    // reimprimirVenta() takes no settings, so the 58 mm paper and the missing accents can reach
    // the printed bytes only through this save.
    tickets().guardarConfiguracion(guardada, m_dueno);

    // A failed print records nothing.
    ImpresoraDePrueba impresora;
    impresora.falla = true;
    EXPECT_EQ(errorDe<ErrorImpresion>([&] { tickets().reimprimirVenta(venta.venta.id, impresora, m_dueno); }),
              QStringLiteral("la impresora 10.0.0.9:9100 no responde (Connection refused)"));
    // The event is written after the printer has accepted the bytes, so the log holds reprints
    // that really went out. Recording it before sending would break this.
    EXPECT_EQ(eventos("reimpresion"), 0);

    // A cashier may reprint; the stored settings apply and the drawer stays shut even for a cash sale.
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    impresora.falla = false;
    tickets().reimprimirVenta(venta.venta.id, impresora, cajero);
    ASSERT_EQ(impresora.enviados.size(), 1u);
    EXPECT_EQ(impresora.enviados[0],
              generarEscPos(tickets().documentoVenta(venta.venta.id, guardada, true), AnchoPapel::mm58, false));
    EXPECT_FALSE(impresora.enviados[0].contains(kPulso));
    EXPECT_TRUE(impresora.enviados[0].contains("*** REIMPRESION ***"));
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::accion, QStringLiteral("reimpresion")));
    EXPECT_EQ(evento.detalle, QStringLiteral("A-17"));
    EXPECT_EQ(evento.referenciaId, venta.venta.id);
    // The event names the person who asked for the reprint, not the owner who made the sale.
    EXPECT_EQ(evento.usuarioId, cajero.usuario.id);
    EXPECT_EQ(evento.fecha, ahoraIso());
}

TEST_F(Tickets, AperturaManualDelCajon) {
    ImpresoraDePrueba impresora;
    auto t = tickets();
    // Unlike a reprint, opening the drawer by hand is refused to a cashier, even with a valid
    // reason.
    EXPECT_THROW(t.abrirCajon(impresora, sesion(Rol::cajero, QStringLiteral("Luis")), QStringLiteral("cambio")),
                 SinPermiso);
    esperarError<ErrorArgumento>([&] { t.abrirCajon(impresora, m_dueno, QStringLiteral("   ")); },
                                 QStringLiteral("Indica por qué se abre el cajón"));
    // The reason goes to the audit log and up to the store server: as long as any other reason of the till.
    esperarError<ErrorArgumento>([&] { t.abrirCajon(impresora, m_dueno, QString(201, QLatin1Char('x'))); },
                                 QStringLiteral("El motivo puede tener hasta 200 caracteres"));
    // The permission and the reason are checked before anything is sent, so none of the refused
    // calls opened the drawer.
    EXPECT_TRUE(impresora.enviados.empty());
    EXPECT_EQ(eventos("apertura_cajon"), 0);

    impresora.falla = true;
    EXPECT_THROW(t.abrirCajon(impresora, m_dueno, QStringLiteral("cambio")), ErrorImpresion);
    // Same order as in the reprint: if the printer fails, the drawer did not open and no event is
    // stored.
    EXPECT_EQ(eventos("apertura_cajon"), 0);

    impresora.falla = false;
    t.abrirCajon(impresora, m_dueno, QStringLiteral("  dar cambio  "));
    // Exactly 200 characters is still accepted; 201 was refused above.
    t.abrirCajon(impresora, m_dueno, QString(200, QLatin1Char('y')));
    ASSERT_EQ(impresora.enviados.size(), 2u);
    EXPECT_EQ(impresora.enviados[0], comandoAbrirCajon());
    // Searching for the text without its spaces also shows that the reason is trimmed before it is
    // stored.
    const auto evento = db().bitacora().unica(igual(BitacoraTable::c::detalle, QStringLiteral("dar cambio")));
    EXPECT_EQ(evento.accion, QStringLiteral("apertura_cajon"));
    EXPECT_EQ(evento.referenciaId, std::nullopt);
    EXPECT_EQ(evento.usuarioId, m_dueno.usuario.id);
}

TEST_F(Tickets, UnFalloAlImprimirDejaLaVentaGuardada) {
    const auto venta = ventaSencilla({pago("efectivo", 20000)});
    // Adds up the rows of the six tables a sale may touch, so one number taken before and after
    // the failed print shows whether a row was added or removed.
    const qint64 filas = contar(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM ventas) + (SELECT COUNT(*) FROM venta_lineas) + (SELECT COUNT(*) FROM pagos) + "
        "(SELECT COUNT(*) FROM movimientos) + (SELECT COUNT(*) FROM bitacora) + (SELECT COUNT(*) FROM "
        "bandeja_salida)"));
    ImpresoraDePrueba impresora;
    impresora.falla = true;
    // Caught by hand because the text matters too: aTexto() puts "No se pudo imprimir: " before
    // the reason given by the printer.
    try {
        tickets().imprimirVenta(venta.venta.id, impresora, cabecera());
        FAIL() << "la impresión debía fallar";
    } catch (const ErrorImpresion& e) {
        EXPECT_EQ(e.aTexto(),
                  QStringLiteral("No se pudo imprimir: la impresora 10.0.0.9:9100 no responde (Connection refused)"));
    }
    const auto detalle = ServicioVentas(db(), reloj()).detalle(venta.venta.id);
    ASSERT_TRUE(detalle.has_value());
    EXPECT_EQ(detalle->venta, venta.venta);
    EXPECT_EQ(detalle->pagos, venta.pagos);
    EXPECT_EQ(contar(QStringLiteral(
                  "SELECT (SELECT COUNT(*) FROM ventas) + (SELECT COUNT(*) FROM venta_lineas) + (SELECT COUNT(*) FROM "
                  "pagos) + (SELECT COUNT(*) FROM movimientos) + (SELECT COUNT(*) FROM bitacora) + (SELECT COUNT(*) "
                  "FROM bandeja_salida)")),
              filas);
}

TEST_F(Tickets, AbonoCorteYPruebaImpresos) {
    const QString ana = cliente(QStringLiteral("Ana"), 100000);
    vender({{.productoId = producto(QStringLiteral("Pan"), 15000), .cantidad = 1000}}, {pago("credito", 15000)}, ana);
    auto clientes = ServicioClientes(db(), reloj());
    const auto efectivo = clientes.abonar(m_dueno, ana, FormaPago::efectivo, 1000);
    const auto transferencia = clientes.abonar(m_dueno, ana, FormaPago::transferencia, 1000);
    ImpresoraDePrueba impresora;
    ConfigTicket config = cabecera();
    tickets().imprimirAbono(efectivo.id, impresora, config);
    tickets().imprimirAbono(transferencia.id, impresora, config);
    // The same cash payment is printed again with the option off, so the setting is the one thing
    // that differs between the first and the third ticket.
    config.cajonConEfectivo = false;
    tickets().imprimirAbono(efectivo.id, impresora, config);
    ASSERT_EQ(impresora.enviados.size(), 3u);
    EXPECT_TRUE(impresora.enviados[0].contains(kPulso));
    EXPECT_FALSE(impresora.enviados[1].contains(kPulso));
    EXPECT_FALSE(impresora.enviados[2].contains(kPulso));
    EXPECT_EQ(impresora.enviados[1],
              generarEscPos(tickets().documentoAbono(transferencia.id, config), AnchoPapel::mm80, true));

    // The cut reads the stored settings; the test page uses the settings being edited, saved or not.
    ConfigTicket guardada;
    guardada.papel = AnchoPapel::mm58;
    tickets().guardarConfiguracion(guardada, m_dueno);
    // The cut is kept in a variable so that the printed bytes and the expected ones come from the
    // same figures.
    const CorteCaja corte = ServicioCaja(db(), reloj()).corteX();
    tickets().imprimirCorte(corte, impresora);
    EXPECT_EQ(impresora.enviados[3], generarEscPos(tickets().documentoCorte(corte, guardada), AnchoPapel::mm58, true));
    // Differs from the stored settings in name, accents and paper (80 mm by default, 58 mm
    // stored), so the bytes below show which of the two the test page used.
    ConfigTicket editada;
    editada.negocio = QStringLiteral("Papelería Sol");
    editada.acentos = false;
    tickets().imprimirPrueba(impresora, editada);
    EXPECT_EQ(impresora.enviados[4], generarEscPos(ServicioTickets::documentoPrueba(editada), AnchoPapel::mm80, false));
    EXPECT_TRUE(impresora.enviados[4].contains("Papeleria Sol\n"));
    EXPECT_TRUE(impresora.enviados[4].contains("Acentos: aeiou nN !?"
                                               "?!\n"));
}
