#pragma once

#include "db/copias_registro.h"
#include "db/hilo_base_datos.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "sync/almacen_secretos.h"
#include "sync/cliente_http.h"
#include "sync/direcciones.h"
#include "sync/errores_sync.h"
#include "sync/json_fwd.h"
#include "sync/marcas.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pos {

// The result of one sync pass.
struct ResumenSincronizacion {
    int enviados = 0;  // outbox rows marked sent
    int recibidos = 0; // rows received, those left alone included
    qint64 cursor = 0; // the download cursor after the pass
    // "enviados: 3, recibidos: 5, cursor: 9".
    QString aTexto() const;
};

// This till's unsent stock movements summed per product and batch (none: the batch-less stock).
using PendientesDeSubir = std::map<std::pair<QString, std::optional<QString>>, qint64>;

struct ResultadoBajada {
    int recibidos = 0;
    qint64 cursor = 0;
};

// A link's answer, read and judged but not stored yet: the till stays linked as it was until it is applied.
struct VinculoPedido {
    Direccion direccion; // where it was linked
    QString token;
    QString serie;
    std::optional<QString> sucursal;
    std::optional<QString> huella; // the certificate to pin (none over plain http)
    std::shared_ptr<const json::Json> respuesta;
    regla::HechoDeVinculo hecho = regla::HechoDeVinculo::mismaTienda;
    // The till leaves the linked store for the one that answered (made again or another one): the person says so
    // first, told what moves (`sinSubir`: what the linked store has waiting here).
    bool cambiaDeTienda = false;
    SinSubir sinSubir;
};

// What a synchroniser is built with; the defaults are the program's.
struct OpcionesSincronizador {
    QString urlNube = urlNubePredeterminada();
    LimitesHttp limites{};                                                              // link, upload, download
    LimitesHttp limitesNube{std::chrono::seconds(20), {}, std::chrono::seconds(1800)};  // the cloud move's request
    LimitesHttp limitesQuitar{std::chrono::seconds(20), {}, std::chrono::seconds(120)}; // each removal request
    // Bytes of rows per upload batch at most, well under the server's cap of 32 MiB for a request: a batch of long
    // texts goes in several, and a row larger than this goes alone.
    qint64 bytesPorLote = qint64{4} * 1024 * 1024;
    std::vector<QByteArray> resoluciones{}; // name resolution overrides of the HTTP client (tests)
    QByteArray autoridades{};               // certificates (PEM) the HTTP client trusts as the system's (tests)
    Reloj reloj = relojDelSistema;          // the time written as an outbox row's sending time (its upload's mark)
    // A pass's download ends with an error past these (the next pass goes on from the stored cursor): a server
    // that keeps announcing more can hold a pass, and the uploads behind it, only this long.
    int paginasPorPasada = 2000;
    std::chrono::milliseconds tiempoBajada{std::chrono::minutes(10)};
};

// The client of the store-server protocol, which the cloud service speaks too: links the till, uploads the outbox,
// downloads the shared catalogue and stock, runs a sync pass that follows a store's move, moves a store to the
// cloud and removes products from the store. Every method blocks: call it from a worker, never from the user
// interface or the database thread. Database work goes to the database thread as jobs (a downloaded page is one
// job, in one transaction); network waits never hold that thread.
class Sincronizador {
public:
    static constexpr int tamanoLote = 500;    // outbox rows per upload batch, rows asked per download page
    static constexpr int tamanoQuitar = 1000; // product ids per removal request
    // The largest answer of the protocol: a download page of the server's 1000 rows at most (with the parents it
    // adds), at 32 KiB a row. A bigger answer is refused as it arrives.
    static constexpr qint64 kRespuestaMaxima = qint64{32} * 1024 * 1024;

    Sincronizador(db::HiloBaseDatos& hilo, AlmacenSecretos& secretos, OpcionesSincronizador opciones = {});

