/*
 * Keeps the customers and their credit accounts: what each one owes, how much of it is overdue and
 * the payments that bring it down. Each write first checks the session's permission and then the
 * values given. The debt is worked out on every call: saldoDe takes the balance stored in the
 * customer's row and corrects it with the sales and payments whose outbox entries are still
 * unsent. Available credit, the overdue part, the list of debtors and the ceiling on a payment
 * rest on that figure, while the account statement adds up the stored charges and payments by
 * itself.
 */
#include "servicios/clientes.h"

#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_clientes.h"
#include "db/tablas_ventas.h"
#include "dominio/texto.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/ids.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/dispositivo.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace pos {

using db::ClientesTable;

// One credit payment of a sale that stands, as cargos reads it. The amount is the part put on
// credit, not the sale's total, and a sale with two credit payments gives two of these.
struct ServicioClientes::Cargo {
    qint64 monto = 0;
    QString fecha; // of the sale
    QString serie;
    qint64 folio = 0;
};

namespace {

// Finds the pattern anywhere in the text, so a check of the whole value needs "^" and "$" in the
// pattern itself, as those in validar have.
bool coincide(const QRegularExpression& patron, const QString& texto) {
    return patron.match(texto).hasMatch();
}

// Throws at the first value that fails and changes nothing in `d`. Only the name and the type are
// required: an optional field that is absent or blank passes.
void validar(const DatosCliente& d) {
    if (d.nombre.trimmed().isEmpty()) {
        throw ErrorArgumento(QStringLiteral("El cliente necesita nombre"));
    }
    if (!db::desdeCodigo<db::TipoCliente>(d.tipo)) {
        throw ErrorArgumento(QStringLiteral("Tipo de cliente desconocido: ") + d.tipo);
    }
    // The phone is checked without its separators and stored as typed.
    QString digitos;
    // "(55) 1234-5678" is checked as "5512345678", 10 digits. A letter is not a separator, so it
    // stays in the text and makes the pattern fail.
    for (const QChar c : d.telefono.value_or(QString())) {
        if (!c.isSpace() && !QStringLiteral("-()+.").contains(c)) {
            digitos += c;
        }
    }
    static const QRegularExpression kTelefono(QStringLiteral("^[0-9]{7,15}$"));
    if (!digitos.isEmpty() && !coincide(kTelefono, digitos)) {
        throw ErrorArgumento(QStringLiteral("El teléfono debe tener de 7 a 15 dígitos"));
    }
    // With Unicode properties "\s" also covers spaces such as the no-break space, so one pasted
    // inside an address is refused too.
    static const QRegularExpression kCorreo(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString correo = d.correo.value_or(QString()).trimmed();
    if (!correo.isEmpty() && !coincide(kCorreo, correo)) {
        throw ErrorArgumento(QStringLiteral("Correo inválido"));
    }
    // Three or four letters, six digits and three letters or digits: 12 or 13 characters in all.
    // The value is put in upper case before the match, so one typed in lower case passes.
    static const QRegularExpression kRfc(QStringLiteral("^[A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}$"));
    const QString rfc = d.rfc.value_or(QString()).trimmed().toUpper();
    if (!rfc.isEmpty() && !coincide(kRfc, rfc)) {
        throw ErrorArgumento(QStringLiteral("RFC inválido"));
    }
    static const QRegularExpression kCodigoPostal(QStringLiteral("^[0-9]{5}$"));
    const QString cp = d.codigoPostal.value_or(QString()).trimmed();
    if (!cp.isEmpty() && !coincide(kCodigoPostal, cp)) {
        throw ErrorArgumento(QStringLiteral("El código postal debe tener 5 dígitos"));
    }
}

// A stored UTC timestamp ("2026-12-14T16:00:00.000Z", or six fractional digits) as an instant.
Instante instanteDeTexto(const QString& texto) {
    // The final "Z" is required: the arithmetic below reads the fields as UTC, and a text with
    // another offset or with none is refused as unreadable.
    static const QRegularExpression kIso(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,6}))?Z$"));
    const auto m = kIso.match(texto);
    // An impossible day such as 2026-02-30 has the right shape but gives an invalid QDate, so it
    // ends in the same error as a text that does not match.
    const QDate dia = m.hasMatch() ? QDate::fromString(m.captured(1), Qt::ISODate) : QDate();
    if (!dia.isValid()) {
        throw ErrorFormato(QStringLiteral("Fecha ilegible: ") + texto);
    }
    using namespace std::chrono;
    // Counting whole days from 1970-01-01 builds the instant without going through the machine's
    // time zone.
    const qint64 dias = QDate(1970, 1, 1).daysTo(dia);
    // The fraction is padded on the right to six digits to read it as microseconds: ".5" becomes
    // 500000 and ".000" becomes 0. Without the padding ".5" would count as 5 microseconds. A
    // missing fraction gives 0.
    return Instante(sys_days(days(dias))) + hours(m.captured(2).toInt()) + minutes(m.captured(3).toInt()) +
           seconds(m.captured(4).toInt()) + microseconds(m.captured(5).leftJustified(6, QLatin1Char('0')).toInt());
}

