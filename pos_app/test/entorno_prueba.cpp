/*
 * Builds a till on a temporary folder for tests and stands in for the platform around it. The
 * constructor makes the folders and the secret store, lets the test prepare the database file,
 * then opens the state; a restart drops that state and opens another over the same folder,
 * secrets, clock and options. Platform calls are logged, and choosers take their answers from
 * queues the test fills beforehand. Helpers that touch tables run on the database thread and block
 * until done, while loading and logging in run the event loop as they wait.
 */
#include "entorno_prueba.h"
#include "estado/respaldos.h"
#include "estado/servicios.h"

#include <QCoreApplication>
#include <QDir>

using namespace pos;
using namespace pos::app;

void AccesoPrueba::revisarBase(EstadoApp& estado) {
    estado.m_respaldos->revisarBase();
}

void PlataformaPrueba::elegirArchivo(const QString& titulo, const QString& carpetaInicial,
                                     const QList<GrupoTipos>& grupos, AlElegir alElegir) {
    QStringList datos{titulo, carpetaInicial};
    // Each group becomes one entry after the title and folder: label "Fotos" with png and jpg is
    // logged as "Fotos: png,jpg" at index 2.
    for (const auto& g : grupos) {
        datos << g.etiqueta + QStringLiteral(": ") + g.extensiones.join(QLatin1Char(','));
    }
    m_llamadas.append({QStringLiteral("archivo"), datos});
    std::optional<QString> ruta;
    // An empty queue and a queued nullopt both answer "nothing chosen", but the queued one is used
    // up, so a test can cancel first and choose a file on the next call.
    if (!m_archivos.empty()) {
        ruta = m_archivos.front();
        m_archivos.pop_front();
    }
    // The answer is fixed now but delivered from the event loop, so the caller has returned before
    // its callback runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [alElegir = std::move(alElegir), ruta] { alElegir(ruta); });
}

void PlataformaPrueba::elegirCarpeta(const QString& titulo, const QString& carpetaInicial, const QString& textoBoton,
                                     AlElegir alElegir) {
    m_llamadas.append({QStringLiteral("carpeta"), {titulo, carpetaInicial, textoBoton}});
    std::optional<QString> ruta;
    if (!m_carpetas.empty()) {
        ruta = m_carpetas.front();
        m_carpetas.pop_front();
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [alElegir = std::move(alElegir), ruta] { alElegir(ruta); });
}

bool PlataformaPrueba::abrirUrl(const QString& url) {
    m_llamadas.append({QStringLiteral("url"), {url}});
    return true;
}

bool PlataformaPrueba::compartir(const QString& texto, const std::optional<QString>& asunto) {
    m_llamadas.append({QStringLiteral("compartir"), {texto, asunto.value_or(QString())}});
    return true;
}

InicioPrograma PlataformaPrueba::iniciarPrograma(const QString& programa, const QStringList& argumentos) {
    m_llamadas.append({QStringLiteral("programa"), QStringList{programa} + argumentos});
    return m_inicio;
}

Instante EntornoPrueba::inicio() {
    using namespace std::chrono;
    // sys_days counts in UTC, so 16:00 here is 10:00 at UTC-6.
    return Instante(sys_days(year(2026) / 12 / 14)) + hours(16);
}

EntornoPrueba::EntornoPrueba(OpcionesEntorno opciones) : m_opciones(std::move(opciones)) {
    EXPECT_TRUE(m_dir.isValid());
    QDir().mkpath(carpetaDocumentos());
    QDir().mkpath(carpetaInstalador());
    m_secretos = std::make_unique<AlmacenSecretos>(m_dir.filePath(QStringLiteral("secretos")));
    // Runs only here, not in abrir(), so a restart keeps what the till has since written to the
    // file.
    if (m_opciones.antesDeAbrir) {
        m_opciones.antesDeAbrir(m_dir.filePath(QStringLiteral("pos.sqlite")));
    }
    abrir();
}

