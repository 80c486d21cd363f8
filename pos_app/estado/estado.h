#pragma once

#include "bascula/config_bascula.h"
#include "bascula/lectura.h"
#include "db/tablas_usuarios.h"
#include "dominio/codigo.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "sync/direcciones.h"
#include "tickets/config_ticket.h"
#include "widgets/entregar.h"
#include "widgets/plataforma.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace pos {
class AlmacenSecretos;
class ErrorSincronizacion;
class Impresora;
class ServicioCuenta;
class Sincronizador;
struct CorteCaja;
struct CuentaCliente;
struct ImpuestoAdicional;
struct PreferenciasNegocio;
struct ResultadoImportacion;
struct VersionPublicada;
struct VentasDeOtrasTiendas;
struct EsperaEnOtraTienda;
struct RecibidasPorLaVinculada;
struct VinculoPedido;
} // namespace pos

namespace pos::db {
class HiloBaseDatos;
struct EntradaCatalogoBase;
} // namespace pos::db

namespace pos::app {

// The colour theme: follow the system, light or dark, stored in "tema" under these codes.
#define POS_MODOS_TEMA(X) X(sistema, "sistema") X(claro, "claro") X(oscuro, "oscuro")
POS_CODIGOS(ModoTema, POS_MODOS_TEMA)

// Settings keys the state reads and writes.
inline const QString kClaveNombreNegocio = QStringLiteral("nombre_negocio");
inline const QString kClaveDescargarFotos = QStringLiteral("descargar_fotos");
inline const QString kClaveTema = QStringLiteral("tema");
inline const QString kClaveServidorUrl = QStringLiteral("servidor_url");
inline const QString kClaveCatalogoPrecargado = QStringLiteral("catalogo_precargado");
// What a call that needs a logged-in user answers without one.
inline const QString kIniciaSesion = QStringLiteral("Inicia sesión primero");
inline const QString kClaveCarpetaRespaldos = QStringLiteral("carpeta_respaldos");

// What the till knows of its sync passes across runs, kept in the settings: when the last pass went well and, when
// a pass failed after it, that failure's sentence and when, and the fingerprint of the certificate it met when another
// one than the pinned one answered at the server's address. After a restart, before a pass runs, it is all the till
// can say of its link.
struct HistorialSincronizacion {
    std::optional<QDateTime> ultimoExito;
    std::optional<QString> ultimoFallo;
    std::optional<QDateTime> ultimoFalloEn;
    std::optional<QString> ultimoFalloHuella;
};

// A store server's address as the link takes it: `conEsquema` is the trimmed text with the scheme it was given
// (https:// when it was typed without one), `base` the same ending in "/". Typed without a scheme and inside the
// shop's network, `plana` is the same over http://: tried only when the https attempt meets no TLS and that server
// answers plain http (a server started with --sin-tls).
// Parsed here once: the link carries these values.
struct DireccionServidor {
    QString conEsquema;
    Direccion base;
    std::optional<Direccion> plana;
};
// Fails with an argument error carrying the user's sentence: blank, not an address with a host, or plain http to a
// host outside the shop's network.
DireccionServidor normalizarDireccionServidor(const QString& tecleada);
// A link or move code: four or more ASCII letters, digits or "_".
bool codigoDeVinculoValido(const QString& codigo);

struct BaseDeLaCaja;
struct OpcionesEstado;
struct Servicios;
class NucleoEstado;
class SesionTurno;
class ImpresionBascula;
class Enlace;
class Fotos;
class RespaldosActualizaciones;
class ProductosEstado;
struct AccesoPrueba;

// The installer runs silently, without its first page, without a cancel button, and closes what uses its files.
inline const QStringList kArgumentosInstalador{QStringLiteral("/SILENT"), QStringLiteral("/SP-"),
                                               QStringLiteral("/NOCANCEL"), QStringLiteral("/CLOSEAPPLICATIONS")};

// The application state of a run, as wiring: it owns the database thread with the services (the core, reached
// through bd) and builds the rooms that do its jobs: session and shift, printing and the scale, the link and the
// account, photos, backups and updates, the catalogue as a whole. Screens read its fields on the user-interface
// thread and call its methods for everything that changes shared state; each room ends a change with its own notice,
// which the state passes on under the same name and then as cambio(), "anything changed", for the listeners that
// read everything again. Methods that reach the database, the network, a printer or the scale return at once and
// finish their future later: database work runs on the database thread, blocking work on a worker, never on the
// user-interface thread.
class EstadoApp : public QObject {
    Q_OBJECT
public:
    // Takes the database of the till's file `archivoBaseDatos` (already started: see abrirBaseDeLaCaja) and the
    // secret store. Reads nothing yet.
    EstadoApp(BaseDeLaCaja base, QString archivoBaseDatos, AlmacenSecretos& secretos, OpcionesEstado opciones);
    ~EstadoApp() override;
    EstadoApp(const EstadoApp&) = delete;
    EstadoApp& operator=(const EstadoApp&) = delete;

