#include "estado/impresion_bascula.h"

#include "bascula/bascula_serial.h"
#include "impresion/impresoras.h"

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

// Sends a ticket's bytes, once the database has made them, to the printer on a worker; a printing failure is
// answered as its text form, any other failure passes on.
QFuture<std::optional<QString>> imprimirEn(QThreadPool* trabajadores, std::shared_ptr<Impresora> impresora,
                                           QFuture<QByteArray> bytes) {
    auto promesa = nuevaPromesa<std::optional<QString>>();
    // The answer of a printing failure, or the failure itself.
    auto fallar = [promesa](std::exception_ptr fallo) {
        try {
            std::rethrow_exception(fallo);
        } catch (const ErrorImpresion& e) {
            cumplir(*promesa, std::optional<QString>(e.aTexto()));
        } catch (...) {
            rechazar(*promesa, std::current_exception());
        }
    };
    cuandoTermine(bytes,
                  [trabajadores, impresora = std::move(impresora), promesa, fallar](const QFuture<QByteArray>& f) {
                      if (std::exception_ptr fallo = detalle::falloDe(f)) {
                          fallar(fallo);
                          return;
                      }
                      if (f.isCanceled() || f.resultCount() == 0) {
                          promesa->future().cancel();
                          promesa->finish();
                          return;
                      }
                      trabajadores->start([impresora, b = f.result(), promesa, fallar] {
                          try {
                              impresora->enviar(b);
                              cumplir(*promesa, std::optional<QString>());
                          } catch (...) {
                              fallar(std::current_exception());
                          }
                      });
                  });
    return promesa->future();
}

// Opens the scale on the weighing's thread and reads it once; the port is closed before the promise is kept.
void pesarEnEsteHilo(const ConfigBascula& c, const std::shared_ptr<QPromise<LecturaPeso>>& promesa) {
    auto* pesada = new Pesada;
    QObject::connect(QThread::currentThread(), &QThread::finished, pesada, &QObject::deleteLater);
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
}

} // namespace

ImpresionBascula::ImpresionBascula(NucleoEstado& nucleo, const SesionTurno& sesion)
    : m_nucleo(nucleo), m_sesion(sesion) {}

std::shared_ptr<Impresora> ImpresionBascula::impresora() const {
    return std::shared_ptr<Impresora>(impresoraConfigurada(m_sesion.ajustes().configTicket));
}

std::shared_ptr<Impresora> ImpresionBascula::exigirImpresora() const {
    auto i = impresora();
    if (!i) {
        throw ErrorImpresion(QStringLiteral("no hay impresora configurada (Más › Configuración › Ticket y hardware)"));
    }
    return i;
}

QFuture<void> ImpresionBascula::enviarAImpresora(std::shared_ptr<Impresora> impresora, QByteArray bytes) {
    return m_nucleo.enTrabajador(
        [impresora = std::move(impresora), bytes = std::move(bytes)] { impresora->enviar(bytes); });
}

QFuture<std::optional<QString>> ImpresionBascula::imprimirAlCobrar(const QString& ventaId) {
    if (!m_sesion.ajustes().configTicket.imprimirAlCobrar) {
        return listo(std::optional<QString>());
    }
    return imprimirTicket(
        [ventaId](Servicios& s, const ConfigTicket& config) { return s.tickets.bytesVenta(ventaId, config); });
}

QFuture<std::optional<QString>> ImpresionBascula::imprimirAbono(const QString& abonoId) {
    return imprimirTicket(
        [abonoId](Servicios& s, const ConfigTicket& config) { return s.tickets.bytesAbono(abonoId, config); });
}

QFuture<std::optional<QString>>
ImpresionBascula::imprimirTicket(std::function<QByteArray(Servicios&, const ConfigTicket&)> bytes) {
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
    const ConfigTicket config = m_sesion.ajustes().configTicket;
    return imprimirEn(&m_nucleo.trabajadores, std::move(i),
                      m_nucleo.bd([bytes = std::move(bytes), config](Servicios& s) { return bytes(s, config); }));
}

QFuture<LecturaPeso> ImpresionBascula::leerPeso(std::optional<ConfigBascula> config) {
    const ConfigBascula c = config.value_or(m_sesion.ajustes().configBascula);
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
    QMetaObject::invokeMethod(inicio, [c, promesa] { pesarEnEsteHilo(c, promesa); });
    return promesa->future();
}

void ImpresionBascula::detener() {
    for (const auto& hilo : std::as_const(m_hilosBascula)) {
        if (hilo) {
            hilo->quit();
            hilo->wait();
        }
    }
}

} // namespace pos::app
