#pragma once

#include "dominio/errores.h"

#include <QByteArray>

namespace pos {

// A print or drawer command that did not reach the printer. Its text form is "No se pudo imprimir: " + message.
class ErrorImpresion : public Error {
public:
    using Error::Error;

protected:
    QString prefijo() const override;
};

// Listing the Bluetooth printers failed. Its text form is the message alone.
class ErrorBluetooth : public Error {
public:
    using Error::Error;
};

// A transport for the bytes of one ticket or command. `enviar` blocks until every byte has been handed to the
// device, the file or the spooler, and raises ErrorImpresion when it cannot; nothing stays open between calls, and
// a failure is never retried or queued.
class Impresora {
public:
    virtual ~Impresora() = default;
    virtual void enviar(const QByteArray& bytes) = 0;
};

} // namespace pos
