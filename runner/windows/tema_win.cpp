#include "win32.h"

// The Windows headers without their rarely used parts; anything else a file uses it includes by name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <dwmapi.h>

namespace quorvel::runner::win {

namespace {

// The window attribute of the immersive dark title bar.
constexpr DWORD kModoOscuroInmersivo = 20;
constexpr UINT kCambioDeColores = 0x0320; // WM_DWMCOLORIZATIONCOLORCHANGED

} // namespace

void aplicarTema(void* ventana) {
    DWORD luz = 1;
    DWORD tamano = sizeof(luz);
    const LONG leido =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &luz, &tamano);
    if (leido != ERROR_SUCCESS) {
        return;
    }
    const BOOL oscuro = luz == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(ventana), kModoOscuroInmersivo, &oscuro, sizeof(oscuro));
}

bool esCambioDeColores(const void* mensaje) {
    return mensaje && static_cast<const MSG*>(mensaje)->message == kCambioDeColores;
}

} // namespace quorvel::runner::win
