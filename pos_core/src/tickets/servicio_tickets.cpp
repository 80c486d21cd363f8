/*
 * Builds sale, shift, account payment and test tickets, sends them to a printer, and logs reprints
 * and drawer openings. Data takes one path: a documento method composes a DocumentoTicket from
 * rows and settings, generarEscPos turns it into bytes, and Impresora::enviar takes them. The
 * bytes and registrar methods expose parts of that path, so a caller can do the sending itself and
 * must then register only after it succeeded. Amounts and quantities stay integers until they are
 * formatted into an element. Settings are read afresh by configuracion and passed along, not kept
 * in the service.
 */
#include "tickets/servicio_tickets.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_clientes.h"
#include "db/tablas_inventario.h"
#include "db/tablas_promociones.h"
#include "db/tablas_usuarios.h"
#include "db/tablas_ventas.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "servicios/bitacora.h"
#include "servicios/clientes.h"
#include "servicios/folios.h"
#include "servicios/impuesto_adicional.h"
#include "tickets/escpos.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace pos {

using db::AbonoCliente;
using db::AbonosClienteTable;
using db::AccionBitacora;
using db::asc;
using db::Cliente;
using db::ClientesTable;
using db::columnasIguales;
using db::EstadoTurno;
using db::EstadoVenta;
using db::FormaPago;
using db::igual;
using db::LotesTable;
using db::PagosTable;
using db::Producto;
using db::ProductosTable;
using db::Turno;
using db::UsuariosTable;
using db::Venta;
using db::VentaLinea;
using db::VentaLineasTable;
using db::VentasTable;

