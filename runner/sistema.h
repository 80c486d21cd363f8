#pragma once

#include <QByteArray>
#include <QStringList>

class QWidget;

// What the runner asks of the operating system beyond the toolkit. On Windows it is the Win32 layer of
// runner/windows; elsewhere the toolkit already gives it, or there is nothing to do.
namespace quorvel::runner {

// Before anything else: a console for the standard output and error (the parent's, or a new one under a
// debugger) and COM for this thread.
void prepararProceso();
// After the event loop: COM is released.
void terminarProceso();
// The command-line arguments without the program name, as UTF-8.
QStringList argumentos(int argc, char** argv);
// The window's title bar in the user's light or dark app mode.
void aplicarTemaTitulo(QWidget* ventana);
// Whether a native message says that the system's colours changed.
bool esCambioDeTema(const QByteArray& tipo, void* mensaje);
// Starts a program file with its arguments as a process of its own, without waiting: 1 started, 0 it could not be
// started, -1 this system cannot run it (the application's installer is a Windows program).
int iniciarPrograma(const QString& programa, const QStringList& argumentos);

} // namespace quorvel::runner
