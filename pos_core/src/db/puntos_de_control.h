#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pos::db {

class Conexion;

// Copies the write-ahead log into the database file from a connection and a thread of its own. A long run of
// writes (a product import, a download) asks for a copy after each of its transactions, and the till's connection's
// automatic copy is off meanwhile (CopiasDelRegistro, which owns it): the copy, which writes and syncs the file, then
// never runs inside one of the database thread's commits, where a sale would wait for it. The log stays as durable
// as before; only where its copy runs changes.
class PuntosDeControl {
public:
    explicit PuntosDeControl(QString ruta);
    // Stops the copy under way, if any (what it did not copy stays in the log, for the next copy), and waits for its
    // thread.
    ~PuntosDeControl();
    PuntosDeControl(const PuntosDeControl&) = delete;
    PuntosDeControl& operator=(const PuntosDeControl&) = delete;

    // Asks for a copy of what the log holds; returns at once. Asks made while one runs make one more after it.
    void pedir();

private:
    void bucle();

    QString m_ruta;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_pedido = false;
    bool m_fin = false;
    Conexion* m_conexion = nullptr; // while a copy runs
    std::thread m_hilo;
};

} // namespace pos::db
