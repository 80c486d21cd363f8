#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>

// What a run of the real program quorvel_servidor left.
struct Salida {
    int codigo = -1;
    QString texto; // standard output
    QString errores;
};

// Runs the program with these arguments to its end.
inline Salida correr(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(QUORVEL_SERVIDOR), argumentos);
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The store of a new installation made with `crear` where the options say, as a technician makes it before the
// server's first start (the server never makes one); fails with what the program said.
inline void instalarTienda(const QStringList& donde) {
    const Salida s = correr(QStringList{QStringLiteral("crear")} + donde);
    if (s.codigo != 0) {
        throw std::runtime_error("crear no hizo la tienda: " + s.errores.toStdString());
    }
}

// A new link code from `codigo` over the store the options name (a technician's way to get one).
inline QString codigoNuevo(const QStringList& donde) {
    const Salida s = correr(QStringList{QStringLiteral("codigo")} + donde);
    const QString c = QRegularExpression(QStringLiteral("vinculación: (\\w+)")).match(s.texto).captured(1);
    if (c.isEmpty()) {
        throw std::runtime_error("codigo no dio un código: " + s.errores.toStdString());
    }
    return c;
}

// The real program quorvel_servidor serving on 127.0.0.1 (over a store made first, see instalarTienda); its standard
// output and error are read line by line.
class ProcesoServidor {
public:
    // The options after "servir": where its data is, and any other.
    explicit ProcesoServidor(QStringList argumentos) : m_argumentos(std::move(argumentos)) {}
    ~ProcesoServidor() {
        if (m_p && m_p->state() != QProcess::NotRunning) {
            m_p->kill();
            m_p->waitForFinished(5000);
        }
    }

    // Starts it on 127.0.0.1 and the port (0: a free one); gives the port it listens on.
    int iniciar(int puerto = 0) {
        if (!m_pendiente.isEmpty()) { // the last words of a killed run end there
            m_todo += m_pendiente;
            m_pendiente.clear();
        }
        m_p = std::make_unique<QProcess>();
        m_p->setProcessChannelMode(QProcess::MergedChannels);
        m_p->start(QStringLiteral(QUORVEL_SERVIDOR),
                   QStringList{QStringLiteral("servir")} + m_argumentos +
                       QStringList{QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:%1").arg(puerto)});
        if (!m_p->waitForStarted(10000)) {
            throw std::runtime_error("el servidor no arrancó");
        }
        const QRegularExpression escuchando(QStringLiteral("^Escuchando en 127\\.0\\.0\\.1:(\\d+)$"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const bool terminado = m_p->state() == QProcess::NotRunning;
            for (const auto& l : leer()) {
                const auto m = escuchando.match(l);
                if (m.hasMatch()) {
                    return m.captured(1).toInt();
                }
            }
            if (terminado) { // it refused to start: all it said is read
                if (!m_pendiente.isEmpty()) {
                    m_todo += m_pendiente;
                    m_pendiente.clear();
                }
                break;
            }
        }
        throw std::runtime_error("el servidor no dijo su puerto: " + m_todo.join(QLatin1Char('\n')).toStdString());
    }

    // New complete lines of its output.
    QStringList leer(int esperaMs = 20) {
        m_p->waitForReadyRead(esperaMs);
        m_pendiente += QString::fromUtf8(m_p->readAll());
        QStringList lineas = m_pendiente.split(QLatin1Char('\n'));
        m_pendiente = lineas.takeLast();
        m_todo += lineas;
        return lineas;
    }

    void matar() {
        m_p->kill(); // SIGKILL
        m_p->waitForFinished(10000);
    }
    // SIGSTOP: it holds its sockets but reads, answers and accepts nothing until killed.
    void pausar() { ::kill(static_cast<pid_t>(m_p->processId()), SIGSTOP); }
    int detener() {
        m_p->terminate(); // SIGTERM: a clean stop
        m_p->waitForFinished(10000);
        return m_p->exitCode();
    }
    const QStringList& todo() const { return m_todo; }

private:
    QStringList m_argumentos;
    std::unique_ptr<QProcess> m_p;
    QString m_pendiente;
    QStringList m_todo;
};
