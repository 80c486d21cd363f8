#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct QuorvelPlataforma;

namespace pos::app {

// One group of file types of the file chooser: its label and its extensions without the dot.
struct GrupoTipos {
    QString etiqueta;
    QStringList extensiones;
};

// The chosen path, or none when the user chose nothing.
using AlElegir = std::function<void(std::optional<QString>)>;

// How starting a program went: started, it could not be started, or this system cannot run it at all (a Windows
// program on another system).
enum class InicioPrograma { iniciado, fallido, noDisponible };

// What the screens need of the operating system, provided by the runner: the file chooser, the URL opener, the
// share facility and starting a program. The choosers never block: they answer later, once, on the user-interface
// thread.
class Plataforma {
public:
    virtual ~Plataforma() = default;

    virtual void elegirArchivo(const QString& titulo, const QString& carpetaInicial, const QList<GrupoTipos>& grupos,
                               AlElegir alElegir) = 0;
    // A folder; `textoBoton` names the chooser's accept button ("Usar esta carpeta").
    virtual void elegirCarpeta(const QString& titulo, const QString& carpetaInicial, const QString& textoBoton,
                               AlElegir alElegir) = 0;
    // Opens an http or https address in the default browser; false when it could not.
    virtual bool abrirUrl(const QString& url) = 0;
    // Hands a text, with an optional subject, to the system's share facility (a new e-mail); false when it could not.
    virtual bool compartir(const QString& texto, const std::optional<QString>& asunto) = 0;
    // Starts the program file with its arguments as a process of its own, without waiting for it.
    virtual InicioPrograma iniciarPrograma(const QString& programa, const QStringList& argumentos) = 0;
};

// The platform over the runner's table (copied; the context it carries must outlive the run).
std::unique_ptr<Plataforma> plataformaDelRunner(const QuorvelPlataforma& tabla);

} // namespace pos::app
