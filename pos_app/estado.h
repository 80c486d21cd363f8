#pragma once

#include "actualizaciones/actualizaciones.h"
#include "bascula/config_bascula.h"
#include "bascula/lectura.h"
#include "catalogo/catalogo_base.h"
#include "catalogo/importacion.h"
#include "cuentas/cuenta.h"
#include "db/base_datos.h"
#include "db/hilo_base_datos.h"
#include "dominio/codigo.h"
#include "dominio/fechas.h"
#include "dominio/sesion.h"
#include "reportes/reportes.h"
#include "servicios/caja.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"
#include "servicios/compras.h"
#include "servicios/fotos.h"
#include "servicios/impuesto_adicional.h"
#include "servicios/inventario.h"
#include "servicios/kits.h"
#include "servicios/negocio.h"
#include "servicios/promociones.h"
#include "servicios/respaldos.h"
#include "servicios/usuarios.h"
#include "servicios/ventas.h"
#include "sync/almacen_secretos.h"
#include "sync/cliente_http.h"
#include "sync/sincronizador.h"
#include "tickets/config_ticket.h"
#include "tickets/impresora.h"
#include "tickets/servicio_tickets.h"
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
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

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

// Catalogue photo downloads: how many run at once, the largest body taken, and the limits of one download
// (connection 10 s, at most 20 s without a byte: for the answer's head and between two chunks of the body).
inline constexpr int kDescargasFotosSimultaneas = 3;
inline constexpr qint64 kMaxBytesDescargaFoto = 5'242'880;
inline const LimitesHttp kLimitesDescargaFoto{
    .conexion = std::chrono::seconds(10), .sinDatos = std::chrono::seconds(20), .maxBytes = kMaxBytesDescargaFoto};

// The start of a run, before the state exists: the thread that owns the till's database file, whose first job
// opens, creates or upgrades it and gives a new till its device id and series "A"; then the tokens an older version
// kept in the settings move to the secret store. Waits for both; their failure reaches the caller.
std::unique_ptr<db::HiloBaseDatos> abrirBaseDeLaCaja(const QString& ruta, AlmacenSecretos& secretos);

// One instance of every store service over the till's one database, built in this order. They keep no state and
// are used on the database thread only: reach them through EstadoApp::bd. `datos` is there for the few screens
// that read a table directly; they only read.
struct Servicios {
    Servicios(db::BaseDatos& datos, const Reloj& reloj);

    db::BaseDatos& datos;
    ServicioUsuarios usuarios;
    ServicioCaja caja;
    ServicioVentas ventas;
    ServicioCatalogo catalogo;
    ServicioInventario inventario;
    ServicioTickets tickets;
    ServicioCompras compras;
    ServicioClientes clientes;
    ServicioReportes reportes;
    ServicioPromociones promociones;
    ServicioKits kits;
    ServicioCatalogoBase catalogoBase;
    ServicioRespaldos respaldos;
    ServicioFotos fotos;
};

// The two tables the sale screen reads itself, on the database thread: the product's lots that expire on `desde`
// (YYYY-MM-DD) or later, by expiry; and whether a code is the barcode of some product, active or not.
std::vector<db::Lote> lotesDesde(db::BaseDatos& datos, const QString& productoId, const QString& desde);
bool esCodigoDeProducto(db::BaseDatos& datos, const QString& codigo);
// The products the stock screen lists, read on the database thread: active, no kits, carrying stock; those whose
// name holds the text or whose barcode is exactly it ("%" and "_" dropped, blanks around trimmed), or, for an empty
// text, those with a price; by name, without limit.
std::vector<db::Producto> productosConExistencia(db::BaseDatos& datos, const QString& texto);

// A store server's address as the link takes it: `conEsquema` is the trimmed text with the scheme it was given
// (http:// for an address of the shop's network typed without one, https:// for any other), `base` the same ending
// in "/".
struct DireccionServidor {
    QString conEsquema;
    QString base;
};
// Fails with an argument error carrying the user's sentence: blank, not an address with a host, or plain http to a
// host outside the shop's network.
DireccionServidor normalizarDireccionServidor(const QString& tecleada);
// A link or move code: four or more ASCII letters, digits or "_".
bool codigoDeVinculoValido(const QString& codigo);

// The installer runs silently, without its first page, without a cancel button, and closes what uses its files.
inline const QStringList kArgumentosInstalador{QStringLiteral("/SILENT"), QStringLiteral("/SP-"),
                                               QStringLiteral("/NOCANCEL"), QStringLiteral("/CLOSEAPPLICATIONS")};

