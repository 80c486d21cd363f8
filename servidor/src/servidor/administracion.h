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

// Fails with a sentence that names the folder, writing nothing, when no store is in it, and leads the technician out
// by what is there: no folder, an empty one, or one a `crear` cut short left (a restore puts its copy there first;
// a new installation makes or finishes its store with `crear`, as the server's user); one of other files (a restore
// puts its copy in its place; `crear` does not take it). A folder this user cannot read is said so.
void exigirTiendaEnCarpeta(const QString& carpeta);
// The same for a PostgreSQL database (named by its name and by its connection without a password). A database of the
// cloud passes (its own sentence comes when it is opened as a shop's).
void exigirTiendaEnPostgres(const std::string& conninfo);

// `crear`: makes the store of a shop's server, with its identity, its mode and its TLS key and certificate (naming
// this computer by `nombres`), in a folder that does not exist or is empty (made for its owner only), or in a
// PostgreSQL database whose schema holds no table; gives it open. The store comes whole or not at all: its tables and
// the store itself in one transaction, and in a folder the file put in its place only once it is whole. What a cut
// `crear` left (the server's files or tables without a store, nor any till or row) it finishes. Anywhere else it
// refuses, changing nothing: a store is there, or files or tables of something else (never mixed with).
// `sinCopia` (`crear --sin-copia`): the store of a shop whose store was lost without a copy, which its tills then
// rebuild (see kAjusteHechaDeNuevo).
std::unique_ptr<Almacen> crearTiendaEnCarpeta(const QString& carpeta, const QStringList& nombres,
                                              bool sinCopia = false);
std::unique_ptr<Almacen> crearTiendaEnPostgres(const std::string& conninfo, const QStringList& nombres,
                                               bool sinCopia = false);

// How a sentence tells the technician to run `orden` ("crear", "codigo", …) on the store, to be pasted in a root
// terminal: «runuser -u USUARIO -- quorvel_servidor ORDEN --datos CARPETA» as the user the store belongs to (the owner
// of the folder, or of the nearest one above it that exists, unless that is root: then the user running this), or
// «… --postgres "CONEXION"» as the user the connection names (or this one), the connection without its password.
QString ordenEnCarpeta(const QString& orden, const QString& carpeta);
QString ordenEnPostgres(const QString& orden, const std::string& conninfo);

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