namespace {

// The unit of products sold by count. Any other unit is printed after the quantity and makes the
// line count as one article.
const QString kPieza = QStringLiteral("pieza");
const QString kFirma = QStringLiteral("______________________");

// The stored form of a switch. It must stay in step with configuracion, which reads "1" as on and
// any other stored text as off.
QString booleano(bool valor) {
    return valor ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// A code that matches no known payment form is printed as it is stored, so its amount still
// appears on the ticket with some label.
QString etiquetaFormaPago(const QString& forma) {
    const auto conocida = desdeCodigo<FormaPago>(forma);
    return conocida ? etiqueta(*conocida) : forma;
}

ConfigTicket ServicioTickets::configuracion() {
    // The default replaces only a missing value; an empty text that leerConfig does return is
    // kept, so a footer can be left blank on purpose.
    auto texto = [&](const QString& clave, const QString& defecto = {}) {
        return m_datos.leerConfig(clave).value_or(defecto);
    };
    // A switch that has no stored value counts as on. Before anything is saved, accents, printing
    // on charge and the drawer pulse for cash are therefore all enabled.
    auto si = [&](const QString& clave) {
        const auto v = m_datos.leerConfig(clave);
        return !v || *v == QStringLiteral("1");
    };
    ConfigTicket c;
    c.papel = anchoPapelDesdeCodigo(m_datos.leerConfig(clave_ticket::papel));
    c.negocio = texto(clave_ticket::negocio);
    c.sucursal = texto(clave_ticket::sucursal);
    c.direccion = texto(clave_ticket::direccion);
    c.telefono = texto(clave_ticket::telefono);
    c.rfc = texto(clave_ticket::rfc);
    c.pie = texto(clave_ticket::pie, ConfigTicket{}.pie);
    c.acentos = si(clave_ticket::acentos);
    c.tipoImpresora = texto(clave_ticket::tipoImpresora, kImpresoraNinguna);
    c.destino = texto(clave_ticket::destino);
    c.imprimirAlCobrar = si(clave_ticket::imprimirAlCobrar);
    c.cajonConEfectivo = si(clave_ticket::cajonConEfectivo);
    return c;
}

void ServicioTickets::guardarConfiguracion(const ConfigTicket& config, const Sesion& sesion) {
    // Comes first, so a user without the permission gets no verdict on the settings and nothing is
    // written.
    sesion.exigir(Permiso::configurar);
    // A printer that could never print is not stored: every ticket after it would fail.
    if (const auto problema = problemaImpresora(config)) {
        throw ErrorArgumento(*problema);
    }
    // One transaction for all the keys: a failure partway must not leave, say, a new printer type
    // combined with the old destination.
    m_datos.transaccion([&] {
        m_datos.guardarConfig(clave_ticket::papel, codigo(config.papel));
        m_datos.guardarConfig(clave_ticket::negocio, config.negocio.trimmed());
        m_datos.guardarConfig(clave_ticket::sucursal, config.sucursal.trimmed());
        m_datos.guardarConfig(clave_ticket::direccion, config.direccion.trimmed());
        m_datos.guardarConfig(clave_ticket::telefono, config.telefono.trimmed());
        m_datos.guardarConfig(clave_ticket::rfc, config.rfc.trimmed().toUpper());
        m_datos.guardarConfig(clave_ticket::pie, config.pie.trimmed());
        m_datos.guardarConfig(clave_ticket::acentos, booleano(config.acentos));
        m_datos.guardarConfig(clave_ticket::tipoImpresora, config.tipoImpresora);
        m_datos.guardarConfig(clave_ticket::destino, config.destino.trimmed());
        m_datos.guardarConfig(clave_ticket::imprimirAlCobrar, booleano(config.imprimirAlCobrar));
        m_datos.guardarConfig(clave_ticket::cajonConEfectivo, booleano(config.cajonConEfectivo));
    });
}

// Fields left empty give no line, but the separator is always added, so the body starts below a
// rule even with no business data. The elements are returned loose instead of in a document
// because documentoVenta may have to put its reprint banner ahead of them.
std::vector<ElementoTicket> ServicioTickets::encabezado(const ConfigTicket& config) {
    std::vector<ElementoTicket> r;
    if (!config.negocio.isEmpty()) {
        r.emplace_back(Texto(config.negocio, Alineacion::centro, true, true));
    }
    if (!config.sucursal.isEmpty()) {
        r.emplace_back(Texto(QStringLiteral("Sucursal ") + config.sucursal, Alineacion::centro));
    }
    if (!config.direccion.isEmpty()) {
        r.emplace_back(Texto(config.direccion, Alineacion::centro));
    }
    if (!config.telefono.isEmpty()) {
        r.emplace_back(Texto(QStringLiteral("Tel. ") + config.telefono, Alineacion::centro));
    }
    if (!config.rfc.isEmpty()) {
        r.emplace_back(Texto(QStringLiteral("RFC: ") + config.rfc, Alineacion::centro));
    }
    r.emplace_back(Separador{});
    return r;
}

// Converts a stored date-time to local time in the form the tickets show. With a "Z", 18:30 prints
// as 12:30 where local time is six hours behind UTC; with no zone it prints as 18:30. Text that
// does not match, or matches with impossible values, raises ErrorFormato, and the ticket being
// built is abandoned.
QString ServicioTickets::fecha(const QString& texto) {
    // An ISO-8601 date-time: "Z" or an offset gives its zone, no zone means local time.
    static const QRegularExpression kIso(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d+)?)?"
                       "(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = kIso.match(texto.trimmed());
    const QDate dia =
        m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    // Seconds are optional: when absent, captured(6) is empty and toInt gives 0. The pattern
    // checks digits, not ranges, so hour 25 or month 13 gets this far and is caught by the isValid
    // tests below.
    const QTime hora =
        m.hasMatch() ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()) : QTime();
    if (!dia.isValid() || !hora.isValid()) {
        throw ErrorFormato(QStringLiteral("Fecha ilegible: ") + texto);
    }
    const QString zona = m.captured(7);
    QDateTime momento;
    if (zona.isEmpty()) {
        momento = QDateTime(dia, hora);
    } else if (zona == QStringLiteral("Z")) {
        momento = QDateTime(dia, hora, QTimeZone::utc());
    } else {
        // Removing the colon lets "-06:30" and "-0630" share one path: "0630" gives 6 * 3600 + 30
        // * 60 = 23400, negated to -23400 seconds. For "+05" the minutes part is empty and counts
        // as 0, giving 18000.
        const QString digitos = zona.mid(1).remove(QLatin1Char(':'));
        const int segundos = digitos.left(2).toInt() * 3600 + digitos.mid(2).toInt() * 60;
        momento = QDateTime(dia, hora, QTimeZone(zona.startsWith(u'-') ? -segundos : segundos));
    }
    return momento.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The name is read when the ticket is built, not from the sale, so a reprint shows the name in
// force now. A blank name falls back to a generic label, since the amount would otherwise stand
// alone.
QString ServicioTickets::nombreAdicional() {
    const QString nombre = leerImpuestoAdicional(m_datos).nombre.trimmed();
    return nombre.isEmpty() ? QStringLiteral("Impuesto adicional") : nombre;
}

// Gives an empty text both for no id and for a user that is not found, so a shift ticket is still
// produced with the name left blank.
QString ServicioTickets::nombreUsuario(const std::optional<QString>& usuarioId) {
    if (!usuarioId) {
        return {};
    }
    const auto u = m_datos.usuarios().unicaONinguna(igual(UsuariosTable::c::id, *usuarioId));
    return u ? u->nombre : QString();
}

// Composes the ticket of one sale from top to bottom. The sale itself has to exist; its user and
// client are looked up as optional, and their lines are dropped when no row is found. Payments and
// lines are summed before the first element is added, because the closing part depends on those
// sums.
DocumentoTicket ServicioTickets::documentoVenta(const QString& ventaId, const ConfigTicket& config, bool reimpresion) {
    const Venta venta = m_datos.ventas().unica(igual(VentasTable::c::id, ventaId));
    // A line whose product row is missing is left out; a batch is optional.
    const auto filas =
        m_datos.ventaLineas()
            .consulta()
            .unir<ProductosTable>(columnasIguales(VentaLineasTable::c::productoId, ProductosTable::c::id))
            .unirIzquierda<LotesTable>(columnasIguales(VentaLineasTable::c::loteId, LotesTable::c::id))
            .donde(igual(VentaLineasTable::c::ventaId, ventaId))
            .ordenar({asc(VentaLineasTable::c::rowid)})
            .listaUnida();
    // Sorted by rowid, as the lines are, so a reprint lists the payments in the same order as the
    // first ticket.
    const auto pagos = m_datos.pagos().lista(igual(PagosTable::c::ventaId, ventaId), {asc(PagosTable::c::rowid)});
    // Loaded once as an id-to-name map, so the loop over the lines needs no query for each
    // discount.
    QHash<QString, QString> promociones;
    for (const auto& p : m_datos.promociones().lista()) {
        promociones.insert(p.id, p.nombre);
    }
    const auto usuario = m_datos.usuarios().unicaONinguna(igual(UsuariosTable::c::id, venta.usuarioId));
    std::optional<Cliente> cliente;
    if (venta.clienteId) {
        cliente = m_datos.clientes().unicaONinguna(igual(ClientesTable::c::id, *venta.clienteId));
    }

    // credito collects only the part charged to the client's account; it later decides whether the
    // balance and the signature line are printed. The other payment sums feed the change line.
    qint64 cambio = 0, recibido = 0, credito = 0, articulos = 0;
    for (const auto& p : pagos) {
        cambio += p.cambio;
        recibido += p.recibido;
        if (p.forma == codigo(FormaPago::credito)) {
            credito += p.monto;
        }
    }
    // Quantities are in thousandths. A line of 3 pieces adds 3000 and a line of 0.750 kg adds
    // 1000, so the sum of 4000 stands for 4 articles.
    for (const auto& f : filas) {
        // A weighed product counts as one article.
        articulos += f.leer<ProductosTable>()->unidad == kPieza ? f.leer<VentaLineasTable>()->cantidad : 1000;
    }

    DocumentoTicket d;
    // Added ahead of the heading, so the mark is the first thing on the paper.
    if (reimpresion) {
        d.agregar(Texto(QStringLiteral("*** REIMPRESIÓN ***"), Alineacion::centro, true));
    }
    // The loop keeps the returned vector alive until it ends, so its elements can be moved into
    // the document instead of copied.
    for (auto& e : encabezado(config)) {
        d.agregar(std::move(e));
    }
    d.agregar(Columnas(QStringLiteral("Folio: ") + textoFolio(venta.serie, venta.folio), fecha(venta.fecha)));
    if (usuario) {
        d.agregar(Texto(QStringLiteral("Atendió: ") + usuario->nombre));
    }
    if (cliente) {
        d.agregar(Texto(QStringLiteral("Cliente: ") + cliente->nombre));
    }
    if (venta.recetaMedico) {
        d.agregar(Texto(QStringLiteral("Receta: ") + *venta.recetaMedico + QStringLiteral(", céd. ") +
                        venta.recetaCedula.value_or(QString())));
    }
    if (venta.recetaPaciente) {
        d.agregar(Texto(QStringLiteral("Paciente: ") + *venta.recetaPaciente));
    }
    // Read from the sale's current state: a ticket reprinted after the cancellation carries this
    // mark even if the first one did not.
    if (venta.estado == codigo(EstadoVenta::cancelada)) {
        d.agregar(Texto(QStringLiteral("*** VENTA CANCELADA ***"), Alineacion::centro, true));
    }
    d.agregar(Separador{});

    for (const auto& f : filas) {
        const VentaLinea l = *f.leer<VentaLineasTable>();
        // Dereferenced without a test because the inner join yields no row without its product.
        // The batch comes from a left join and is tested before use.
        const Producto p = *f.leer<ProductosTable>();
        // The description saved with the line wins over the product's present name, so renaming
        // the product leaves such tickets unchanged.
        d.agregar(Texto(l.descripcion.value_or(p.nombre)));
        const QString unidad = p.unidad == kPieza ? QString() : QLatin1Char(' ') + p.unidad;
        // importe is already net of descuento, so adding it back shows the amount before
        // discounts, and the rows below take it off again. A line of 90 pesos after a discount of
        // 10, of which 6 come from a promotion, prints 100, then -6 and -4.
        d.agregar(Columnas(QStringLiteral("  ") + formatearCantidad(l.cantidad) + unidad + QStringLiteral(" x ") +
                               formatearPesos(l.precio),
                           formatearPesos(l.importe + l.descuento)));
        if (l.descuentoPromocion > 0) {
            // The generic word covers a line without a promotion id as well as a promotion that is
            // no longer in the table; the discount is printed either way.
            const QString nombre = l.promocionId && promociones.contains(*l.promocionId)
                                       ? promociones.value(*l.promocionId)
                                       : QStringLiteral("Promoción");
            d.agregar(Columnas(QStringLiteral("  ") + nombre, QLatin1Char('-') + formatearPesos(l.descuentoPromocion)));
        }
        // descuento includes the promotion's share, so only the remainder goes here; printing the
        // whole of it would count that share twice.
        if (l.descuento - l.descuentoPromocion > 0) {
            d.agregar(Columnas(QStringLiteral("  Descuento"),
                               QLatin1Char('-') + formatearPesos(l.descuento - l.descuentoPromocion)));
        }
        if (const auto lote = f.leer<LotesTable>()) {
            d.agregar(Texto(QStringLiteral("  Lote ") + lote->codigo + QStringLiteral(", cad. ") + lote->caducidad));
        }
    }

    d.agregar(Separador{});
    d.agregar(Columnas(QStringLiteral("Subtotal"), formatearPesos(venta.subtotal)));
    // IEPS and the additional tax appear only when charged, while IVA is printed even at zero.
    if (venta.ieps > 0) {
        d.agregar(Columnas(QStringLiteral("IEPS"), formatearPesos(venta.ieps)));
    }
    d.agregar(Columnas(QStringLiteral("IVA"), formatearPesos(venta.iva)));
    if (venta.adicional > 0) {
        d.agregar(Columnas(nombreAdicional(), formatearPesos(venta.adicional)));
    }
    if (venta.descuento > 0) {
        d.agregar(Columnas(QStringLiteral("Ahorro"), formatearPesos(venta.descuento)));
    }
    d.agregar(Columnas(QStringLiteral("TOTAL"), formatearPesos(venta.total), true, true));
    for (const auto& p : pagos) {
        // Shows what was handed over, not the part applied to the sale: 200 in cash for a total of
        // 150 prints 200, and the change line explains the other 50.
        d.agregar(Columnas(etiquetaFormaPago(p.forma), formatearPesos(p.recibido)));
    }
    // The second condition keeps the row when more was received than the total but no change was
    // recorded; it then shows zero, which accounts for the difference on paper.
    if (cambio > 0 || recibido > venta.total) {
        d.agregar(Columnas(QStringLiteral("Cambio"), formatearPesos(cambio)));
    }
    d.agregar(Separador{});
    d.agregar(Texto(QStringLiteral("Artículos: ") + formatearCantidad(articulos)));
    // Needs both a credit payment and a client row that was found. The balance is calculated now,
    // not at the time of the sale, so a later reprint can show a different figure from the first
    // ticket.
    if (credito > 0 && cliente) {
        const qint64 saldo = ServicioClientes(m_datos, m_reloj).saldo(cliente->id);
        d.agregar(Texto(QStringLiteral("Saldo de ") + cliente->nombre + QStringLiteral(": ") + formatearPesos(saldo)));
        d.agregar(Espacio{2});
        d.agregar(Texto(kFirma, Alineacion::centro));
        d.agregar(Texto(QStringLiteral("Firma de conformidad"), Alineacion::centro));
    }
    if (!config.pie.isEmpty()) {
        d.agregar(Espacio{1});
        d.agregar(Texto(config.pie, Alineacion::centro));
    }
    return d;
}

// Lays out a shift's figures, which arrive already added up in corte; only the user names are read
// here. A closed shift gives "CORTE Z" with closing time, counted cash and signature. Any other
// state gives "CORTE X", an interim ticket stamped with the clock's time.
DocumentoTicket ServicioTickets::documentoCorte(const CorteCaja& corte, const ConfigTicket& config) {
    const Turno& turno = corte.turno;
    const bool cerrado = turno.estado == codigo(EstadoTurno::cerrado);
    const QString efectivo = codigo(FormaPago::efectivo);

    DocumentoTicket d;
    for (auto& e : encabezado(config)) {
        d.agregar(std::move(e));
    }
    d.agregar(Texto(cerrado ? QStringLiteral("CORTE Z") : QStringLiteral("CORTE X"), Alineacion::centro, true, true));
    d.agregar(Columnas(QStringLiteral("Apertura"), fecha(turno.abiertoEn)));
    d.agregar(Texto(QStringLiteral("Abrió: ") + nombreUsuario(turno.usuarioId)));
    if (cerrado) {
        // Checked before the value is dereferenced: a Z ticket without its closing time is refused
        // instead of printed incomplete.
        if (!turno.cerradoEn) {
            throw ErrorEstado(QStringLiteral("El turno cerrado no tiene fecha de cierre"));
        }
        d.agregar(Columnas(QStringLiteral("Cierre"), fecha(*turno.cerradoEn)));
        d.agregar(Texto(QStringLiteral("Cerró: ") + nombreUsuario(turno.cerradoPor)));
    } else {
        // The clock's time goes through ISO text so that fecha gives it the same format as the
        // stored times.
        d.agregar(Columnas(QStringLiteral("Impreso"), fecha(fechaHoraIso(m_reloj()))));
    }
    d.agregar(Separador{});
    d.agregar(Columnas(QStringLiteral("Ventas (") + QString::number(corte.ventas) + QLatin1Char(')'),
                       formatearPesos(corte.totalVentas), true));
    for (const auto& [forma, monto] : corte.pagosPorForma.sumas()) {
        d.agregar(Columnas(QStringLiteral("  ") + etiquetaFormaPago(forma), formatearPesos(monto)));
    }
    d.agregar(Columnas(QStringLiteral("Canceladas (") + QString::number(corte.canceladas) + QLatin1Char(')'),
                       formatearPesos(corte.totalCanceladas)));
    d.agregar(Columnas(QStringLiteral("Descuentos"), formatearPesos(corte.descuentos)));
    // The whole block is left out when the shift took no account payments, instead of printing a
    // zero total.
    if (!corte.abonosPorForma.vacia()) {
        d.agregar(Columnas(QStringLiteral("Abonos de clientes"), formatearPesos(corte.totalAbonos()), true));
        for (const auto& [forma, monto] : corte.abonosPorForma.sumas()) {
            d.agregar(Columnas(QStringLiteral("  ") + etiquetaFormaPago(forma), formatearPesos(monto)));
        }
    }
    d.agregar(Separador{});
    // From here on only cash matters, so the payment groups are read for the cash form alone. The
    // signs in the labels show how each row enters the expected figure, which comes from corte and
    // is not added up here: a new cash movement counted there needs its own row here.
    d.agregar(Columnas(QStringLiteral("Fondo inicial"), formatearPesos(turno.fondoInicial)));
    d.agregar(Columnas(QStringLiteral("+ Efectivo cobrado"), formatearPesos(corte.pagosPorForma.de(efectivo))));
    if (corte.abonosPorForma.de(efectivo) > 0) {
        d.agregar(Columnas(QStringLiteral("+ Abonos en efectivo"), formatearPesos(corte.abonosPorForma.de(efectivo))));
    }
    d.agregar(Columnas(QStringLiteral("+ Entradas"), formatearPesos(corte.entradas)));
    d.agregar(Columnas(QStringLiteral("- Retiros"), formatearPesos(corte.retiros)));
    d.agregar(Columnas(QStringLiteral("Efectivo esperado"), formatearPesos(corte.efectivoEsperado()), true));
    if (cerrado) {
        // A missing difference or count is printed as zero.
        const qint64 diferencia = turno.diferencia.value_or(0);
        d.agregar(Columnas(QStringLiteral("Efectivo contado"), formatearPesos(turno.efectivoContado.value_or(0))));
        // Only the label depends on the sign; the amount is passed as it is. A difference of -20
        // is labelled "FALTANTE", while 0 or 15 goes under "Diferencia".
        d.agregar(Columnas(diferencia < 0 ? QStringLiteral("FALTANTE") : QStringLiteral("Diferencia"),
                           formatearPesos(diferencia), true));
        // Blank lines leave room to sign above the rule.
        d.agregar(Espacio{2});
        d.agregar(Texto(kFirma, Alineacion::centro));
        d.agregar(Texto(QStringLiteral("Firma"), Alineacion::centro));
    }
    return d;
}

// Unlike on a sale ticket, the client is required, since the whole ticket is about that account.
// The balance is calculated when the document is built, so a copy made after further movements may
// show another figure.
DocumentoTicket ServicioTickets::documentoAbono(const QString& abonoId, const ConfigTicket& config) {
    const AbonoCliente abono = m_datos.abonosCliente().unica(igual(AbonosClienteTable::c::id, abonoId));
    const Cliente cliente = m_datos.clientes().unica(igual(ClientesTable::c::id, abono.clienteId));
    const auto usuario = m_datos.usuarios().unicaONinguna(igual(UsuariosTable::c::id, abono.usuarioId));
    const qint64 saldo = ServicioClientes(m_datos, m_reloj).saldo(cliente.id);

    DocumentoTicket d;
    for (auto& e : encabezado(config)) {
        d.agregar(std::move(e));
    }
    d.agregar(Texto(QStringLiteral("ABONO A CUENTA"), Alineacion::centro, true));
    d.agregar(Columnas(QStringLiteral("Folio: ") + textoFolio(abono.serie, abono.folio), fecha(abono.fecha)));
    if (usuario) {
        d.agregar(Texto(QStringLiteral("Recibió: ") + usuario->nombre));
    }
    d.agregar(Texto(QStringLiteral("Cliente: ") + cliente.nombre));
    d.agregar(Separador{});
    d.agregar(Columnas(QStringLiteral("ABONO"), formatearPesos(abono.monto), true, true));
    // The amount handed over, which may exceed the payment credited above; the change row then
    // gives the rest.
    d.agregar(Columnas(etiquetaFormaPago(abono.forma), formatearPesos(abono.recibido)));
    if (abono.cambio > 0) {
        d.agregar(Columnas(QStringLiteral("Cambio"), formatearPesos(abono.cambio)));
    }
    d.agregar(Separador{});
    d.agregar(Columnas(QStringLiteral("Saldo pendiente"), formatearPesos(saldo), true));
    if (!config.pie.isEmpty()) {
        d.agregar(Espacio{1});
        d.agregar(Texto(config.pie, Alineacion::centro));
    }
    return d;
}

// Uses only the given settings and fixed texts, so a configuration can be tried before it is
// saved. Its elements exercise accents, bold, double height, alignment and the line width.
DocumentoTicket ServicioTickets::documentoPrueba(const ConfigTicket& config) {
    DocumentoTicket d;
    for (auto& e : encabezado(config)) {
        d.agregar(std::move(e));
    }
    d.agregar(Texto(QStringLiteral("Prueba de impresión"), Alineacion::centro, true));
    d.agregar(Texto(QStringLiteral("Acentos: áéíóú ñÑ ¡¿?!"), Alineacion::centro));
    d.agregar(Columnas(QStringLiteral("Izquierda"), QStringLiteral("Derecha")));
    d.agregar(Columnas(QStringLiteral("TOTAL"), QStringLiteral("$123.45"), true, true));
    d.agregar(Texto(QStringLiteral("Papel ") + codigo(config.papel) + QStringLiteral(" mm: ") +
                    QString::number(caracteres(config.papel)) + QStringLiteral(" caracteres")));
    // The ruler is as wide as the paper's line: its last digit is the last column, and nothing wraps.
    const int columnas = caracteres(config.papel);
    // The division rounds down, hence the extra repetition. For 32 columns, 4 repetitions give 40
    // digits cut to 32, ending in 2; for 48, 5 give 50 cut to 48, ending in 8.
    d.agregar(Texto(QStringLiteral("1234567890").repeated(columnas / 10 + 1).left(columnas)));
    return d;
}

QByteArray ServicioTickets::bytesVenta(const QString& ventaId, const ConfigTicket& config) {
    // One cash payment is enough: a sale paid partly by card and partly in cash still opens the
    // drawer, provided the setting allows it.
    const bool hayEfectivo =
        m_datos.pagos().contar(PagosTable::c::id, igual(PagosTable::c::ventaId, ventaId) &&
                                                      igual(PagosTable::c::forma, codigo(FormaPago::efectivo))) > 0;
    const DocumentoTicket d = documentoVenta(ventaId, config);
    return generarEscPos(d, config.papel, config.acentos, config.cajonConEfectivo && hayEfectivo);
}

QByteArray ServicioTickets::bytesAbono(const QString& abonoId, const ConfigTicket& config) {
    // Read here as well because the finished document holds only texts, and the drawer decision
    // needs the payment form's code.
    const AbonoCliente abono = m_datos.abonosCliente().unica(igual(AbonosClienteTable::c::id, abonoId));
    const DocumentoTicket d = documentoAbono(abonoId, config);
    return generarEscPos(d, config.papel, config.acentos,
                         config.cajonConEfectivo && abono.forma == codigo(FormaPago::efectivo));
}

// The imprimirAlCobrar setting is not consulted here; whether to print is the caller's decision.
void ServicioTickets::imprimirVenta(const QString& ventaId, Impresora& impresora, const ConfigTicket& config) {
    impresora.enviar(bytesVenta(ventaId, config));
}

void ServicioTickets::reimprimirVenta(const QString& ventaId, Impresora& impresora, const Sesion& sesion) {
    impresora.enviar(bytesReimpresion(ventaId, sesion));
    // Only a ticket the printer took is recorded.
    registrarReimpresion(ventaId, sesion);
}

QByteArray ServicioTickets::bytesReimpresion(const QString& ventaId, const Sesion& sesion) {
    sesion.exigir(Permiso::vender);
    const ConfigTicket config = configuracion();
    // Takes the stored settings and leaves abrirCajon at its default of false, so a reprint does
    // not open the drawer even when the sale was paid in cash.
    return generarEscPos(documentoVenta(ventaId, config, true), config.papel, config.acentos);
}

void ServicioTickets::registrarReimpresion(const QString& ventaId, const Sesion& sesion) {
    // Checked again because this method can be called on its own, after a caller has sent the
    // bytes from bytesReimpresion itself.
    sesion.exigir(Permiso::vender);
    const Venta venta = m_datos.ventas().unica(igual(VentasTable::c::id, ventaId));
    registrarEvento(m_datos, AccionBitacora::reimpresion, m_reloj(), sesion.usuario.id,
                    textoFolio(venta.serie, venta.folio), venta.id);
}

void ServicioTickets::imprimirAbono(const QString& abonoId, Impresora& impresora, const ConfigTicket& config) {
    impresora.enviar(bytesAbono(abonoId, config));
}

// Prints with the stored settings and without a drawer pulse.
void ServicioTickets::imprimirCorte(const CorteCaja& corte, Impresora& impresora) {
    const ConfigTicket config = configuracion();
    impresora.enviar(generarEscPos(documentoCorte(corte, config), config.papel, config.acentos));
}

// Takes the settings as an argument, so the paper width and accents tested are the caller's, not
// the stored ones.
void ServicioTickets::imprimirPrueba(Impresora& impresora, const ConfigTicket& config) {
    impresora.enviar(generarEscPos(documentoPrueba(config), config.papel, config.acentos));
}

// The order matters: a missing permission or an invalid reason stops it before the drawer moves,
// and a failed send raises before the log entry, so the log holds no opening whose command was not
// delivered.
void ServicioTickets::abrirCajon(Impresora& impresora, const Sesion& sesion, const QString& motivo) {
    const QString razon = motivoAperturaCajon(sesion, motivo);
    impresora.enviar(comandoAbrirCajon());
    registrarAperturaCajon(sesion, razon);
}

// Returns the trimmed reason, the form that is logged. Emptiness and length are both judged after
// trimming, so a reason of spaces is refused and surrounding spaces do not count towards the
// limit.
QString ServicioTickets::motivoAperturaCajon(const Sesion& sesion, const QString& motivo) {
    sesion.exigir(Permiso::abrirCajon);
    const QString razon = motivo.trimmed();
    if (razon.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("Indica por qué se abre el cajón"));
    }
    // Like every other reason the till keeps: it goes to the audit log and up to the store server.
    if (razon.size() > kMotivoMaximo) {
        throw ErrorArgumento(QStringLiteral("El motivo puede tener hasta %1 caracteres").arg(kMotivoMaximo));
    }
    return razon;
}

// Validates again, as it may be called without abrirCajon. A reason that has already been through
// the check comes out unchanged.
void ServicioTickets::registrarAperturaCajon(const Sesion& sesion, const QString& motivo) {
    registrarEvento(m_datos, AccionBitacora::aperturaCajon, m_reloj(), sesion.usuario.id,
                    motivoAperturaCajon(sesion, motivo));
}

} // namespace pos
