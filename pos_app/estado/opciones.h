#pragma once

#include "actualizaciones/actualizaciones.h"
#include "catalogo/catalogo_base.h"
#include "cuentas/cuenta.h"
#include "dominio/fechas.h"
#include "sync/cliente_http.h"
#include "sync/sincronizador.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pos::app {

class Plataforma;

// Catalogue photo downloads: how many run at once, the largest body taken, and the limits of one download
// (connection 10 s, at most 20 s without a byte: for the answer's head and between two chunks of the body).
inline constexpr int kDescargasFotosSimultaneas = 3;
inline constexpr qint64 kMaxBytesDescargaFoto = 5'242'880;
inline const LimitesHttp kLimitesDescargaFoto{
    .conexion = std::chrono::seconds(10), .sinDatos = std::chrono::seconds(20), .maxBytes = kMaxBytesDescargaFoto};

// What the state is built with besides the database; the defaults are the program's.
struct OpcionesEstado {
    Reloj reloj = relojDelSistema;
    // The source of the base catalogue's text; runs on a worker. Default: the shipped asset in the data folder.
    std::function<std::optional<QString>()> lectorCatalogo;
    // The user's Documents folder, under which the default backup folder lies.
    QString carpetaDocumentos;
    OpcionesSincronizador sincronizador{};
    OpcionesCuenta cuenta{};
    OpcionesActualizacion actualizacion{};
    std::chrono::milliseconds intervaloSincronizacion{30000};
    // The last step of terminarProceso: ends the event loop with the code. Tests record it instead.
    std::function<void(int)> finalizar;
    // The image service catalogue photos come from (its address takes the place of kServidorImagenes), and the
    // limits of one photo download.
    QString servidorImagenes = kServidorImagenes;
    LimitesHttp limitesFotos = kLimitesDescargaFoto;
    // The runner's file chooser, URL opener and share facility (not owned; it outlives the state).
    Plataforma* plataforma = nullptr;
};

} // namespace pos::app
