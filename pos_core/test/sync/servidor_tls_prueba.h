/*
 * Serves https from its own thread, for tests of how a client treats a certificate that nobody
 * vouches for. A request is counted only once it reaches a handler, so atendidas stays at 0 when
 * the client gives up during the TLS handshake.
 */
#pragma once

#include "sync/identidad_prueba.h"

#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

// A TLS server on 127.0.0.1 with a self-signed certificate made for it, which no trust store knows; it answers "{}"
// to every request and counts them.
class ServidorTlsPrueba {
public:
    ServidorTlsPrueba() {
        m_servidor = std::make_unique<httplib::SSLServer>(m_identidad.certificado(), m_identidad.clave());
        m_servidor->Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++m_atendidas;
            res.set_content("{}", "application/json");
        });
        // POST gets a token and a series, which is what a link request needs to succeed.
        m_servidor->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++m_atendidas;
            res.set_content(R"({"token":"tok","serie":"B"})", "application/json");
        });
        m_puerto = m_servidor->bind_to_any_port("127.0.0.1");
        m_hilo = std::thread([this] { m_servidor->listen_after_bind(); });
        // stop() has no effect before the loop runs, and the join in the destructor would then
        // never return.
        while (!m_servidor->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ServidorTlsPrueba() {
        m_servidor->stop();
        m_hilo.join();
    }
    ServidorTlsPrueba(const ServidorTlsPrueba&) = delete;
    ServidorTlsPrueba& operator=(const ServidorTlsPrueba&) = delete;

    int puerto() const { return m_puerto; }
    // "https://<host>:<port>/".
    QString base(const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("https://%1:%2/").arg(host).arg(m_puerto);
    }
    const QString& huella() const { return m_identidad.huella(); }
    int atendidas() const { return m_atendidas; }

private:
    // Declared before the server, so it is built first and destroyed last.
    IdentidadPrueba m_identidad;
    std::unique_ptr<httplib::SSLServer> m_servidor;
    int m_puerto = 0;
    std::thread m_hilo;
    // Atomic because the server's threads add to it while the test reads it.
    std::atomic<int> m_atendidas{0};
};
