/*
 * Cleans typed text and folds text so that searches ignore case and accents. plegarUtf8 walks the
 * bytes, lowers ASCII itself and takes other code points from plegado, which keeps a table for the
 * Latin range and a locked map for the rest; plegarPunto works out each entry. plegarTexto and
 * contienePlegado both go through plegarUtf8 for text beyond ASCII, so a stored text and a
 * searched one fold by the same rules. The table and the map are shared by all threads.
 */
#include "dominio/texto.h"

#include <QList>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pos {

std::optional<QString> textoLimpio(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    QString t = texto->trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

std::optional<QString> limpiarMayusculas(const std::optional<QString>& texto) {
    auto t = textoLimpio(texto);
    if (t) {
        *t = t->toUpper();
    }
    return t;
}

QString textoBusqueda(const QString& texto) {
    QString t = texto.trimmed();
    if (t.size() > kLargoMaximoBusqueda) {
        // This is the last character that would stay. If it is the first half of a surrogate pair
        // it is cut as well, leaving 199, since half a pair is not a character.
        const bool parteUnPar = t.at(kLargoMaximoBusqueda - 1).isHighSurrogate();
        t.truncate(parteUnPar ? kLargoMaximoBusqueda - 1 : kLargoMaximoBusqueda);
    }
    return t;
}

namespace {

// Appends one code point as one to four UTF-8 bytes: the first carries the length and the top
// bits, each further one six bits. U+00E9 takes the second branch and gives 0xC3 0xA9.
void agregarUtf8(char32_t c, std::string& d) {
    if (c < 0x80) {
        d += static_cast<char>(c);
    } else if (c < 0x800) {
        d += static_cast<char>(0xC0 | (c >> 6));
        d += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        d += static_cast<char>(0xE0 | (c >> 12));
        d += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        d += static_cast<char>(0xF0 | (c >> 18));
        d += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        d += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The fold of one code point beyond ASCII, in UTF-8: its compatibility decomposition without the combining marks,
// case-folded. A lone combining mark folds to nothing (a text typed decomposed folds as the composed one).
std::string plegarPunto(char32_t c) {
    const QString base = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString sinMarcas;
    for (const char32_t u : base.toUcs4()) {
        const auto categoria = QChar::category(u);
        if (categoria != QChar::Mark_NonSpacing && categoria != QChar::Mark_SpacingCombining &&
            categoria != QChar::Mark_Enclosing) {
            sinMarcas += QString::fromUcs4(&u, 1);
        }
    }
    std::string r;
    for (const char32_t u : sinMarcas.toCaseFolded().toUcs4()) {
        agregarUtf8(u, r);
    }
    return r;
}

// The folds of the Latin letters, worked out once: the names of a shop in Mexico hardly leave this range.
constexpr char32_t kFinLatin = 0x250;

const std::string& plegado(char32_t c) {
    // A local static is initialised once even when several threads arrive together, and the table
    // never changes afterwards, so reading it needs no lock.
    static const std::vector<std::string> latin = [] {
        std::vector<std::string> t(kFinLatin);
        // Entries below 0x80 stay empty, because plegarUtf8 handles ASCII without calling plegado.
        for (char32_t u = 0x80; u < kFinLatin; ++u) {
            t[u] = plegarPunto(u);
        }
        return t;
    }();
    if (c < kFinLatin) {
        return latin[c];
    }
    // Other scripts are folded once and kept, for every thread (the database's and the screens').
    static std::mutex candado;
    static std::unordered_map<char32_t, std::string> otros;
    const std::lock_guard<std::mutex> guardia(candado);
    auto it = otros.find(c);
    if (it == otros.end()) {
        it = otros.emplace(c, plegarPunto(c)).first;
    }
    // The reference stays good after the lock is released: an unordered_map does not move its
    // elements when it grows, and no entry is changed or erased.
    return it->second;
}

} // namespace

void plegarUtf8(std::string_view texto, std::string& destino) {
    const auto* b = reinterpret_cast<const unsigned char*>(texto.data());
    const size_t n = texto.size();
    destino.reserve(destino.size() + n);
    size_t i = 0;
    while (i < n) {
        const unsigned char primero = b[i];
        if (primero < 0x80) {
            destino += static_cast<char>(primero >= 'A' && primero <= 'Z' ? primero + ('a' - 'A') : primero);
            ++i;
            continue;
        }
        // Length of the sequence by its first byte. 0x80 to 0xC1 give 0, being continuation bytes
        // or starts of overlong forms, and so does 0xF8 upwards.
        const size_t largo = primero >= 0xF8 ? 0 : primero >= 0xF0 ? 4 : primero >= 0xE0 ? 3 : primero >= 0xC2 ? 2 : 0;
        // The mask keeps the data bits of the first byte: for a length of 3, 0x7F >> 3 is 0x0F.
        char32_t c = largo == 0 ? 0 : primero & (0x7F >> largo);
        bool valido = largo > 0 && i + largo <= n;
        for (size_t k = 1; valido && k < largo; ++k) {
            valido = (b[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (b[i + k] & 0x3F);
        }
        if (!valido || c < 0x80 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // Only one byte is copied and the walk resumes at the next, so a broken sequence does
            // not swallow valid text behind it.
            destino += static_cast<char>(primero);
            ++i;
            continue;
        }
        destino += plegado(c);
        i += largo;
    }
}

namespace {

char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

bool contienePlegado(std::string_view texto, std::string_view buscado, std::string& memoria) {
    if (buscado.empty()) {
        return true;
    }
    const bool ascii = std::all_of(texto.begin(), texto.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii) {
        // plegarUtf8 appends, so what an earlier call left in the buffer has to go first.
        memoria.clear();
        plegarUtf8(texto, memoria);
        return memoria.find(buscado) != std::string::npos;
    }
    // ASCII folds to its lower case alone: compared in place, letter by letter.
    const size_t m = buscado.size();
    // The sum is compared, not `texto.size() - m`, which would wrap round to a huge value when the
    // sought text is the longer one.
    for (size_t i = 0; i + m <= texto.size(); ++i) {
        size_t k = 0;
        while (k < m && minuscula(texto[i + k]) == buscado[k]) {
            ++k;
        }
        if (k == m) {
            return true;
        }
    }
    return false;
}

QString plegarTexto(const QString& texto) {
    std::string r;
    const QByteArray utf8 = texto.toUtf8();
    r.reserve(static_cast<size_t>(utf8.size()));
    plegarUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), r);
    return QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()));
}

} // namespace pos
