#pragma once

#include "actualizaciones/actualizaciones.h"
#include "dominio/fechas.h"
#include "widgets/plataforma.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLockFile;

namespace pos {
class AlmacenSecretos;
}

namespace pos::app {

class EstadoApp;
class PosApp;

// What the application's start needs from outside; the entry point fills it with the program's values.
struct ArranqueApp {
    QWidget* ventana = nullptr;
    // Makes a widget the window's content (the window is shown then).
    std::function<void(QWidget*)> ponerContenido;
    std::unique_ptr<Plataforma> plataforma;
    // The per-user data folder: "pos.sqlite", its lock file and the secret store.
    QString carpetaDatos;
    // The user's Documents folder (the default backup folder lies there).
    QString carpetaDocumentos;
    Reloj reloj = relojDelSistema;
    // Empty: the program's (the shipped asset; the end of the event loop).
    std::function<std::optional<QString>()> lectorCatalogo;
    std::function<void(int)> finalizar;
    // Where the update check looks; the program's downloads site by default.
    OpcionesActualizacion actualizacion{};
};

// What `main` builds for the run and keeps until the process ends: the lock that keeps a second copy out, the
// secret store, the application state and the platform. Nothing of it is released while the program runs.
class Corrida {
public:
    Corrida();
    ~Corrida();
    Corrida(const Corrida&) = delete;
    Corrida& operator=(const Corrida&) = delete;

    EstadoApp& estado() const { return *m_estado; }
    Plataforma& plataforma() const { return *m_plataforma; }
    PosApp* raiz() const { return m_raiz; }

    // The end of the run, when the event loop has ended: work under way finishes, the database is closed (its
    // write-ahead log goes into the file, which is whole again at rest) and the lock is released. The objects stay.
    void terminar();

private:
    friend std::unique_ptr<Corrida> iniciarAplicacion(ArranqueApp arranque);

    std::unique_ptr<QLockFile> m_bloqueo;
    std::unique_ptr<AlmacenSecretos> m_secretos;
    std::unique_ptr<EstadoApp> m_estado;
    std::unique_ptr<Plataforma> m_plataforma;
    PosApp* m_raiz = nullptr; // owned by the window
};

// The sentence shown when the till's database is already in use by another copy of the program.
QString mensajeYaAbierto();

// The application's `main`: opens the till's database on its thread and waits for the device start-up, builds the
// state, starts loading it without waiting, and gives the window its content. None when the program cannot run: it
// has then told the user why (another copy holds the database, or the database cannot be opened) and the caller
// ends with exit code 1.
std::unique_ptr<Corrida> iniciarAplicacion(ArranqueApp arranque);

} // namespace pos::app
