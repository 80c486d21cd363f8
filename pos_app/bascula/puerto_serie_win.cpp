// Serial ports on Windows: the Win32 communications functions and the registry's list of serial devices.

#include "bascula/puerto_serie.h"

// The Windows headers without their rarely used parts; anything else a file uses it includes by name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pos::app::serie {

namespace {

static_assert(sizeof(DCB) == 28, "the device control block of the communications API");

std::wstring aUtf16(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring texto(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), texto.data(), n);
    return texto;
}

std::string aUtf8(const std::wstring& texto) {
    if (texto.empty()) {
        return {};
    }
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A port is a plain name in the device namespace ("COM3", "CNCA0"). Separators, a drive colon or a name of dots
// would make "\\.\" + name a path to a file, a volume or another namespace, so such a name never reaches CreateFileW.
bool esNombreDePuerto(const std::wstring& nombre) {
    if (nombre.empty() || nombre.size() > 64) {
        return false;
    }
    bool soloPuntos = true;
    for (const wchar_t c : nombre) {
        const bool valido = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                            c == L'_' || c == L'-' || c == L'.';
        if (!valido) {
            return false;
        }
        soloPuntos = soloPuntos && c == L'.';
    }
    return !soloPuntos;
}

class PuertoWindows final : public PuertoSerie {
public:
    explicit PuertoWindows(HANDLE puerto) : m_puerto(puerto) {}
    ~PuertoWindows() override { CloseHandle(m_puerto); }
    PuertoWindows(const PuertoWindows&) = delete;
    PuertoWindows& operator=(const PuertoWindows&) = delete;

    std::size_t leer(std::uint8_t* destino, std::size_t maximo) override {
        // The time limits make ReadFile return at once with whatever has arrived.
        DWORD leidos = 0;
        if (!ReadFile(m_puerto, destino, static_cast<DWORD>(maximo), &leidos, nullptr)) {
            return 0;
        }
        return leidos;
    }

    void escribir(const std::uint8_t* datos, std::size_t cuantos) override {
        // Gives up after the 500 ms write limit; a failed write shows up as a scale that does not answer.
        DWORD escritos = 0;
        WriteFile(m_puerto, datos, static_cast<DWORD>(cuantos), &escritos, nullptr);
    }

private:
    HANDLE m_puerto;
};

// Closes the registry key on every way out.
class ClaveRegistro {
public:
    explicit ClaveRegistro(HKEY clave) : m_clave(clave) {}
    ~ClaveRegistro() { RegCloseKey(m_clave); }
    ClaveRegistro(const ClaveRegistro&) = delete;
    ClaveRegistro& operator=(const ClaveRegistro&) = delete;
    HKEY get() const { return m_clave; }

private:
    HKEY m_clave;
};

} // namespace

std::unique_ptr<PuertoSerie> abrirPuertoSerie(const std::string& nombre, int baudios) {
    const std::wstring puerto = aUtf16(nombre);
    if (!esNombreDePuerto(puerto)) {
        throw ErrorPuerto(FalloApertura::abrir, ERROR_INVALID_NAME);
    }
    const std::wstring ruta = L"\\\\.\\" + puerto;
    const HANDLE h = CreateFileW(ruta.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        const DWORD error = GetLastError();
        throw ErrorPuerto(FalloApertura::abrir, error);
    }
    // From here the port is closed again on every failure.
    auto abierto = std::make_unique<PuertoWindows>(h);
    // Serial ports are character devices; a disk or a pipe behind a device name is refused before any setting.
    if (GetFileType(h) != FILE_TYPE_CHAR) {
        throw ErrorPuerto(FalloApertura::abrir, ERROR_BAD_DEVICE);
    }

    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    const std::wstring definicion = L"baud=" + std::to_wstring(baudios) + L" parity=N data=8 stop=1";
    if (!BuildCommDCBW(definicion.c_str(), &dcb)) {
        throw ErrorPuerto(FalloApertura::velocidad, GetLastError());
    }
    COMMTIMEOUTS limites{};
    limites.ReadIntervalTimeout = MAXDWORD; // with both read totals at 0: a read returns at once
    limites.ReadTotalTimeoutMultiplier = 0;
    limites.ReadTotalTimeoutConstant = 0;
    limites.WriteTotalTimeoutMultiplier = 0;
    limites.WriteTotalTimeoutConstant = 500;
    if (!SetCommState(h, &dcb) || !SetCommTimeouts(h, &limites)) {
        throw ErrorPuerto(FalloApertura::configurar, GetLastError());
    }
    return abierto;
}

std::vector<std::string> listarPuertosSerie() {
    std::vector<std::string> puertos;
    try {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &h) != ERROR_SUCCESS) {
            return {};
        }
        const ClaveRegistro clave(h);
        for (DWORD i = 0;; ++i) {
            wchar_t nombreValor[256];
            DWORD largoNombre = 256;
            wchar_t datos[256]; // 512 bytes
            DWORD bytesDatos = sizeof(datos);
            if (RegEnumValueW(clave.get(), i, nombreValor, &largoNombre, nullptr, nullptr,
                              reinterpret_cast<LPBYTE>(datos), &bytesDatos) != ERROR_SUCCESS) {
                break;
            }
            // The data is a port name ("COM3"). It is read only up to its byte count: a value stored without its
            // terminating null must not run into the rest of the buffer.
            const std::size_t unidades = std::min<std::size_t>(bytesDatos, sizeof(datos)) / sizeof(wchar_t);
            const std::wstring texto(datos, std::find(datos, datos + unidades, L'\0'));
            puertos.push_back(aUtf8(texto));
        }
    } catch (...) {
        return {};
    }
    return puertos;
}

} // namespace pos::app::serie
