#include "estado.h"

#include "bascula/bascula_serial.h"
#include "db/condicion.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "db/tablas_usuarios.h"
#include "dialogos/foto_producto.h"
#include "impresion/impresoras.h"
#include "servicios/dispositivo.h"
#include "sync/json.h"
#include "widgets/formato.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

namespace pos::app {

namespace {

// One weighing on a thread of its own, so that the port's polling and its blocking writes never hold the
// user-interface thread. Lives on that thread; destroying it closes the port.
class Pesada : public QObject {
public:
    ~Pesada() override {
        if (auto b = std::move(bascula)) {
            b->cerrar();
        }
    }
    std::unique_ptr<BasculaPorFlujo> bascula;
};

} // namespace

Servicios::Servicios(db::BaseDatos& d, const Reloj& reloj)
    : datos(d), usuarios(d, reloj, kIteracionesPin), caja(d, reloj), ventas(d, reloj), catalogo(d, reloj),
      inventario(d, reloj), tickets(d, reloj), compras(d, reloj), clientes(d, reloj), reportes(d, reloj),
      promociones(d, reloj), kits(d, reloj), catalogoBase(d), respaldos(d, reloj, 14), fotos(d, reloj) {}

std::vector<db::Lote> lotesDesde(db::BaseDatos& datos, const QString& productoId, const QString& desde) {
    return datos.lotes().lista(db::igual(db::LotesTable::c::productoId, productoId) &&
                                   db::mayorIgual(db::LotesTable::c::caducidad, desde),
                               {db::asc(db::LotesTable::c::caducidad)});
}

bool esCodigoDeProducto(db::BaseDatos& datos, const QString& codigo) {
    return !datos.productos().lista(db::igual(db::ProductosTable::c::codigoBarras, codigo), {}, 1).empty();
}

std::vector<db::Producto> productosConExistencia(db::BaseDatos& datos, const QString& texto) {
    using P = db::ProductosTable;
    QString buscado = texto.trimmed();
    buscado.remove(QLatin1Char('%'));
    buscado.remove(QLatin1Char('_'));
    db::Condicion donde =
        db::igual(P::c::activo, true) && db::igual(P::c::esKit, false) && db::igual(P::c::sinInventario, false);
    if (buscado.isEmpty()) {
        donde = donde && db::mayor(P::c::precio, 0);
    } else {
        donde = donde && (db::como(P::c::nombre, QLatin1Char('%') + buscado + QLatin1Char('%')) ||
                          db::igual(P::c::codigoBarras, buscado));
    }
    return datos.productos().lista(donde, {db::asc(P::c::nombre)});
}

std::unique_ptr<db::HiloBaseDatos> abrirBaseDeLaCaja(const QString& ruta, AlmacenSecretos& secretos) {
    auto hilo = std::make_unique<db::HiloBaseDatos>(std::make_unique<db::BaseDatos>(ruta));
    // The first statement opens, creates or upgrades the file; a new till gets its device id and series "A".
    // Tokens an older version kept in the settings move to the secret store before anything reads them.
    hilo->ejecutar([&secretos](db::BaseDatos& d) {
            inicializarDispositivo(d);
            migrarSecretos(d, secretos);
        })
        .waitForFinished();
    return hilo;
}

EstadoApp::EstadoApp(std::unique_ptr<db::HiloBaseDatos> hilo, QString archivoBaseDatos, AlmacenSecretos& secretos,
                     OpcionesEstado opciones)
    : m_opciones(std::move(opciones)), m_hilo(std::move(hilo)), m_secretos(secretos),
      m_archivoBaseDatos(std::move(archivoBaseDatos)) {
    if (!m_opciones.lectorCatalogo) {
        m_opciones.lectorCatalogo = [] {
            return leerCatalogoComprimido(QDir(QCoreApplication::applicationDirPath())
                                              .filePath(QStringLiteral("data/assets/catalogo/catalogo_mx.csv.gz")));
        };
    }
    if (!m_opciones.finalizar) {
        m_opciones.finalizar = [](int codigo) { QCoreApplication::exit(codigo); };
    }
    m_ajustes.preferencias.ivaPorOmision = QStringLiteral("16");
    m_ajustes.preferencias.unidadPorOmision = QStringLiteral("pieza");
    m_ajustes.preferencias.gananciaPb = 3000;
    m_hilosFotos.setMaxThreadCount(kDescargasFotosSimultaneas);
    m_avisoFotos.setSingleShot(true);
    m_avisoFotos.setInterval(std::chrono::milliseconds(300));
    connect(&m_avisoFotos, &QTimer::timeout, this, &EstadoApp::notificar);
    // The services only keep the database and the clock: they are built on the database thread, where they run.
    m_hilo->ejecutar(
        [this, reloj = m_opciones.reloj](db::BaseDatos& d) { m_servicios = std::make_unique<Servicios>(d, reloj); });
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
    return m_opciones.plataforma ? *m_opciones.plataforma : ninguna;
}

EstadoApp::~EstadoApp() {
    apagar();
}

void EstadoApp::notificar() {
    emit cambio();
}

// ---- Start-up ----

namespace {

struct EstadoServidor {
    std::optional<QString> servidorUrl;
    std::optional<QString> huella;
    QString serie;
    qint64 pendientes = 0;
    qint64 apartadas = 0;
    std::optional<QString> motivoApartadas;
};

} // namespace

QFuture<void> EstadoApp::cargar() {
    if (m_errorCarga) {
        m_errorCarga.reset();
        notificar();
    }
    // Steps 1 to 9, the settings the screens show, one after another on the database thread.
    auto lectura = bd([](Servicios& s) {
        Ajustes a;
        a.hayUsuarios = s.usuarios.hayUsuarios();
        a.nombreNegocio = s.datos.leerConfig(kClaveNombreNegocio).value_or(QString());
        a.turno = s.caja.turnoAbierto();
        a.configTicket = s.tickets.configuracion();
        a.configBascula = leerConfigBascula(s.datos);
        a.preferencias = leerPreferencias(s.datos);
        a.impuestoAdicional = leerImpuestoAdicional(s.datos);
        a.descargarFotos = s.datos.leerConfig(kClaveDescargarFotos) != QStringLiteral("no");
        // "claro" and "oscuro" exactly; anything else, or nothing, follows the system.
        a.tema = desdeCodigo<ModoTema>(s.datos.leerConfig(kClaveTema).value_or(QString())).value_or(ModoTema::sistema);
        return a;
    });
    auto cuenta = continuar(lectura, this, [this](Ajustes a) {
        m_ajustes = std::move(a);
        return leerCuenta(); // step 10
    });
    auto enlace = continuar(cuenta, this, [this] {
        // The first real screen.
        m_cargando = false;
        m_errorCarga.reset();
        notificar();
        revisarBase();          // not awaited: it reads the whole file
        prepararCatalogoBase(); // not awaited
        respaldar();            // not awaited: only when due
        return leerEstadoServidor();
    });
    auto fin = continuar(enlace, this, [this] {
        revisarActualizacion(); // not awaited
        if (m_servidorUrl) {
            iniciarSincronizacion();
        }
        notificar();
    });
    auto promesa = nuevaPromesa<void>();
    entregar(
        fin, this, [promesa] { cumplir(*promesa); },
        [this, promesa](std::exception_ptr error) {
            // While nothing was shown yet, the loading page says why and offers to try again.
            if (m_cargando) {
                m_errorCarga = mensajeError(error);
                notificar();
            }
            rechazar(*promesa, error);
        });
    return promesa->future();
}

QFuture<void> EstadoApp::prepararCatalogoBase() {
    auto lector = m_opciones.lectorCatalogo;
    // Reading and unpacking the asset is file work: on a worker, so a slow disk never holds the screens.
    auto texto = enTrabajador([lector]() -> std::optional<QString> {
        try {
            return lector ? lector() : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    });
    return continuar(texto, this, [this](std::optional<QString> csv) {
        if (!csv) {
            return listo();
        }
        return bd([csv = std::move(*csv)](Servicios& s) { s.catalogoBase.cargar(csv); });
    });
}

QFuture<void> EstadoApp::leerEstadoServidor() {
    auto lectura = bd([](Servicios& s) {
        EstadoServidor e;
        e.servidorUrl = s.datos.leerConfig(kClaveServidorUrl);
        e.huella = s.datos.leerConfig(QStringLiteral("servidor_huella"));
        e.serie = s.datos.leerConfig(kClaveSerie).value_or(QStringLiteral("A"));
        const auto cuenta = s.datos.seleccionarUna(QStringLiteral(
            "SELECT COUNT(CASE WHEN apartado IS NULL THEN id END) AS pendientes, COUNT(apartado) AS apartadas, (SELECT "
            "apartado FROM bandeja_salida WHERE apartado IS NOT NULL ORDER BY creado_en DESC, id DESC LIMIT 1) AS "
            "motivo FROM bandeja_salida WHERE enviado_en IS NULL OR enviado_en = ''"));
        e.pendientes = cuenta.entero(QStringLiteral("pendientes"));
        e.apartadas = cuenta.entero(QStringLiteral("apartadas"));
        e.motivoApartadas = cuenta.textoONulo(QStringLiteral("motivo"));
        return e;
    });
    return continuar(lectura, this, [this](EstadoServidor e) {
        m_servidorUrl = e.servidorUrl;
        m_huellaServidor = e.huella;
        m_serie = e.serie;
        m_pendientes = e.pendientes;
        m_apartadas = e.apartadas;
        m_motivoApartadas = e.motivoApartadas;
    });
}

void EstadoApp::revisarBase() {
    auto revision = bd([](Servicios& s) { return !s.respaldos.danos().isEmpty(); });
    entregar(
        revision, this,
        [this](bool danada) {
            if (danada != m_baseDanada) {
                m_baseDanada = danada;
                notificar();
            }
        },
        [](std::exception_ptr) {
            // A check that cannot run says nothing; the next start tries again.
        });
}

QFuture<void> EstadoApp::leerCuenta() {
    ServicioCuenta* c = &cuenta();
    // The token is in the secret store's file: read on a worker, as the e-mail setting is.
    auto lectura = enTrabajador([c] { return std::make_pair(c->tieneCuenta(), c->correo()); });
    return continuar(lectura, this, [this](std::pair<bool, std::optional<QString>> r) {
        m_tieneCuenta = r.first;
        m_correo = r.second;
    });
}

// ---- Login and shift ----

template <class F> auto EstadoApp::conSesion(F f) -> QFuture<std::invoke_result_t<F, Servicios&, const Sesion&>> {
    using R = std::invoke_result_t<F, Servicios&, const Sesion&>;
    if (!m_sesion) {
        return fallido<R>(ErrorEstado(kIniciaSesion));
    }
    return bd([f = std::move(f), sesion = *m_sesion](Servicios& s) mutable { return f(s, sesion); });
}

QFuture<bool> EstadoApp::entrar(const QString& pin) {
    auto resultado = bd([pin](Servicios& s) {
        auto sesion = s.usuarios.entrar(pin);
        return std::make_pair(sesion, s.caja.turnoAbierto());
    });
    return continuar(resultado, this, [this](std::pair<std::optional<Sesion>, std::optional<db::Turno>> r) {
        m_sesion = r.first;
        m_ajustes.turno = r.second;
        notificar();
        return m_sesion.has_value();
    });
}

void EstadoApp::salir() {
    m_sesion.reset();
    notificar();
}

QFuture<void> EstadoApp::recargarSesion() {
    if (!m_sesion) {
        return listo();
    }
    const QString id = m_sesion->usuario.id;
    auto fila = bd([id](Servicios& s) {
        const auto usuario = s.datos.usuarios().unica(db::igual(db::UsuariosTable::c::id, id));
        return Sesion{usuario, rolDesdeCodigo(usuario.rol)};
    });
    return continuar(fila, this, [this](Sesion sesion) {
        // Somebody else may have logged in meanwhile; only the same user's session is rebuilt.
        if (m_sesion && m_sesion->usuario.id == sesion.usuario.id) {
            m_sesion = sesion;
            notificar();
        }
    });
}

QFuture<void> EstadoApp::abrirCaja(qint64 fondoInicial) {
    auto apertura =
        conSesion([fondoInicial](Servicios& s, const Sesion& sesion) { return s.caja.abrir(sesion, fondoInicial); });
    return continuar(apertura, this, [this](db::Turno turno) {
        m_ajustes.turno = turno;
        notificar();
    });
}

QFuture<CorteCaja> EstadoApp::cerrarCaja(qint64 efectivoContado) {
    auto cierre = conSesion(
        [efectivoContado](Servicios& s, const Sesion& sesion) { return s.caja.cerrar(sesion, efectivoContado); });
    return continuar(cierre, this, [this](CorteCaja corte) {
        m_ajustes.turno.reset();
        notificar();
        respaldar(true); // not awaited: the cut is answered at once
        return corte;
    });
}

QFuture<void> EstadoApp::configurarNegocio(const QString& direccion, const QString& nombreDueno,
                                           const QString& nombreNegocio, const QString& pin,
                                           const PreferenciasNegocio& preferencias, const QString& sucursal,
                                           const QString& telefono) {
    auto alta = bd([=](Servicios& s) {
        // All or nothing: a store is never left with an owner and half its settings.
        s.datos.transaccion([&] {
            s.usuarios.crear(nombreDueno, pin, Rol::dueno);
            // A session for these steps only: the owner logs in on the PIN screen afterwards.
            const auto sesion = s.usuarios.entrar(pin);
            if (!sesion) {
                throw ErrorEstado(QStringLiteral("No se pudo iniciar sesión con el PIN nuevo"));
            }
            ConfigTicket config = s.tickets.configuracion();
            config.negocio = nombreNegocio.trimmed();
            config.sucursal = sucursal;
            config.direccion = direccion;
            config.telefono = telefono;
            s.tickets.guardarConfiguracion(config, *sesion);
            pos::guardarPreferencias(s.datos, preferencias, *sesion);
            s.datos.guardarConfig(kClaveCatalogoPrecargado, QStringLiteral("no"));
        });
    });
    return continuar(alta, this, [this] { return cargar(); });
}

// ---- Printing and scale ----

std::shared_ptr<Impresora> EstadoApp::impresora() const {
    return std::shared_ptr<Impresora>(impresoraConfigurada(m_ajustes.configTicket));
}

std::shared_ptr<Impresora> EstadoApp::exigirImpresora() const {
    auto i = impresora();
    if (!i) {
        throw ErrorImpresion(QStringLiteral("no hay impresora configurada (Más › Configuración › Ticket y hardware)"));
    }
    return i;
}

QFuture<void> EstadoApp::enviarAImpresora(std::shared_ptr<Impresora> impresora, QByteArray bytes) {
    return enTrabajador([impresora = std::move(impresora), bytes = std::move(bytes)] { impresora->enviar(bytes); });
}

namespace {

// Sends a ticket's bytes, once the database has made them, to the printer on a worker; a printing failure is
// answered as its text form, any other failure passes on.
QFuture<std::optional<QString>> imprimirEn(QThreadPool* trabajadores, std::shared_ptr<Impresora> impresora,
                                           QFuture<QByteArray> bytes) {
    return bytes
        .then(trabajadores,
              [impresora = std::move(impresora)](QByteArray b) -> std::optional<QString> {
                  impresora->enviar(b);
                  return std::nullopt;
              })
        .onFailed([](const ErrorImpresion& e) -> std::optional<QString> { return e.aTexto(); });
}

} // namespace

QFuture<std::optional<QString>> EstadoApp::imprimirAlCobrar(const QString& ventaId) {
    if (!m_ajustes.configTicket.imprimirAlCobrar) {
        return listo(std::optional<QString>());
    }
    return imprimirTicket(
        [ventaId](Servicios& s, const ConfigTicket& config) { return s.tickets.bytesVenta(ventaId, config); });
}

QFuture<std::optional<QString>> EstadoApp::imprimirAbono(const QString& abonoId) {
    return imprimirTicket(
        [abonoId](Servicios& s, const ConfigTicket& config) { return s.tickets.bytesAbono(abonoId, config); });
}

QFuture<std::optional<QString>>
EstadoApp::imprimirTicket(std::function<QByteArray(Servicios&, const ConfigTicket&)> bytes) {
    // Settings that name a printer that cannot be made (a network printer without a host) are a printing failure
    // too, answered as its text like the others: the operation before it is stored whatever happens here.
    std::shared_ptr<Impresora> i;
    try {
        i = impresora();
    } catch (const ErrorImpresion& e) {
        return listo(std::optional<QString>(e.aTexto()));
    }
    if (!i) {
        return listo(std::optional<QString>());
    }
    const ConfigTicket config = m_ajustes.configTicket;
    return imprimirEn(&m_trabajadores, std::move(i),
                      bd([bytes = std::move(bytes), config](Servicios& s) { return bytes(s, config); }));
}

QFuture<LecturaPeso> EstadoApp::leerPeso(std::optional<ConfigBascula> config) {
    const ConfigBascula c = config.value_or(m_ajustes.configBascula);
    if (!c.hayBascula()) {
        return fallido<LecturaPeso>(ErrorBascula(QStringLiteral("No hay báscula configurada")));
    }
    auto promesa = nuevaPromesa<LecturaPeso>();
    auto* hilo = new QThread;
    hilo->setObjectName(QStringLiteral("bascula"));
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    m_hilosBascula.removeIf([](const QPointer<QThread>& h) { return h.isNull(); });
    m_hilosBascula.append(hilo);
    hilo->start();
    auto* inicio = new QObject;
    inicio->moveToThread(hilo);
    connect(hilo, &QThread::finished, inicio, &QObject::deleteLater);
    QMetaObject::invokeMethod(inicio, [c, promesa] {
        auto* pesada = new Pesada;
        connect(QThread::currentThread(), &QThread::finished, pesada, &QObject::deleteLater);
        try {
            pesada->bascula = abrirBasculaSerial(c);
        } catch (...) {
            rechazar(*promesa, std::current_exception());
            QThread::currentThread()->quit();
            return;
        }
        QPointer<Pesada> guardia(pesada);
        pesada->bascula->leer().then(QtFuture::Launch::Sync, [guardia, promesa](QFuture<LecturaPeso> f) {
            std::optional<LecturaPeso> lectura;
            std::exception_ptr fallo;
            try {
                lectura = f.result();
            } catch (...) {
                fallo = std::current_exception();
            }
            // The port is closed before anybody hears of the result.
            if (Pesada* viva = guardia.data()) {
                if (auto b = std::move(viva->bascula)) {
                    b->cerrar();
                }
            }
            if (fallo) {
                rechazar(*promesa, fallo);
            } else {
                cumplir(*promesa, *lectura);
            }
            QThread::currentThread()->quit();
        });
    });
    return promesa->future();
}

// ---- Settings ----

QFuture<void> EstadoApp::guardarConfigTicket(const ConfigTicket& config) {
    auto guardada = conSesion([config](Servicios& s, const Sesion& sesion) {
        s.tickets.guardarConfiguracion(config, sesion);
        return s.tickets.configuracion();
    });
    return continuar(guardada, this, [this](ConfigTicket leida) {
        m_ajustes.configTicket = leida;
        m_ajustes.nombreNegocio = leida.negocio;
        notificar();
    });
}

template <class T, class F> QFuture<void> EstadoApp::guardarAjuste(T Ajustes::*campo, F f) {
    return continuar(conSesion(std::move(f)), this, [this, campo](T leido) {
        m_ajustes.*campo = std::move(leido);
        notificar();
    });
}

QFuture<void> EstadoApp::guardarPreferencias(const PreferenciasNegocio& preferencias) {
    return guardarAjuste(&Ajustes::preferencias, [preferencias](Servicios& s, const Sesion& sesion) {
        pos::guardarPreferencias(s.datos, preferencias, sesion);
        return leerPreferencias(s.datos);
    });
}

QFuture<void> EstadoApp::guardarConfigBascula(const ConfigBascula& config) {
    return guardarAjuste(&Ajustes::configBascula, [config](Servicios& s, const Sesion& sesion) {
        pos::guardarConfigBascula(s.datos, config, sesion);
        return leerConfigBascula(s.datos);
    });
}

QFuture<void> EstadoApp::guardarImpuestoAdicional(const ImpuestoAdicional& impuesto) {
    return guardarAjuste(&Ajustes::impuestoAdicional, [impuesto](Servicios& s, const Sesion& sesion) {
        pos::guardarImpuestoAdicional(s.datos, impuesto, sesion);
        return leerImpuestoAdicional(s.datos);
    });
}

QFuture<void> EstadoApp::cambiarTema(ModoTema tema) {
    auto guardado = bd([tema](Servicios& s) { s.datos.guardarConfig(kClaveTema, codigo(tema)); });
    return continuar(guardado, this, [this, tema] {
        m_ajustes.tema = tema;
        notificar();
    });
}

// ---- Backups ----

QFuture<void> EstadoApp::elegirCarpetaRespaldos(const QString& carpeta) {
    auto guardada = conSesion([carpeta](Servicios& s, const Sesion& sesion) {
        sesion.exigir(Permiso::configurar);
        s.datos.guardarConfig(kClaveCarpetaRespaldos, carpeta);
    });
    return continuar(guardada, this, [this] { notificar(); });
}

// ---- Product photos ----

namespace {

// What foto reads on the database thread: the ids with a photo when they were not known yet, and the bytes.
struct LecturaFoto {
    std::optional<QSet<QString>> idsConFoto;
    std::optional<QByteArray> imagen;
};

// One picture fetched within the limits: its own connection, status 200 only, the body gathered chunk by chunk
// (the client stops past the byte cap or a stall). Any failure gives none.
std::optional<QByteArray> descargarConLimites(const QString& url, const LimitesHttp& limites) {
    try {
        QByteArray cuerpo;
        PeticionHttp peticion;
        peticion.url = url;
        peticion.limites = limites;
        peticion.alRecibir = [&cuerpo](QByteArrayView trozo) { cuerpo.append(trozo); };
        if (ClienteHttp().enviar(peticion).estado != 200) {
            return std::nullopt;
        }
        return cuerpo;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> EstadoApp::fotoEnMemoria(const QString& productoId) const {
    const auto it = m_cacheFotos.constFind(productoId);
    if (it == m_cacheFotos.cend()) {
        return std::nullopt;
    }
    return *it;
}

QFuture<std::optional<QByteArray>> EstadoApp::foto(const QString& productoId) {
    if (const auto it = m_cacheFotos.constFind(productoId); it != m_cacheFotos.cend()) {
        return listo(*it);
    }
    auto lectura = bd([productoId, conocidos = m_idsConFoto](Servicios& s) {
        LecturaFoto l;
        if (!conocidos) {
            l.idsConFoto = s.fotos.conFoto();
        }
        if ((conocidos ? *conocidos : *l.idsConFoto).contains(productoId)) {
            l.imagen = s.fotos.leer(productoId);
        }
        return l;
    });
    return continuar(lectura, this, [this, productoId](LecturaFoto l) {
        if (l.idsConFoto && !m_idsConFoto) {
            m_idsConFoto = std::move(l.idsConFoto);
        }
        // A save, a download or an equal read that ended meanwhile already holds the answer to keep.
        if (const auto it = m_cacheFotos.constFind(productoId); it != m_cacheFotos.cend()) {
            return *it;
        }
        if (!l.imagen) {
            pedirFotoCatalogo(productoId);
        }
        m_cacheFotos.insert(productoId, l.imagen);
        return l.imagen;
    });
}

QFuture<void> EstadoApp::guardarFoto(const QString& productoId, std::optional<QByteArray> imagen) {
    auto guardada = conSesion([productoId, imagen](Servicios& s, const Sesion& sesion) {
        if (imagen) {
            s.fotos.guardar(sesion, productoId, *imagen);
        } else {
            s.fotos.quitar(sesion, productoId);
        }
    });
    return continuar(guardada, this, [this, productoId, imagen] {
        if (m_idsConFoto) {
            if (imagen) {
                m_idsConFoto->insert(productoId);
            } else {
                m_idsConFoto->remove(productoId);
            }
        }
        m_cacheFotos.insert(productoId, imagen);
        notificar();
    });
}

QFuture<void> EstadoApp::cambiarDescargaFotos(bool descargar) {
    auto guardado = bd([descargar](Servicios& s) {
        s.datos.guardarConfig(kClaveDescargarFotos, descargar ? QStringLiteral("si") : QStringLiteral("no"));
        return s.datos.leerConfig(kClaveDescargarFotos) != QStringLiteral("no");
    });
    return continuar(guardado, this, [this](bool leido) {
        m_ajustes.descargarFotos = leido;
        notificar();
    });
}

QFuture<std::optional<QByteArray>> EstadoApp::fotoDeCatalogo(const db::EntradaCatalogoBase& entrada) {
    const auto url = ServicioCatalogoBase::urlImagen(entrada);
    if (!m_ajustes.descargarFotos || !url || m_apagado) {
        return listo(std::optional<QByteArray>());
    }
    auto promesa = nuevaPromesa<std::optional<QByteArray>>();
    m_colaFotos.push_back([this, promesa, url = *url] {
        return descargarImagen(url).then(QtFuture::Launch::Sync,
                                         [promesa](std::optional<QByteArray> r) { cumplir(*promesa, std::move(r)); });
    });
    iniciarDescargas();
    return promesa->future();
}

void EstadoApp::pedirFotoCatalogo(const QString& productoId) {
    if (!m_ajustes.descargarFotos || m_apagado || m_fotosPedidas.contains(productoId)) {
        return;
    }
    m_fotosPedidas.insert(productoId);
    m_colaFotos.push_back([this, productoId] { return descargarFotoCatalogo(productoId); });
    iniciarDescargas();
}

void EstadoApp::iniciarDescargas() {
    while (!m_apagado && m_descargasActivas < kDescargasFotosSimultaneas && !m_colaFotos.empty()) {
        auto descarga = std::move(m_colaFotos.front());
        m_colaFotos.pop_front();
        ++m_descargasActivas;
        const auto terminar = [this] {
            --m_descargasActivas;
            iniciarDescargas();
        };
        entregar(descarga(), this, terminar, [terminar](std::exception_ptr) { terminar(); });
    }
}

// One catalogue photo of a product, start to end: its address through its barcode, the download, the shrunk bytes
// stored only when the product still has no photo. Every failure ends it silently, with nothing stored.
QFuture<void> EstadoApp::descargarFotoCatalogo(const QString& productoId) {
    auto direccion = bd([productoId](Servicios& s) -> std::optional<QString> {
        const auto producto = s.datos.productos().unicaONinguna(db::igual(db::ProductosTable::c::id, productoId));
        if (!producto) {
            return std::nullopt;
        }
        return s.catalogoBase.urlImagenDeProducto(*producto);
    });
    auto reducida = continuar(direccion, this, [this](std::optional<QString> url) {
        return url ? descargarImagen(*url) : listo(std::optional<QByteArray>());
    });
    auto guardada = continuar(reducida, this, [this, productoId](std::optional<QByteArray> bytes) {
        if (!bytes) {
            return listo(std::optional<QByteArray>());
        }
        return bd([productoId, bytes](Servicios& s) {
            return s.fotos.guardarDescargada(productoId, *bytes) ? bytes : std::nullopt;
        });
    });
    return continuar(guardada, this, [this, productoId](std::optional<QByteArray> bytes) {
        if (!bytes) {
            return;
        }
        m_cacheFotos.insert(productoId, bytes);
        if (m_idsConFoto) {
            m_idsConFoto->insert(productoId);
        }
        // Downloads that end within the next 300 ms share this one notice.
        if (!m_avisoFotos.isActive()) {
            m_avisoFotos.start();
        }
    });
}

// The picture at a catalogue address, downloaded within the limits and shrunk on a photo worker; none on any
// failure.
QFuture<std::optional<QByteArray>> EstadoApp::descargarImagen(const QString& url) {
    QString direccion = url;
    if (direccion.startsWith(kServidorImagenes + QLatin1Char('/'))) {
        direccion.replace(0, kServidorImagenes.size(), m_opciones.servidorImagenes);
    }
    auto promesa = nuevaPromesa<std::optional<QByteArray>>();
    m_hilosFotos.start([promesa, direccion, limites = m_opciones.limitesFotos] {
        std::optional<QByteArray> reducida;
        if (const auto bytes = descargarConLimites(direccion, limites)) {
            try {
                reducida = reducirFoto(*bytes);
            } catch (...) {
                reducida.reset();
            }
        }
        cumplir(*promesa, std::move(reducida));
    });
    return promesa->future();
}

// ---- End of the run ----

void EstadoApp::apagar() {
    if (m_apagado) {
        return;
    }
    m_apagado = true;
    delete m_temporizador.data();
    // Queued photo downloads never start; running ones end within their limits.
    m_colaFotos.clear();
    m_avisoFotos.stop();
    m_hilosFotos.waitForDone();
    // A weighing in progress ends with its port closed.
    for (const auto& hilo : std::as_const(m_hilosBascula)) {
        if (hilo) {
            hilo->quit();
            hilo->wait();
        }
    }
    // A sync pass or a print job finishes; its database steps still run.
    m_trabajadores.waitForDone();
    // Jobs already queued (a backup among them) run first; then the connection is closed and the thread ends.
    m_hilo->ejecutar([](db::BaseDatos& d) { d.cerrar(); });
    m_hilo->detener();
}

void EstadoApp::terminarProceso(int codigo) {
    apagar();
    m_opciones.finalizar(codigo);
}

} // namespace pos::app
