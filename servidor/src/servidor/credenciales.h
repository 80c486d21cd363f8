#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"
#include "servidor/marcas.h"
#include "servidor/series.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Link codes and tokens. The server keeps neither: only their SHA-256, so a copy of its file links no till.
namespace pos::servidor {

// A link code is valid this long after it was made, for one till.
inline constexpr std::chrono::hours kVigenciaCodigo{24};

// Ten characters of A-Z and 2-9 without I and O (read aloud or typed from a screen without confusion).
std::string nuevoCodigoAleatorio();
// 32 random bytes in base64url without padding.
std::string nuevoToken();
// SHA-256 in lower-case hexadecimal.
std::string huella(std::string_view texto);
// The code as it is compared: blanks around it dropped, letters in capitals.
std::string normalizarCodigo(std::string_view codigo);

// Makes a new link code of the store, valid for 24 hours; gives the code (stored only by its hash).
std::string crearCodigo(Almacen& almacen, qint64 tienda, Instante ahora);

struct Vinculo {
    std::string token;
    std::string serie;
    TiendaDeRespuesta tienda;           // what the answer tells of the store
    std::optional<std::string> marca{}; // the till's mark the store holds (a till linked before keeps it)
};

// Asked with the store a link code names, before and after its lock is taken (and with the open transaction then):
// a store that is being moved or has moved refuses the link by throwing.
using RevisionTienda = std::function<void(qint64 tienda, TransaccionTienda* t)>;

// What a linking till says of its folio series (see series.h): those its own sales and payments carry, which the
// store gives no till from then on, and the one it sells with now, which it may keep.
struct SeriesDeCaja {
    std::vector<std::string> deSusVentas{};
    std::optional<std::string> propia{};
};

// Links a till with a code: 404 for an unknown code, 422 for a used or expired one (messages begin "Código"). A
// till that links again keeps its series and gets a new token; its old token stops working; a till the store does
// not know keeps its own series where it may (conservaSuSerie), or gets a new one; at a store made again without a
// copy, one that brings nothing of the lost store is refused until one that does has linked
// (primeroLasCajasAnteriores).
Vinculo vincular(Almacen& almacen, std::string_view codigo, const std::string& dispositivoId, const std::string& nombre,
                 const SeriesDeCaja& series, Instante ahora, const RevisionTienda& revisar = {});

// Links the till in the store of an open write transaction (the code already checked and used); does not confirm.
// A till shut out with `quitar-caja` and linked again comes back with its series.
Vinculo vincularEn(TransaccionTienda& t, qint64 tienda, const std::string& dispositivoId, const std::string& nombre,
                   const SeriesDeCaja& series, Instante ahora);

} // namespace pos::servidor