// A charge falls due `dias` × 24 hours after its sale, on that local date.
QString vence(const QString& fechaVenta, qint64 dias) {
    // With 30 days, a sale at 2026-12-14T16:00Z falls due at 2027-01-13T16:00Z, and only the date
    // of that instant is kept. With 0 days it falls due on the date of the sale.
    return fechaIso(instanteDeTexto(fechaVenta) + std::chrono::hours(24 * dias));
}

} // namespace

// Reads by id first and checks the store afterwards, so that an unknown id and another store's
// customer give different errors. It does not look at `activo`: an inactive customer still passes,
// while buscar leaves them out.
db::Cliente exigirCliente(db::BaseDatos& datos, const QString& clienteId) {
    auto cliente = datos.clientes().unicaONinguna(db::igual(ClientesTable::c::id, clienteId));
    if (!cliente) {
        throw ErrorArgumento(QStringLiteral("Cliente inexistente"));
    }
    // A sale, a payment or a change for it would reach this store, which does not have that customer.
    if (datos.clientes().contar(ClientesTable::c::id, db::igual(ClientesTable::c::id, clienteId) &&
                                                          db::deEstaTienda(ClientesTable::c::id)) == 0) {
        throw ErrorArgumento(cliente->nombre + QStringLiteral(" es cliente de otra tienda: elige un cliente de esta"));
    }
    return std::move(*cliente);
}

db::Cliente ServicioClientes::crear(const Sesion& sesion, const DatosCliente& d, qint64 limiteCredito) {
    sesion.exigir(Permiso::clientes);
    // Negative values are refused here, before exigirImporte checks the range, so that they get
    // their own message. A limit of 0 is accepted.
    if (limiteCredito < 0 || d.diasCredito < 0) {
        throw ErrorArgumento(QStringLiteral("Límite y plazo no pueden ser negativos"));
    }
    exigirImporte(limiteCredito);
    // validar tests trimmed copies and leaves `d` untouched, which is why the fields are cleaned
    // again as the row is built.
    validar(d);
    // The catalogue trigger queues the new row for upload within the same statement.
    return m_datos.clientes().insertarDevolviendo(db::ClientesCompanion{.id = nuevoId(),
                                                                        .nombre = d.nombre.trimmed(),
                                                                        .tipo = d.tipo,
                                                                        .telefono = textoLimpio(d.telefono),
                                                                        .correo = textoLimpio(d.correo),
                                                                        .domicilio = textoLimpio(d.domicilio),
                                                                        .notas = textoLimpio(d.notas),
                                                                        .limiteCredito = limiteCredito,
                                                                        .diasCredito = d.diasCredito,
                                                                        .rfc = limpiarMayusculas(d.rfc),
                                                                        .razonSocial = textoLimpio(d.razonSocial),
                                                                        .regimenFiscal = textoLimpio(d.regimenFiscal),
                                                                        .codigoPostal = textoLimpio(d.codigoPostal),
                                                                        .usoCfdi = textoLimpio(d.usoCfdi),
                                                                        .actualizadoEn = fechaHoraIso(m_reloj())});
}