// What the state is built with besides the database; the defaults are the program's.
struct OpcionesEstado {
    Reloj reloj = relojDelSistema;
    // The source of the base catalogue's text; runs on a worker. Default: the shipped asset in the data folder.
    std::function<std::optional<QString>()> lectorCatalogo;
    // The user's Documents folder, under which the default backup folder lies.
    QString carpetaDocumentos;
    OpcionesSincronizador sincronizador{};
    OpcionesCuenta cuenta{};
    OpcionesActualizacion actualizacion{};
    std::chrono::milliseconds intervaloSincronizacion{30000};
    // The last step of terminarProceso: ends the event loop with the code. Tests record it instead.
    std::function<void(int)> finalizar;
    // The image service catalogue photos come from (its address takes the place of kServidorImagenes), and the
    // limits of one photo download.
    QString servidorImagenes = kServidorImagenes;
    LimitesHttp limitesFotos = kLimitesDescargaFoto;
    // The runner's file chooser, URL opener and share facility (not owned; it outlives the state).
    Plataforma* plataforma = nullptr;
};

// The application state of a run: it owns the database thread and every service, caches the settings that the
// screens show, and holds the logged-in session, the open shift and the sync status. Screens read its fields on the
// user-interface thread and call its methods for everything that changes shared state; every such method ends by
// emitting cambio(), after which the router and every screen read the state again. Methods that reach the database,
// the network, a printer or the scale return at once and finish their future later: database work runs on the
// database thread, blocking work on a worker, never on the user-interface thread.
class EstadoApp : public QObject {
    Q_OBJECT
public:
    // Takes the database thread of the till's file `archivoBaseDatos` (already started: see abrirBaseDeLaCaja) and
    // the secret store. Reads nothing yet.
    EstadoApp(std::unique_ptr<db::HiloBaseDatos> hilo, QString archivoBaseDatos, AlmacenSecretos& secretos,
              OpcionesEstado opciones = {});
    ~EstadoApp() override;
    EstadoApp(const EstadoApp&) = delete;
    EstadoApp& operator=(const EstadoApp&) = delete;

