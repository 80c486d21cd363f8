#include "main.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "idioma.h"
#include "raiz.h"
#include "tema.h"
#include "widgets/confirmacion.h"
#include "widgets/formato.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLockFile>

#include <cstdio>

namespace pos::app {

namespace {

// Tells the user why the program cannot run and waits until the box is closed. Runs before the program's event
// loop has started, so the loop here is the only one.
void avisarYEsperar(const QString& texto) {
    std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
    // The till's look, following the system: the stored theme cannot be read.
    aplicarFuente();
    aplicarPaleta(sistemaOscuro());
    QEventLoop espera;
    bool cerrada = false;
    Confirmacion::avisar(nullptr, QStringLiteral("Quorvel POS"), texto, QStringLiteral("Cerrar"), [&] {
        cerrada = true;
        espera.quit();
    });
    if (!cerrada) {
        espera.exec();
    }
}

} // namespace

Corrida::Corrida() = default;

Corrida::~Corrida() {
    // The state stops its threads before the secret store and the platform it uses go away.
    m_estado.reset();
}

void Corrida::terminar() {
    m_estado->apagar();
    m_bloqueo->unlock();
}

QString mensajeYaAbierto() {
    return QStringLiteral("Quorvel POS ya está abierto en esta computadora: usa la ventana que ya está abierta.");
}

std::unique_ptr<Corrida> iniciarAplicacion(ArranqueApp arranque) {
    // The toolkit's texts (file choosers, a field's menu) speak the till's language from the first window on.
    cargarTraduccionesQt();
    auto corrida = std::make_unique<Corrida>();
    QDir().mkpath(arranque.carpetaDatos);
    const QString ruta = QDir(arranque.carpetaDatos).filePath(QStringLiteral("pos.sqlite"));

    // Two copies writing one file starve each other ("database is locked"): the second one stops here. A lock left
    // by a copy that died is taken over.
    corrida->m_bloqueo = std::make_unique<QLockFile>(ruta + QStringLiteral(".lock"));
    corrida->m_bloqueo->setStaleLockTime(0);
    if (!corrida->m_bloqueo->tryLock(0) && corrida->m_bloqueo->error() == QLockFile::LockFailedError) {
        avisarYEsperar(mensajeYaAbierto());
        return nullptr;
    }

    // What a restore killed midway left beside the file (its private copy is as large as a backup): nothing else
    // uses those copies while this copy holds the lock.
    try {
        ServicioRespaldos::quitarTemporales(ruta);
    } catch (...) {
        // A copy that cannot be removed now is tried again at the next start.
    }

    corrida->m_secretos =
        std::make_unique<AlmacenSecretos>(QDir(arranque.carpetaDatos).filePath(QStringLiteral("secretos")));
    BaseDeLaCaja base;
    try {
        base = abrirBaseDeLaCaja(ruta, *corrida->m_secretos);
    } catch (...) {
        avisarYEsperar(QStringLiteral("No se pudo abrir la base de datos de la caja (%1): %2")
                           .arg(QDir::toNativeSeparators(ruta), mensajeError(std::current_exception())));
        return nullptr;
    }

    OpcionesEstado opciones;
    opciones.reloj = arranque.reloj;
    opciones.lectorCatalogo = std::move(arranque.lectorCatalogo);
    opciones.carpetaDocumentos = arranque.carpetaDocumentos;
    opciones.finalizar = std::move(arranque.finalizar);
    opciones.actualizacion = std::move(arranque.actualizacion);
    corrida->m_plataforma = std::move(arranque.plataforma);
    opciones.plataforma = corrida->m_plataforma.get();
    corrida->m_estado = std::make_unique<EstadoApp>(std::move(base), ruta, *corrida->m_secretos, std::move(opciones));

    corrida->m_estado->cargar(); // not awaited: the spinner shows until the settings are read
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, corrida->m_estado.get(),
                     [c = corrida.get()] { c->terminar(); });

    corrida->m_raiz = new PosApp(*corrida->m_estado);
    arranque.ponerContenido(corrida->m_raiz);
    return corrida;
}

} // namespace pos::app