// The credit limit is not among these data: it changes through cambiarLimite, which records the
// change in the audit log.
db::Cliente ServicioClientes::actualizar(const Sesion& sesion, const QString& clienteId, const DatosCliente& d) {
    sesion.exigir(Permiso::clientes);
    exigirCliente(m_datos, clienteId);
    if (d.diasCredito < 0) {
        throw ErrorArgumento(QStringLiteral("El plazo no puede ser negativo"));
    }
    validar(d);
    db::ClientesCompanion c{.nombre = d.nombre.trimmed(),
                            .tipo = d.tipo,
                            .correo = textoLimpio(d.correo),
                            .diasCredito = d.diasCredito,
                            .codigoPostal = textoLimpio(d.codigoPostal),
                            .actualizadoEn = fechaHoraIso(m_reloj())};
    if (d.telefono) {
        c.telefono = textoLimpio(d.telefono);
    }
    if (d.domicilio) {
        c.domicilio = textoLimpio(d.domicilio);
    }
    if (d.notas) {
        c.notas = textoLimpio(d.notas);
    }
    if (d.rfc) {
        c.rfc = limpiarMayusculas(d.rfc);
    }
    if (d.razonSocial) {
        c.razonSocial = textoLimpio(d.razonSocial);
    }
    if (d.regimenFiscal) {
        c.regimenFiscal = textoLimpio(d.regimenFiscal);
    }
    if (d.usoCfdi) {
        c.usoCfdi = textoLimpio(d.usoCfdi);
    }
    m_datos.clientes().actualizar(c, db::igual(ClientesTable::c::id, clienteId));
    // Read again so that the caller gets the row as stored, including the columns this update did
    // not touch.
    return exigirCliente(m_datos, clienteId);
}

// The new limit is not compared with what the customer owes. It may be set below the balance, and
// disponible then gives a negative number.
void ServicioClientes::cambiarLimite(const Sesion& sesion, const QString& clienteId, qint64 limiteCredito) {
    sesion.exigir(Permiso::clientes);
    if (limiteCredito < 0) {
        throw ErrorArgumento(QStringLiteral("El límite no puede ser negativo"));
    }
    exigirImporte(limiteCredito);
    // The new limit and its audit event are one unit: a limit changed without its event would go unaudited.
    m_datos.transaccion([&] {
        // Read inside the transaction because the event quotes the old limit: it has to be the
        // value that this very update replaces.
        const db::Cliente cliente = exigirCliente(m_datos, clienteId);
        // Called for its check alone, before anything is written; the result is not used.
        exigirDispositivo(m_datos);
        // One reading of the clock serves both the row and the event, so their times agree.
        const Instante ahora = m_reloj();
        m_datos.clientes().actualizar(
            db::ClientesCompanion{.limiteCredito = limiteCredito, .actualizadoEn = fechaHoraIso(ahora)},
            db::igual(ClientesTable::c::id, clienteId));
        registrarEvento(m_datos, db::AccionBitacora::limiteCredito, ahora, sesion.usuario.id,
                        cliente.nombre + QStringLiteral(": ") + formatearPesos(cliente.limiteCredito) +
                            QStringLiteral(" a ") + formatearPesos(limiteCredito),
                        clienteId);
    });
}

std::vector<db::Cliente> ServicioClientes::buscar(const QString& texto, int limite) {
    // Without accents or case: "maria lopez" finds "María López".
    const QString buscado = plegarTexto(textoBusqueda(texto));
    return m_datos.clientes().lista(db::igual(ClientesTable::c::activo, true) &&
                                        (db::contiene(ClientesTable::c::nombre, buscado) ||
                                         db::contiene(ClientesTable::c::telefono, buscado) ||
                                         db::contiene(ClientesTable::c::correo, buscado)) &&
                                        db::deEstaTienda(ClientesTable::c::id),
                                    {db::asc(ClientesTable::c::nombre)}, limite);
}

