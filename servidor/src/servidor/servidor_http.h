#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"
#include "servidor/conexiones.h"
#include "servidor/mudanza.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The store server's HTTP side: the sync protocol of the tills over the storage; a shop's server also moves its store
// to the cloud, and the cloud service adds the accounts, their pages and the arrival of moved stores.
namespace pos::servidor {

class ServicioNube;

inline constexpr int kPuertoPredeterminado = 8000; // the port the till's screens suggest
inline constexpr int kPaginaMaxima = 1000;         // rows of a download page at most
inline constexpr size_t kCuerpoMaximo = size_t{32} * 1024 * 1024;

struct OpcionesServidor {
    std::string direccion = "0.0.0.0";  // every interface: the tills reach it over the shop's network
    int puerto = kPuertoPredeterminado; // 0: a free port
    int paginaMaxima = kPaginaMaxima;
    Reloj reloj = relojDelSistema;
    // One line per request (method, path, status, time); standard error when empty. Never bodies, tokens or codes.
    std::function<void(const std::string&)> bitacora{};
    // Served over TLS with this certificate; plain http without it.
    std::optional<IdentidadTls> tls{};
    LimitesConexiones conexiones{};
    // Test seam: asked after an upload has committed; when it answers true the connection is dropped without the
    // answer, as when the network fails on the way back.
    std::function<bool()> soltarRespuestaSubida{};

    // A shop's server: where its store moves when the owner asks for it (the cloud service's base address).
    std::string nubeUrl{};
    int filasPorParte = kFilasPorParte;            // rows per part of the copy
    std::vector<QByteArray> resolucionesNube{};    // name resolution overrides for the cloud (tests)
    QByteArray autoridadesNube{};                  // certificates (PEM) trusted for the cloud (tests)
    std::function<void(int parte)> antesDeParte{}; // test seam: before each part of a copy is sent
};

// The text of an address as the tills are sent to it: ending in "/".
std::string conBarra(std::string direccion);

class ServidorTienda {
public:
    // With `nube`, the cloud service (its storage is `nube`'s); without, a shop's server.
    ServidorTienda(Almacen& almacen, OpcionesServidor opciones, ServicioNube* nube = nullptr);
    ~ServidorTienda();
    ServidorTienda(const ServidorTienda&) = delete;
    ServidorTienda& operator=(const ServidorTienda&) = delete;

    // Binds the address and port; gives the port (the one chosen when 0 was asked). A Spanish ErrorEstado when the
    // port is taken or the address is not this computer's.
    int abrir();
    // Serves until detener(); call after abrir().
    void atender();
    // Stops serving; safe from another thread, also before atender() (which then returns at once).
    void detener();
    bool enMarcha() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace pos::servidor
