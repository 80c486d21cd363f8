/*
 * Joins a serial port to the scale reader, which works on a stream of bytes. A timer moves what
 * has arrived from the port into the stream, and the reader gets that stream with one function to
 * close the port and another to write to it. Timer and functions work on one shared PuertoAbierto.
 * Opening failures become ErrorBascula with a sentence for the user.
 */
#include "bascula/bascula_serial.h"

#include "bascula/puerto_serie.h"
#include "dominio/errores.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace pos::app {

namespace {

// An open port with its poll timer and its receive buffer, allocated once for the life of the port.
struct PuertoAbierto {
    std::unique_ptr<serie::PuertoSerie> puerto;
    std::shared_ptr<FlujoBytes> flujo = std::make_shared<FlujoBytes>();
    QTimer sondeo;
    // At 9600 baud, with ten bits per byte, 30 ms bring about 29 bytes; whatever exceeds the
    // buffer waits for the next poll.
    std::array<std::uint8_t, 256> recibidos{};

    void leer() {
        const std::size_t n = puerto->leer(recibidos.data(), recibidos.size());
        if (n > 0) {
            // QByteArray copies the bytes, so the next poll can reuse the buffer.
            flujo->enviar(QByteArray(reinterpret_cast<const char*>(recibidos.data()), static_cast<qsizetype>(n)));
        }
    }
    void cerrar() {
        // The timer stops first because `leer` uses `puerto` without checking it.
        sondeo.stop();
        flujo->cerrar();
        puerto.reset();
    }
};

ErrorBascula errorDeApertura(const serie::ErrorPuerto& e, const ConfigBascula& config) {
    switch (e.fallo()) {
    case serie::FalloApertura::abrir:
        return ErrorBascula(QStringLiteral("No se pudo abrir ") + config.puerto + QStringLiteral(" (error ") +
                            QString::number(e.codigo()) + QStringLiteral("): puerto ocupado o inexistente"));
    case serie::FalloApertura::velocidad:
        return ErrorBascula(QStringLiteral("Velocidad no válida: ") + QString::number(config.baudios));
    case serie::FalloApertura::configurar:
        break;
    }
    return ErrorBascula(QStringLiteral("No se pudo configurar ") + config.puerto);
}

} // namespace

std::unique_ptr<BasculaPorFlujo> abrirBasculaSerial(const ConfigBascula& config) {
    auto abierto = std::make_shared<PuertoAbierto>();
    try {
        abierto->puerto = serie::abrirPuertoSerie(config.puerto.toStdString(), config.baudios);
    } catch (const serie::ErrorPuerto& e) {
        throw errorDeApertura(e, config);
    }
    abierto->sondeo.setInterval(30);
    // A raw pointer, since a shared one held by the object's own timer would keep the object alive
    // forever.
    QObject::connect(&abierto->sondeo, &QTimer::timeout, [p = abierto.get()] { p->leer(); });
    abierto->sondeo.start();
    // Both functions share ownership of the port's state, so it lives as long as either of them
    // does.
    return std::make_unique<BasculaPorFlujo>([abierto] { abierto->cerrar(); }, config.comando(), abierto->flujo,
                                             [abierto](const QByteArray& bytes) {
                                                 // After `cerrar` there is no port, and the bytes are
                                                 // dropped.
                                                 if (abierto->puerto) {
                                                     abierto->puerto->escribir(
                                                         reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                         static_cast<std::size_t>(bytes.size()));
                                                 }
                                             });
}

QStringList puertosSerie() {
    QStringList lista;
    try {
        for (const auto& nombre : serie::listarPuertosSerie()) {
            lista << QString::fromStdString(nombre);
        }
    } catch (...) {
        return {};
    }
    return ordenarPuertos(std::move(lista));
}

QStringList ordenarPuertos(QStringList nombres) {
    // Compared as UTF-16 texts, so COM10 comes before COM3.
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

} // namespace pos::app