// The row's own balance is the starting point, so callers must read `cliente` in the same
// transaction as this call. With a stored balance of 500, an unsent sale of 200, an unsent
// cancellation of 100 on a sale already sent and an unsent payment of 50, the result is 500 + 200
// - 100 - 50 = 550.
qint64 ServicioClientes::saldoDe(const db::Cliente& cliente) {
    const QString ventas = db::codigo(db::TablaSalida::ventas);
    qint64 suma = cliente.saldo;
    // Only credit sales with an unsent outbox entry can hold a change the server does not know yet.
    const auto pendientes = m_datos.seleccionar(
        QStringLiteral("SELECT p.monto AS monto, v.estado AS estado, EXISTS (SELECT 1 FROM bandeja_salida e WHERE "
                       "e.tabla = ? AND e.registro_id = v.id AND NOT ") +
            sinEnviar(QStringLiteral("e")) +
            QStringLiteral(") AS enviada FROM pagos p JOIN ventas v ON v.id = p.venta_id WHERE v.cliente_id = ? AND "
                           "p.forma = ? AND v.id IN (SELECT registro_id FROM bandeja_salida WHERE tabla = ? AND ") +
            sinEnviar() + QLatin1Char(')'),
        {ventas, cliente.id, db::codigo(db::FormaPago::credito), ventas});
    for (const auto& f : pendientes) {
        const QString estado = f.texto(QStringLiteral("estado"));
        // Tells whether the sale also has an outbox entry that has already gone out. Since each
        // row here has an unsent one as well, this separates a sale the server has never received
        // from one with a later change waiting.
        const bool enviada = f.entero(QStringLiteral("enviada")) != 0;
        // The two remaining pairs add nothing: a paid sale already sent is in the server's
        // balance, and a sale cancelled before it was ever sent never entered it.
        if (estado == db::codigo(db::EstadoVenta::pagada) && !enviada) {
            suma += f.entero(QStringLiteral("monto")); // a credit sale the server has never seen
        } else if (estado == db::codigo(db::EstadoVenta::cancelada) && enviada) {
            suma -= f.entero(QStringLiteral("monto")); // the server counted the sale, not yet its cancellation
        }
    }
    // Payments not yet sent still have to come off the server's figure. SUM over no rows is NULL,
    // so COALESCE turns a customer without such payments into 0.
    suma -= m_datos
                .seleccionarUna(QStringLiteral("SELECT COALESCE(SUM(a.monto), 0) AS s FROM abonos_cliente a WHERE "
                                               "a.cliente_id = ? AND a.id IN (SELECT registro_id FROM bandeja_salida "
                                               "WHERE tabla = ? AND ") +
                                    sinEnviar() + QLatin1Char(')'),
                                {cliente.id, db::codigo(db::TablaSalida::abonosCliente)})
                .entero(QStringLiteral("s"));
    return suma;
}

// The balance reads the customer, the outbox and the payments in one read transaction, so that the sync cannot mark
// entries sent or bring a new server balance down between them.
qint64 ServicioClientes::saldo(const QString& clienteId) {
    return m_datos.lectura([&] { return saldoDe(exigirCliente(m_datos, clienteId)); });
}

// Limit and balance come from the same customer row within one read transaction. The result is
// negative when the debt exceeds the limit: a limit of 500 with a balance of 550 gives -50.
qint64 ServicioClientes::disponible(const QString& clienteId) {
    return m_datos.lectura([&] {
        const db::Cliente cliente = exigirCliente(m_datos, clienteId);
        return cliente.limiteCredito - saldoDe(cliente);
    });
}

// Oldest first, with the row order settling equal dates; resumenDe depends on this when it walks
// the list backwards. Sales in any state other than paid are left out, so a cancelled sale is no
// charge.
std::vector<ServicioClientes::Cargo> ServicioClientes::cargos(const QString& clienteId) {
    std::vector<Cargo> r;
    const auto filas = m_datos.seleccionar(
        QStringLiteral("SELECT p.monto AS monto, v.fecha AS fecha, v.serie AS serie, v.folio AS folio FROM pagos p "
                       "JOIN ventas v ON v.id = p.venta_id WHERE v.cliente_id = ? AND p.forma = ? AND v.estado = ? "
                       "ORDER BY v.fecha, p.rowid"),
        {clienteId, db::codigo(db::FormaPago::credito), db::codigo(db::EstadoVenta::pagada)});
    r.reserve(filas.size());
    for (const auto& f : filas) {
        r.push_back({f.entero(QStringLiteral("monto")), f.texto(QStringLiteral("fecha")),
                     f.texto(QStringLiteral("serie")), f.entero(QStringLiteral("folio"))});
    }
    return r;
}

