#include "win32.h"

// The Windows headers without their rarely used parts; anything else a file uses it includes by name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace quorvel::runner::win {

void consolaDeDepuracion() {
    if (!AllocConsole()) {
        return;
    }
    FILE* archivo = nullptr;
    if (freopen_s(&archivo, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&archivo, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
}

void adjuntarConsola() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        consolaDeDepuracion();
    }
}

bool iniciarCom() {
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void terminarCom() {
    CoUninitialize();
}

} // namespace quorvel::runner::win
