/*
 * Lays out a ticket document as plain text for paper of 32 or 48 characters a line. Control
 * characters are cleaned when an element is built, so the layout meets breaks only where they may
 * stand. generarTexto walks the elements in order, wrapping texts through partirTexto and pairs
 * through unirColumnas, which wraps its left side the same way. Bold and large type leave no trace
 * in this output.
 */
#include "tickets/documento.h"

namespace pos {

namespace {

// Every control character becomes a space; "\n" (and "\r\n" as one break) stays when the text may break lines.
// Invisible format characters (bidi overrides and isolates, zero-width spaces and joiners) go: on screen they
// would reorder or hide what the paper shows, and the printer has no glyph for them.
QString sinControles(const QString& texto, bool conSaltos) {
    QString r = texto;
    if (conSaltos) {
        r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    QString limpio;
    limpio.reserve(r.size());
    for (const QChar c : r) {
        const auto categoria = c.category();
        if (categoria == QChar::Other_Format) {
            continue;
        }
        limpio += categoria == QChar::Other_Control && !(conSaltos && c == QLatin1Char('\n')) ? QLatin1Char(' ') : c;
    }
    return limpio;
}

QString sinEspaciosFinales(const QString& linea) {
    qsizetype n = linea.size();
    while (n > 0 && linea.at(n - 1).isSpace()) {
        --n;
    }
    return linea.left(n);
}

// Wraps one line into pieces of at most `ancho` characters; `ancho` must be at least 1, or the
// cutting loop below never ends. An indent under half the width is repeated on every piece: 2
// spaces at width 32 wrap the rest at 30. A deeper one is dropped.
void partirLinea(const QString& linea, int ancho, QStringList& salida) {
    int sangria = 0;
    while (sangria < linea.size() && linea.at(sangria).isSpace()) {
        ++sangria;
    }
    const QString resto = linea.mid(sangria);
    if (sangria >= 1 && sangria < ancho / 2) {
        QStringList partes;
        partirLinea(resto, ancho - sangria, partes);
        const QString prefijo(sangria, QLatin1Char(' '));
        for (const QString& p : partes) {
            salida << prefijo + p;
        }
        return;
    }
    // Split at every single space: two spaces in a row give an empty word, so they survive when both words fit.
    QString actual;
    for (QString palabra : resto.split(QLatin1Char(' '))) {
        // A word of 70 characters at width 32 gives 32, 32 and a rest of 6, which may share its
        // line with the next word.
        while (palabra.size() > ancho) {
            if (!actual.isEmpty()) {
                salida << actual;
                actual.clear();
            }
            salida << palabra.left(ancho);
            palabra = palabra.mid(ancho);
        }
        if (actual.isEmpty()) {
            actual = palabra;
        } else if (actual.size() + 1 + palabra.size() > ancho) {
            salida << actual;
            actual = palabra;
        } else {
            actual += QLatin1Char(' ') + palabra;
        }
    }
    // Runs even when empty, so a blank line stays a line and unirColumnas can count on a last one.
    salida << actual;
}

} // namespace

int caracteres(AnchoPapel papel) {
    return papel == AnchoPapel::mm58 ? 32 : 48;
}

QString codigo(AnchoPapel papel) {
    return papel == AnchoPapel::mm58 ? QStringLiteral("58") : QStringLiteral("80");
}

AnchoPapel anchoPapelDesdeCodigo(const std::optional<QString>& codigo) {
    return codigo == QStringLiteral("58") ? AnchoPapel::mm58 : AnchoPapel::mm80;
}

Texto::Texto(const QString& texto, Alineacion alineacion, bool negrita, bool grande)
    : m_texto(sinControles(texto, true)), m_alineacion(alineacion), m_negrita(negrita), m_grande(grande) {}

// The right side closes a single line, so a break in it becomes a space instead of splitting that
// line.
Columnas::Columnas(const QString& izquierda, const QString& derecha, bool negrita, bool grande)
    : m_izquierda(sinControles(izquierda, true)), m_derecha(sinControles(derecha, false)), m_negrita(negrita),
      m_grande(grande) {}

QStringList partirTexto(const QString& texto, int ancho) {
    QStringList salida;
    for (const QString& linea : texto.split(QLatin1Char('\n'))) {
        partirLinea(linea, ancho, salida);
    }
    return salida;
}

QStringList unirColumnas(const QString& izquierda, const QString& derecha, int ancho) {
    const int espacio = ancho - static_cast<int>(derecha.size());
    // A right side of `ancho` - 1 characters or more leaves no room for a left character and a
    // blank: it takes its own line, uncut even when too long.
    if (espacio - 1 < 1) {
        QStringList lineas = partirTexto(izquierda, ancho);
        lineas << derecha.rightJustified(ancho, QLatin1Char(' '));
        return lineas;
    }
    // With "12.50" at width 32, `espacio` is 27: the left wraps at 26 and its last line is padded
    // to 27, so at least one blank parts the two.
    QStringList lineas = partirTexto(izquierda, espacio - 1);
    lineas.last() = lineas.last().leftJustified(espacio, QLatin1Char(' ')) + derecha;
    return lineas;
}

QString generarTexto(const DocumentoTicket& documento, AnchoPapel papel) {
    const int n = caracteres(papel);
    QString r;
    for (const auto& elemento : documento.elementos) {
        if (const auto* t = std::get_if<Texto>(&elemento)) {
            for (const QString& linea : partirTexto(t->texto(), n)) {
                QString alineada = linea;
                if (t->alineacion() == Alineacion::centro) {
                    // Pads on the left only: 10 characters at width 32 are justified to 21, which
                    // puts 11 blanks before them.
                    alineada = linea.rightJustified((n + static_cast<int>(linea.size())) / 2, QLatin1Char(' '));
                } else if (t->alineacion() == Alineacion::derecha) {
                    alineada = linea.rightJustified(n, QLatin1Char(' '));
                }
                r += sinEspaciosFinales(alineada) + QLatin1Char('\n');
            }
        } else if (const auto* c = std::get_if<Columnas>(&elemento)) {
            for (const QString& linea : unirColumnas(c->izquierda(), c->derecha(), n)) {
                r += linea + QLatin1Char('\n');
            }
        } else if (std::holds_alternative<Separador>(elemento)) {
            r += QString(n, QLatin1Char('-')) + QLatin1Char('\n');
        } else if (const auto* e = std::get_if<Espacio>(&elemento)) {
            r += QString(std::max(e->lineas, 0), QLatin1Char('\n'));
        }
    }
    return r;
}

} // namespace pos
