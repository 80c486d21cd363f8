#pragma once

#include <string>

// The paths of the store server's and the cloud's API, as the tests call them and their fake servers answer them.
inline const std::string kVincular = "/api/v1/dispositivos/vincular";
inline const std::string kSubida = "/api/v1/sync/subida";
inline const std::string kBajada = "/api/v1/sync/bajada";
inline const std::string kQuitar = "/api/v1/sync/quitar-productos";
inline const std::string kNube = "/api/v1/nube/mudar";
inline const std::string kCuenta = "/api/v1/cuenta";
