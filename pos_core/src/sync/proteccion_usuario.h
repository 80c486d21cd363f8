#pragma once

// Encryption of data for the current Windows user (DPAPI). Windows headers and the standard library only, so the
// Windows-only source compiles without Qt. Both functions throw std::runtime_error on failure.

#include <string>

namespace pos::windows {

std::string protegerParaUsuario(const std::string& datos);
std::string desprotegerParaUsuario(const std::string& protegidos);

} // namespace pos::windows
