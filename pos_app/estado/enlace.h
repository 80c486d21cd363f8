#pragma once

#include "cuentas/cuenta.h"
#include "estado/sesion_turno.h"
#include "servicios/bandeja.h"
#include "sync/sincronizador.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace pos::app {

// The state's room for what reaches beyond the till: the link to a store server or the cloud, the periodic sync
// and its passes, and the cloud account. Its notices: sincronizacionCambio (the link, a pass starting or ending, the
// outbox counts) and cuentaCambio (signed in or out).
class Enlace : public QObject {
    Q_OBJECT
public:
    Enlace(NucleoEstado& nucleo, const SesionTurno& sesion);

    const std::optional<QString>& servidorUrl() const { return m_servidorUrl; }
    const std::optional<QString>& huellaServidor() const { return m_huellaServidor; }
    const QString& serie() const { return m_serie; }
    const std::optional<QDateTime>& ultimaSincronizacion() const { return m_ultimaSincronizacion; }
    const std::optional<QString>& errorSincronizacion() const { return m_errorSincronizacion; }
    const std::optional<QString>& huellaErrorSincronizacion() const { return m_huellaError; }
    const HistorialSincronizacion& historialSincronizacion() const { return m_historial; }
    qint64 pendientes() const { return m_pendientes; }
    qint64 apartadas() const { return m_apartadas; }
    qint64 reenviosPorRespaldo() const { return m_reenviosPorRespaldo; }
    const VentasDeOtrasTiendas& ventasDeOtrasTiendas() const { return m_ventasDeOtrasTiendas; }
    const std::vector<EsperaEnOtraTienda>& esperanEnOtrasTiendas() const { return m_esperanEnOtras; }
    const QStringList& existenciasDistintas() const { return m_existenciasDistintas; }
    const std::optional<RecibidasPorLaVinculada>& recibidasSinReconocer() const { return m_recibidasSinReconocer; }
    const std::optional<QString>& motivoApartadas() const { return m_motivoApartadas; }
    bool sincronizando() const { return m_sincronizando; }
    const QTimer* temporizadorSincronizacion() const { return m_temporizador; }
    bool tieneCuenta() const { return m_tieneCuenta; }
    const std::optional<QString>& correo() const { return m_correo; }

    Sincronizador& sincronizador();
    ServicioCuenta& cuenta();

    // The link state: the address, the pinned fingerprint, the series, the outbox counts and the passes' history. No
    // notice.
    QFuture<void> leerEstadoServidor();
    // From now on a linked till's outbox is counted again after every commit that writes it, outside the working
    // part of a pass; a new count outside a pass is a sincronizacionCambio. Once per run; the load starts it.
    void vigilarBandeja();
    // Whether the till has an account signed in, and its e-mail. No notice.
    QFuture<void> leerCuenta();
    void iniciarSincronizacion();
    QFuture<void> sincronizarAhora();
    bool enLaNube() const;
    QFuture<void> conectarServidor(const QString& codigo, const QString& direccion, const QString& nombre,
                                   const std::optional<QString>& huella = std::nullopt);
    const std::optional<VinculoPedido>& vinculoPorConfirmar() const { return m_porConfirmar; }
    QFuture<void> confirmarVinculo();
    void descartarVinculo();
    // Links to a store server (unless an earlier try left the link: then only a pass runs), runs a first pass and
    // stores the business's and the till's names. The join is done once the store's users are here, whatever the
    // pass said; without them a failed pass fails with its sentence and leaves the link. The caller loads again.
    QFuture<void> unirseAServidor(const QString& codigo, const QString& direccion, const QString& nombreNegocio,
                                  const QString& nombreDispositivo);
    QFuture<void> pasarALaNube(const QString& codigo);
    QFuture<void> reenviarApartadas();

    QFuture<void> registrarCuenta(const QString& email, const QString& nombre, const QString& password);
    QFuture<void> entrarCuenta(const QString& email, const QString& password);
    QFuture<void> olvideContrasena(const QString& email);
    QFuture<void> reenviarVerificacion();
    QFuture<CuentaCliente> perfilCuenta();
    QFuture<void> salirDeCuenta();
    QFuture<void> borrarCuenta(const QString& password);

    // Stops the sync timer.
    void detener();

signals:
    void sincronizacionCambio();
    void cuentaCambio();

private:
    // Whether commits count the outbox now (see m_contarBandeja).
    void ajustarConteo();
    // Stores a link asked for (Sincronizador::aplicarVinculo), then starts the sync and its first pass.
    QFuture<void> aplicarVinculo(VinculoPedido pedido);
    // A sync pass of the caller's own: waits for a running one to end first.
    QFuture<void> pasadaPropia();
    // Runs an account call on a worker; an account failure becomes an argument error with its sentence (one that
    // asks to sign in again first re-reads the account state and notifies).
    template <class F> auto conCuenta(F f) -> QFuture<std::invoke_result_t<F, ServicioCuenta&>>;
    // Runs the account call, reads the account state again and notifies.
    QFuture<void> cuentaYAviso(QFuture<void> llamada);

    NucleoEstado& m_nucleo;
    const SesionTurno& m_sesion;
    std::unique_ptr<Sincronizador> m_sincronizador;
    std::unique_ptr<ServicioCuenta> m_cuenta;
    QPointer<QTimer> m_temporizador;
    std::optional<QString> m_servidorUrl;
    std::optional<QString> m_huellaServidor;
    QString m_serie = QStringLiteral("A");
    std::optional<QDateTime> m_ultimaSincronizacion;
    std::optional<QString> m_errorSincronizacion;
    std::optional<QString> m_huellaError; // the certificate the failed pass met, when another one answered
    HistorialSincronizacion m_historial;
    QFuture<void> m_pasada; // the running sync pass, while sincronizando
    qint64 m_pendientes = 0;
    qint64 m_apartadas = 0;
    qint64 m_reenviosPorRespaldo = 0;
    VentasDeOtrasTiendas m_ventasDeOtrasTiendas;
    std::vector<EsperaEnOtraTienda> m_esperanEnOtras;
    QStringList m_existenciasDistintas;
    // The rows waiting for the linked store (never sent, not set aside) and those waiting for a store made again in
    // its place, which go to it: m_pendientes is their sum.
    qint64 m_sinEnviar = 0;
    qint64 m_paraLaVinculada = 0;
    // While the server does not know the till (401): what the till sent the linked store, which it may have lost.
    std::optional<RecibidasPorLaVinculada> m_recibidasSinReconocer;
    std::optional<QString> m_motivoApartadas;
    bool m_sincronizando = false;
    bool m_vigilandoBandeja = false;
    bool m_pasadaTrabajando = false; // a pass is uploading or downloading (not yet reading the state again)
    // Whether a commit that writes the outbox counts it: linked, and no pass working. Read on the database thread.
    std::shared_ptr<std::atomic<bool>> m_contarBandeja = std::make_shared<std::atomic<bool>>(false);
    bool m_tieneCuenta = false;
    std::optional<QString> m_correo;
    std::optional<VinculoPedido> m_porConfirmar; // a link waiting for the person to accept the change of store
};

} // namespace pos::app
