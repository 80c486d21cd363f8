#pragma once

// The runner's Win32 layer. C++ standard library types only in this header, so that the portable runner can call
// it and MinGW-w64 can compile the files behind it on any machine.

#include <string>
#include <vector>

namespace quorvel::runner::win {

// The parent's console for the standard output and error; failing that, a new one when a debugger is attached.
void adjuntarConsola();
// A new console with the standard output and error reopened on it; nothing when it cannot be allocated.
void consolaDeDepuracion();

// COM for this thread, as a single-threaded apartment; false when it could not be initialised.
bool iniciarCom();
void terminarCom();

// The arguments of the process's command line after the program name, as UTF-8 (see utf8.h); empty when the
// command line cannot be split.
std::vector<std::string> argumentosUtf8();
// One UTF-16 text as UTF-8 (see utf8.h); none gives the empty text.
std::string anchoAUtf8(const wchar_t* texto);

// Sets the window's title bar dark when the user's app mode is dark ("AppsUseLightTheme" 0) and light otherwise;
// changes nothing when the value cannot be read.
void aplicarTema(void* ventana);
// Whether the message (an MSG) tells that the system's colours changed.
bool esCambioDeColores(const void* mensaje);

} // namespace quorvel::runner::win
