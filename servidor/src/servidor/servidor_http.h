#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"

#include <functional>
#include <memory>
#include <string>

// The store server's HTTP side: the sync protocol of the tills over the storage.
namespace pos::servidor {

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
    // Test seam: asked after an upload has committed; when it answers true the connection is dropped without the
    // answer, as when the network fails on the way back.
    std::function<bool()> soltarRespuestaSubida{};
};

class ServidorTienda {
public:
    ServidorTienda(Almacen& almacen, OpcionesServidor opciones);
    ~ServidorTienda();
    ServidorTienda(const ServidorTienda&) = delete;
    ServidorTienda& operator=(const ServidorTienda&) = delete;

    // Binds the address and port; gives the port (the one chosen when 0 was asked). A Spanish ErrorEstado when the
    // port is taken or the address is not this computer's.
    int abrir();
    // Serves until detener(); call after abrir().
    void atender();
    // Stops serving; safe from another thread. Does nothing before atender() has begun to serve.
    void detener();
    bool enMarcha() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace pos::servidor
