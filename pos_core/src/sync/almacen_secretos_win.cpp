/*
 * Encrypts and decrypts bytes with DPAPI under the current Windows user's key. Both directions
 * share one routine, which turns a failed call into std::runtime_error for the caller to
 * translate.
 */
#include "sync/proteccion_usuario.h"

// The Windows headers without their rarely used parts; anything else a file uses it includes by name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <dpapi.h>

#include <stdexcept>

namespace pos::windows {

namespace {

std::string transformar(const std::string& entrada, bool proteger) {
    DATA_BLOB de{static_cast<DWORD>(entrada.size()), reinterpret_cast<BYTE*>(const_cast<char*>(entrada.data()))};
    DATA_BLOB a{0, nullptr};
    // With prompts forbidden, a call that would need to ask the user fails instead of opening a
    // window.
    const BOOL bien =
        proteger ? CryptProtectData(&de, L"Quorvel POS", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &a)
                 : CryptUnprotectData(&de, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &a);
    if (!bien) {
        throw std::runtime_error(proteger ? "CryptProtectData" : "CryptUnprotectData");
    }
    std::string salida(reinterpret_cast<const char*>(a.pbData), a.cbData);
    // After decrypting, this buffer holds the plain secrets, so it is wiped before going back to
    // the heap.
    SecureZeroMemory(a.pbData, a.cbData);
    LocalFree(a.pbData);
    return salida;
}

} // namespace

std::string protegerParaUsuario(const std::string& datos) {
    return transformar(datos, true);
}

std::string desprotegerParaUsuario(const std::string& protegidos) {
    return transformar(protegidos, false);
}

} // namespace pos::windows
