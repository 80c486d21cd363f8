/*
 * Turns a ticket document into one byte buffer that can be sent in a single call. generarEscPos
 * breaks texts and columns into lines with partirTexto and unirColumnas, and hands the lines to
 * linea, which writes the style commands, the encoded text and a line feed. As linea sets the
 * whole style every time, no text line depends on the one before it. The code page chosen at the
 * start and the bytes codificar picks both follow the acentos flag, so the two must get the same
 * value.
 */
#include "tickets/escpos.h"

#include <span>

namespace pos {

namespace {

const char kInicializar[] = {0x1B, 0x40};
const char kPaginaCodigos850[] = {0x1B, 0x74, 0x02};
// Pin 0 (connector pin 2), 25 × 2 ms on and 250 × 2 ms off.
const char kPulsoCajon[] = {0x1B, 0x70, 0x00, 0x19, static_cast<char>(0xFA)};
// Feed to the cutting position plus 3 units, then cut leaving one point.
const char kCorte[] = {0x1D, 0x56, 0x42, 0x03};
const char kSalto = 0x0A;

// Both replacements are a single byte, so switching accents off never changes the length of a
// line.
struct Equivalencia {
    char16_t caracter;
    unsigned char cp850;
    char sencillo;
};

const Equivalencia kTabla[] = {
    {u'á', 0xA0, 'a'}, {u'é', 0x82, 'e'}, {u'í', 0xA1, 'i'}, {u'ó', 0xA2, 'o'}, {u'ú', 0xA3, 'u'}, {u'ñ', 0xA4, 'n'},
    {u'Ñ', 0xA5, 'N'}, {u'ü', 0x81, 'u'}, {u'Ü', 0x9A, 'U'}, {u'Á', 0xB5, 'A'}, {u'É', 0x90, 'E'}, {u'Í', 0xD6, 'I'},
    {u'Ó', 0xE0, 'O'}, {u'Ú', 0xE9, 'U'}, {u'¡', 0xAD, '!'}, {u'¿', 0xA8, '?'}, {u'°', 0xF8, 'o'}, {u'·', 0xFA, '.'},
};

// Punctuation that word processors and phones put in names, printed as its look-alike: one character for one, so
// the line keeps the width it was laid out with.
const Equivalencia kParecidos[] = {
    {u'«', 0xAE, '"'},     {u'»', 0xAF, '"'},     {u'\u00A0', ' ', ' '},   {u'\u2013', '-', '-'},
    {u'\u2014', '-', '-'}, {u'\u2212', '-', '-'}, {u'\u2018', '\'', '\''}, {u'\u2019', '\'', '\''},
    {u'\u201C', '"', '"'}, {u'\u201D', '"', '"'},
};

// The length comes from the array type, so zero bytes inside a command are sent too: kPulsoCajon
// has one in third place. A string literal passed here would also send its terminating zero.
template <size_t N> void escribir(QByteArray& b, const char (&bytes)[N]) {
    b.append(bytes, static_cast<qsizetype>(N));
}

void linea(QByteArray& b, const QString& texto, bool acentos, Alineacion alineacion = Alineacion::izquierda,
           bool negrita = false, bool grande = false) {
    b += EscPos::alinear(alineacion);
    b += EscPos::negrita(negrita);
    b += EscPos::dobleAltura(grande);
    b += codificar(texto, acentos);
    b += kSalto;
}

QByteArray comando(char a, char b, char n) {
    const char bytes[] = {a, b, n};
    return QByteArray(bytes, 3);
}

} // namespace

QByteArray EscPos::alinear(Alineacion alineacion) {
    return comando(0x1B, 0x61, static_cast<char>(alineacion));
}

QByteArray EscPos::negrita(bool activo) {
    return comando(0x1B, 0x45, activo ? 0x01 : 0x00);
}

QByteArray EscPos::dobleAltura(bool activo) {
    return comando(0x1D, 0x21, activo ? 0x01 : 0x00);
}

QByteArray codificar(const QString& texto, bool acentos) {
    QByteArray r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u <= 0x7E) {
            r += static_cast<char>(u);
            continue;
        }
        char byte = '?';
        for (const std::span<const Equivalencia> tabla :
             {std::span<const Equivalencia>(kTabla), std::span<const Equivalencia>(kParecidos)}) {
            for (const auto& e : tabla) {
                if (e.caracter == u) {
                    byte = acentos ? static_cast<char>(e.cp850) : e.sencillo;
                }
            }
        }
        r += byte;
    }
    return r;
}

QByteArray generarEscPos(const DocumentoTicket& documento, AnchoPapel papel, bool acentos, bool abrirCajon) {
    const int n = caracteres(papel);
    QByteArray b;
    b.reserve(4096);
    escribir(b, kInicializar);
    if (acentos) {
        escribir(b, kPaginaCodigos850);
    }
    if (abrirCajon) {
        escribir(b, kPulsoCajon);
    }
    for (const auto& elemento : documento.elementos) {
        if (const auto* t = std::get_if<Texto>(&elemento)) {
            // Alignment is the printer's: the lines are not padded.
            for (const QString& l : partirTexto(t->texto(), n)) {
                linea(b, l, acentos, t->alineacion(), t->negrita(), t->grande());
            }
        } else if (const auto* c = std::get_if<Columnas>(&elemento)) {
            for (const QString& l : unirColumnas(c->izquierda(), c->derecha(), n)) {
                // Left alignment is fixed because unirColumnas has already placed the right text
                // with spaces; centring the line would shift both columns.
                linea(b, l, acentos, Alineacion::izquierda, c->negrita(), c->grande());
            }
        } else if (std::holds_alternative<Separador>(elemento)) {
            linea(b, QString(n, QLatin1Char('-')), acentos);
        } else if (const auto* e = std::get_if<Espacio>(&elemento)) {
            // A negative count is raised to 0, so it adds nothing.
            b += QByteArray(std::max(e->lineas, 0), kSalto);
        }
    }
    // The printer keeps the last style it received; without this reset a ticket ending in bold or
    // double height would pass it on to whatever is printed next.
    b += EscPos::negrita(false);
    b += EscPos::dobleAltura(false);
    b += EscPos::alinear(Alineacion::izquierda);
    escribir(b, kCorte);
    return b;
}

QByteArray comandoAbrirCajon() {
    QByteArray b;
    escribir(b, kInicializar);
    escribir(b, kPulsoCajon);
    return b;
}

} // namespace pos
