#pragma once

#include "bascula/config_bascula.h"
#include "db/tablas_usuarios.h"
#include "dominio/sesion.h"
#include "estado/servicios.h"
#include "servicios/impuesto_adicional.h"
#include "servicios/negocio.h"
#include "tickets/config_ticket.h"

#include <QObject>

#include <optional>

namespace pos::app {

// The business settings the screens show, read by the start-up load in this order.
struct AjustesNegocio {
    bool hayUsuarios = false;
    QString nombreNegocio;
    std::optional<db::Turno> turno;
    ConfigTicket configTicket;
    ConfigBascula configBascula;
    PreferenciasNegocio preferencias;
    ImpuestoAdicional impuestoAdicional;
    ModoTema tema = ModoTema::sistema;
};

// The state's room for who works and where: the logged-in session, the open shift and the cached business
// settings. Every change ends with one notice: sesionCambio (a login, a logout, the session rebuilt; the shift is
// read again with a login), turnoCambio (the shift opened or closed) or ajustesCambio (a setting saved).
class SesionTurno : public QObject {
    Q_OBJECT
public:
    explicit SesionTurno(NucleoEstado& nucleo);

    const AjustesNegocio& ajustes() const { return m_ajustes; }
    const std::optional<Sesion>& sesion() const { return m_sesion; }
    // Reads the settings on the database thread, as the start-up load does.
    static AjustesNegocio leerAjustes(Servicios& s, db::BaseDatos& datos);
    // Takes the start-up load's reading; the load gives its own notice.
    void ponerAjustes(AjustesNegocio ajustes) { m_ajustes = std::move(ajustes); }

    QFuture<bool> entrar(const QString& pin);
    void salir();
    QFuture<void> recargarSesion();
    QFuture<void> abrirCaja(qint64 fondoInicial);
    QFuture<CorteCaja> cerrarCaja(qint64 efectivoContado);
    // Stores a new store's owner, ticket head and preferences, all or nothing; the caller loads again.
    QFuture<void> configurarNegocio(const QString& direccion, const QString& nombreDueno, const QString& nombreNegocio,
                                    const QString& pin, const PreferenciasNegocio& preferencias,
                                    const QString& sucursal, const QString& telefono);

    QFuture<void> guardarConfigTicket(const ConfigTicket& config);
    QFuture<void> guardarPreferencias(const PreferenciasNegocio& preferencias);
    QFuture<void> guardarConfigBascula(const ConfigBascula& config);
    QFuture<void> guardarImpuestoAdicional(const ImpuestoAdicional& impuesto);
    QFuture<void> cambiarTema(ModoTema tema);

    // Runs f(Servicios&, const Sesion&) on the database thread for the logged-in user; with nobody logged in it fails
    // at once with "Inicia sesión primero".
    template <class F> auto conSesion(F f) -> QFuture<std::invoke_result_t<F, Servicios&, const Sesion&>> {
        using R = std::invoke_result_t<F, Servicios&, const Sesion&>;
        if (!m_sesion) {
            return fallido<R>(ErrorEstado(kIniciaSesion));
        }
        return m_nucleo.bd([f = std::move(f), sesion = *m_sesion](Servicios& s) mutable { return f(s, sesion); });
    }

signals:
    void sesionCambio();
    void turnoCambio();
    void ajustesCambio();

private:
    // Saves a setting for the logged-in user with f(Servicios&, db::BaseDatos&, const Sesion&), which answers it
    // read back; that goes into the cached field, then ajustesCambio. A failed save changes nothing.
    template <class T, class F> QFuture<void> guardarAjuste(T AjustesNegocio::*campo, F f);

    NucleoEstado& m_nucleo;
    AjustesNegocio m_ajustes;
    std::optional<Sesion> m_sesion;
};

} // namespace pos::app
