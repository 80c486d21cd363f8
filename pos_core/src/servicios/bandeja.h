#pragma once

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/fechas.h"

#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pos {

// Marks a written row for upload: one outbox entry with a new id, unsent. Runs inside the caller's transaction. The
// operations that write rows go through insertarYEncolar and actualizarYEncolar instead.
void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn);
// The same for many rows of one table, in multi-row inserts.
void encolarSalidas(db::BaseDatos& datos, db::TablaSalida tabla, const QStringList& registroIds,
                    const QString& creadoEn);
// The store a row of this till belongs to when it is not the one the till is linked to (its outbox entries went, or
// wait to go, to another store: see sync/marcas.h); none for a row of the linked store or one never queued.
std::optional<QString> tiendaDelRegistro(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId);
// Refuses to undo a sale or a purchase (`documento`: "venta", "compra") this till registered for another store: its
// stock, cash and accounts are in that store's books, and undone here they would land in these. The sentence tells
// how to undo it there. A store made again without a copy is no other store: what it held goes to the store made in
// its place (see sync/reconstruccion.h), and so does the undoing.
void exigirDeLaTiendaVinculada(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId,
                               const QString& documento);
// Queues a change of an existing row: the entry belongs to the store the row belongs to, so a row this till made
// while linked to another store, changed after it was linked elsewhere (a shift closed), goes to its own store only.
void encolarCambio(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn);

// Whether an outbox entry still waits to go up, as an SQL condition on bandeja_salida (`alias`: the name the query
// gives the table, if any): it belongs to the store the till is linked to and that store has not got it. It was never
// sent, or it was and the store was put back from a copy that lacks it (it then waits with its mark in `marca`, see
// sync/marcas.h). The rows of other stores never wait here. Every question about what waits asks it here, or through
// the readers below, which keep to it.
QString sinEnviar(const QString& alias = {});

// Writes `enviadoEn` as the sending time of the outbox entries with those ids: the mark of the upload the store took.
void marcarEnvio(db::BaseDatos& datos, const QString& enviadoEn, const QStringList& ids);

// An outbox entry waiting to go up.
struct SalidaSinEnviar {
    QString id;
    QString tabla;
    QString registroId;
    std::optional<QString> marca; // the mark it first went up with, when it goes up again
};
// At most `limite` entries waiting to go up that the server has not set aside, those of `omitir` left out: first the
// entries going up again, by their marks and then in the order the till stored them, then the entries never sent, in
// the order the till stored them (its rowid, which every copy of the file keeps), not by their times or ids: both
// come from the till's clock, which may have run ahead and been set right since.
std::vector<SalidaSinEnviar> leerSinEnviar(db::BaseDatos& datos, qint64 limite, const QSet<QString>& omitir = {});

// The outbox as the sync status shows it: what waits to go up, what the server refused on its own (with its
// latest reason), and what waits to go up again because the store was put back from a backup (among `pendientes`).
struct CuentaBandeja {
    qint64 pendientes = 0;
    qint64 apartadas = 0;
    std::optional<QString> motivoApartadas;
    qint64 reenviosPorRespaldo = 0;
};
CuentaBandeja contarBandeja(db::BaseDatos& datos);
// The entries waiting to go up, set aside or not, from the index of the sending time (and the few rows of other
// stores it holds): cheap enough to run after every sale.
qint64 contarSinEnviar(db::BaseDatos& datos);

// ---- The marks and the stores of the rows: the statements that apply sync/marcas.h's rule ----

// A mark as the outbox keeps it: always six digits of fraction, so that marks compare and sort as texts.
QString textoMarca(Instante t);
std::optional<Instante> leerMarca(const std::optional<QString>& texto);

// The linked store's rows that it holds (their mark in `enviado_en`) from the second of `desde` on (all of them
// without it), with their marks: a sending time's first 19 characters compare as its second does, whatever the
// digits of its fraction. A sending time that does not read is no mark of this till's and is left out.
std::vector<std::pair<QString, Instante>> tenidas(db::BaseDatos& datos, const std::optional<Instante>& desde);
// The newest mark of the linked store's rows that it holds.
std::optional<Instante> ultimaTenida(db::BaseDatos& datos);
// The linked store's rows that it holds with a mark past `limite` (all of them without one) wait to go up again,
// keeping their marks; gives how many.
int reencolarPasadas(db::BaseDatos& datos, const std::optional<Instante>& limite);
// The linked store's rows waiting to go up again with a mark up to `limite` are held again; gives how many.
int tenerHasta(db::BaseDatos& datos, const QString& limite);
// The rows with those ids that wait to go up again are held, each with its own mark.
void tenerConSuMarca(db::BaseDatos& datos, const QStringList& ids);
// The first `n` rows of the linked store going up again, by mark and then in the order the till stored them:
// (outbox id, mark).
std::vector<std::pair<QString, QString>> primerosReenvios(db::BaseDatos& datos, qint64 n);