    // Runs f(Servicios&) on the database thread; the future gives its result or its failure. Defined in
    // estado/servicios.h, which the .cpp files that call it include.
    template <class F> auto bd(F f) -> QFuture<std::invoke_result_t<F, Servicios&>>;
    // Runs blocking work (a printer, the network) on a worker thread of the state (estado/servicios.h).
    template <class F> auto enTrabajador(F f) -> QFuture<std::invoke_result_t<F>>;
    // A watched read for a screen: leer(Servicios&) runs on the database thread now and again after every commit
    // that wrote one of `tablas`; each answer reaches alLeer on the user-interface thread while `receptor` lives, and
    // the watch ends when the receptor dies. A read that fails is skipped (estado/servicios.h).
    template <class F, class A> void vigilar(QSet<QString> tablas, QObject* receptor, F leer, A alLeer);

    const Reloj& reloj() const;
    // What the screens use of the operating system: choosers, URLs, sharing.
    Plataforma& plataforma() const;

    // ---- Start-up ----
    bool cargando() const { return m_cargando; }
    // The text of the failure that stopped the start-up load; the loading page offers "Reintentar".
    const std::optional<QString>& errorCarga() const { return m_errorCarga; }
    // The start-up load: the settings the screens show, then (not awaited) the base catalogue, a backup when one
    // is due, the link state, the update check and the sync timer. Runs again after the first-use setup.
    QFuture<void> cargar();
    // Loads the base catalogue from `lectorCatalogo` (when it yields a text).
    QFuture<void> prepararCatalogoBase();

    // ---- Session, shift and business settings (estado/sesion_turno.h) ----
    bool hayUsuarios() const;
    const QString& nombreNegocio() const;
    const std::optional<Sesion>& sesion() const;
    const std::optional<db::Turno>& turno() const;
    const ConfigTicket& configTicket() const;
    const ConfigBascula& configBascula() const;
    const PreferenciasNegocio& preferencias() const;
    const ImpuestoAdicional& impuestoAdicional() const;
    ModoTema tema() const;
    // Logs in with a PIN and reads the open shift again; true when a user is now logged in.
    QFuture<bool> entrar(const QString& pin);
    // Logs out; the shift stays open.
    void salir();
    // Rebuilds the session from the logged-in user's row (after users were edited); nothing without a login.
    QFuture<void> recargarSesion();
    QFuture<void> abrirCaja(qint64 fondoInicial);
    // Closes the shift with the cash counted and answers its cut; a forced backup follows, not awaited.
    QFuture<CorteCaja> cerrarCaja(qint64 efectivoContado);
    // Sets a new store up: the owner, the ticket's head, the preferences; then loads again. Nobody is logged in
    // afterwards: the owner logs in with the new PIN.
    QFuture<void> configurarNegocio(const QString& direccion, const QString& nombreDueno, const QString& nombreNegocio,
                                    const QString& pin, const PreferenciasNegocio& preferencias,
                                    const QString& sucursal, const QString& telefono);
    // Settings: need a login with `configurar`, except the theme.
    QFuture<void> guardarConfigTicket(const ConfigTicket& config);
    QFuture<void> guardarPreferencias(const PreferenciasNegocio& preferencias);
    QFuture<void> guardarConfigBascula(const ConfigBascula& config);
    QFuture<void> guardarImpuestoAdicional(const ImpuestoAdicional& impuesto);
    QFuture<void> cambiarTema(ModoTema tema);

    // ---- Printing and scale (estado/impresion_bascula.h) ----
    // The printer the ticket settings name, or none.
    std::shared_ptr<Impresora> impresora() const;
    // The printer, or ErrorImpresion "no hay impresora configurada (Más › Configuración › Ticket y hardware)".
    std::shared_ptr<Impresora> exigirImpresora() const;
    // Prints a recorded sale when there is a printer and print-on-payment is on; a printing failure is answered as
    // its text, never as a failure.
    QFuture<std::optional<QString>> imprimirAlCobrar(const QString& ventaId);
    // Prints a customer payment's receipt whenever there is a printer (print-on-payment does not apply).
    QFuture<std::optional<QString>> imprimirAbono(const QString& abonoId);
    // Sends bytes to a printer on a worker.
    QFuture<void> enviarAImpresora(std::shared_ptr<Impresora> impresora, QByteArray bytes);
    // One stable reading of the scale (the given settings, else the stored ones); the port is closed on every path.
    QFuture<LecturaPeso> leerPeso(std::optional<ConfigBascula> config = std::nullopt);

