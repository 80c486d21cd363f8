#include "utf8.h"
#include "win32.h"

// The Windows headers without their rarely used parts; anything else a file uses it includes by name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

namespace quorvel::runner::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are UTF-16");

std::string anchoAUtf8(const wchar_t* texto) {
    return utf16AUtf8(reinterpret_cast<const char16_t*>(texto));
}

std::vector<std::string> argumentosUtf8() {
    int cuantos = 0;
    wchar_t** lista = CommandLineToArgvW(GetCommandLineW(), &cuantos);
    if (!lista) {
        return {};
    }
    std::vector<std::string> argumentos;
    // The first one is the program.
    for (int i = 1; i < cuantos; ++i) {
        argumentos.push_back(anchoAUtf8(lista[i]));
    }
    LocalFree(lista);
    return argumentos;
}

} // namespace quorvel::runner::win
