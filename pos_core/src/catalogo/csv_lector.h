#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pos {

// The one CSV reader of the system (base catalogue, product import). The separator is ";" when the first line
// holds more semicolons than commas, else ","; double quotes open and close quoted parts anywhere in a field, a
// doubled quote inside them is one quote; CR LF, LF and CR all end a line. Rows whose fields are all empty are
// dropped. Fields come back exactly as read: trimming is the caller's business.
std::vector<QStringList> leerCsv(const QString& texto);

// The same reader one row at a time, for texts too large to hold as rows all at once.
class LectorCsv {
public:
    explicit LectorCsv(const QString& texto);
    // The next row that holds a non-empty field; none at the end of the text.
    std::optional<QStringList> siguiente();
    // The part of the text read so far, from 0 to 1.
    double avance() const;

private:
    QString m_texto;
    QChar m_separador;
    qsizetype m_pos = 0;
    bool m_fin = false;
};

// The text of a file that must be UTF-8 (a leading byte-order mark is dropped). Anything else is refused whole
// with a format error, so that a file saved in another encoding is never half-read.
QString textoUtf8(const QByteArray& bytes);

} // namespace pos
