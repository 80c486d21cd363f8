#pragma once

#include <string>
#include <string_view>

namespace pos::servidor {

// The text with every byte that `escapa` picks written as %XX.
template <class F> std::string conEscapes(std::string_view texto, F escapa) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string r;
    r.reserve(texto.size());
    for (const char c : texto) {
        const auto u = static_cast<unsigned char>(c);
        if (escapa(u)) {
            r += '%';
            r += kHex[u >> 4];
            r += kHex[u & 0xf];
        } else {
            r += c;
        }
    }
    return r;
}

// A text for a terminal or the log, as the log writes every line: each control character (C0, DEL, and the C1
// controls in their UTF-8 form, which some terminals obey as escapes) as %XX of its bytes, so that nothing in it moves
// the cursor, clears the screen or starts a line of its own. Letters, accents and every other character stay.
inline std::string sinControles(std::string_view texto) {
    // A C1 control is U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F. Both its bytes are escaped.
    bool segundoDeC1 = false;
    std::size_t i = 0;
    return conEscapes(texto, [&](unsigned char u) {
        const std::size_t aqui = i++;
        if (segundoDeC1) {
            segundoDeC1 = false;
            return true;
        }
        if (u == 0xC2 && aqui + 1 < texto.size()) {
            const auto siguiente = static_cast<unsigned char>(texto[aqui + 1]);
            if (siguiente >= 0x80 && siguiente <= 0x9F) {
                segundoDeC1 = true;
                return true;
            }
        }
        return u < 0x20 || u == 0x7f;
    });
}

} // namespace pos::servidor