// Like saldoDe, it needs a row read in the caller's transaction, since the balance and the charges
// are fetched by separate queries.
SaldoCliente ServicioClientes::resumenDe(const db::Cliente& cliente) {
    SaldoCliente r{cliente, saldoDe(cliente), 0};
    const auto lista = cargos(cliente.id);
    const QString hoy = fechaIso(m_reloj());
    // The balance lies on the newest charges: the oldest are taken as paid first.
    qint64 porColocar = r.saldo;
    // With charges of 100, 200 and 300, oldest first, and a balance of 350, the newest takes 300,
    // the middle one 50 and the oldest nothing. A balance of 0 or less skips the loop and leaves
    // nothing overdue. If the charges add up to less than the balance, the rest is not counted as
    // overdue.
    for (auto it = lista.rbegin(); it != lista.rend() && porColocar >= 1; ++it) {
        const qint64 parte = std::min(it->monto, porColocar);
        porColocar -= parte;
        // A charge that falls due today is not overdue yet; it is from the next day. Only the part
        // of the balance placed on the charge counts, not its whole amount.
        if (vence(it->fecha, cliente.diasCredito) < hoy) {
            r.vencido += parte;
        }
    }
    return r;
}

SaldoCliente ServicioClientes::resumen(const QString& clienteId) {
    return m_datos.lectura([&] { return resumenDe(exigirCliente(m_datos, clienteId)); });
}

std::vector<SaldoCliente> ServicioClientes::conSaldo() {
    return m_datos.lectura([&] {
        std::vector<SaldoCliente> r;
        // Picks the candidates cheaply: without a sale here or a positive stored balance, saldoDe
        // cannot come out above 0, because payments only lower it. Each candidate's real balance
        // is then worked out one by one.
        const auto filas = m_datos.seleccionar(
            QStringLiteral("SELECT * FROM clientes WHERE (id IN (SELECT cliente_id FROM ventas WHERE cliente_id IS NOT "
                           "NULL) OR saldo > 0) AND ") +
            db::sqlDeEstaTienda(QStringLiteral("clientes.id")) + QStringLiteral(" ORDER BY rowid"));
        for (const auto& f : filas) {
            SaldoCliente s = resumenDe(db::TablaBd<ClientesTable>::leer(f));
            // Drops the candidates whose sales are settled or were not on credit, and those whose
            // unsent payments cover the stored balance.
            if (s.saldo > 0) {
                r.push_back(std::move(s));
            }
        }
        // Largest debt first; customers who owe the same keep the row order of the query.
        std::stable_sort(r.begin(), r.end(),
                         [](const SaldoCliente& a, const SaldoCliente& b) { return a.saldo > b.saldo; });
        return r;
    });
}

std::vector<MovimientoCuenta> ServicioClientes::estadoCuenta(const QString& clienteId) {
    return m_datos.lectura([&] {
        const db::Cliente cliente = exigirCliente(m_datos, clienteId);
        std::vector<MovimientoCuenta> lineas;
        // Each charge gets its own due date from the customer's current term, so a change of term
        // also moves the due dates of older sales.
        for (const auto& c : cargos(clienteId)) {
            lineas.push_back({c.fecha, QStringLiteral("Venta ") + textoFolio(c.serie, c.folio), c.monto, 0, 0,
                              vence(c.fecha, cliente.diasCredito)});
        }
        for (const auto& a : m_datos.abonosCliente().lista(
                 db::igual(db::AbonosClienteTable::c::clienteId, clienteId),
                 {db::asc(db::AbonosClienteTable::c::fecha), db::asc(db::AbonosClienteTable::c::rowid)})) {
            lineas.push_back({a.fecha,
                              QStringLiteral("Abono ") + textoFolio(a.serie, a.folio) + QStringLiteral(" (") + a.forma +
                                  QLatin1Char(')'),
                              0, a.monto, 0, std::nullopt});
        }
        // Charges were added before payments, and the stable sort keeps that order for equal
        // timestamps, so a payment made at the same instant as a sale appears after it.
        std::stable_sort(lineas.begin(), lineas.end(),
                         [](const MovimientoCuenta& a, const MovimientoCuenta& b) { return a.fecha < b.fecha; });
        // The running balance can only be filled in once the lines are in date order. It starts at
        // 0 and does not use the customer's stored balance: a charge of 300 followed by a payment
        // of 100 shows 300 and then 200.
        qint64 corrido = 0;
        for (auto& l : lineas) {
            corrido += l.cargo - l.abono;
            l.saldo = corrido;
        }
        return lineas;
    });
}

