#pragma once

#include "tickets/documento.h"

#include <QString>

namespace pos {

// Printer kinds, by the code stored in "impresora_tipo". Any other stored code is kept as it is and gives no printer.
inline const QString kImpresoraNinguna = QStringLiteral("ninguna");
inline const QString kImpresoraWindows = QStringLiteral("windows");
inline const QString kImpresoraBluetooth = QStringLiteral("bluetooth");
inline const QString kImpresoraRed = QStringLiteral("red");
inline const QString kImpresoraArchivo = QStringLiteral("archivo");

// What every ticket needs besides its data: the head and foot texts, the paper, accents, the printer and the two
// switches of the sale ticket. Stored as twelve settings keys; a default-built value holds the defaults of a
// fresh till. Change a copy's fields to edit it.
struct ConfigTicket {
    AnchoPapel papel = AnchoPapel::mm80;
    QString negocio;
    QString direccion;
    QString telefono;
    QString rfc;
    QString pie = QStringLiteral("¡Gracias por su compra!");
    QString sucursal;
    // Accented letters in code page 850; otherwise their plain letters.
    bool acentos = true;
    QString tipoImpresora = kImpresoraNinguna;
    // A Windows printer name, a network address (host or host:port), a file or device path, or a Bluetooth address.
    QString destino;
    bool imprimirAlCobrar = true;
    // Pulse the drawer with a sale or customer-payment ticket that includes a cash payment.
    bool cajonConEfectivo = true;

    // A kind other than "ninguna" and a destination that is not blank: only then is a printer built.
    bool hayImpresora() const { return tipoImpresora != kImpresoraNinguna && !destino.trimmed().isEmpty(); }

    bool operator==(const ConfigTicket&) const = default;
};

} // namespace pos
