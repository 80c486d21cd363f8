#pragma once

#include "tickets/documento.h"

#include <QString>

#include <optional>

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

// The network printer of an address "host" or "host:puerto": blanks around are ignored, and so are the parts after
// a second ":"; a port that is no whole number gives 9100. The host may come out empty and the port out of range.
struct DireccionRed {
    QString host;
    int puerto = 9100;

    bool puertoValido() const { return puerto >= 1 && puerto <= 65535; }
};
DireccionRed leerDireccionRed(const QString& direccion);

// Why the printer that the settings name could never print, as the sentence that names the field to mend: a kind
// with no destination, a network address without a host or with a port out of range. None when they can print, or
// name no printer ("ninguna", or a kind this program does not know).
std::optional<QString> problemaImpresora(const ConfigTicket& config);

} // namespace pos
