#pragma once

#include "servicios/clientes.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos::app {

// One row of the customers list: the customer, the line under the name (may be empty) and the balance at the right
// (none: no amount shown).
struct FilaCliente {
    db::Cliente cliente;
    QString detalle;
    std::optional<qint64> saldo;
};

// The rows of the list, read on the database thread. Only customers with a balance: every one of them, inactive ones
// too, largest balance first, whatever the text says. Otherwise the first 200 active customers whose name, phone or
// e-mail holds the text, by name, with their balance when they owe something.
std::vector<FilaCliente> filasClientes(ServicioClientes& clientes, bool soloConSaldo, const QString& texto);

} // namespace pos::app
