#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"

#include <QString>

#include <string>
#include <vector>

// What a technician runs beside the store server (`codigo`, `cajas`, `quitar-caja`), over a store that `servir` made:
// these never make one. A mistyped folder must not become a new, empty store that no running server knows.
namespace pos::servidor {

// Fails with a sentence that names the folder and says to start `servir` there first, writing nothing, when no
// store server's file is in it: no folder, an empty one, one of another program, a file that is not the server's.
void exigirTiendaEnCarpeta(const QString& carpeta);
// The same for a PostgreSQL database (the connection text is not repeated: it may carry a password).
void exigirTiendaEnPostgres(const std::string& conninfo);

// The tills linked to the store, in the order their series were given; those shut out are left out.
std::vector<CajaVinculada> cajasVinculadas(Almacen& almacen, qint64 tienda);

struct CajaQuitada {
    CajaVinculada caja;
    bool yaEstaba = false; // shut out before; nothing changed
};
// Shuts out the till of that series (blanks and case aside): its token stops working at once, also for a server
// that is running, and its series stays its own. ErrorEstado when the store has no till of that series.
CajaQuitada quitarCajaPorSerie(Almacen& almacen, qint64 tienda, const std::string& serie, Instante ahora);

} // namespace pos::servidor
