#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// What a technician runs beside the store server: `crear`, which makes a shop's store, and `codigo`, `cajas` and
// `quitar-caja`, which work on it. Nothing but `crear` makes a store: a mistyped folder, a restore whose copy is not
// in place yet or an empty database must not become a new, empty store with a new key that the tills are then asked
// to link to.
namespace pos::servidor {

// Fails with a sentence that names the folder and both ways forward (a new installation makes its store with
// `crear`; a restore puts its copy there first), writing nothing, when no store is in it: no folder, an empty one,
// one of other files, a file that holds no store. A folder this user cannot read is said so.
void exigirTiendaEnCarpeta(const QString& carpeta);
// The same for a PostgreSQL database (named by its name, never by the connection text: it may carry a password). A
// database of the cloud passes (its own sentence comes when it is opened as a shop's).
void exigirTiendaEnPostgres(const std::string& conninfo);

// `crear`: makes the store of a shop's server, with its identity, its mode and its TLS key and certificate (naming
// this computer by `nombres`), in a folder that does not exist or is empty (made for its owner only), or in a
// PostgreSQL database whose schema holds no table; gives it open. Anywhere else it refuses, changing nothing: a store
// is there, or files or tables of something else (never mixed with).
std::unique_ptr<Almacen> crearTiendaEnCarpeta(const QString& carpeta, const QStringList& nombres);
std::unique_ptr<Almacen> crearTiendaEnPostgres(const std::string& conninfo, const QStringList& nombres);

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
