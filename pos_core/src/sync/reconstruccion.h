#pragma once

#include <QString>

#include <optional>

namespace pos {

namespace db {
class BaseDatos;
}

// A store made again without a copy is rebuilt from its tills: everything this till holds of the lost store reaches
// the store made in its place once, whether the lost store had taken it or not.
//
// The change of store (sync/marcas.h) only records the work, in its own small transaction; the work goes in steps,
// each a short transaction of its own (the sale screen shares the database), and each step writes what is left in
// the same transaction, so that a restart after a power cut goes on where the last step ended and nothing is queued
// twice. Nothing goes up or down and no link is made while work is left: the pass and the link finish it first, so
// no upload ever sees the lost store's rows half queued.
//
// What goes, in this order:
// - the catalogue (products, models, kits, promotions, suppliers, customers, batches, users): every row not another
//   store's, once (one already waiting to go up is left as it is);
// - the stock, as opening movements: the till's stock of each product and batch less what this till moved and has
//   not sent (that goes up on its own). Their ids come from the two stores and the stock row, the same on every
//   till, so the store counts it once;
// - every document the lost store took: shifts, sales with their lines and payments (and their cancellation),
//   purchases with theirs, payments on account, cash movements and the audit log, never sent again, in the order the
//   till stored them, so that customers' balances, the reports of past days and the cut come back whole. The stock
//   movements the lost store took do not go again: they are inside the opening stock of every till, and would count
//   twice (once more for each till that relinks); they stay the lost store's.
// What a till that never relinks held of the lost store cannot come back.

// Database thread, in the caller's transaction: records the work for the linked store's rows, which the lost store
// `perdida` held, to go to `nueva`, the store made in its place. The outbox rows stored until now are the ones walked.
void programarReconstruccion(db::BaseDatos& d, const QString& perdida, const std::optional<QString>& nueva);

// Whether work is left (the rows the till holds as the linked store's are partly the lost store's until it ends).
bool reconstruccionPendiente(db::BaseDatos& d);

// Database thread: one step of the work, in a transaction of its own, at most `filas` rows of the table it walks (none:
// as many as keep the step short, by the kind of step); gives whether work is left.
bool pasoDeReconstruccion(db::BaseDatos& d, std::optional<int> filas = std::nullopt);

} // namespace pos
