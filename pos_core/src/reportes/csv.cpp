/*
 * Turns rows of typed cells into CSV text and formats the quantities and amounts that go into
 * them. The header is wrapped into cells like any row, so agregarLinea writes both and celda
 * escapes both alike. Numbers that reach a cell as text, such as "-2.50" from centavosCsv, must
 * match the pattern of esNumeroPlano, or celda would put an apostrophe before their minus sign.
 */
#include "reportes/csv.h"

#include "dominio/dinero.h"

#include <QRegularExpression>

namespace pos {

namespace {

// "-3", "12", "-2.50", "0.001": the numbers that the exports write themselves.
bool esNumeroPlano(const QString& texto) {
    static const QRegularExpression numero(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return numero.match(texto).hasMatch();
}

bool abreFormula(const QString& texto) {
    if (texto.isEmpty()) {
        return false;
    }
    const QChar c = texto.front();
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

QString celda(const CeldaCsv& c) {
    QString t = c.texto();
    // The apostrophe goes in before the quoting below, so that it ends up inside the quotes: the
    // text =A,1 becomes "'=A,1".
    if (!c.esNumero() && abreFormula(t) && !esNumeroPlano(t)) {
        t.prepend(QLatin1Char('\''));
    }
    if (t.contains(QLatin1Char('"')) || t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r'))) {
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

void agregarLinea(QString& texto, const FilaCsv& celdas) {
    for (size_t i = 0; i < celdas.size(); ++i) {
        if (i > 0) {
            texto += QLatin1Char(',');
        }
        texto += celda(celdas[i]);
    }
    texto += QLatin1Char('\n');
}

} // namespace

QString CeldaCsv::texto() const {
    if (const auto* t = std::get_if<QString>(&m_valor)) {
        return *t;
    }
    if (const auto* n = std::get_if<qint64>(&m_valor)) {
        return QString::number(*n);
    }
    return {};
}

QString aCsv(const QStringList& encabezados, const std::vector<FilaCsv>& filas) {
    QString texto(QChar(0xFEFF));
    FilaCsv cabecera;
    cabecera.reserve(static_cast<size_t>(encabezados.size()));
    for (const auto& e : encabezados) {
        cabecera.emplace_back(e);
    }
    agregarLinea(texto, cabecera);
    for (const auto& f : filas) {
        agregarLinea(texto, f);
    }
    return texto;
}

QString cantidadCsv(qint64 milesimas) {
    return formatearCantidad(milesimas);
}

QString centavosCsv(qint64 centavos) {
    // The magnitude is taken in unsigned arithmetic because the lowest qint64 has no positive
    // counterpart. The sign is written apart since -5 gives 0 whole units: "-" + "0" + "." + "05".
    const quint64 m = centavos < 0 ? 0 - static_cast<quint64>(centavos) : static_cast<quint64>(centavos);
    return (centavos < 0 ? QStringLiteral("-") : QString()) + QString::number(m / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(m % 100, 2, 10, QLatin1Char('0'));
}

} // namespace pos
