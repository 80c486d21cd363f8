#include "estado/estado_servidor.h"

#include "estado/estado.h"

namespace pos::app {

QString citaDelServidor(const QString& texto) {
    constexpr qsizetype kMaximo = 160;
    QString limpio;
    limpio.reserve(texto.size());
    for (const QChar c : texto) {
        const auto categoria = c.category();
        if (categoria == QChar::Other_Control || categoria == QChar::Separator_Line ||
            categoria == QChar::Separator_Paragraph) {
            limpio += QLatin1Char(' ');
        } else if (categoria != QChar::Other_Format) {
            limpio += c;
        }
    }
    limpio = limpio.simplified();
    if (limpio.size() > kMaximo) {
        qsizetype corte = kMaximo - 1;
        if (limpio.at(corte - 1).isHighSurrogate()) {
            --corte;
        }
        limpio = limpio.left(corte) + QStringLiteral("…");
    }
    return QStringLiteral("«") + limpio + QStringLiteral("»");
}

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
        if (const auto& motivo = estado.motivoApartadas(); motivo && !motivo->trimmed().isEmpty()) {
            linea += QStringLiteral("; el servidor dijo: ") + citaDelServidor(*motivo);
        }
    }
    return linea;
}

} // namespace pos::app
