#pragma once

#include "dominio/fechas.h"
#include "servidor/almacen.h"
#include "servidor/tablas.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// The merge rules of the store: how the rows that tills upload become the store's rows, the stock and the balances
// that the server derives, the numbers that order the downloads, the pages, and the removal of unused products.
namespace pos::servidor {

struct ResultadoSubida {
    qint64 filas = 0;     // row objects received
    qint64 apartadas = 0; // ledger rows that came again with other content, kept aside
    // Opening stock another till gave first with another quantity: the store keeps its figure, the till is told.
    std::vector<std::string> existenciasNoTomadas;
};

// The first number the store may issue now: the microseconds since 2020-01-01 UTC. Numbers are the larger of this
// and the last one plus one, so a server restored from an old backup never issues again a number a till holds.
qint64 microsegundosDesde2020(Instante t);

// The ids a row names, by which the look-ups of its table find it.
std::vector<std::string> referenciasDe(const DefTabla& t, const Json& datos);

// Checks the "registros" object of an upload before anything is stored; on the first fault ErrorContenido (a row or
// a table it does not take), or ErrorSolicitud 400 when "registros" is no object.
void validarSubida(const Json& registros);

// The rules, applied inside one write transaction of one store.
class Fusion {
public:
    Fusion(TransaccionTienda& t, Reloj reloj);

    // An upload already validated: every row stored by its rule, in upload order.
    ResultadoSubida aplicarSubida(const Json& registros);
    // Removes the products no till uses by the store's rows; gives the ids removed (those never received count).
    std::vector<std::string> quitarProductos(const std::vector<std::string>& ids);

private:
    qint64 siguienteNumero();
    void catalogo(const DefTabla& t, Json nueva);
    void documento(const DefTabla& t, const Json& nueva);
    void libro(const DefTabla& t, const Json& nueva);
    // A row of a ledger that came again with other content: whether it is another till's copy of the same opening
    // stock (kept, not set aside; told back when its quantity differs).
    bool mismaExistenciaInicial(const DefTabla& t, const Json& guardada, const Json& nueva);

    void ofrecer(const DefTabla& t, const std::string& id, Fila f, const std::optional<Fila>& previa);
    void retener(const DefTabla& t, const std::string& id, Fila f, const std::optional<Fila>& previa);
    void liberarHijas(const DefTabla& t, const std::string& id);
    bool padresOfrecidos(const DefTabla& t, const Json& datos);
    // Reads through the rows this transaction has read or written.
    std::optional<Fila> leer(std::string_view tabla, const std::string& id);
    // Reads at once the rows an upload will look at (its own, the stock rows, sales and customers it names).
    void precargar(const Json& registros);
    void precargar(std::string_view tabla, const std::set<std::string>& ids);
    bool hayEnEspera();
    // Stores a row; `previa` is its stored version, whose references are kept when they are the same.
    void guardar(const DefTabla& t, const std::string& id, const Fila& f, const std::optional<Fila>& previa);
    // Stores a new place of a row whose content did not change.
    void guardarMarca(const DefTabla& t, const std::string& id, const Fila& f);

    void restaurarProductosUsados(const DefTabla& t, const Json& fila);
    void sumarExistencia(const Json& movimiento);
    qint64 saldoCalculado(const std::string& clienteId);
    std::optional<qint64> cargoDeVenta(const std::string& ventaId, const Json& venta);
    void recalcularSaldos();
    bool removible(const std::string& id, const Json& producto);

    TransaccionTienda& m_t;
    Reloj m_reloj;
    std::set<std::string> m_clientes; // customers whose balance the upload may have changed
    std::map<std::pair<std::string, std::string>, std::optional<Fila>, std::less<>> m_leidas;
    qint64 m_apartadas = 0;
    std::vector<std::string> m_noTomadas;
    std::optional<bool> m_hayEnEspera;
    std::map<std::string, std::string> m_inicios; // till -> its login event received last in this upload
};

// One download page: rows numbered above `desde` (from 0 when `desde` is above the store's last number), at most
// `limite` of them, with every parent a till may lack that is numbered after the page.
Json leerPagina(TransaccionTienda& t, qint64 desde, int limite);

} // namespace pos::servidor