    // Links the till with a code of the server at `base` (http or https with a host, ending in "/"), naming the
    // till `nombre`. Stores the address, series, cursor "0" and branch; the token goes to the secret store. Over
    // https, a certificate that the system does not trust has its fingerprint pinned: every later call talks to
    // that certificate only (trust on first use). With `huella`, only the certificate of that fingerprint is talked
    // to and pinned, whoever signed it (a till linked again to the server it knows, or to the certificate that the
    // owner compared with the server's own): any other fails with ErrorRed::Motivo::certificadoDistinto, naming it
    // beside the certificate pinned so far, and nothing is sent or stored.
    //
    // In two steps: pedirVinculo asks the server and judges its answer (regla::HechoDeVinculo) storing nothing, and
    // aplicarVinculo stores it, with what the answer's store does to the stores and their rows (sync/marcas.h). Between
    // them the person confirms a change of store. vincular does both, for a caller that needs no confirmation.
    void vincular(const QString& codigo, const QString& nombre, const Direccion& base,
                  const std::optional<QString>& huella = std::nullopt);
    // The same with the address as text (parsed here).
    void vincular(const QString& codigo, const QString& nombre, const QString& base,
                  const std::optional<QString>& huella = std::nullopt);
    VinculoPedido pedirVinculo(const QString& codigo, const QString& nombre, const Direccion& base,
                               const std::optional<QString>& huella = std::nullopt);
    void aplicarVinculo(const VinculoPedido& vinculo);
    // Whether something at the plain-http address `base` answers HTTP at all (any status), within a few seconds;
    // nothing secret is sent. An address typed without a scheme is tried over https first, and over plain http
    // only when the https attempt met no TLS (ErrorRed::Motivo::sinTls) and this answers true.
    bool respondeHttpPlano(const Direccion& base);

    // Sends the unsent outbox in batches; gives the number of rows the store took. Rows go up in the order the till
    // stored them, after the rows its store lacks because it was put back from a copy (see sync/marcas.h); an
    // answer that does not take an upload (it tells another mark) makes the till read its queue again, and after 3
    // batches in a row the store did not take the pass fails with ErrorSubidaSinTomar. A part of a batch that the store
    // server itself refuses (its JSON refusal of what was sent, see kClaveRechazo) is split, its first half first, down
    // to the rows it refuses alone: each of those is set aside with the server's reason (kept, not sent again until the
    // till is linked again, follows its store elsewhere or reenviarApartadas(), and counted in the sync status) and the
    // rest goes on in the same pass. The rows after one set aside go alone while they are refused (a sale's rows follow
    // one another), then the rest whole. A refusal that names a table the server does not know (a till newer than its
    // server) sets every unsent row of that table aside at once. Before the server has taken anything of a batch, an
    // empty upload tells whether it takes anything at all: when the server refuses that too, the pass fails with its
    // refusal and nothing is set aside; when something else answers it (a proxy's page), it tells nothing, and the
    // server's own refusals of the rows judge them. A proxy's own 413 lowers the batches' byte budget for the run below
    // the refused request, down to one row a request, in the same pass; one row alone that it still refuses fails the
    // pass with ErrorLimiteDeProxy. Any other answer (a proxy's page, a 5xx, no answer) says nothing about the rows:
    // the pass fails with it, and the next one sends the rest again.
    int subir();
    // Puts the rows set aside back in the queue for the next pass; gives how many.
    int reenviarApartadas();
    // Applies the server's changes since the stored cursor, page by page. A page announcing more must bring
    // something; past the page or time budget the pass fails with ErrorBajadaSinFin. A page this till cannot
    // store fails with ErrorDatosServidor and changes nothing.
    ResultadoBajada bajar();
    // Upload then download; a 409 with a usable move stores the new address and runs once more there.
    ResumenSincronizacion sincronizar();

    // The new address a 409 answer names, when the till may follow it from `desde` (the current base address): an
    // https address with a host, and only when the answer came over https (verified by the system or by the pinned
    // fingerprint); over plain http anyone on the shop's network could have sent it, so none. Never fails.
    static std::optional<QString> mudanzaDe(const ErrorSincronizacion& error, const QString& desde);

    // Asks the linked server to move the whole store to the cloud with the code; stores and gives the new address
    // (asked over plain http, only the cloud's own address is believed). Only a session that may configure the
    // till asks it: any other fails with SinPermiso before anything is sent.
    QString pasarTiendaALaNube(const QString& codigo, const Sesion& sesion);
    // Asks the server to remove the products, 1000 ids a request; gives the ids it removed.
    QStringList quitarProductosEnServidor(const QStringList& ids);

    // Whether the address is the cloud service's.
    bool esNube(const std::optional<QString>& direccion) const;

private:
    struct Conexion {
        QString base; // ends in "/"
        QString token;
        std::optional<QString> huella; // the certificate pinned at the link
        bool vinculando = false;       // the link: an untrusted certificate is pinned
    };
    struct Lote; // an upload batch

    Conexion conexion();
    std::vector<std::pair<QByteArray, QByteArray>> cabeceras(const std::optional<QString>& token) const;
    RespuestaHttp pedir(const QByteArray& metodo, const Conexion& c, const QString& ruta, const QByteArray& cuerpo,
                        const LimitesHttp& limites, bool conToken = true);
    static json::Json validar(const RespuestaHttp& r);
    void mudarA(const QString& direccion);
    ResumenSincronizacion sincronizarUnaVez();
    // What a store made again is still to get of this till is queued first, a short step at a time (see
    // sync/reconstruccion.h): nothing goes up, down or links before it ends.
    void terminarReconstruccion();

