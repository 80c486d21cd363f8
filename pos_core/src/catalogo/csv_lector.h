#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace pos {

// The one CSV reader of the system (base catalogue, product import). The separator is ";" when the first line
// holds more semicolons than commas, else ","; double quotes open and close quoted parts anywhere in a field, a
// doubled quote inside them is one quote; CR LF, LF and CR all end a line. Rows whose fields are all empty are
// dropped. Fields come back exactly as read: trimming is the caller's business.
std::vector<QStringList> leerCsv(const QString& texto);

// The text of a file that must be UTF-8 (a leading byte-order mark is dropped). Anything else is refused whole
// with a format error, so that a file saved in another encoding is never half-read.
QString textoUtf8(const QByteArray& bytes);

} // namespace pos
