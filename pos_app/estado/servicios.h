#pragma once

// The state's private side for .cpp files: the store services, the database thread and the workers, and the
// templates that run work there (EstadoApp::bd, vigilar, enTrabajador). Headers outside the state never include it.

#include "catalogo/catalogo_base.h"
#include "catalogo/importacion.h"
#include "db/base_datos.h"
#include "db/hilo_base_datos.h"
#include "estado/estado.h"
#include "estado/opciones.h"
#include "reportes/reportes.h"
#include "servicios/caja.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"
#include "servicios/compras.h"
#include "servicios/folios.h"
#include "servicios/fotos.h"
#include "servicios/impuesto_adicional.h"
#include "servicios/inventario.h"
#include "servicios/kits.h"
#include "servicios/negocio.h"
#include "servicios/promociones.h"
#include "servicios/respaldos.h"
#include "servicios/usuarios.h"
#include "servicios/variantes.h"
#include "servicios/ventas.h"
#include "sync/almacen_secretos.h"
#include "tickets/servicio_tickets.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace pos::app {

// The till's database as a run opens it: the thread that owns the file, and the highest folios this till issued,
// kept beside the secrets ("folios.json") by a thread of their own.
struct BaseDeLaCaja {
    std::unique_ptr<db::HiloBaseDatos> hilo;
    std::shared_ptr<MarcasFolios> marcas;
};

// The start of a run, before the state exists: the thread that owns the till's database file, whose first job
// opens, creates or upgrades it and gives a new till its device id and series "A"; then the tokens an older version
// kept in the settings move to the secret store, and the folio counters go past the highest folios this till
// issued. A watch on the folio counters hands every new folio to the file's own thread, after its commit, so that
// no sale waits for the file. Waits for it all; its failure reaches the caller.
BaseDeLaCaja abrirBaseDeLaCaja(const QString& ruta, AlmacenSecretos& secretos);

// One instance of every store service over the till's one database, built in this order. They keep no state and
// are used on the database thread only: reach them through EstadoApp::bd.
struct Servicios {
    Servicios(db::BaseDatos& datos, const Reloj& reloj);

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
    ServicioVariantes variantes;
};

// What every room of the state shares: the options, the database thread with the services built on it, the secret
// store and the workers for blocking work. Owned by EstadoApp; the rooms hold a reference.
class NucleoEstado : public QObject {
    Q_OBJECT
public:
    NucleoEstado(BaseDeLaCaja base, QString archivoBaseDatos, AlmacenSecretos& secretos, OpcionesEstado opciones);
    ~NucleoEstado() override;

    // Runs f(Servicios&) on the database thread; the future gives its result or its failure.
    template <class F> auto bd(F f) -> QFuture<std::invoke_result_t<F, Servicios&>> {
        // servicios is built and used on the database thread only.
        return hilo->ejecutar([this, f = std::move(f)](db::BaseDatos&) mutable { return f(*servicios); });
    }
    // Runs f(Servicios&, db::BaseDatos&) on the database thread: for the state's own settings rows, which no
    // service keeps, and for the tests' checks of what was stored.
    template <class F> auto conDatos(F f) -> QFuture<std::invoke_result_t<F, Servicios&, db::BaseDatos&>> {
        return hilo->ejecutar([this, f = std::move(f)](db::BaseDatos& d) mutable { return f(*servicios, d); });
    }
    // Runs blocking work (a printer, the network) on a worker thread.
    template <class F> auto enTrabajador(F f) -> QFuture<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto promesa = nuevaPromesa<R>();
        trabajadores.start([promesa, f = std::move(f)]() mutable {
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
    template <class F, class A> void vigilar(QSet<QString> tablas, QObject* receptor, F leer, A alLeer);

    OpcionesEstado opciones;
    std::unique_ptr<db::HiloBaseDatos> hilo;
    AlmacenSecretos& secretos;
    std::unique_ptr<Servicios> servicios;
    std::shared_ptr<MarcasFolios> marcas;
    QString archivoBaseDatos;
    QThreadPool trabajadores;
    bool apagado = false;
};

template <class F, class A> void NucleoEstado::vigilar(QSet<QString> tablas, QObject* receptor, F leer, A alLeer) {
    // leer takes the services, or the services and the database for a read of the state's own rows.
    constexpr bool conBase = std::is_invocable_v<F&, Servicios&, db::BaseDatos&>;
    using R = decltype([]() {
        if constexpr (conBase) {
            return std::type_identity<std::invoke_result_t<F&, Servicios&, db::BaseDatos&>>();
        } else {
            return std::type_identity<std::invoke_result_t<F&, Servicios&>>();
        }
    }())::type;
    QPointer<QObject> guardia(receptor);
    auto entrega = std::make_shared<A>(std::move(alLeer));
    const int id =
        hilo->vigilar(std::move(tablas), [this, guardia, entrega, leer = std::move(leer)](db::BaseDatos& d) mutable {
            std::optional<R> resultado;
            try {
                if constexpr (conBase) {
                    resultado.emplace(leer(*servicios, d));
                } else {
                    resultado.emplace(leer(*servicios));
                }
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
        if (!apagado) {
            hilo->dejarDeVigilar(id);
        }
    });
}

template <class F> auto EstadoApp::bd(F f) -> QFuture<std::invoke_result_t<F, Servicios&>> {
    return m_nucleo->bd(std::move(f));
}

template <class F> auto EstadoApp::enTrabajador(F f) -> QFuture<std::invoke_result_t<F>> {
    return m_nucleo->enTrabajador(std::move(f));
}

template <class F, class A> void EstadoApp::vigilar(QSet<QString> tablas, QObject* receptor, F leer, A alLeer) {
    m_nucleo->vigilar(std::move(tablas), receptor, std::move(leer), std::move(alLeer));
}

} // namespace pos::app
