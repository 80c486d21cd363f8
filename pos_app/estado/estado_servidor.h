#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pos {
struct EsperaEnOtraTienda;
}

namespace pos::app {

class EstadoApp;

// The one line that says how the till's link to its store server stands, for the screens that show the link:
// "Este equipo trabaja solo", "Sincronizando…", the last pass's failure (with when the till last synced and what
// waits to go up), or "Conectado · hace 3 min · 12 por subir". Before the first pass of a run it says only what the
// last run left: that run's last failure and when, or "Vinculado · última sincronización hoy a las 14:05 · 12 por
// subir" — never "Conectado", which nobody knows yet. What waits is the till's own outbox, counted at the start and
// after every change, not what the last pass left: for the linked store, and for each other store it waits for,
// named ("todo al día" only when nothing waits for any). Rows the server refused on their own follow, counted, with
// the server's reason for the latest.
QString estadoServidor(const EstadoApp& estado);

// What waits for stores other than the linked one, as the status line says it: "3 esperan a la tienda de
// 192.168.1.10:8443", one part per store (none when nothing waits for them).
QStringList esperanEnOtrasTiendas(const EstadoApp& estado);
// How the till names a store it is not linked to: "la tienda de 192.168.1.10:8443" (where it knew it), "otra tienda"
// (it does not know where), or "una tienda que esta caja ya no recuerda".
QString nombreDeOtraTienda(const EsperaEnOtraTienda& tienda);

// The sentence of a pass the server answered 401: it no longer knows the till's token (it was put back from a copy
// made before the till was linked, or the till was shut out).
QString textoNoReconoce();
// Why the till must be linked again with a new code, after the last pass (of this run, or of the last run before any
// in this run): the server no longer knows it (textoNoReconoce), or another certificate answers at its address (the
// server was reinstalled, or another machine poses as it: the owner compares the fingerprints).
enum class PorQueVolverAConectar { no, noReconoce, otroCertificado };
PorQueVolverAConectar porQueVolverAConectar(const EstadoApp& estado);
// The certificate that linking the till again may hold to, at the address it is linked to: the one the
// changed-certificate sentence names (the owner compared it with the fingerprint that «codigo» prints), or else the
// one pinned now. None over plain http, or when nothing is pinned.
std::optional<QString> huellaParaVolverAConectar(const EstadoApp& estado);

// Words of the server quoted inside one of the till's own sentences: «…», on one line, without control or
// invisible characters, at most 160 characters.
QString citaDelServidor(const QString& texto);

} // namespace pos::app
