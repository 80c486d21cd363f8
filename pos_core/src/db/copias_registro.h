#pragma once

#include <QtGlobal>

#include <memory>

namespace pos::db {

class BaseDatos;
class PuntosDeControl;

// The log's copies into the file on a connection and a thread of their own (PuntosDeControl) while long runs of
// writes last: a product import, a download from the store. Meanwhile the till's connection never copies the log
// itself (its automatic copy is off), so no copy runs inside a commit where a sale would wait for it.
//
// The runs may overlap, so it is counted: the first user keeps what the till's connection's automatic copy was, turns
// it off and starts the copying connection; later users only count; the last one to end puts the automatic copy back
// as the first found it, whatever order the users end in. Each user's end syncs the log and copies what it can of it
// on the till's connection (the copying connection stops for it and starts again at the next write of a user left).
//
// Closing the database (a restore that is about to replace the file, the program's end) ends the copying connection
// before the till's own: the till's is then the file's last, and closing it copies the whole log into the file.
// Users keep their hold and never touch a closed connection. When the file is opened again, the first of them that
// writes turns the automatic copy off on the new connection (keeping what that one had) and starts a new copying
// connection; the last one's end puts that back.
//
// One per BaseDatos, which owns it; database thread only. Its users hold it through UsoCopiasDelRegistro.
class CopiasDelRegistro {
public:
    explicit CopiasDelRegistro(BaseDatos& datos);
    ~CopiasDelRegistro();
    CopiasDelRegistro(const CopiasDelRegistro&) = delete;
    CopiasDelRegistro& operator=(const CopiasDelRegistro&) = delete;

    // The users that hold it now.
    int usuarios() const { return m_usuarios; }
    // Whether a copying connection runs now.
    bool copiando() const { return m_copias != nullptr; }

private:
    friend class BaseDatos;
    friend class UsoCopiasDelRegistro;

    void tomar();
    // With users: the automatic copy off and a copying connection running.
    void asegurar();
    void pedir();
    void soltar();
    // The till's connection is about to go: ends the copying connection, and waits for it.
    void terminar();

    BaseDatos& m_datos;
    int m_usuarios = 0;
    bool m_apagada = false;  // the till's connection's automatic copy is off, turned off here
    qint64 m_automatica = 0; // what it was before, put back by the last user's end
    std::unique_ptr<PuntosDeControl> m_copias;
};

// One user's hold on its database's copies of the log (see CopiasDelRegistro). Database thread only. A hold still
// taken when its user goes is not given back (the automatic copy stays off until the connection closes): a user
// ends with `terminar`, after its last write or its failure.
class UsoCopiasDelRegistro {
public:
    UsoCopiasDelRegistro() = default;
    UsoCopiasDelRegistro(const UsoCopiasDelRegistro&) = delete;
    UsoCopiasDelRegistro& operator=(const UsoCopiasDelRegistro&) = delete;

    // Before the user's writes: takes the hold the first time, and makes sure the copies run (again, on a connection
    // opened after a close). Fails as the database does when it is closed.
    void empezar(BaseDatos& datos);
    // After the user's writes: asks for a copy of what the log holds; returns at once.
    void pedir();
    // The user's end: gives the hold back, syncs the log and copies what it can of it; the last user's end puts the
    // automatic copy back first. Without a hold, nothing. The hold is given back even when that fails.
    void terminar();
    bool tomado() const { return m_copias != nullptr; }

private:
    CopiasDelRegistro* m_copias = nullptr;
};

} // namespace pos::db
