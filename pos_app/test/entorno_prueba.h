#pragma once

#include "bascula/esperar_futuro.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/plataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

// The platform of the tests: the choosers answer from queues (nothing chosen when empty), and every call is
// recorded.
class PlataformaPrueba : public pos::app::Plataforma {
public:
    struct Llamada {
        QString tipo; // "archivo", "carpeta", "url", "compartir", "programa" (the file, then its arguments)
        QStringList datos;
    };
    // How the next programs start (started, by default).
    void inicioDeProgramas(pos::app::InicioPrograma inicio) { m_inicio = inicio; }

    void siguienteArchivo(std::optional<QString> ruta) { m_archivos.push_back(std::move(ruta)); }
    void siguienteCarpeta(std::optional<QString> ruta) { m_carpetas.push_back(std::move(ruta)); }
    const QList<Llamada>& llamadas() const { return m_llamadas; }

    void elegirArchivo(const QString& titulo, const QString& carpetaInicial, const QList<pos::app::GrupoTipos>& grupos,
                       pos::app::AlElegir alElegir) override;
    void elegirCarpeta(const QString& titulo, const QString& carpetaInicial, const QString& textoBoton,
                       pos::app::AlElegir alElegir) override;
    bool abrirUrl(const QString& url) override;
    bool compartir(const QString& texto, const std::optional<QString>& asunto) override;
    pos::app::InicioPrograma iniciarPrograma(const QString& programa, const QStringList& argumentos) override;

private:
    pos::app::InicioPrograma m_inicio = pos::app::InicioPrograma::iniciado;
    std::deque<std::optional<QString>> m_archivos;
    std::deque<std::optional<QString>> m_carpetas;
    QList<Llamada> m_llamadas;
};

// Runs the event loop until the future finishes (at most `limite` ms), so that results reach the UI thread.
template <class T> bool aguardar(const QFuture<T>& futuro, int limite = 30000) {
    return esperarFuturo(futuro, limite);
}

// Runs the event loop until the condition holds (at most `limite` ms); whether it held.
template <class F> bool esperarQue(F condicion, int limite = 30000) {
    QEventLoop bucle;
    QTimer sondeo;
    QObject::connect(&sondeo, &QTimer::timeout, &bucle, [&] {
        if (condicion()) {
            bucle.quit();
        }
    });
    QTimer::singleShot(limite, &bucle, &QEventLoop::quit);
    sondeo.start(5);
    if (!condicion()) {
        bucle.exec();
    }
    return condicion();
}

// Lets queued deliveries run.
inline void procesarEventos(int milisegundos = 20) {
    correrEventos(milisegundos);
}

// Runs the event loop until everything queued so far has been delivered, and what that queued in turn: a zero timer
// fires only once the events posted before it ran, `rondas` times over. No fixed time: when it returns, an input
// sent before it has been handled, so a check that the input did nothing is a real one.
inline void vaciarEventos(int rondas = 3) {
    for (int ronda = 0; ronda < rondas; ++ronda) {
        QCoreApplication::sendPostedEvents();
        QEventLoop bucle;
        QTimer::singleShot(0, &bucle, &QEventLoop::quit);
        bucle.exec();
    }
}

// With QUORVEL_CAPTURAS naming a folder, saves a picture of the widget there, to look at the screens as a
// shopkeeper would (run under xvfb-run with QT_QPA_PLATFORM=xcb for the real fonts); does nothing otherwise.
inline void capturar(QWidget* widget, const QString& nombre) {
    const QString carpeta = qEnvironmentVariable("QUORVEL_CAPTURAS");
    if (carpeta.isEmpty() || !widget) {
        return;
    }
    procesarEventos(150);
    QDir().mkpath(carpeta);
    widget->grab().save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")));
}

namespace pos::app {

// The tests' own way to the till's tables, which no screen has: f(Servicios&, db::BaseDatos&) on the database
// thread, to prepare what a case needs or check what a screen stored.
struct AccesoPrueba {
    template <class F> static auto conDatos(EstadoApp& estado, F f) { return estado.m_nucleo->conDatos(std::move(f)); }
    // Starts the quick check of the database file, as the load does.
    static void revisarBase(EstadoApp& estado);
};

} // namespace pos::app

// Runs f(Servicios&, db::BaseDatos&) on the database thread of the state, as AccesoPrueba::conDatos.
template <class F> auto conDatos(pos::app::EstadoApp& estado, F f) {
    return pos::app::AccesoPrueba::conDatos(estado, std::move(f));
}

