#pragma once

#include "impresion/cola_impresion.h"
#include "tickets/impresora.h"

#include <QString>
#include <QStringList>

namespace pos::app {

// A printer installed in the system, reached through its print queue with one raw job per ticket (the Windows
// spooler; CUPS on other systems). The job is handed over synchronously.
class ImpresoraWindows : public Impresora {
public:
    explicit ImpresoraWindows(QString nombre) : m_nombre(std::move(nombre)) {}

    const QString& nombre() const { return m_nombre; }
    void enviar(const QByteArray& bytes) override;

    // The installed printers, in the system's order; empty on any failure.
    static QStringList instaladas();

private:
    QString m_nombre;
};

// Raises the ErrorImpresion of a job that failed on the printer `nombre`; does nothing for a job that succeeded.
void comprobarTrabajo(const QString& nombre, const cola::ResultadoTrabajo& resultado);

} // namespace pos::app
