/*
 * Reads a network printer's address and checks the ticket settings for a missing destination; the
 * check parses addresses with the same reader, so both agree on host and port.
 */
#include "tickets/config_ticket.h"

#include <QStringList>

namespace pos {

DireccionRed leerDireccionRed(const QString& direccion) {
    const QStringList partes = direccion.trimmed().split(QLatin1Char(':'));
    DireccionRed r{partes.first()};
    if (partes.size() >= 2) {
        // A port that does not parse keeps 9100, but a number out of range is kept: "caja:70000"
        // gives 70000, which puertoValido() then refuses.
        bool ok = false;
        const int leido = partes.at(1).toInt(&ok);
        if (ok) {
            r.puerto = leido;
        }
    }
    return r;
}

std::optional<QString> problemaImpresora(const ConfigTicket& config) {
    const QString destino = config.destino.trimmed();
    // The network kind goes before the blank test below, since ":9100" is not blank and yet names
    // no host.
    if (config.tipoImpresora == kImpresoraRed) {
        const DireccionRed direccion = leerDireccionRed(destino);
        if (direccion.host.isEmpty()) {
            return QStringLiteral("Falta la dirección IP de la impresora");
        }
        if (!direccion.puertoValido()) {
            return QStringLiteral("El puerto de la dirección IP de la impresora debe estar entre 1 y 65535");
        }
        return std::nullopt;
    }
    if (!destino.isEmpty()) {
        return std::nullopt;
    }
    if (config.tipoImpresora == kImpresoraArchivo) {
        return QStringLiteral("Falta la ruta del archivo o de la impresora compartida");
    }
    if (config.tipoImpresora == kImpresoraWindows) {
        return QStringLiteral("Falta el nombre de la impresora de Windows");
    }
    if (config.tipoImpresora == kImpresoraBluetooth) {
        return QStringLiteral("Falta elegir la impresora Bluetooth");
    }
    return std::nullopt;
}

} // namespace pos