// What a test changes of the environment before the state is built.
struct OpcionesEntorno {
    std::function<std::optional<QString>()> lectorCatalogo = [] { return std::optional<QString>(); };
    pos::OpcionesSincronizador sincronizador{};
    // Nothing leaves the machine: the downloads site and the cloud are a closed port on loopback unless a test
    // serves them.
    QString urlDescargas = QStringLiteral("http://127.0.0.1:1/");
    QString urlNube = QStringLiteral("http://127.0.0.1:1/");
    // How long the account client waits for each request.
    std::chrono::milliseconds limiteCuenta{25'000};
    // Catalogue photos too: the image service is a closed port unless a test serves it.
    QString servidorImagenes = QStringLiteral("http://127.0.0.1:1");
    pos::LimitesHttp limitesFotos = pos::app::kLimitesDescargaFoto;
    // The publisher's key installers are checked with (the build's by default) and the installer download's limits.
    QByteArray clavePublica = pos::clavePublicaPredeterminada();
    pos::LimitesHttp limitesInstalador = pos::OpcionesActualizacion{}.limitesDescarga;
    // Prepares the database file before the till opens it (a damaged one, say).
    std::function<void(const QString& ruta)> antesDeAbrir;
};

// A till for the application's tests: a real database file in a temporary folder, started as the program starts
// it, its secret store, an EstadoApp on a clock that stands still, the test platform, and three users with known
// PINs (created by crearUsuarios). terminarProceso is recorded instead of ending the test.
class EntornoPrueba {
public:
    static inline const QString kPinDueno = QStringLiteral("1234");
    static inline const QString kPinEncargado = QStringLiteral("2345");
    static inline const QString kPinCajero = QStringLiteral("3456");

    explicit EntornoPrueba(OpcionesEntorno opciones = {});
    ~EntornoPrueba();

    pos::app::EstadoApp& estado() { return *m_estado; }
    PlataformaPrueba& plataforma() { return m_plataforma; }
    pos::RelojManual& reloj() { return m_reloj; }
    QString carpeta() const { return m_dir.path(); }
    QString carpetaDocumentos() const { return m_dir.filePath(QStringLiteral("Documentos")); }
    // Where a downloaded installer gets its own folder (the system's temporary folder in the program).
    QString carpetaInstalador() const { return m_dir.filePath(QStringLiteral("temporal")); }
    const QList<int>& terminaciones() const { return m_terminaciones; }

    // The owner ("Ana"), a manager ("Beto") and a cashier ("Carla"), through the users service, their PINs hashed in
    // the program's number of rounds or in those given (a till many tests start from, whose logins cost nothing).
    void crearUsuarios(int iteraciones = pos::kIteracionesPin);
    // Loads the state and waits for it, and for the work it left running (backup, catalogue, update check).
    void cargar();
    // Waits until nothing the state started is still running, and its results were delivered.
    void asentar();
    // Closes the till and opens it again on the same files and clock, as the program does when it is started
    // again; the new state is not loaded yet.
    void reiniciar();
    // Logs in with a PIN and waits; whether somebody is logged in.
    bool entrar(const QString& pin);

    // Runs f(Servicios&), or f(Servicios&, db::BaseDatos&) for a test that reads or writes the tables itself, on
    // the database thread and waits for it.
    template <class F> auto bd(F f) {
        auto futuro = [&] {
            if constexpr (std::is_invocable_v<F, pos::app::Servicios&, pos::db::BaseDatos&>) {
                return conDatos(*m_estado, std::move(f));
            } else {
                return m_estado->bd(std::move(f));
            }
        }();
        if constexpr (std::is_same_v<decltype(futuro), QFuture<void>>) {
            futuro.waitForFinished();
        } else {
            return futuro.result();
        }
    }
    std::optional<QString> config(const QString& clave);
    void guardarConfig(const QString& clave, const std::optional<QString>& valor);

    // 2026-12-14 10:00 in Mexico City.
    static pos::Instante inicio();

private:
    void abrir();

    OpcionesEntorno m_opciones;
    QTemporaryDir m_dir;
    pos::RelojManual m_reloj{inicio()};
    PlataformaPrueba m_plataforma;
    std::unique_ptr<pos::AlmacenSecretos> m_secretos;
    std::unique_ptr<pos::app::EstadoApp> m_estado;
    QList<int> m_terminaciones;
};

// The text of the failure of kind E that the future ends with; "(sin error)" or "(sin terminar)" otherwise.
template <class E, class T> QString falloDe(const QFuture<T>& futuro) {
    if (!aguardar(futuro)) {
        return QStringLiteral("(sin terminar)");
    }
    try {
        if constexpr (std::is_void_v<T>) {
            QFuture<T>(futuro).waitForFinished();
        } else {
            QFuture<T>(futuro).result();
        }
    } catch (const E& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}
