#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace pos {

// One cell of an exported row: a text, a whole number, or nothing (an empty cell).
class CeldaCsv {
public:
    CeldaCsv() = default;
    CeldaCsv(std::nullopt_t) {}
    CeldaCsv(QString texto) : m_valor(std::move(texto)) {}
    CeldaCsv(const std::optional<QString>& texto) {
        if (texto) {
            m_valor = *texto;
        }
    }
    CeldaCsv(int n) : m_valor(qint64{n}) {}
    CeldaCsv(long n) : m_valor(qint64{n}) {}
    CeldaCsv(long long n) : m_valor(qint64{n}) {}

    // The cell's text before quoting: empty, the text, or the number in plain decimal.
    QString texto() const;
    bool esNumero() const { return std::holds_alternative<qint64>(m_valor); }

private:
    std::variant<std::monostate, QString, qint64> m_valor;
};

using FilaCsv = std::vector<CeldaCsv>;

// The CSV text of an export: a byte-order mark, the header line and one line per row, every line ended by "\n";
// cells separated by "," and quoted when they hold a quote, a comma or a line break. A text cell that a spreadsheet
// would run as a formula (it begins with "=", "+", "-", "@", a tab or a carriage return) gets a leading "'",
// unless it is a plain number as the exports write them ("-3", "-2.50").
QString aCsv(const QStringList& encabezados, const std::vector<FilaCsv>& filas);

// A quantity in thousandths as the exports write it: "1.5", "1", "0.25", "-0.001".
QString cantidadCsv(qint64 milesimas);
// An amount in centavos as the exports write it: "1.23", "0.05", "-2.50", no sign or thousands separator.
QString centavosCsv(qint64 centavos);

} // namespace pos