    // ---- Sync, links and the cloud account (estado/enlace.h) ----
    const std::optional<QString>& servidorUrl() const;
    // The fingerprint of the certificate pinned when the till was linked over https; none otherwise.
    const std::optional<QString>& huellaServidor() const;
    const QString& serie() const;
    const std::optional<QDateTime>& ultimaSincronizacion() const;
    const std::optional<QString>& errorSincronizacion() const;
    // With errorSincronizacion, when another certificate than the pinned one answered at the server's address: its
    // fingerprint, kept as the pass met it.
    const std::optional<QString>& huellaErrorSincronizacion() const;
    // The passes of this run and of earlier ones, as the settings keep them: after a restart, what the till knows.
    const HistorialSincronizacion& historialSincronizacion() const;
    qint64 pendientes() const;
    // Outbox rows the server refused on their own: set aside, not sent again until the till is linked again, its
    // store moves or the owner sends them again; the server's reason for the latest (none when it gave none).
    qint64 apartadas() const;
    const std::optional<QString>& motivoApartadas() const;
    // Outbox rows going up again, among pendientes(): the store was put back from a backup and lacks them.
    qint64 reenviosPorRespaldo() const;
    // This till's sales that other stores took: sent while it was linked to another one.
    const VentasDeOtrasTiendas& ventasDeOtrasTiendas() const;
    // What waits for stores other than the linked one, one entry per store: it goes up only when the till is linked
    // to that store again.
    const std::vector<EsperaEnOtraTienda>& esperanEnOtrasTiendas() const;
    // The products whose opening stock this till gave a store made again otherwise than another till had given it
    // first (the store kept that one), by name, until a physical count here sets each one.
    const QStringList& existenciasDistintas() const;
    // While the server does not know the till: what the till sent to the linked store (which a store put back from a
    // copy may lack, and gets again when the till is linked again); none otherwise.
    const std::optional<RecibidasPorLaVinculada>& recibidasSinReconocer() const;
    // Puts the rows set aside back in the queue and runs a pass of its own; only with `configurar`. Argument errors
    // carry the user's sentence; the pass's outcome goes to errorSincronizacion.
    QFuture<void> reenviarApartadas();
    bool sincronizando() const;
    // The 30-second sync timer while it runs; none while the till works alone.
    const QTimer* temporizadorSincronizacion() const;
    bool tieneCuenta() const;
    const std::optional<QString>& correo() const;
    // One sync pass, unless the till works alone or a pass is running; never fails: its outcome goes to
    // errorSincronizacion and ultimaSincronizacion.
    QFuture<void> sincronizarAhora();
    // The trimmed, non-blank "mensaje" text of a server's JSON answer; never fails.
    static std::optional<QString> mensajeDelServidor(const ErrorSincronizacion& error);
    // Whether the linked address is the cloud service's.
    bool enLaNube() const;
    // Links the till to the store server at the address as typed, with its link code and the till's name ("Caja"
    // when blank); once the store has users, only with `configurar`. Then starts the periodic sync and waits for a
    // first pass of its own, whose failure is left in errorSincronizacion. Failures are argument errors with the
    // user's sentence. With `huella`, only the server's certificate of that fingerprint is linked to (see
    // Sincronizador::vincular). When the store that answers is not the linked one (made again, or another store), it
    // stops before storing anything: vinculoPorConfirmar() holds what it would do, and the link is done only by
    // confirmarVinculo().
    QFuture<void> conectarServidor(const QString& codigo, const QString& direccion, const QString& nombre,
                                   const std::optional<QString>& huella = std::nullopt);
    // The link waiting for the person to accept the change of store, while one waits.
    const std::optional<VinculoPedido>& vinculoPorConfirmar() const;
    // Stores the link waiting (conectarServidor's steps after the link follow); nothing without one.
    QFuture<void> confirmarVinculo();
    // Forgets the link waiting: nothing of it was stored, and the till stays linked as it was.
    void descartarVinculo();
    // First use: links the till to an existing store, runs a first pass, names the business and the till, and loads
    // again; answers whether users came down. Users that came down make the join done; without them a failed first
    // pass fails with its sentence and leaves the link, and a later pass that brings them loads again by itself.
    QFuture<bool> unirseAServidor(const QString& codigo, const QString& direccion, const QString& nombreNegocio,
                                  const QString& nombreDispositivo);
    // Moves the store to the cloud with the code (trimmed, in capitals; asked of the signed-in account when empty):
    // a till alone links itself there, a till linked to a store server asks that server to move the whole store.
    QFuture<void> pasarALaNube(const QString& codigo);
    // Cloud account calls: failures are argument errors with the service's sentence.
    QFuture<void> registrarCuenta(const QString& email, const QString& nombre, const QString& password);
    QFuture<void> entrarCuenta(const QString& email, const QString& password);
    QFuture<void> olvideContrasena(const QString& email);
    QFuture<void> reenviarVerificacion();
    QFuture<CuentaCliente> perfilCuenta();
    // Signs this till out, even when the service cannot be reached.
    QFuture<void> salirDeCuenta();
    QFuture<void> borrarCuenta(const QString& password);
    // The synchroniser, built at its first use. Its calls block: run them on a worker (enTrabajador). Screens go
    // through the state's methods instead.
    Sincronizador& sincronizador();
    // The cloud account client, built at its first use; its calls block too.
    ServicioCuenta& cuenta();

