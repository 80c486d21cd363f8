#pragma once

#include "db/tablas_bandeja.h"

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
    qint64 mayorGuardado(db::DocumentoFolio documento, const QString& serie);

    db::BaseDatos& m_datos;
};

} // namespace pos
