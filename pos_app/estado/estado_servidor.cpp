#include "estado/estado_servidor.h"

#include "estado/estado.h"

namespace pos::app {

QString estadoServidor(const EstadoApp& estado) {
    if (!estado.servidorUrl()) {
        return QStringLiteral("Este equipo trabaja solo");
    }
    if (estado.sincronizando()) {
        return QStringLiteral("Sincronizando…");
    }
    QString linea;
    if (estado.errorSincronizacion()) {
        linea = *estado.errorSincronizacion();
    } else {
        const QString pendiente = estado.pendientes() > 0 ? QStringLiteral("%1 por subir").arg(estado.pendientes())
                                                          : QStringLiteral("todo al día");
        linea = QStringLiteral("Conectado · ");
        if (const auto& ultima = estado.ultimaSincronizacion()) {
            const qint64 minutos = ultima->secsTo(fechaHoraLocal(estado.reloj()())) / 60;
            linea += (minutos >= 1 ? QStringLiteral("hace %1 min").arg(minutos) : QStringLiteral("hace un momento")) +
                     QStringLiteral(" · ");
        }
        linea += pendiente;
    }
    if (estado.apartadas() > 0) {
        linea += estado.apartadas() == 1
                     ? QStringLiteral(" · 1 registro apartado por el servidor")
                     : QStringLiteral(" · %1 registros apartados por el servidor").arg(estado.apartadas());
        if (const auto& motivo = estado.motivoApartadas()) {
            linea += QStringLiteral(": ") + *motivo;
        }
    }
    return linea;
}

} // namespace pos::app
