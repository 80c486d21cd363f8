#pragma once

// UTF-16 to UTF-8 as the runner hands the command line on. C++ standard library only, so that the same rules run on
// Windows and in the tests of any platform.

#include <cstddef>
#include <string>

namespace quorvel::runner::win {

// The longest argument taken, in UTF-16 code units; a longer one is cut there.
inline constexpr std::size_t kMaximoUnidades = 32767;

// The text up to its terminating zero, but at most kMaximoUnidades units, as UTF-8. No text, or a text holding an
// unpaired surrogate (after the cut too), gives the empty text.
inline std::string utf16AUtf8(const char16_t* texto) {
    if (!texto) {
        return {};
    }
    std::size_t n = 0;
    while (n < kMaximoUnidades && texto[n] != 0) {
        ++n;
    }
    std::string salida;
    salida.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = texto[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n || texto[i + 1] < 0xDC00 || texto[i + 1] > 0xDFFF) {
                return {};
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(texto[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        if (c < 0x80) {
            salida += static_cast<char>(c);
        } else if (c < 0x800) {
            salida += static_cast<char>(0xC0 | (c >> 6));
            salida += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            salida += static_cast<char>(0xE0 | (c >> 12));
            salida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            salida += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            salida += static_cast<char>(0xF0 | (c >> 18));
            salida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            salida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            salida += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return salida;
}

} // namespace quorvel::runner::win