    // ---- The catalogue as a whole (estado/productos.h) ----
    // The products that nothing on this till has used (see productosSinUsar).
    QFuture<QStringList> productosSinUsarEnEsteEquipo();
    // Deletes the products without use; a linked till first asks the server to remove them on every till and
    // deletes only those of them that the server removed. Needs `administrarCatalogo`. Answers how many were
    // deleted here. A server that cannot be reached, or answers an error, fails with its sentence and nothing is
    // deleted.
    QFuture<int> quitarProductosSinUsar();
    // Imports the chosen CSV file (UTF-8) for the logged-in user, in steps on the database thread so that the till
    // can sell in between; after each step `alAvanzar` gets the part of the file read (0 to 1) and the rows done, on
    // the user-interface thread. Answers the result, or the failure that stopped the import (what the steps before
    // it stored stays).
    QFuture<ResultadoImportacion> importarProductos(QByteArray archivo, bool actualizarExistentes,
                                                    std::function<void(double avance, int filas)> alAvanzar = {});

    // ---- Backups and updates (estado/respaldos.h) ----
    const std::optional<QString>& errorRespaldo() const;
    // The till's database file failed the quick check run after the start-up load.
    bool baseDanada() const;
    // What the owner must know of the file that keeps the highest folios this till gave: that its last write failed
    // (it is tried again, and no backup is restored until it is written), or that it held a number this till cannot
    // have given and was set aside at start-up. None when all is well.
    std::optional<QString> avisoFolios() const;
    // The newer version the last check found.
    const std::optional<VersionPublicada>& versionNueva() const;
    bool actualizacionPospuesta() const;
    // A backup into carpetaRespaldos: unless forced, only when one is due. Answers the file, or none (not due, or
    // failed: then errorRespaldo holds "No se pudo respaldar: …"). Never fails.
    QFuture<std::optional<QString>> respaldar(bool forzar = false);
    // The setting "carpeta_respaldos" when not empty, else "Respaldos POS" in the Documents folder.
    QFuture<QString> carpetaRespaldos();
    // Where report exports go: "Reportes POS" in the Documents folder (a test's folder in the tests).
    QString carpetaReportes() const;
    // Stores the backup folder for the logged-in user, who must hold `configurar`; then the listeners hear of it.
    QFuture<void> elegirCarpetaRespaldos(const QString& carpeta);
    // The time of the last backup, or none before the first.
    QFuture<std::optional<Instante>> ultimoRespaldo();
    // Checks a backup file on a worker: its number of sales, or the check's sentence ("El respaldo está dañado", "No
    // es un respaldo de esta app (…)"). The file itself is only read.
    QFuture<qint64> verificarRespaldo(const QString& archivo);
    // Puts the backup in place of the till's database file for the logged-in user, then stops the state (apagar):
    // the caller tells the person and ends the program with terminarProceso(0). The permission
    // (`administrarUsuarios`) and the backup are checked before the database is let go; after any failure the
    // database is open again, the program goes on, and the future gives the failure.
    QFuture<void> restaurar(const QString& archivo);
    // The till's database file.
    QString archivoBaseDatos() const;
    // Asks the downloads site for a newer version (any failure counts as none); true when one was found.
    QFuture<bool> revisarActualizacion();
    // Hides the update bar for the rest of the run.
    void posponerActualizacion();
    // Fetches the newer version's installer through descargarInstalador (refused before any request unless signed
    // with the build's key; within the download limits; checked against its digest), saves it with
    // guardarInstalador, starts it through the platform with kArgumentosInstalador and ends the program with 0.
    // `progreso` gets the part received (bytes over the announced size, 0 when that is 0, above 1 when more came)
    // on the user-interface thread, the latest of a burst of chunks once. Fails with the user's sentence ("No hay
    // versión nueva", the download's, or the platform's refusal), and then the program goes on: nothing is saved
    // unless digest and signature both matched, nor kept when the installer could not be started.
    QFuture<void> instalarActualizacion(std::function<void(double)> progreso);

