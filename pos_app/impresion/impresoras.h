#pragma once

#include "tickets/config_ticket.h"
#include "tickets/impresora.h"

#include <QString>

#include <chrono>
#include <memory>

namespace pos::app {

// The label of a printer kind in the printer settings; an unknown code as it is.
QString etiquetaTipoImpresora(const QString& tipo);

// A network printer over raw TCP (port 9100 by default). Each ticket opens its own connection and closes it.
class ImpresoraRed : public Impresora {
public:
    explicit ImpresoraRed(QString host, int puerto = 9100, std::chrono::milliseconds timeout = std::chrono::seconds(5))
        : m_host(std::move(host)), m_puerto(puerto), m_timeout(timeout) {}

    // "host" or "host:puerto" (surrounding whitespace ignored; a port that is not a number gives 9100). An empty
    // host fails with "Falta la dirección de la impresora", a port outside 1 to 65535 with its own sentence.
    static ImpresoraRed desdeDireccion(const QString& direccion);

    const QString& host() const { return m_host; }
    int puerto() const { return m_puerto; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Connects within the time limit, writes every byte and waits, within the same limit, until they are flushed.
    void enviar(const QByteArray& bytes) override;

private:
    QString m_host;
    int m_puerto;
    std::chrono::milliseconds m_timeout;
};

// A file, a device or a shared printer's path: each ticket is appended and flushed to the device. A folder, a
// database file (the till's, its side files) and a backup are refused, since receipt bytes there would corrupt them.
class ImpresoraArchivo : public Impresora {
public:
    explicit ImpresoraArchivo(QString ruta) : m_ruta(std::move(ruta)) {}

    const QString& ruta() const { return m_ruta; }
    void enviar(const QByteArray& bytes) override;

private:
    QString m_ruta;
};

// The printer the settings name: none without a printer; the installed, Bluetooth, network or file printer.
std::unique_ptr<Impresora> impresoraConfigurada(const ConfigTicket& config);
// The network and file kinds, which every platform has; none for any other kind.
std::unique_ptr<Impresora> impresoraPortable(const ConfigTicket& config);

} // namespace pos::app
