#pragma once

#include "bascula/lectura.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pos {

// The bytes a transport receives, chunk by chunk, handed to whoever listens at that moment. A chunk or a failure
// that arrives while nobody listens, or after the stream was closed, is dropped.
class FlujoBytes {
public:
    using AlRecibir = std::function<void(const QByteArray&)>;
    using AlFallar = std::function<void(std::exception_ptr)>;

    // One listener at a time: a new one replaces the previous.
    void escuchar(AlRecibir alRecibir, AlFallar alFallar);
    void dejarDeEscuchar();

    void enviar(const QByteArray& trozo);
    void fallar(std::exception_ptr error);
    // Ends the stream for good.
    void cerrar();
    bool cerrado() const { return m_cerrado; }

private:
    AlRecibir m_alRecibir;
    AlFallar m_alFallar;
    bool m_cerrado = false;
};

// The scale reader over any stream of received bytes: cuts the bytes into frames (ended by ETX, LF or CR), asks
// for a weight, waits for it and asks again until the weight is stable. It lives for one weighing: built when the
// port is opened, asked once with `leer`, and closed with `cerrar` whatever the result.
//
// Everything runs on the thread that built it, which must run an event loop: bytes arrive from the transport's
// timer, and `leer` waits on timers without blocking.
class BasculaPorFlujo {
public:
    using Escribir = std::function<void(const QByteArray&)>;
    using AlCerrar = std::function<void()>;

    // The wait for one frame, the tries, the pause after an unstable reading, the unit of a frame that names none.
    static constexpr std::chrono::milliseconds kEspera{2000};
    static constexpr int kIntentos = 8;
    static constexpr std::chrono::milliseconds kPausa{250};
    static constexpr UnidadPeso kUnidad = UnidadPeso::kg;
    // A frame longer than this keeps only its last kConservar bytes, so a scale that never ends a frame cannot make
    // the buffer grow.
    static constexpr qsizetype kMaximoBuffer = 256;
    static constexpr qsizetype kConservar = 64;

    // `alCerrar` releases the transport; `comando` is the request (none: only listen); `flujo` brings the received
    // bytes; `escribir` sends bytes to the scale. The reader listens to `flujo` from now on.
    BasculaPorFlujo(AlCerrar alCerrar, std::optional<QByteArray> comando, std::shared_ptr<FlujoBytes> flujo,
                    Escribir escribir);
    // Closes the reader when nobody did.
    ~BasculaPorFlujo();
    BasculaPorFlujo(const BasculaPorFlujo&) = delete;
    BasculaPorFlujo& operator=(const BasculaPorFlujo&) = delete;

    const std::optional<QByteArray>& comando() const { return m_comando; }

    // One stable, non-negative weight, or an ErrorBascula with the user's sentence; a failure of the stream
    // reaches the caller unchanged. The future finishes from the event loop, never inside this call.
    QFuture<LecturaPeso> leer();

    // Stops listening, ends a reading still in progress with an error, and releases the transport. Idempotent.
    void cerrar();

private:
    void recibir(const QByteArray& trozo);
    void entregar(const LecturaPeso& lectura);
    void entregarFallo(std::exception_ptr error);
    void intentar();
    void terminar(std::optional<LecturaPeso> lectura, std::exception_ptr error);

    AlCerrar m_alCerrar;
    std::optional<QByteArray> m_comando;
    std::shared_ptr<FlujoBytes> m_flujo;
    Escribir m_escribir;
    QByteArray m_buffer;
    bool m_cerrada = false;

    // The reading in progress.
    std::shared_ptr<QPromise<LecturaPeso>> m_promesa;
    bool m_esperando = false; // a frame is awaited: a reading that arrives now is taken, otherwise dropped
    int m_intento = 0;
    std::optional<LecturaPeso> m_ultima;
    QTimer m_espera;
    QTimer m_pausa;
};

} // namespace pos
