#pragma once

#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "servicios/caja.h"
#include "tickets/config_ticket.h"
#include "tickets/documento.h"
#include "tickets/impresora.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// Settings keys of the ticket settings, in the order they are read and written.
namespace clave_ticket {
inline const QString papel = QStringLiteral("ticket_papel");
inline const QString negocio = QStringLiteral("nombre_negocio");
inline const QString sucursal = QStringLiteral("sucursal");
inline const QString direccion = QStringLiteral("ticket_direccion");
inline const QString telefono = QStringLiteral("ticket_telefono");
inline const QString rfc = QStringLiteral("ticket_rfc");
inline const QString pie = QStringLiteral("ticket_pie");
inline const QString acentos = QStringLiteral("ticket_acentos");
inline const QString tipoImpresora = QStringLiteral("impresora_tipo");
inline const QString destino = QStringLiteral("impresora_destino");
inline const QString imprimirAlCobrar = QStringLiteral("imprimir_al_cobrar");
inline const QString cajonConEfectivo = QStringLiteral("cajon_con_efectivo");
} // namespace clave_ticket

// "Efectivo", "Tarjeta", "Transferencia", "A crédito"; any other stored form as it is.
QString etiquetaFormaPago(const QString& forma);

// The tickets of the till: their settings, the sale, cut, customer-payment and test documents, and printing them
// with the drawer pulse where it belongs. Every document is built from the database alone, so a ticket printed days
// later shows what was stored. Printing never changes stored data: the only rows it adds are the audit events of a
// reprint and of a manual drawer opening, written after the printer took the bytes. Keeps no state between calls.
class ServicioTickets {
public:
    explicit ServicioTickets(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(std::move(reloj)) {}

    // The twelve settings keys with their defaults; any stored text reads as a valid value.
    ConfigTicket configuracion();
    // Needs `configurar`; refuses a printer that could never print (problemaImpresora, an argument error naming the
    // field). Writes the twelve keys in one transaction (texts trimmed, the RFC in upper case).
    void guardarConfiguracion(const ConfigTicket& config, const Sesion& sesion);

    // The receipt of a stored sale, with the head and footer of `config`. A missing sale fails with the table
    // layer's single-row error.
    DocumentoTicket documentoVenta(const QString& ventaId, const ConfigTicket& config, bool reimpresion = false);
    // The X cut of an open shift or the Z cut of a closed one.
    DocumentoTicket documentoCorte(const CorteCaja& corte, const ConfigTicket& config);
    // The receipt of a customer's payment on account, with the balance left.
    DocumentoTicket documentoAbono(const QString& abonoId, const ConfigTicket& config);
    // The printer test page of some settings, saved or not.
    static DocumentoTicket documentoPrueba(const ConfigTicket& config);

    // The head every ticket starts with: the business lines that are set, then a separator.
    static std::vector<ElementoTicket> encabezado(const ConfigTicket& config);
    // A stored timestamp as the tickets print it, in local time: "14/12/2026 10:05". ErrorFormato when unreadable.
    static QString fecha(const QString& texto);

    // The printer bytes of the sale ticket, with the drawer pulse when `cajonConEfectivo` and a cash payment.
    QByteArray bytesVenta(const QString& ventaId, const ConfigTicket& config);
    // The printer bytes of the customer-payment ticket, with the drawer pulse when `cajonConEfectivo` and cash.
    QByteArray bytesAbono(const QString& abonoId, const ConfigTicket& config);

    void imprimirVenta(const QString& ventaId, Impresora& impresora, const ConfigTicket& config);
    // Needs `vender`. Uses the stored settings, never pulses the drawer, and records "reimpresion" once printed.
    void reimprimirVenta(const QString& ventaId, Impresora& impresora, const Sesion& sesion);
    // The two halves of a reprint, for a caller that sends the bytes elsewhere (the printer may take seconds):
    // the bytes, after the permission; then, once the printer took them, the "reimpresion" record.
    QByteArray bytesReimpresion(const QString& ventaId, const Sesion& sesion);
    void registrarReimpresion(const QString& ventaId, const Sesion& sesion);
    void imprimirAbono(const QString& abonoId, Impresora& impresora, const ConfigTicket& config);
    // Uses the stored settings; no drawer pulse.
    void imprimirCorte(const CorteCaja& corte, Impresora& impresora);
    // The test page of the settings given, saved or not: nothing stored is read.
    static void imprimirPrueba(Impresora& impresora, const ConfigTicket& config);
    // Needs `abrirCajon` and a reason. Sends the drawer command alone and records "apertura_cajon" once sent.
    void abrirCajon(Impresora& impresora, const Sesion& sesion, const QString& motivo);
    // The two halves of opening the drawer: the checks, answering the trimmed reason (at most kMotivoMaximo
    // characters); then, once the printer took the command, the "apertura_cajon" record.
    static constexpr int kMotivoMaximo = 200;
    QString motivoAperturaCajon(const Sesion& sesion, const QString& motivo);
    void registrarAperturaCajon(const Sesion& sesion, const QString& motivo);

private:
    QString nombreAdicional();
    QString nombreUsuario(const std::optional<QString>& usuarioId);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
};

} // namespace pos
