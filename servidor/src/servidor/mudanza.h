#pragma once

#include "servidor/almacen.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Moving a store to the cloud. The shop's server, with the store's lock held (so nothing changes meanwhile), sends
// the cloud every row with its place in the change sequence, the rows kept aside, and every till with its token's
// hash, series and mark, in parts; then the store's last number, its identity and how many of each it sent. The cloud
// keeps the copy
// out of service until the counts match, so a copy cut short is never served; the tills then follow the move with
// their own tokens and cursors.
//
//   POST api/v1/nube/copia            {"codigo"}                               -> {"copia": secret}
//   POST api/v1/nube/copia/parte      Bearer secret, {"filas"|"apartados"|"dispositivos": [...]}
//   POST api/v1/nube/copia/terminar   Bearer secret, {"ultimo", "filas", "apartados", "dispositivos", "tienda"}
namespace pos::servidor {

inline constexpr int kFilasPorParte = 1000;

struct OpcionesCopia {
    std::string nubeUrl; // the cloud's base address, ending in "/"
    int filasPorParte = kFilasPorParte;
    std::vector<QByteArray> resoluciones{}; // name resolution overrides of the HTTP client (tests)
    QByteArray autoridades{};               // certificates (PEM) the HTTP client trusts as the system's (tests)
    std::chrono::milliseconds limitePorPeticion{300'000};
    // Test seam: called before each part is sent (the first is 1).
    std::function<void(int parte)> antesDeParte{};
};

// Sends the whole store of the open transaction to the cloud with the move code. A refusal of the cloud becomes
// ErrorSolicitud 422 with its message; a cloud that cannot be reached or fails, 502.
void copiarTienda(TransaccionTienda& t, const std::string& codigo, const OpcionesCopia& op);

// What a part held, counted.
struct ConteoCopia {
    qint64 filas = 0;
    qint64 apartados = 0;
    qint64 dispositivos = 0;
};

// The cloud's side: stores one part in the copy's (write) transaction; ErrorSolicitud 400 for a malformed part.
ConteoCopia recibirParte(TransaccionTienda& t, qint64 tienda, const Json& parte);
// The closing message: the last number, the counts the copy must hold, and the store's identity (none from a shop's
// server of an earlier version).
struct FinCopia {
    qint64 ultimo = 0;
    ConteoCopia conteo;
    std::optional<std::string> tienda{};
};
FinCopia leerTerminar(const Json& cuerpo);

} // namespace pos::servidor
