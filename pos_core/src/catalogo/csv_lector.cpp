/*
 * Splits CSV text into rows of fields and decodes the bytes of such a file. The reader settles the
 * separator when it is built, then walks the text once, a row per call, so its position must only
 * move forward. Quotes let a field hold separators and line breaks.
 */
#include "catalogo/csv_lector.h"

#include "dominio/errores.h"

#include <QStringDecoder>

namespace pos {

namespace {

constexpr char16_t kBom = 0xFEFF;

// Only the first line votes, and a tie goes to the comma: "codigo;nombre, marca;iva" has two
// semicolons against one comma, so the semicolon wins.
QChar separadorDe(const QString& texto) {
    const qsizetype fin = texto.indexOf(QLatin1Char('\n'));
    const QStringView linea = fin < 0 ? QStringView(texto) : QStringView(texto).left(fin);
    return linea.count(QLatin1Char(';')) > linea.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

// A field of blanks counts as content; a row such as ";;" does not.
bool tieneContenido(const QStringList& fila) {
    for (const auto& campo : fila) {
        if (!campo.isEmpty()) {
            return true;
        }
    }
    return false;
}

} // namespace

// The byte order mark goes first, or it would stick to the first header name and that column would
// not be found.
LectorCsv::LectorCsv(const QString& texto) : m_texto(texto.startsWith(QChar(kBom)) ? texto.mid(1) : texto) {
    m_separador = separadorDe(m_texto);
}

std::optional<QStringList> LectorCsv::siguiente() {
    const QChar comillas = QLatin1Char('"');
    const QChar cr = QLatin1Char('\r');
    const QChar lf = QLatin1Char('\n');
    const qsizetype n = m_texto.size();
    while (!m_fin) {
        QStringList fila;
        QString campo;
        bool entreComillas = false;
        bool finDeLinea = false;
        while (m_pos < n && !finDeLinea) {
            const QChar c = m_texto.at(m_pos++);
            if (entreComillas) {
                if (c == comillas) {
                    // A doubled quote inside quotes stands for one: "a ""b""" reads as a "b".
                    if (m_pos < n && m_texto.at(m_pos) == comillas) {
                        campo.append(comillas);
                        ++m_pos;
                    } else {
                        entreComillas = false;
                    }
                } else {
                    campo.append(c);
                }
            } else if (c == comillas) {
                // Quotes may open in mid-field and are dropped: ab"c,d" reads as abc,d.
                entreComillas = true;
            } else if (c == m_separador) {
                fila.append(campo);
                campo.clear();
            } else if (c == lf || c == cr) {
                if (c == cr && m_pos < n && m_texto.at(m_pos) == lf) {
                    ++m_pos;
                }
                finDeLinea = true;
            } else {
                campo.append(c);
            }
        }
        // The text's end closes the last row; after a final line end that row is one empty field and is dropped.
        m_fin = !finDeLinea;
        // The last field has no separator behind it, so it is added here.
        fila.append(campo);
        if (tieneContenido(fila)) {
            return fila;
        }
    }
    return std::nullopt;
}

double LectorCsv::avance() const {
    // Empty text counts as finished, which also avoids dividing by zero.
    return m_texto.isEmpty() ? 1.0 : static_cast<double>(m_pos) / static_cast<double>(m_texto.size());
}

std::vector<QStringList> leerCsv(const QString& entrada) {
    LectorCsv lector(entrada);
    std::vector<QStringList> filas;
    while (auto fila = lector.siguiente()) {
        filas.push_back(std::move(*fila));
    }
    return filas;
}

QString textoUtf8(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end an error, instead of holding it back for a
    // next call.
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError()) {
        throw ErrorFormato(QStringLiteral("El archivo no está en UTF-8: guárdalo como CSV UTF-8 e inténtalo de nuevo"));
    }
    if (texto.startsWith(QChar(kBom))) {
        texto.remove(0, 1);
    }
    return texto;
}

} // namespace pos