    // ---- Product photos (estado/fotos.h) ----
    bool descargarFotos() const;
    // The photo cached for the product: its bytes, or none (not cached, or known to have none). Reads nothing.
    std::optional<QByteArray> fotoEnMemoria(const QString& productoId) const;
    // The product's photo: the cache, else the database; without one, its base-catalogue picture is queued for
    // download (when downloads are on, once a run). The answer, none included, is cached.
    QFuture<std::optional<QByteArray>> foto(const QString& productoId);
    // Stores (bytes) or removes (none) the product's photo with the session's permission, then caches the answer.
    QFuture<void> guardarFoto(const QString& productoId, std::optional<QByteArray> imagen);
    // Stores "descargar_fotos" as "si" or "no"; no permission needed. Downloads already queued go on.
    QFuture<void> cambiarDescargaFotos(bool descargar);
    // A base-catalogue entry's picture, shrunk, through the same queue and limits as the products' downloads; none
    // at once when downloads are off or the entry has no picture address. Stores nothing.
    QFuture<std::optional<QByteArray>> fotoDeCatalogo(const db::EntradaCatalogoBase& entrada);
    // Photo downloads running now (at most kDescargasFotosSimultaneas).
    int descargasActivas() const;

    // ---- End of the run ----
    // Ends the program (a restored backup, an installed update): waits for a running sync pass or backup, closes the
    // database and ends the event loop with the code.
    void terminarProceso(int codigo);
    // Stops the timers, waits for running work and stops the database thread; later calls fail. Idempotent.
    void apagar();
    // Waits until the work on the state's workers has finished (a print job, a sync pass, the update check).
    void esperarTrabajos();
    // The secret store (tokens) of the till.
    AlmacenSecretos& secretos();

signals:
    // The start-up load ended or failed: any field may have changed.
    void cargaCambio();
    // A login, a logout or the session rebuilt (the shift is read again with a login).
    void sesionCambio();
    // The shift opened or closed.
    void turnoCambio();
    // A business setting saved: ticket, preferences, scale, extra tax, theme.
    void ajustesCambio();
    // The link, a sync pass starting or ending, the outbox counts.
    void sincronizacionCambio();
    // The cloud account signed in or out.
    void cuentaCambio();
    // A photo saved, the download setting, a burst of finished downloads.
    void fotosCambio();
    // A product import ended or stopped; products without use removed.
    void productosCambio();
    // A backup's outcome, the backup folder, a damaged database file.
    void respaldoCambio();
    // A newer version found; the update bar put off.
    void actualizacionCambio();
    // Anything above: every change of shared state.
    void cambio();

private:
    friend struct AccesoPrueba;

    // Passes each room's notices on under the same name, each then as cambio().
    void cablear();
    // Loads again once a pass has brought the store's users to a till that joined without them.
    void terminarUnionPendiente();

    std::unique_ptr<NucleoEstado> m_nucleo;
    std::unique_ptr<SesionTurno> m_sesion;
    std::unique_ptr<ImpresionBascula> m_impresion;
    std::unique_ptr<Enlace> m_enlace;
    std::unique_ptr<Fotos> m_fotos;
    std::unique_ptr<RespaldosActualizaciones> m_respaldos;
    std::unique_ptr<ProductosEstado> m_productos;
    bool m_cargando = true;
    bool m_uniendo = false; // a join, or the load that finishes one, is running
    std::optional<QString> m_errorCarga;
};

// Whether the logged-in user (if any) holds the permission.
bool puede(const EstadoApp& estado, Permiso permiso);

} // namespace pos::app
