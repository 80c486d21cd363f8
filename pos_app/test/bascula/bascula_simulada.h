#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

// A scale at the far end of a real pseudo-terminal pair: the reader opens the terminal end (`puerto`) as its serial
// port, and this side sees the request bytes on the master end and writes its frames there.
class BasculaSimulada {
public:
    using Responder = std::function<QByteArray(const QByteArray& pedido)>;

    BasculaSimulada() {
        m_maestro = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_maestro < 0 || grantpt(m_maestro) != 0 || unlockpt(m_maestro) != 0) {
            return;
        }
        if (const char* nombre = ptsname(m_maestro)) {
            m_puerto = QString::fromLocal8Bit(nombre);
            // Held open (never read) so the master end sees no hang-up before or between weighings.
            m_esclavo = open(nombre, O_RDWR | O_NOCTTY | O_NONBLOCK);
        }
        m_sondeo.setInterval(5);
        QObject::connect(&m_sondeo, &QTimer::timeout, [this] { sondear(); });
        m_sondeo.start();
    }
    ~BasculaSimulada() {
        if (m_esclavo >= 0) {
            close(m_esclavo);
        }
        if (m_maestro >= 0) {
            close(m_maestro);
        }
    }
    BasculaSimulada(const BasculaSimulada&) = delete;
    BasculaSimulada& operator=(const BasculaSimulada&) = delete;

    bool lista() const { return m_maestro >= 0 && m_esclavo >= 0 && !m_puerto.isEmpty(); }
    const QString& puerto() const { return m_puerto; }
    // Every byte the scale has received.
    const QByteArray& pedidos() const { return m_pedidos; }
    // Answers each chunk of received bytes with what `r` gives (nothing when empty).
    void alPedir(Responder r) { m_responder = std::move(r); }
    void enviar(const QByteArray& bytes) {
        [[maybe_unused]] auto n = write(m_maestro, bytes.constData(), bytes.size());
    }

private:
    void sondear() {
        char bytes[256];
        ssize_t n = 0;
        while ((n = read(m_maestro, bytes, sizeof(bytes))) > 0) {
            const QByteArray pedido(bytes, static_cast<qsizetype>(n));
            m_pedidos += pedido;
            if (m_responder) {
                if (const QByteArray r = m_responder(pedido); !r.isEmpty()) {
                    enviar(r);
                }
            }
        }
    }

    int m_maestro = -1;
    int m_esclavo = -1;
    QString m_puerto;
    QByteArray m_pedidos;
    Responder m_responder;
    QTimer m_sondeo;
};
