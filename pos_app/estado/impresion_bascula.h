#pragma once

#include "bascula/lectura.h"
#include "estado/sesion_turno.h"
#include "tickets/impresora.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

namespace pos::app {

// The state's room for the hardware: the printer the ticket settings name and the scale. It changes no shared
// state, so it sends no notice.
class ImpresionBascula : public QObject {
    Q_OBJECT
public:
    ImpresionBascula(NucleoEstado& nucleo, const SesionTurno& sesion);

    std::shared_ptr<Impresora> impresora() const;
    std::shared_ptr<Impresora> exigirImpresora() const;
    QFuture<std::optional<QString>> imprimirAlCobrar(const QString& ventaId);
    QFuture<std::optional<QString>> imprimirAbono(const QString& abonoId);
    QFuture<void> enviarAImpresora(std::shared_ptr<Impresora> impresora, QByteArray bytes);
    QFuture<LecturaPeso> leerPeso(std::optional<ConfigBascula> config);
    // Ends a weighing in progress with its port closed.
    void detener();

private:
    // Prints the bytes made by f(Servicios&, const ConfigTicket&) on the configured printer, if any; any printing
    // failure is answered as its text.
    QFuture<std::optional<QString>> imprimirTicket(std::function<QByteArray(Servicios&, const ConfigTicket&)> bytes);

    NucleoEstado& m_nucleo;
    const SesionTurno& m_sesion;
    QList<QPointer<QThread>> m_hilosBascula;
};

} // namespace pos::app
