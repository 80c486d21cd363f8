/*
 * Turns the sync state held by EstadoApp into Spanish text for the person at the till, and works
 * out why and with which certificate fingerprint the till should be linked again. Nothing here
 * changes state or starts a pass: the functions read the state's fields as they stand, so they
 * belong on the user-interface thread. The status line and the relink answers both prefer what
 * this run knows and fall back on the stored history when no pass has ended yet. Text written by
 * the server is cut and quoted before it joins the line.
 */
#include "estado/estado_servidor.h"

#include "dominio/fechas.h"
#include "estado/estado.h"
#include "sync/errores_sync.h"
#include "sync/marcas.h"

#include <QUrl>

namespace pos::app {

// Makes foreign text fit one line between « and »: at most 160 UTF-16 units, the ellipsis included
// and the quotes not.
QString citaDelServidor(const QString& texto) {
    constexpr qsizetype kMaximo = 160;
    QString limpio;
    limpio.reserve(texto.size());
    for (const QChar c : texto) {
        const auto categoria = c.category();
        // Breaks and control characters become spaces, so the words on either side stay apart;
        // format characters, such as zero-width marks and direction overrides, are dropped whole.
        if (categoria == QChar::Other_Control || categoria == QChar::Separator_Line ||
            categoria == QChar::Separator_Paragraph) {
            limpio += QLatin1Char(' ');
        } else if (categoria != QChar::Other_Format) {
            limpio += c;
        }
    }
    limpio = limpio.simplified();
    if (limpio.size() > kMaximo) {
        // One place is left for the ellipsis: 200 units are cut to 159 plus "…". When unit 159 is
        // the first half of a surrogate pair the cut moves back to 158, since half a pair is not a
        // character.
        qsizetype corte = kMaximo - 1;
        if (limpio.at(corte - 1).isHighSurrogate()) {
            --corte;
        }
        limpio = limpio.left(corte) + QStringLiteral("…");
    }
    return QStringLiteral("«") + limpio + QStringLiteral("»");
}

// This sentence also serves as an identifier: porQueVolverAConectar compares the failure with it
// whole. The history keeps sentences across runs, so after a change of wording a failure stored
// earlier no longer matches.
QString textoNoReconoce() {
    return QStringLiteral("El servidor ya no reconoce este equipo: vuelve a conectarlo");
}

namespace {

// The last pass's failure (of this run, or of the last run before any pass in this one): its sentence and the
// certificate it met.
struct UltimoFallo {
    // References into the state, not copies: use them at once, before anything can change the
    // state.
    const std::optional<QString>& texto;
    const std::optional<QString>& huella;
};

UltimoFallo ultimoFallo(const EstadoApp& estado) {
    // A pass that went well in this run counts too: it leaves no error, and that answer must hide
    // an older failure still in the history.
    if (estado.errorSincronizacion() || estado.ultimaSincronizacion()) {
        return {estado.errorSincronizacion(), estado.huellaErrorSincronizacion()};
    }
    const HistorialSincronizacion& historial = estado.historialSincronizacion();
    return {historial.ultimoFallo, historial.ultimoFalloHuella};
}

} // namespace

// The fingerprint met by the last failure wins over the pinned one, but only while there is a
// failure; otherwise the pinned one, or none for a till linked without https.
std::optional<QString> huellaParaVolverAConectar(const EstadoApp& estado) {
    const UltimoFallo fallo = ultimoFallo(estado);
    return fallo.texto && fallo.huella ? fallo.huella : estado.huellaServidor();
}

PorQueVolverAConectar porQueVolverAConectar(const EstadoApp& estado) {
    const UltimoFallo fallo = ultimoFallo(estado);
    if (!fallo.texto) {
        return PorQueVolverAConectar::no;
    }
    // Tested before the fingerprint, so a failure with this sentence answers noReconoce even when
    // it carries one.
    if (*fallo.texto == textoNoReconoce()) {
        return PorQueVolverAConectar::noReconoce;
    }
    return fallo.huella ? PorQueVolverAConectar::otroCertificado : PorQueVolverAConectar::no;
}

QString nombreDeOtraTienda(const EsperaEnOtraTienda& tienda) {
    if (tienda.olvidada) {
        return QStringLiteral("una tienda que esta caja ya no recuerda");
    }
    if (!tienda.direccion) {
        return QStringLiteral("otra tienda");
    }
    const QUrl url(*tienda.direccion);
    // Scheme and path are left out, and the port is shown only when the address gives it (port()
    // is -1 otherwise). Text in which QUrl finds no host is shown as stored.
    const QString donde = url.host().isEmpty()
                              ? *tienda.direccion
                              : url.host() + (url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    return QStringLiteral("la tienda de ") + donde;
}

QStringList esperanEnOtrasTiendas(const EstadoApp& estado) {
    QStringList r;
    for (const EsperaEnOtraTienda& t : estado.esperanEnOtrasTiendas()) {
        // The plural fills %1 with the count first, which leaves %2 as the lowest marker for the
        // name; the singular has only the name to fill.
        r << (t.registros == 1 ? QStringLiteral("1 espera a %1") : QStringLiteral("%1 esperan a %2").arg(t.registros))
                 .arg(nombreDeOtraTienda(t));
    }
    return r;
}

namespace {

// When something happened, as a person says it: "hace 5 min" within the hour, else the day and the hour.
QString cuando(const QDateTime& momento, const QDateTime& ahora) {
    const qint64 segundos = momento.secsTo(ahora);
    // The hour is measured in seconds, so 23:50 seen at 00:10 reads "hace 20 min", not "ayer". A
    // moment ahead of the clock gives a negative number and falls through to the date forms.
    if (segundos >= 0 && segundos < 3600) {
        return segundos >= 60 ? QStringLiteral("hace %1 min").arg(segundos / 60) : QStringLiteral("hace un momento");
    }
    const QString hora = momento.toString(QStringLiteral("HH:mm"));
    if (momento.date() == ahora.date()) {
        return QStringLiteral("hoy a las ") + hora;
    }
    if (momento.date() == ahora.date().addDays(-1)) {
        return QStringLiteral("ayer a las ") + hora;
    }
    return QStringLiteral("el %1 a las %2").arg(momento.toString(QStringLiteral("yyyy-MM-dd")), hora);
}

} // namespace

// The first case that holds decides the line: working alone, a pass running, this run's error,
// this run's success, the stored failure, the stored success, nothing known. Only the last five
// get the counts added.
QString estadoServidor(const EstadoApp& estado) {
    if (!estado.servidorUrl()) {
        return QStringLiteral("Este equipo trabaja solo");
    }
    if (estado.sincronizando()) {
        return QStringLiteral("Sincronizando…");
    }
    const QDateTime ahora = fechaHoraLocal(estado.reloj()());
    const HistorialSincronizacion& historial = estado.historialSincronizacion();
    QStringList partes = esperanEnOtrasTiendas(estado);
    if (estado.pendientes() > 0) {
        // The till's own queue goes before what waits for other stores.
        partes.prepend(QStringLiteral("%1 por subir").arg(estado.pendientes()));
    }
    const QString pendiente = partes.isEmpty() ? QStringLiteral("todo al día") : partes.join(QStringLiteral(" · "));
    const QString ultimoExito =
        historial.ultimoExito ? QStringLiteral(" · última sincronización ") + cuando(*historial.ultimoExito, ahora)
                              : QString();
    // What waits to go up is said after a failure too: the server's being out of reach is when it piles up.
    const QString esperan = partes.isEmpty() ? QString() : QStringLiteral(" · ") + pendiente;
    QString linea;
    if (estado.errorSincronizacion()) {
        linea = *estado.errorSincronizacion() + ultimoExito + esperan;
    } else if (const auto& ultima = estado.ultimaSincronizacion()) {
        // Whole minutes: 90 seconds give 1, and less than a minute, or a clock set back, gives
        // "hace un momento".
        const qint64 minutos = ultima->secsTo(ahora) / 60;
        linea = QStringLiteral("Conectado · ") +
                (minutos >= 1 ? QStringLiteral("hace %1 min").arg(minutos) : QStringLiteral("hace un momento")) +
                QStringLiteral(" · ") + pendiente;
    } else if (historial.ultimoFallo) {
        // After a restart nothing is known of the server until a pass runs: the last one failed, and when.
        linea = *historial.ultimoFallo;
        if (historial.ultimoFalloEn) {
            linea += QStringLiteral(" · último intento ") + cuando(*historial.ultimoFalloEn, ahora);
        }
        linea += ultimoExito + esperan;
    } else if (historial.ultimoExito) {
        linea = QStringLiteral("Vinculado") + ultimoExito + QStringLiteral(" · ") + pendiente;
    } else {
        linea = QStringLiteral("Vinculado · sin sincronizar desde que se abrió la app · ") + pendiente;
    }
    // These rows are already counted in pendientes(); this explains them and must not be added to
    // that number.
    if (const qint64 n = estado.reenviosPorRespaldo(); n > 0) {
        linea += n == 1 ? QStringLiteral(" · el servidor volvió a una copia de respaldo: se vuelve a subir 1 registro")
                        : QStringLiteral(" · el servidor volvió a una copia de respaldo: se vuelven a subir %1 "
                                         "registros")
                              .arg(n);
    }
    if (estado.apartadas() > 0) {
        linea += estado.apartadas() == 1
                     ? QStringLiteral(" · 1 registro apartado por el servidor")
                     : QStringLiteral(" · %1 registros apartados por el servidor").arg(estado.apartadas());
        // A blank reason is skipped, as it would leave empty quotes after "el servidor dijo".
        if (const auto& motivo = estado.motivoApartadas(); motivo && !motivo->trimmed().isEmpty()) {
            linea += QStringLiteral("; el servidor dijo: ") + citaDelServidor(*motivo);
        }
    }
    return linea;
}

} // namespace pos::app
