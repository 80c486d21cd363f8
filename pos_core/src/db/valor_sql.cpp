/*
 * Converts a stored SQL value to whichever type the caller asks for, and finds a row's values by
 * column label. The conversions test the variant's alternatives in turn and fall back to zero or
 * empty instead of throwing. Row lookups go through one label search, whose result the nullable
 * readers then convert.
 */
#include "db/valor_sql.h"

#include <cmath>

namespace pos::db {

namespace {
// Lives as long as the program, so valor can return a reference even when the label is missing.
const ValorSql kNulo;
}

qint64 ValorSql::aEntero() const {
    if (auto* e = std::get_if<qint64>(&m_v)) {
        return *e;
    }
    if (auto* r = std::get_if<double>(&m_v)) {
        return static_cast<qint64>(std::trunc(*r));
    }
    if (auto* t = std::get_if<QString>(&m_v)) {
        // Unparsable text gives 0, so the text "12.5" reads as 0 while the real 12.5 reads as 12.
        return t->trimmed().toLongLong();
    }
    return 0;
}

double ValorSql::aReal() const {
    if (auto* e = std::get_if<qint64>(&m_v)) {
        return static_cast<double>(*e);
    }
    if (auto* r = std::get_if<double>(&m_v)) {
        return *r;
    }
    if (auto* t = std::get_if<QString>(&m_v)) {
        return t->trimmed().toDouble();
    }
    return 0.0;
}

QString ValorSql::aTexto() const {
    if (auto* t = std::get_if<QString>(&m_v)) {
        return *t;
    }
    if (auto* e = std::get_if<qint64>(&m_v)) {
        return QString::number(*e);
    }
    if (auto* r = std::get_if<double>(&m_v)) {
        // Seventeen significant digits let any finite double be read back exactly, though 0.1
        // comes out as 0.10000000000000001.
        return QString::number(*r, 'g', 17);
    }
    if (auto* b = std::get_if<QByteArray>(&m_v)) {
        return QString::fromUtf8(*b);
    }
    return {};
}

QByteArray ValorSql::aBytes() const {
    if (auto* b = std::get_if<QByteArray>(&m_v)) {
        return *b;
    }
    if (auto* t = std::get_if<QString>(&m_v)) {
        // A text read as bytes keeps the low eight bits of each character code.
        QByteArray bytes;
        bytes.reserve(t->size());
        for (QChar c : *t) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
        }
        return bytes;
    }
    if (esNulo()) {
        return {};
    }
    return aTexto().toUtf8();
}

int FilaResultado::indice(const QString& etiqueta, int pista) const {
    const auto& nombres = *m_nombres;
    // A hint counts only if that position holds the label; otherwise the scan returns the first
    // match.
    if (pista >= 0 && static_cast<size_t>(pista) < nombres.size() && nombres[static_cast<size_t>(pista)] == etiqueta) {
        return pista;
    }
    for (size_t i = 0; i < nombres.size(); ++i) {
        if (nombres[i] == etiqueta) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const ValorSql& FilaResultado::valor(const QString& etiqueta, int pista) const {
    const int i = indice(etiqueta, pista);
    return i < 0 ? kNulo : m_valores[static_cast<size_t>(i)];
}

std::optional<qint64> FilaResultado::enteroONulo(const QString& etiqueta) const {
    const auto& v = valor(etiqueta);
    // A missing label also arrives here as NULL.
    if (v.esNulo()) {
        return std::nullopt;
    }
    return v.aEntero();
}

std::optional<QString> FilaResultado::textoONulo(const QString& etiqueta) const {
    const auto& v = valor(etiqueta);
    if (v.esNulo()) {
        return std::nullopt;
    }
    return v.aTexto();
}

} // namespace pos::db