db::AbonoCliente ServicioClientes::abonar(const Sesion& sesion, const QString& clienteId, db::FormaPago forma,
                                          qint64 monto, std::optional<qint64> recibido) {
    // The balance check and the insert share one transaction, so no other write can change the
    // debt between them and let a payment exceed it.
    return m_datos.transaccion([&] {
        sesion.exigir(Permiso::vender);
        // Credit is what creates the debt, so paying with it would settle nothing.
        if (forma == db::FormaPago::credito) {
            throw ErrorArgumento(QStringLiteral("Forma de pago inválida para un abono"));
        }
        // The payment is stored with the id of the open shift, so none can be taken while the till
        // is closed.
        const auto turno = m_caja.turnoAbierto();
        if (!turno) {
            throw ErrorEstado(QStringLiteral("Abre la caja para recibir abonos"));
        }
        const db::Cliente cliente = exigirCliente(m_datos, clienteId);
        const qint64 saldo = saldoDe(cliente);
        if (monto < 1) {
            throw ErrorArgumento(QStringLiteral("El abono debe ser mayor a cero"));
        }
        // saldoDe already subtracts the unsent payments, so a second payment made before the first
        // is sent is measured against what is left. A customer who owes nothing cannot pay at all.
        if (monto > saldo) {
            throw ErrorArgumento(QStringLiteral("El abono supera el saldo de ") + formatearPesos(saldo));
        }
        // Only cash can be handed over in excess; the other forms receive exactly the amount.
        const qint64 entregado = forma == db::FormaPago::efectivo ? recibido.value_or(monto) : monto;
        // Only cash can fail here, since for the other forms both amounts are equal. Cash without
        // a stated amount counts as exact; 200 received for a payment of 150 stores a change of
        // 50.
        if (entregado < monto) {
            throw ErrorArgumento(QStringLiteral("Lo recibido no cubre el abono"));
        }
        // Cash handed over beyond the till's range (a barcode in the amount field) would store absurd change.
        exigirImporte(entregado);
        const QString dispositivo = exigirDispositivo(m_datos);
        const Instante ahora = m_reloj();
        const QString fecha = fechaHoraIso(ahora);
        // The number is taken only after all the checks above have passed, so a refused payment
        // does not ask for one.
        const FolioAsignado folio = m_folios.siguiente(db::DocumentoFolio::abono);
        auto abono = insertarYEncolar(m_datos.abonosCliente(),
                                      db::AbonosClienteCompanion{.id = nuevoId(),
                                                                 .clienteId = cliente.id,
                                                                 .dispositivoId = dispositivo,
                                                                 .turnoId = turno->id,
                                                                 .usuarioId = sesion.usuario.id,
                                                                 .serie = folio.serie,
                                                                 .folio = folio.numero,
                                                                 .forma = db::codigo(forma),
                                                                 .monto = monto,
                                                                 .recibido = entregado,
                                                                 .cambio = entregado - monto,
                                                                 .fecha = fecha},
                                      fecha);
        // The event carries the payment's id, not the customer's, and is written in the same
        // transaction, so a failure here also undoes the payment.
        registrarEvento(m_datos, db::AccionBitacora::abonoCliente, ahora, sesion.usuario.id,
                        cliente.nombre + QStringLiteral(": ") + formatearPesos(monto) + QStringLiteral(" (") +
                            db::codigo(forma) + QLatin1Char(')'),
                        abono.id);
        return abono;
    });
}

} // namespace pos
