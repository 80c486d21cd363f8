#include "estado/estado.h"

#include "estado/enlace.h"
#include "estado/fotos.h"
#include "estado/impresion_bascula.h"
#include "estado/productos.h"
#include "estado/respaldos.h"
#include "estado/servicios.h"
#include "estado/sesion_turno.h"
#include "servicios/dispositivo.h"
#include "servicios/folios.h"
#include "sync/tiendas_de_caja.h"
#include "widgets/formato.h"

#include <QCoreApplication>
#include <QDir>

namespace pos::app {

Servicios::Servicios(db::BaseDatos& d, const Reloj& reloj)
    : usuarios(d, reloj, kIteracionesPin), caja(d, reloj), ventas(d, reloj), catalogo(d, reloj), inventario(d, reloj),
      tickets(d, reloj), compras(d, reloj), clientes(d, reloj), reportes(d, reloj), promociones(d, reloj),
      kits(d, reloj), catalogoBase(d), respaldos(d, reloj, 14), fotos(d, reloj), variantes(d, reloj) {}

BaseDeLaCaja abrirBaseDeLaCaja(const QString& ruta, AlmacenSecretos& secretos) {
    BaseDeLaCaja base{std::make_unique<db::HiloBaseDatos>(std::make_unique<db::BaseDatos>(ruta)),
                      std::make_shared<MarcasFolios>(QDir(secretos.carpeta()).filePath(QStringLiteral("folios.json")))};
    // The first statement opens, creates or upgrades the file; a new till gets its device id and series "A".
    // Tokens an older version kept in the settings move to the secret store before anything reads them, and the
    // stores it kept in settings of their own become the stores the till remembers.
    // The folios go on past the highest this till ever issued, kept outside the database file (which a restore may
    // put back older). Every commit that gives one hands it to the file's own thread, in a job right after it: the
    // sale's answer never waits for the file, and a restore writes the file itself before it lets the database go.
    auto marcas = base.marcas;
    base.hilo
        ->ejecutar([&secretos, marcas](db::BaseDatos& d) {
            inicializarDispositivo(d);
            migrarSecretos(d, secretos);
            migrarTiendasDeLaVersionAnterior(d);
            marcas->continuar(d);
        })
        .waitForFinished();
    base.hilo->vigilar({QStringLiteral("folios")}, [marcas](db::BaseDatos& d) {
        try {
            marcas->anotar(d);
        } catch (...) {
            // The counters could not be read now: the next commit that gives a folio hands them over again.
        }
    });
    return base;
}

NucleoEstado::NucleoEstado(BaseDeLaCaja base, QString archivo, AlmacenSecretos& s, OpcionesEstado o)
    : opciones(std::move(o)), hilo(std::move(base.hilo)), secretos(s), marcas(std::move(base.marcas)),
      archivoBaseDatos(std::move(archivo)) {
    if (!opciones.lectorCatalogo) {
        opciones.lectorCatalogo = [] {
            return leerCatalogoComprimido(QDir(QCoreApplication::applicationDirPath())
                                              .filePath(QStringLiteral("data/assets/catalogo/catalogo_mx.csv.gz")));
        };
    }
    if (!opciones.finalizar) {
        opciones.finalizar = [](int codigo) { QCoreApplication::exit(codigo); };
    }
    // The services only keep the database and the clock: they are built on the database thread, where they run.
    hilo->ejecutar(
        [this, reloj = opciones.reloj](db::BaseDatos& d) { servicios = std::make_unique<Servicios>(d, reloj); });
}

NucleoEstado::~NucleoEstado() = default;

EstadoApp::EstadoApp(BaseDeLaCaja base, QString archivoBaseDatos, AlmacenSecretos& secretos, OpcionesEstado opciones)
    : m_nucleo(
          std::make_unique<NucleoEstado>(std::move(base), std::move(archivoBaseDatos), secretos, std::move(opciones))),
      m_sesion(std::make_unique<SesionTurno>(*m_nucleo)),
      m_impresion(std::make_unique<ImpresionBascula>(*m_nucleo, *m_sesion)),
      m_enlace(std::make_unique<Enlace>(*m_nucleo, *m_sesion)), m_fotos(std::make_unique<Fotos>(*m_nucleo, *m_sesion)),
      m_respaldos(std::make_unique<RespaldosActualizaciones>(*m_nucleo, *m_sesion)),
      m_productos(std::make_unique<ProductosEstado>(*m_nucleo, *m_sesion, *m_enlace)) {
    cablear();
}

EstadoApp::~EstadoApp() {
    apagar();
}

void EstadoApp::cablear() {
    // The rooms are the state's children too (their objects, the sync timer among them, hang under the state);
    // the state's members own them and delete them first.
    for (QObject* sala : std::initializer_list<QObject*>{m_sesion.get(), m_impresion.get(), m_enlace.get(),
                                                         m_fotos.get(), m_respaldos.get(), m_productos.get()}) {
        sala->setParent(this);
    }
    const auto pasar = [this](auto* sala, auto senalSala, auto senal) {
        connect(sala, senalSala, this, senal);
        connect(this, senal, this, &EstadoApp::cambio);
    };
    pasar(m_sesion.get(), &SesionTurno::sesionCambio, &EstadoApp::sesionCambio);
    pasar(m_sesion.get(), &SesionTurno::turnoCambio, &EstadoApp::turnoCambio);
    pasar(m_sesion.get(), &SesionTurno::ajustesCambio, &EstadoApp::ajustesCambio);
    pasar(m_enlace.get(), &Enlace::sincronizacionCambio, &EstadoApp::sincronizacionCambio);
    pasar(m_enlace.get(), &Enlace::cuentaCambio, &EstadoApp::cuentaCambio);
    pasar(m_fotos.get(), &Fotos::fotosCambio, &EstadoApp::fotosCambio);
    pasar(m_productos.get(), &ProductosEstado::productosCambio, &EstadoApp::productosCambio);
    pasar(m_respaldos.get(), &RespaldosActualizaciones::respaldoCambio, &EstadoApp::respaldoCambio);
    pasar(m_respaldos.get(), &RespaldosActualizaciones::actualizacionCambio, &EstadoApp::actualizacionCambio);
    connect(this, &EstadoApp::cargaCambio, this, &EstadoApp::cambio);
    connect(m_enlace.get(), &Enlace::sincronizacionCambio, this, [this] { terminarUnionPendiente(); });
}

void EstadoApp::terminarUnionPendiente() {
    // A till linked from the first-use wizard whose first pass failed: when a later pass brings the store's users,
    // the join is done and the till goes to the login.
    if (m_cargando || m_uniendo || m_sesion->ajustes().hayUsuarios || !m_enlace->servidorUrl() ||
        m_enlace->sincronizando()) {
        return;
    }
    m_uniendo = true;
    auto conUsuarios = m_nucleo->bd([](Servicios& s) { return s.usuarios.hayUsuarios(); });
    auto cargado = continuar(conUsuarios, this, [this](bool hay) { return hay ? cargar() : listo(); });
    entregar(
        cargado, this, [this] { m_uniendo = false; }, [this](std::exception_ptr) { m_uniendo = false; });
}

const Reloj& EstadoApp::reloj() const {
    return m_nucleo->opciones.reloj;
}

Plataforma& EstadoApp::plataforma() const {
    // Without a runner's platform (never in the program) the choosers choose nothing and nothing opens.
    class Ninguna : public Plataforma {
    public:
        void elegirArchivo(const QString&, const QString&, const QList<GrupoTipos>&, AlElegir a) override {
            a(std::nullopt);
        }
        void elegirCarpeta(const QString&, const QString&, const QString&, AlElegir a) override { a(std::nullopt); }
        bool abrirUrl(const QString&) override { return false; }
        bool compartir(const QString&, const std::optional<QString>&) override { return false; }
        InicioPrograma iniciarPrograma(const QString&, const QStringList&) override {
            return InicioPrograma::noDisponible;
        }
    };
    static Ninguna ninguna;
    return m_nucleo->opciones.plataforma ? *m_nucleo->opciones.plataforma : ninguna;
}

// ---- Start-up ----

namespace {

struct LecturaInicial {
    AjustesNegocio ajustes;
    bool descargarFotos = true;
};

} // namespace

QFuture<void> EstadoApp::cargar() {
    if (m_errorCarga) {
        m_errorCarga.reset();
        emit cargaCambio();
    }
    // Steps 1 to 9, the settings the screens show, one after another on the database thread.
    auto lectura = m_nucleo->conDatos([](Servicios& s, db::BaseDatos& datos) {
        return LecturaInicial{SesionTurno::leerAjustes(s, datos),
                              datos.leerConfig(kClaveDescargarFotos) != QStringLiteral("no")};
    });
    auto cuenta = continuar(lectura, this, [this](LecturaInicial l) {
        m_sesion->ponerAjustes(std::move(l.ajustes));
        m_fotos->ponerDescarga(l.descargarFotos);
        return m_enlace->leerCuenta(); // step 10
    });
    auto enlace = continuar(cuenta, this, [this] {
        // The first real screen.
        m_cargando = false;
        m_errorCarga.reset();
        emit cargaCambio();
        m_respaldos->revisarBase();    // not awaited: it reads the whole file
        prepararCatalogoBase();        // not awaited
        m_respaldos->respaldar(false); // not awaited: only when due
        m_enlace->vigilarBandeja();    // the outbox count follows every sale and change from here on
        return m_enlace->leerEstadoServidor();
    });
    auto fin = continuar(enlace, this, [this] {
        m_respaldos->revisarActualizacion(); // not awaited
        if (m_enlace->servidorUrl()) {
            m_enlace->iniciarSincronizacion();
        }
        emit cargaCambio();
    });
    auto promesa = nuevaPromesa<void>();
    entregar(
        fin, this, [promesa] { cumplir(*promesa); },
        [this, promesa](std::exception_ptr error) {
            // While nothing was shown yet, the loading page says why and offers to try again.
            if (m_cargando) {
                m_errorCarga = mensajeError(error);
                emit cargaCambio();
            }
            rechazar(*promesa, error);
        });
    return promesa->future();
}

QFuture<void> EstadoApp::prepararCatalogoBase() {
    return m_productos->prepararCatalogoBase();
}

// ---- Wiring across rooms ----

QFuture<CorteCaja> EstadoApp::cerrarCaja(qint64 efectivoContado) {
    return continuar(m_sesion->cerrarCaja(efectivoContado), this, [this](CorteCaja corte) {
        m_respaldos->respaldar(true); // not awaited: the cut is answered at once
        return corte;
    });
}

QFuture<void> EstadoApp::configurarNegocio(const QString& direccion, const QString& nombreDueno,
                                           const QString& nombreNegocio, const QString& pin,
                                           const PreferenciasNegocio& preferencias, const QString& sucursal,
                                           const QString& telefono) {
    auto alta =
        m_sesion->configurarNegocio(direccion, nombreDueno, nombreNegocio, pin, preferencias, sucursal, telefono);
    return continuar(alta, this, [this] { return cargar(); });
}

QFuture<bool> EstadoApp::unirseAServidor(const QString& codigo, const QString& direccion, const QString& nombreNegocio,
                                         const QString& nombreDispositivo) {
    // While the join runs, its own passes do not finish it a second time (see terminarUnionPendiente).
    m_uniendo = true;
    auto guardado = m_enlace->unirseAServidor(codigo, direccion, nombreNegocio, nombreDispositivo);
    auto cargado = continuar(guardado, this, [this] { return cargar(); });
    entregar(
        cargado, this, [this] { m_uniendo = false; }, [this](std::exception_ptr) { m_uniendo = false; });
    return continuar(cargado, this, [this] { return m_sesion->ajustes().hayUsuarios; });
}

QFuture<void> EstadoApp::restaurar(const QString& archivo) {
    // From here the till's file is the restored one: nothing more of this run may touch it.
    return continuar(m_respaldos->restaurar(archivo), this, [this] { apagar(); });
}

QFuture<void> EstadoApp::instalarActualizacion(std::function<void(double)> progreso) {
    auto iniciado = m_respaldos->instalarActualizacion(std::move(progreso), plataforma());
    return continuar(iniciado, this, [this] { terminarProceso(0); });
}

// ---- End of the run ----

void EstadoApp::apagar() {
    if (m_nucleo->apagado) {
        return;
    }
    m_nucleo->apagado = true;
    m_enlace->detener();
    m_fotos->detener();
    m_impresion->detener();
    // A sync pass or a print job finishes; its database steps still run.
    m_nucleo->trabajadores.waitForDone();
    // Jobs already queued (a backup among them) run first; then the connection is closed and the thread ends.
    m_nucleo->hilo->ejecutar([](db::BaseDatos& d) { d.cerrar(); });
    m_nucleo->hilo->detener();
}

void EstadoApp::terminarProceso(int codigo) {
    apagar();
    m_nucleo->opciones.finalizar(codigo);
}

void EstadoApp::esperarTrabajos() {
    m_nucleo->trabajadores.waitForDone();
}

AlmacenSecretos& EstadoApp::secretos() {
    return m_nucleo->secretos;
}

QString EstadoApp::archivoBaseDatos() const {
    return m_nucleo->archivoBaseDatos;
}

} // namespace pos::app
