#pragma once

#include "db/tablas_bandeja.h"

#include <map>
#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// A folio as people see it on tickets, reports and audit events: the series and the number, "A-15".
QString textoFolio(const QString& serie, qint64 numero);

// A folio as given: series and number, written "A-15".
struct FolioAsignado {
    QString serie;
    qint64 numero = 0;

    QString aTexto() const { return textoFolio(serie, numero); }
    bool operator==(const FolioAsignado&) const = default;
};

// Consecutive numbers per kind of document in the till's current series.
class ServicioFolios {
public:
    explicit ServicioFolios(db::BaseDatos& datos) : m_datos(datos) {}

    // The next number of the document. Runs inside the caller's transaction, so a number taken by a failed
    // operation is given again.
    FolioAsignado siguiente(db::DocumentoFolio documento);

private:
    db::BaseDatos& m_datos;
};

// The highest folio this till issued per document and series, kept in a file of its own outside the database file
// (readable by its owner only), so that putting an older database file back in place (a restore) never gives a
// number again: the counters go on past what was kept. Used from the database thread only.
class MarcasFolios {
public:
    explicit MarcasFolios(QString archivo);

    // Keeps the numbers the database's counters hold where they pass the kept ones (the file's folder is made
    // private when missing). Fails with a state error when the file cannot be written; what it kept stays.
    void anotar(db::BaseDatos& datos);
    // Raises the database's counter of each document so that the next folio of the till's current series comes
    // after the number kept for it; a file that is missing or unreadable keeps nothing.
    void continuar(db::BaseDatos& datos);
    // The number kept for this device, document and series; 0 when none.
    qint64 marca(const QString& dispositivo, db::DocumentoFolio documento, const QString& serie);

private:
    // Read once, then kept in step with what is written.
    const std::map<QString, qint64>& marcas();

    QString m_archivo;
    std::optional<std::map<QString, qint64>> m_marcas;
};

} // namespace pos