void EntornoPrueba::abrir() {
    const QString ruta = m_dir.filePath(QStringLiteral("pos.sqlite"));
    OpcionesEstado o;
    o.reloj = m_reloj.reloj();
    o.lectorCatalogo = m_opciones.lectorCatalogo;
    o.carpetaDocumentos = carpetaDocumentos();
    o.sincronizador = m_opciones.sincronizador;
    o.actualizacion.urlDescargas = m_opciones.urlDescargas;
    o.actualizacion.clavePublica = m_opciones.clavePublica;
    o.actualizacion.limitesDescarga = m_opciones.limitesInstalador;
    o.actualizacion.carpetaInstalador = carpetaInstalador();
    o.cuenta.urlNube = m_opciones.urlNube;
    o.cuenta.limite = m_opciones.limiteCuenta;
    o.servidorImagenes = m_opciones.servidorImagenes;
    o.limitesFotos = m_opciones.limitesFotos;
    // The list belongs to the environment, not the state, so exit codes add up across restarts.
    o.finalizar = [this](int codigo) { m_terminaciones.append(codigo); };
    o.plataforma = &m_plataforma;
    m_estado = std::make_unique<EstadoApp>(abrirBaseDeLaCaja(ruta, *m_secretos), ruta, *m_secretos, std::move(o));
}

void EntornoPrueba::reiniciar() {
    asentar();
    // The old state must be gone before abrir(), which would otherwise build the new one while the
    // old still had the same database.
    m_estado.reset();
    QCoreApplication::sendPostedEvents();
    abrir();
}

EntornoPrueba::~EntornoPrueba() {
    // m_terminaciones is declared after m_estado and would be destroyed first; resetting here
    // keeps it alive for the finalizar callback while the state shuts down.
    m_estado.reset();
    // Deliveries for the state that is gone are dropped now, not in the next test.
    QCoreApplication::sendPostedEvents();
}

void EntornoPrueba::crearUsuarios(int iteraciones) {
    bd([iteraciones, reloj = m_reloj.reloj()](Servicios&, db::BaseDatos& datos) {
        ServicioUsuarios usuarios(datos, reloj, iteraciones);
        const auto dueno = usuarios.crear(QStringLiteral("Ana"), kPinDueno, Rol::dueno);
        // The owner is created without a session; the id returned then forms the session under
        // which the other two are created.
        const Sesion sesion{dueno, Rol::dueno};
        usuarios.crear(QStringLiteral("Beto"), kPinEncargado, Rol::encargado, sesion);
        usuarios.crear(QStringLiteral("Carla"), kPinCajero, Rol::cajero, sesion);
    });
}

void EntornoPrueba::cargar() {
    auto futuro = m_estado->cargar();
    // On a timeout this leaves the method, so the unbounded wait below is not reached.
    ASSERT_TRUE(aguardar(futuro));
    futuro.waitForFinished();
    asentar();
}

void EntornoPrueba::asentar() {
    // A result hops from a worker to the UI thread, which may start database work, whose result hops back again.
    for (int vuelta = 0; vuelta < 4; ++vuelta) {
        m_estado->esperarTrabajos();
        bd([](Servicios&) {});
        QCoreApplication::sendPostedEvents();
    }
}

bool EntornoPrueba::entrar(const QString& pin) {
    auto futuro = m_estado->entrar(pin);
    EXPECT_TRUE(aguardar(futuro));
    return futuro.result();
}

std::optional<QString> EntornoPrueba::config(const QString& clave) {
    return bd([clave](Servicios&, db::BaseDatos& datos) { return datos.leerConfig(clave); });
}

void EntornoPrueba::guardarConfig(const QString& clave, const std::optional<QString>& valor) {
    bd([clave, valor](Servicios&, db::BaseDatos& datos) { datos.guardarConfig(clave, valor); });
}