    // Sends outbox rows [desde, hasta) of the batch (none: an empty upload) and marks them sent; gives how many, or
    // none when the store server itself refused them, with its answer in `rechazo`. A proxy's 413 of more than one row
    // lowers the byte budget below that request and ends the batch (its rest is read again, smaller); of one row it
    // fails with ErrorLimiteDeProxy. Any other failure passes on.
    std::optional<int> enviarParte(const Conexion& c, const Lote& lote, std::size_t desde, std::size_t hasta,
                                   std::optional<ErrorSincronizacion>& rechazo);
    // Sets aside with the server's reason every unsent row of the table it refused whole, when the batch from
    // `desde` holds one; gives whether it did.
    bool apartarTablaDesconocida(const Lote& lote, std::size_t desde, const ErrorSincronizacion& rechazo);
    // Sends one batch, split as the server's refusals ask (see subir), and marks what it takes; gives how many.
    // Whether the server took rows of other batches says nothing about this one: a server that starts refusing
    // everything halfway through a pass would have a whole batch set aside.
    int subirLote(const Conexion& c, const Lote& lote);
    // subirLote's work: adds what the server takes to `total` as it goes (ReleerLote may end it early).
    void subirPartes(const Conexion& c, const Lote& lote, int& total);
    static json::Json cuerpoDe(const Lote& lote, std::size_t desde, std::size_t hasta);

    // Stores one downloaded page and its cursor in one transaction; gives its rows. ErrorDatosServidor when it
    // cannot be stored. Like a product import, a download commits page after page without waiting for the disk (a
    // sale's commit in between, and the download's end, sync them), and the log is copied into the file by a thread
    // of its own, never inside a page's commit, where a sale would wait for it.
    int aplicar(const json::Json& pagina, qint64 desde, qint64 cursor, bool& desdeCero);
    // After the last page, or a failure: the download's hold on the log's copies given back (the log synced and
    // copied; the automatic copy back on unless an import still holds them).
    void terminarVolcado();
    // Whether a page brings neither a row of the downloaded tables nor a removed product.
    static bool vacia(const json::Json& pagina);

    // Database thread only.
    Lote leerLote(db::BaseDatos& d);
    QHash<QString, qint64> bytesDeFilas(db::BaseDatos& d, const QString& tabla, const QStringList& ids);
    // Gives whether the download starts again from the beginning: the page, asked from `desde`, said that the store
    // was put back from a copy (whose changes the till's cursor may have gone past).
    bool aplicarPagina(db::BaseDatos& d, const json::Json& pagina, const json::Json& registros, qint64 desde,
                       qint64 cursor, const QStringList& borrados, int& recibidos);
    // `pendientes` is read at the page's first stock row.
    void guardarFila(db::BaseDatos& d, const QString& tabla, const json::Json& fila,
                     std::optional<PendientesDeSubir>& pendientes);
    const QSet<QString>& columnas(db::BaseDatos& d, const QString& tabla);

    // Runs f on the database thread and waits for it; its failure reaches the caller unchanged.
    template <class F> auto enBd(F f) -> std::invoke_result_t<F, db::BaseDatos&> {
        auto futuro = m_hilo.ejecutar(std::move(f));
        if constexpr (std::is_void_v<std::invoke_result_t<F, db::BaseDatos&>>) {
            futuro.waitForFinished();
        } else {
            return futuro.result();
        }
    }

    db::HiloBaseDatos& m_hilo;
    AlmacenSecretos& m_secretos;
    OpcionesSincronizador m_opciones;
    ClienteHttp m_http;
    // The byte budget of an upload batch: the options' one, lowered for the run by a proxy's 413 (see subir).
    qint64 m_bytesPorLote;
    // The uploads of the batch being sent that the store answered without taking them (see subir).
    int m_subidasSinTomar = 0;
    // The rows going up again that went up in this upload pass and whose mark no upload has claimed yet: they are
    // not read again in the pass (see sync/marcas.h).
    Entregadas m_entregadas;
    db::UsoCopiasDelRegistro m_copias;                     // while a download runs; touched on the database thread only
    QHash<QString, QSet<QString>> m_columnas;              // touched on the database thread only
    std::unordered_map<std::string, QString> m_sentencias; // a downloaded row's upsert by table and keys; the same
};

// The rows of a table with those ids, each an object keyed by column name (the upload's reader).
json::Json leerFilas(db::BaseDatos& d, const QString& tabla, const QStringList& ids);

// The sums of this till's stock movements whose outbox rows are still unsent, per product and batch (none: the
// batch-less stock); a product and batch without any is absent.
PendientesDeSubir pendientesDeSubir(db::BaseDatos& d);

} // namespace pos
