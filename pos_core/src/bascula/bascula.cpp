/*
 * Turns a scale's raw bytes into one stable weight, delivered through a future. The transport
 * pushes chunks into the stream, the reader cuts them into frames, and each frame that parses
 * answers the current attempt. An attempt ends with a reading, a timeout or a failure; an unstable
 * reading leads to a pause and another attempt. Results go through a single exit that takes the
 * promise and settles it later from the event loop. All of it shares plain members without locks,
 * so it must stay on one thread.
 */
#include "bascula/bascula.h"

#include "dominio/errores.h"

#include <QThread>

namespace pos {

// ---- FlujoBytes ----

void FlujoBytes::escuchar(AlRecibir alRecibir, AlFallar alFallar) {
    m_alRecibir = std::move(alRecibir);
    m_alFallar = std::move(alFallar);
}

void FlujoBytes::dejarDeEscuchar() {
    m_alRecibir = nullptr;
    m_alFallar = nullptr;
}

void FlujoBytes::enviar(const QByteArray& trozo) {
    if (!m_cerrado && m_alRecibir) {
        m_alRecibir(trozo);
    }
}

void FlujoBytes::fallar(std::exception_ptr error) {
    if (!m_cerrado && m_alFallar) {
        m_alFallar(std::move(error));
    }
}

void FlujoBytes::cerrar() {
    // Never reset, so a listener registered after this receives nothing.
    m_cerrado = true;
    dejarDeEscuchar();
}

// ---- BasculaPorFlujo ----

BasculaPorFlujo::BasculaPorFlujo(AlCerrar alCerrar, std::optional<QByteArray> comando,
                                 std::shared_ptr<FlujoBytes> flujo, Escribir escribir)
    : m_alCerrar(std::move(alCerrar)), m_comando(std::move(comando)), m_flujo(std::move(flujo)),
      m_escribir(std::move(escribir)) {
    m_espera.setSingleShot(true);
    m_espera.setTimerType(Qt::PreciseTimer);
    m_espera.setInterval(kEspera);
    // Silence is not retried: one wait without a readable frame ends the whole reading. The
    // connection may capture this because the timer is a member and dies with the reader.
    QObject::connect(&m_espera, &QTimer::timeout, [this] {
        m_esperando = false;
        terminar(std::nullopt, std::make_exception_ptr(ErrorBascula(QStringLiteral(
                                   "La báscula no responde: revisa el cable, el puerto y la velocidad"))));
    });
    m_pausa.setSingleShot(true);
    m_pausa.setTimerType(Qt::PreciseTimer);
    m_pausa.setInterval(kPausa);
    QObject::connect(&m_pausa, &QTimer::timeout, [this] { intentar(); });
    // The stream is shared and may outlive the reader, so these callbacks must be removed before
    // the reader goes; cerrar does that, and the destructor calls it.
    m_flujo->escuchar([this](const QByteArray& trozo) { recibir(trozo); },
                      [this](std::exception_ptr error) { entregarFallo(std::move(error)); });
}

BasculaPorFlujo::~BasculaPorFlujo() {
    cerrar();
}

void BasculaPorFlujo::recibir(const QByteArray& trozo) {
    // The buffer survives between calls, so a frame may arrive in pieces: "1.2" followed by "50"
    // and CR LF makes the single frame "1.250".
    for (const char b : trozo) {
        if (b == '\x03' || b == '\n' || b == '\r') {
            if (m_buffer.isEmpty()) {
                continue; // CR LF ends one frame
            }
            // Latin-1: every byte is one character.
            const QString texto = QString::fromLatin1(m_buffer);
            m_buffer.clear();
            // A frame that cannot be interpreted is skipped without ending the attempt or
            // restarting its wait.
            if (const auto lectura = interpretarLectura(texto, kUnidad)) {
                entregar(*lectura);
            }
            continue;
        }
        m_buffer.append(b);
        // The cut happens at byte 257 and leaves the last 64, so another 193 bytes without a
        // terminator are needed before the next one.
        if (m_buffer.size() > kMaximoBuffer) {
            m_buffer = m_buffer.right(kConservar);
        }
    }
}

QFuture<LecturaPeso> BasculaPorFlujo::leer() {
    // A held promise means a reading is in progress. A refused call gets a separate future with
    // the error and leaves that reading untouched.
    if (m_cerrada || m_promesa) {
        QPromise<LecturaPeso> fallida;
        fallida.start();
        fallida.setException(std::make_exception_ptr(
            ErrorEstado(m_cerrada ? QStringLiteral("La báscula ya está cerrada")
                                  : QStringLiteral("Ya hay una lectura de la báscula en curso"))));
        fallida.finish();
        return fallida.future();
    }
    m_promesa = std::make_shared<QPromise<LecturaPeso>>();
    m_promesa->start();
    auto futuro = m_promesa->future();
    m_intento = 0;
    m_ultima.reset();
    intentar();
    return futuro;
}

void BasculaPorFlujo::intentar() {
    // Listening starts before the request goes out, so an immediate answer is not lost.
    m_esperando = true;
    // Each attempt has its own 2000 ms. With 8 attempts and 7 pauses of 250 ms, the timers bound a
    // reading to about 17.75 seconds.
    m_espera.start();
    if (m_comando) {
        try {
            m_escribir(*m_comando);
        } catch (...) {
            // The attempt is withdrawn before reporting, so neither a late frame nor the timeout
            // can end the reading a second time.
            m_esperando = false;
            m_espera.stop();
            terminar(std::nullopt, std::current_exception());
        }
    }
}

void BasculaPorFlujo::entregar(const LecturaPeso& lectura) {
    if (!m_esperando) {
        return; // nobody is waiting: dropped
    }
    m_esperando = false;
    m_espera.stop();
    ++m_intento;
    if (lectura.estable) {
        // A stable zero is a valid weight; a stable negative one fails at once, since asking again
        // would not change it.
        if (lectura.cantidad >= 0) {
            terminar(lectura, nullptr);
        } else {
            terminar(std::nullopt, std::make_exception_ptr(
                                       ErrorBascula(QStringLiteral("Peso negativo: pon la báscula en cero (tara)"))));
        }
        return;
    }
    m_ultima = lectura;
    if (m_intento >= kIntentos) {
        terminar(std::nullopt, std::make_exception_ptr(ErrorBascula(QStringLiteral("El peso no se estabiliza (") +
                                                                    lectura.aTexto() + QLatin1Char(')'))));
        return;
    }
    // Frames that arrive during the pause are dropped because no attempt is waiting; intentar
    // opens the next one.
    m_pausa.start();
}

void BasculaPorFlujo::entregarFallo(std::exception_ptr error) {
    if (!m_esperando) {
        return;
    }
    m_esperando = false;
    m_espera.stop();
    terminar(std::nullopt, std::move(error));
}

void BasculaPorFlujo::terminar(std::optional<LecturaPeso> lectura, std::exception_ptr error) {
    // Taking the promise out first makes a second call return without effect and lets leer accept
    // a new reading.
    auto promesa = std::move(m_promesa);
    m_promesa.reset();
    m_pausa.stop();
    if (!promesa) {
        return;
    }
    // Captures the promise and the result but not this, so it can still run after the reader is
    // destroyed.
    auto entregar = [promesa, lectura = std::move(lectura), error = std::move(error)]() mutable {
        if (error) {
            promesa->setException(error);
        } else {
            promesa->addResult(std::move(*lectura));
        }
        promesa->finish();
    };
    // A thread that is ending runs no more events (a reader closed as its thread stops): the promise is kept now, or
    // it would stay pending and its memory never be freed.
    if (QThread::currentThread()->isFinished()) {
        entregar();
        return;
    }
    // Finished from the event loop: whoever waits may close and destroy this reader, its transport and the stream
    // that is delivering bytes right now.
    QTimer::singleShot(0, std::move(entregar));
}

void BasculaPorFlujo::cerrar() {
    if (m_cerrada) {
        return;
    }
    // Set first, so a nested call returns at once. Listening and timers stop before the pending
    // reading is failed, and the transport is released last.
    m_cerrada = true;
    m_flujo->dejarDeEscuchar();
    m_espera.stop();
    m_pausa.stop();
    m_esperando = false;
    m_buffer.clear();
    terminar(std::nullopt,
             std::make_exception_ptr(ErrorBascula(QStringLiteral("La báscula se cerró antes de terminar la lectura"))));
    // The callback is moved to a local and no member is used after it runs.
    if (auto alCerrar = std::move(m_alCerrar)) {
        m_alCerrar = nullptr;
        alCerrar();
    }
}

} // namespace pos