    // Runs f(Servicios&) on the database thread; the future gives its result or its failure.
    template <class F> auto bd(F f) -> QFuture<std::invoke_result_t<F, Servicios&>> {
        // m_servicios is built and used on the database thread only.
        return m_hilo->ejecutar([this, f = std::move(f)](db::BaseDatos&) mutable { return f(*m_servicios); });
    }
    // Runs blocking work (a printer, the network) on a worker thread of the state.
    template <class F> auto enTrabajador(F f) -> QFuture<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto promesa = nuevaPromesa<R>();
        m_trabajadores.start([promesa, f = std::move(f)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    f();
                } else {
                    promesa->addResult(f());
                }
            } catch (...) {
                promesa->setException(std::current_exception());
            }
            promesa->finish();
        });
        return promesa->future();
    }

    const Reloj& reloj() const { return m_opciones.reloj; }
    // What the screens use of the operating system: choosers, URLs, sharing.
    Plataforma& plataforma() const;

    // ---- Cached state, read on the user-interface thread ----
    bool cargando() const { return m_cargando; }
    // The text of the failure that stopped the start-up load; the loading page offers "Reintentar".
    const std::optional<QString>& errorCarga() const { return m_errorCarga; }
    bool hayUsuarios() const { return m_ajustes.hayUsuarios; }
    const QString& nombreNegocio() const { return m_ajustes.nombreNegocio; }
    const std::optional<Sesion>& sesion() const { return m_sesion; }
    const std::optional<db::Turno>& turno() const { return m_ajustes.turno; }
    const ConfigTicket& configTicket() const { return m_ajustes.configTicket; }
    const ConfigBascula& configBascula() const { return m_ajustes.configBascula; }
    const PreferenciasNegocio& preferencias() const { return m_ajustes.preferencias; }
    const ImpuestoAdicional& impuestoAdicional() const { return m_ajustes.impuestoAdicional; }
    bool descargarFotos() const { return m_ajustes.descargarFotos; }
    ModoTema tema() const { return m_ajustes.tema; }
    const std::optional<QString>& errorRespaldo() const { return m_errorRespaldo; }
    // The till's database file failed the quick check run after the start-up load.
    bool baseDanada() const { return m_baseDanada; }
    bool tieneCuenta() const { return m_tieneCuenta; }
    const std::optional<QString>& correo() const { return m_correo; }
    // The newer version the last check found.
    const std::optional<VersionPublicada>& versionNueva() const { return m_versionNueva; }
    bool actualizacionPospuesta() const { return m_actualizacionPospuesta; }
    const std::optional<QString>& servidorUrl() const { return m_servidorUrl; }
    const QString& serie() const { return m_serie; }
    const std::optional<QDateTime>& ultimaSincronizacion() const { return m_ultimaSincronizacion; }
    const std::optional<QString>& errorSincronizacion() const { return m_errorSincronizacion; }
    qint64 pendientes() const { return m_pendientes; }
    // Outbox rows the server refused on their own: set aside, never sent again; the reason of the latest.
    qint64 apartadas() const { return m_apartadas; }
    const std::optional<QString>& motivoApartadas() const { return m_motivoApartadas; }
    bool sincronizando() const { return m_sincronizando; }
    // The 30-second sync timer while it runs; none while the till works alone.
    const QTimer* temporizadorSincronizacion() const { return m_temporizador; }

    // ---- Start-up ----
    // The start-up load: the settings the screens show, then (not awaited) the base catalogue, a backup when one
    // is due, the link state, the update check and the sync timer. Runs again after the first-use setup.
    QFuture<void> cargar();
    // Loads the base catalogue from `lectorCatalogo` (when it yields a text).
    QFuture<void> prepararCatalogoBase();

    // ---- Login and shift ----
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

    // ---- Printing and scale ----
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

    // ---- Settings (need a login with `configurar`, except the theme) ----
    QFuture<void> guardarConfigTicket(const ConfigTicket& config);
    QFuture<void> guardarPreferencias(const PreferenciasNegocio& preferencias);
    QFuture<void> guardarConfigBascula(const ConfigBascula& config);
    QFuture<void> guardarImpuestoAdicional(const ImpuestoAdicional& impuesto);
    QFuture<void> cambiarTema(ModoTema tema);

    // ---- Sync ----
    // One sync pass, unless the till works alone or a pass is running; never fails: its outcome goes to
    // errorSincronizacion and ultimaSincronizacion.
    QFuture<void> sincronizarAhora();
    // The trimmed, non-blank "mensaje" text of a server's JSON answer; never fails.
    static std::optional<QString> mensajeDelServidor(const ErrorSincronizacion& error);

    // ---- Products without use ----
    // The products that nothing on this till has used (see productosSinUsar).
    QFuture<QStringList> productosSinUsarEnEsteEquipo();
    // Deletes the products without use; a linked till first asks the server to remove them on every till and
    // deletes only those of them that the server removed. Needs `administrarCatalogo`. Answers how many were
    // deleted here. A server that cannot be reached, or answers an error, fails with its sentence and nothing is
    // deleted.
    QFuture<int> quitarProductosSinUsar();

    // ---- Product import ----
    // Imports the chosen CSV file (UTF-8) for the logged-in user, in steps on the database thread so that the till
    // can sell in between; after each step `alAvanzar` gets the part of the file read (0 to 1) and the rows done, on
    // the user-interface thread. Answers the result, or the failure that stopped the import (what the steps before
    // it stored stays).
    QFuture<ResultadoImportacion> importarProductos(QByteArray archivo, bool actualizarExistentes,
                                                    std::function<void(double avance, int filas)> alAvanzar = {});
    // ---- Links: a store server, the first-use join, the cloud (estado_enlace.cpp) ----
    // The fingerprint of the certificate pinned when the till was linked over https; none otherwise.
    const std::optional<QString>& huellaServidor() const { return m_huellaServidor; }
    // Whether the linked address is the cloud service's.
    bool enLaNube() const;
    // Links the till to the store server at the address as typed, with its link code and the till's name ("Caja"
    // when blank); once the store has users, only with `configurar`. Then starts the periodic sync and waits for a
    // first pass of its own, whose failure is left in errorSincronizacion. Failures are argument errors with the
    // user's sentence.
    QFuture<void> conectarServidor(const QString& codigo, const QString& direccion, const QString& nombre);
    // First use: links the till to an existing store, runs a first pass, names the business and the till, and loads
    // again; answers whether users came down. A failed first pass fails with its sentence and leaves the link.
    QFuture<bool> unirseAServidor(const QString& codigo, const QString& direccion, const QString& nombreNegocio,
                                  const QString& nombreDispositivo);
    // Moves the store to the cloud with the code (trimmed, in capitals; asked of the signed-in account when empty):
    // a till alone links itself there, a till linked to a store server asks that server to move the whole store.
    QFuture<void> pasarALaNube(const QString& codigo);

    // ---- Cloud account (estado_enlace.cpp): failures are argument errors with the service's sentence ----
    QFuture<void> registrarCuenta(const QString& email, const QString& nombre, const QString& password);
    QFuture<void> entrarCuenta(const QString& email, const QString& password);
    QFuture<void> olvideContrasena(const QString& email);
    QFuture<void> reenviarVerificacion();
    QFuture<CuentaCliente> perfilCuenta();
    // Signs this till out, even when the service cannot be reached.
    QFuture<void> salirDeCuenta();
    QFuture<void> borrarCuenta(const QString& password);

    // ---- Backups and updates ----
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
    // Puts the backup in place of the till's database file for the logged-in user, then ends the program with 0.
    // The permission (`administrarUsuarios`) and the backup are checked before the database is let go; after any
    // failure the database is open again, the program goes on, and the future gives the failure.
    QFuture<void> restaurar(const QString& archivo);
    // The till's database file.
    QString archivoBaseDatos() const { return m_archivoBaseDatos; }
    // Asks the downloads site for a newer version (any failure counts as none); true when one was found.
    QFuture<bool> revisarActualizacion();
    // Hides the update bar for the rest of the run.
    void posponerActualizacion();

    // ---- Installing an update (estado_actualizacion.cpp) ----
    // Fetches the newer version's installer through descargarInstalador (refused before any request unless signed
    // with the build's key; within the download limits; checked against its digest), saves it with
    // guardarInstalador, starts it through the platform with kArgumentosInstalador and ends the program with 0.
    // `progreso` gets the part received (bytes over the announced size, 0 when that is 0, above 1 when more came)
    // on the user-interface thread, the latest of a burst of chunks once. Fails with the user's sentence ("No hay
    // versión nueva", the download's, or the platform's refusal), and then the program goes on: nothing is saved
    // unless digest and signature both matched, nor kept when the installer could not be started.
    QFuture<void> instalarActualizacion(std::function<void(double)> progreso);

    // ---- Product photos ----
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
    int descargasActivas() const { return m_descargasActivas; }

    // Ends the program (a restored backup, an installed update): waits for a running sync pass or backup, closes the
    // database and ends the event loop with the code.
    void terminarProceso(int codigo);
    // Stops the timers, waits for running work and stops the database thread; later calls fail. Idempotent.
    void apagar();
    // Waits until the work on the state's workers has finished (a print job, a sync pass, the update check).
    void esperarTrabajos() { m_trabajadores.waitForDone(); }

    // The secret store (tokens) of the till.
    AlmacenSecretos& secretos() { return m_secretos; }

    // The synchroniser, built at its first use. Its calls block: run them on a worker (enTrabajador). Screens go
    // through the state's methods instead.
    Sincronizador& sincronizador();
    // The cloud account client, built at its first use; its calls block too.
    ServicioCuenta& cuenta();

    // A watched read for a screen: leer(Servicios&) runs on the database thread now and again after every commit
    // that wrote one of `tablas`; each answer reaches alLeer on the user-interface thread while `receptor` lives, and
    // the watch ends when the receptor dies. A read that fails is skipped.
    template <class F, class A> void vigilar(QSet<QString> tablas, QObject* receptor, F leer, A alLeer);

