/*
 * Loads a store's rows into maps by table and id, then makes four passes over them: the tills'
 * rows against the server, stock against movements, balances against credit sales and payments on
 * account, and the server's offered rows against each till's copies. A mismatch adds to the
 * counters and the capped example list without ending the run, so one run can report several kinds
 * of difference. The passes look tables up with operator[], which yields an empty table for a name
 * that was not loaded, so a table they use must be loaded at the start.
 */
#include "invariantes.h"

#include "dominio/ids.h"
#include "sync/tablas_sync.h"

#include <map>
#include <sstream>

using namespace pos;
using namespace pos::servidor;

namespace {

using Filas = std::map<std::string, Fila>;

Filas delServidor(TransaccionTienda& t, const char* tabla) {
    Filas r;
    for (auto& [id, f] : t.filas(tabla)) {
        r.emplace(id, std::move(f));
    }
    return r;
}

// A field that is missing, null or not a string reads as empty text, so a movement with a null
// lote_id is treated as one without a lot.
std::string texto(const Json& o, const char* clave) {
    const auto it = o.find(clave);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// nlohmann::json sorts object keys, so the order of the fields does not matter: {"a":1,"b":2}
// equals {"b":2,"a":1}. The order within arrays still counts.
bool igual(const Json& a, const Json& b) {
    return nlohmann::json(a) == nlohmann::json(b);
}

// Only the first 10 differences are kept; the counters go on, so they can exceed the examples
// listed.
void anotar(Invariantes& r, const std::string& ejemplo) {
    if (r.ejemplos.size() < 10) {
        r.ejemplos.push_back(ejemplo);
    }
}

} // namespace

std::string Invariantes::resumen() const {
    std::ostringstream o;
    o << "filas comparadas: " << filasComparadas << ", faltan en el servidor: " << faltanEnServidor
      << ", distintas: " << distintasDelServidor << "; existencias: " << existenciasRevisadas
      << " (mal: " << existenciasMal << "); clientes: " << clientesRevisados << " (saldo mal: " << saldosMal
      << "); copias en cajas: " << copiasRevisadas << " (distintas: " << copiasDistintas << ")";
    for (const auto& e : ejemplos) {
        o << "\n  " << e;
    }
    return o.str();
}

Invariantes revisarInvariantes(Almacen& almacen, qint64 tienda, const std::vector<CajaPrueba*>& cajas) {
    Invariantes r;
    auto t = almacen.leer(tienda);
    std::map<std::string, Filas> servidor;
    for (const char* tabla : kOrdenSubida) {
        servidor[tabla] = delServidor(*t, tabla);
    }
    servidor["existencias"] = delServidor(*t, "existencias");

    // Every row a till holds is on the server, as the till holds it (after the last pass, catalogue rows too).
    for (CajaPrueba* caja : cajas) {
        for (const char* tabla : kOrdenSubida) {
            for (const auto& [id, local] : filasDeCaja(*caja, tabla)) {
                ++r.filasComparadas;
                const auto it = servidor[tabla].find(id);
                if (it == servidor[tabla].end()) {
                    ++r.faltanEnServidor;
                    anotar(r, std::string("falta ") + tabla + " " + id);
                } else if (!igual(it->second.datos, local)) {
                    ++r.distintasDelServidor;
                    anotar(r, std::string("distinta ") + tabla + " " + id + ": " + local.dump() + " vs " +
                                  it->second.datos.dump());
                }
            }
        }
    }

    // Stock rows are the sum of the movements, each counted once.
    std::map<std::string, qint64> suma;
    // Movements with the same product and lot share one stock id, and their quantities add up: 10
    // and -3 require a stock row of 7.
    for (const auto& [id, m] : servidor["movimientos"]) {
        const std::string lote = texto(m.datos, "lote_id");
        const auto e = idExistencia(QString::fromStdString(texto(m.datos, "producto_id")),
                                    lote.empty() ? std::nullopt : std::optional(QString::fromStdString(lote)));
        suma[e.toStdString()] += m.datos["cantidad"].get<qint64>();
    }
    for (const auto& [id, e] : servidor["existencias"]) {
        ++r.existenciasRevisadas;
        // For a stock row without movements, suma[id] creates a 0, so that row must hold 0.
        if (e.datos["cantidad"].get<qint64>() != suma[id]) {
            ++r.existenciasMal;
            anotar(r, "existencia " + id + ": " + e.datos.dump() + " vs suma " + std::to_string(suma[id]));
        }
    }
    // The opposite direction: movements whose stock row is missing are an error even when they add
    // up to 0.
    for (const auto& [id, total] : suma) {
        if (!servidor["existencias"].contains(id)) {
            ++r.existenciasMal;
            anotar(r, "existencia sin fila " + id);
        }
    }

    // Balances: "credito" payments of the customer's paid sales less its payments on account.
    std::map<std::string, qint64> saldo;
    for (const auto& [id, p] : servidor["pagos"]) {
        const auto venta = servidor["ventas"].find(texto(p.datos, "venta_id"));
        // A credit payment of 500 on a paid sale, less a payment on account of 200, must leave a
        // balance of 300; payments whose sale is missing or not paid add nothing.
        if (texto(p.datos, "forma") != "credito" || venta == servidor["ventas"].end() ||
            texto(venta->second.datos, "estado") != "pagada") {
            continue;
        }
        saldo[texto(venta->second.datos, "cliente_id")] += p.datos["monto"].get<qint64>();
    }
    for (const auto& [id, a] : servidor["abonos_cliente"]) {
        saldo[texto(a.datos, "cliente_id")] -= a.datos["monto"].get<qint64>();
    }
    for (const auto& [id, c] : servidor["clientes"]) {
        ++r.clientesRevisados;
        if (c.datos["saldo"].get<qint64>() != saldo[id]) {
            ++r.saldosMal;
            anotar(r, "saldo " + id + ": " + c.datos["saldo"].dump() + " vs " + std::to_string(saldo[id]));
        }
    }

    // Each till's catalogue, stock and balances are the server's offered rows.
    for (CajaPrueba* caja : cajas) {
        for (const char* tabla : kOrdenBajada) {
            // This map is used up as rows are matched. If the server offers A and B and the till
            // holds the same B and a C, A counts as different, B is erased and C remains to be
            // reported as surplus.
            auto local = filasDeCaja(*caja, tabla);
            for (const auto& [id, f] : servidor[tabla]) {
                // Skipped rows stay in `local`, so a till that still holds a deleted one is
                // reported below.
                if (!f.numero || f.borrado) {
                    continue;
                }
                ++r.copiasRevisadas;
                const auto it = local.find(id);
                if (it == local.end() || !igual(it->second, f.datos)) {
                    ++r.copiasDistintas;
                    anotar(r, std::string("copia ") + tabla + " " + id + ": " +
                                  (it == local.end() ? std::string("no está") : it->second.dump()) + " vs " +
                                  f.datos.dump());
                }
                local.erase(id);
            }
            // Leftovers raise copiasDistintas but not copiasRevisadas, so the first can be the
            // larger.
            for (const auto& [id, f] : local) {
                ++r.copiasDistintas;
                anotar(r, std::string("sobra en caja ") + tabla + " " + id);
            }
        }
    }
    return r;
}