// Which rows of a store change hands: all of them, or those its store took (the others, never taken or lost by it,
// stay where they are).
enum class FilasDeTienda { todas, recibidas };
// The rows of store `de` become `hacia`'s (none: the linked store's, either way).
void pasarFilasDeTienda(db::BaseDatos& datos, const std::optional<QString>& de, const std::optional<QString>& hacia,
                        FilasDeTienda cuales);
// The linked store's rows that wait to go up again go up as never sent: their marks were a store's that is gone.
void reenviosComoNuevos(db::BaseDatos& datos);
// The rows waiting for `tienda` become the linked store's, as never sent.
void traerEsperasDe(db::BaseDatos& datos, const QString& tienda);
// The catalogue rows `registros_ajenos` gives to `de` become `hacia`'s (none: the linked store's).
void pasarCatalogoAjeno(db::BaseDatos& datos, const QString& de, const std::optional<QString>& hacia);
// Every catalogue row of the linked store (not another store's) in `tabla` with a rowid in (desde, hasta] is queued
// for it as never sent, once: those waiting to go up among the outbox rows up to `ultimaSalida` are left as they are.
// A store made again without a copy gets that way what the lost one held (see sync/reconstruccion.h).
void catalogoComoNuevo(db::BaseDatos& datos, db::TablaSalida tabla, qint64 desde, qint64 hasta, qint64 ultimaSalida);
// The stock the lost store `perdida` held as this till knows it (each stock row of the linked store's catalogue, with a
// rowid in (desde, hasta], less what this till moved and has not sent, which goes up on its own) goes to the store
// `nueva` made in its place as opening stock movements, queued as never sent. Their ids come from the two stores and
// the stock row, the same on every till: the store keeps the first till's and sets the others aside, so it counts
// that stock once.
void existenciasTraidas(db::BaseDatos& datos, const QString& perdida, const QString& nueva, qint64 desde, qint64 hasta);
// Every catalogue row here that is not already another store's becomes `tienda`'s.
void catalogoAjenoDe(db::BaseDatos& datos, const QString& tienda);
// Writes the ids' rows' store.
void ponerTienda(db::BaseDatos& datos, const QString& tienda, const QStringList& ids);
// The rows sent with a mark up to `hasta`, whatever their store.
QStringList enviadasHasta(db::BaseDatos& datos, Instante hasta);

// What waits for each store other than the linked one (by its `tienda`): its rows, and the sales among them.
struct EsperaDeTienda {
    qint64 registros = 0;
    qint64 ventas = 0;
};
// Through the index of the rows waiting for other stores alone: cheap enough to run after every sale.
std::map<QString, EsperaDeTienda> esperanPorTienda(db::BaseDatos& datos);
// The sales each store other than the linked one took from this till.
std::map<QString, qint64> ventasRecibidasPorTienda(db::BaseDatos& datos);
// What the linked store took from this till: its rows, and the sales among them.
struct RecibidasPorLaVinculada {
    qint64 registros = 0;
    qint64 ventas = 0;
};
RecibidasPorLaVinculada recibidasPorLaVinculada(db::BaseDatos& datos);

// A table that the operations writing it must queue themselves: uploaded, and not a catalogue table (triggers queue
// those). Writing any other table through the two functions below fails to compile.
template <class D>
concept TablaEncolada = db::encoladaPorOperacion<D>();

// Writes a row of an uploaded table and queues it for upload, both or neither (in a savepoint of the caller's
// transaction, or in a transaction of their own): a row written without its outbox entry would never reach the
// store server. Gives the row as stored.
template <TablaEncolada D>
typename D::TipoFila insertarYEncolar(db::TablaBd<D> tabla, const typename D::TipoParcial& fila,
                                      const QString& creadoEn) {
    constexpr db::TablaSalida salida = *db::salidaDe<D>();
    db::BaseDatos& datos = tabla.base();
    return datos.transaccion([&] {
        auto guardada = tabla.insertarDevolviendo(fila);
        encolarSalida(datos, salida, guardada.id, creadoEn);
        return guardada;
    });
}

// Changes the row with that id to the present values of `cambios` and queues it for upload, both or neither.
template <TablaEncolada D>
void actualizarYEncolar(db::TablaBd<D> tabla, const typename D::TipoParcial& cambios, const QString& id,
                        const QString& creadoEn) {
    constexpr db::TablaSalida salida = *db::salidaDe<D>();
    db::BaseDatos& datos = tabla.base();
    datos.transaccion([&] {
        tabla.actualizar(cambios, db::igual(D::c::id, id));
        encolarCambio(datos, salida, id, creadoEn);
    });
}

} // namespace pos