signals:
    // Every change of shared state.
    void cambio();

private:
    // What the start-up load reads first, in its order, on the database thread; the methods below keep it up to date.
    struct Ajustes {
        bool hayUsuarios = false;
        QString nombreNegocio;
        std::optional<db::Turno> turno;
        ConfigTicket configTicket;
        ConfigBascula configBascula;
        PreferenciasNegocio preferencias;
        ImpuestoAdicional impuestoAdicional;
        bool descargarFotos = true;
        ModoTema tema = ModoTema::sistema;
    };

    // Prints the bytes made by f(Servicios&, const ConfigTicket&) on the configured printer, if any; any printing
    // failure is answered as its text.
    QFuture<std::optional<QString>> imprimirTicket(std::function<QByteArray(Servicios&, const ConfigTicket&)> bytes);
    // Runs f(Servicios&, const Sesion&) on the database thread for the logged-in user; with nobody logged in it fails
    // at once with "Inicia sesión primero".
    template <class F> auto conSesion(F f) -> QFuture<std::invoke_result_t<F, Servicios&, const Sesion&>>;
    // Saves a setting for the logged-in user with f(Servicios&, const Sesion&), which answers it read back; that
    // goes into the cached field, then the listeners hear of it. A failed save changes nothing.
    template <class T, class F> QFuture<void> guardarAjuste(T Ajustes::*campo, F f);
    void iniciarSincronizacion();
    void importarPaso(std::shared_ptr<ImportacionProductos> importacion,
                      std::shared_ptr<QPromise<ResultadoImportacion>> promesa,
                      std::function<void(double, int)> alAvanzar);
    QFuture<void> leerEstadoServidor();
    QFuture<void> leerCuenta();
    // The quick check of the database file, on the database thread; a damaged file sets baseDanada.
    void revisarBase();
    // A sync pass of the caller's own: waits for a running one to end first.
    QFuture<void> pasadaPropia();
    // Runs an account call on a worker; an account failure becomes an argument error with its sentence (one that
    // asks to sign in again first re-reads the account state and notifies).
    template <class F> auto conCuenta(F f) -> QFuture<std::invoke_result_t<F, ServicioCuenta&>>;
    void notificar();
    void pedirFotoCatalogo(const QString& productoId);
    void iniciarDescargas();
    QFuture<void> descargarFotoCatalogo(const QString& productoId);
    QFuture<std::optional<QByteArray>> descargarImagen(const QString& url);

    OpcionesEstado m_opciones;
    std::unique_ptr<db::HiloBaseDatos> m_hilo;
    AlmacenSecretos& m_secretos;
    std::unique_ptr<Servicios> m_servicios;
    QString m_archivoBaseDatos;
    QThreadPool m_trabajadores;
    std::unique_ptr<Sincronizador> m_sincronizador;
    std::unique_ptr<ServicioCuenta> m_cuenta;
    QPointer<QTimer> m_temporizador;
    bool m_apagado = false;

    bool m_cargando = true;
    std::optional<QString> m_errorCarga;
    Ajustes m_ajustes;
    std::optional<Sesion> m_sesion;
    std::optional<QString> m_errorRespaldo;
    bool m_baseDanada = false;
    bool m_tieneCuenta = false;
    std::optional<QString> m_correo;
    std::optional<VersionPublicada> m_versionNueva;
    bool m_actualizacionPospuesta = false;
    std::optional<QString> m_servidorUrl;
    QString m_serie = QStringLiteral("A");
    std::optional<QDateTime> m_ultimaSincronizacion;
    std::optional<QString> m_errorSincronizacion;
    std::optional<QString> m_huellaServidor;
    QFuture<void> m_pasada; // the running sync pass, while sincronizando
    qint64 m_pendientes = 0;
    qint64 m_apartadas = 0;
    std::optional<QString> m_motivoApartadas;
    bool m_sincronizando = false;
    QList<QPointer<QThread>> m_hilosBascula;

    // Photos: the cache (none cached too), the ids with a stored photo once read, the products already requested
    // this run, the queue of downloads not started, and the one pending notice of a burst of finished downloads.
    QHash<QString, std::optional<QByteArray>> m_cacheFotos;
    std::optional<QSet<QString>> m_idsConFoto;
    QSet<QString> m_fotosPedidas;
    std::deque<std::function<QFuture<void>()>> m_colaFotos;
    int m_descargasActivas = 0;
    QTimer m_avisoFotos;
    QThreadPool m_hilosFotos;
};

template <class F, class A> void EstadoApp::vigilar(QSet<QString> tablas, QObject* receptor, F leer, A alLeer) {
    using R = std::invoke_result_t<F, Servicios&>;
    QPointer<QObject> guardia(receptor);
    auto entrega = std::make_shared<A>(std::move(alLeer));
    const int id =
        m_hilo->vigilar(std::move(tablas), [this, guardia, entrega, leer = std::move(leer)](db::BaseDatos&) mutable {
            std::optional<R> resultado;
            try {
                resultado.emplace(leer(*m_servicios));
            } catch (...) {
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guardia, entrega, valor = std::move(*resultado)]() mutable {
                    if (guardia) {
                        (*entrega)(std::move(valor));
                    }
                },
                Qt::QueuedConnection);
        });
    connect(receptor, &QObject::destroyed, this, [this, id] {
        if (!m_apagado) {
            m_hilo->dejarDeVigilar(id);
        }
    });
}

} // namespace pos::app
