#pragma once

#include "db/tablas_bandeja.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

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

// The series this till's sales and payments on account carry, in alphabetical order, at most `maximo` of them: a link
// tells them to the store, which gives no till any of them.
QStringList seriesConFolios(db::BaseDatos& datos, std::size_t maximo);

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

// The highest folio a till gives: no shop gets near it, and a counter there still has room to count on. A number
// past it in the kept file below did not come from this till.
inline constexpr qint64 kFolioMaximo = 999'999'999'999;

// The highest folio this till issued per document and series, kept in a file of its own outside the database file
// (readable by its owner only), so that putting an older database file back in place (a restore) never gives a
// number again: the counters go on past what was kept. The file is written by a thread of its own after the
// database thread hands it the counters, so that a sale never waits for it; `asegurar` writes it at once where a
// restore needs it. The database-facing calls run on the database thread.
class MarcasFolios {
public:
    // `reintento`: how long a write that failed waits before it is tried again (a new folio tries at once).
    explicit MarcasFolios(QString archivo, std::chrono::milliseconds reintento = std::chrono::seconds(10));
    // Writes what was handed over and is not in the file yet (one try), then ends its thread.
    ~MarcasFolios();
    MarcasFolios(const MarcasFolios&) = delete;
    MarcasFolios& operator=(const MarcasFolios&) = delete;

    // Hands the numbers the database's counters hold, where they pass the kept ones, to the file's thread, which
    // writes the newest of them (a burst of sales is one write); returns at once. A write that fails sets
    // errorEscritura and is tried again.
    void anotar(db::BaseDatos& datos);
    // The same, written before it returns: the file synced and its folder too. A database too damaged to read its
    // counters leaves what earlier sales handed over. Fails with a state error when the file cannot be written.
    void asegurar(db::BaseDatos& datos);
    // Raises the database's counter of each document so that the next folio of the till's current series comes
    // after the number kept for it; a file that is missing or unreadable keeps nothing.
    void continuar(db::BaseDatos& datos);
    // The number kept for this device, document and series; 0 when none.
    qint64 marca(const QString& dispositivo, db::DocumentoFolio documento, const QString& serie);

    // Why the last write failed, as a sentence for the owner; none once a write succeeded.
    std::optional<QString> errorEscritura() const;
    // A file whose content cannot be what this till wrote (a number below 1 or past kFolioMaximo, one that is not
    // whole, text that is no list of numbers) is set aside at its first read under a name not used yet
    // ("folios.json.dañado", then "folios.json.dañado-2", …) and nothing of it is kept: the sentence that says so.
    std::optional<QString> archivoApartado() const;
    // Called when errorEscritura changes, on the thread that wrote; replaced by the next call, none stops it.
    void alCambiar(std::function<void()> aviso);

private:
    // Reads the file once, setting it aside when it cannot be this till's. Under m_mutex.
    void cargar();
    // Takes the database's counters into m_marcas; true when one passed what was kept.
    bool tomar(db::BaseDatos& datos);
    // Writes m_marcas when the file lags behind them; one writer at a time. Fails as asegurar does.
    void escribirPendiente();
    void bucle();
    void avisar();

    QString m_archivo;
    std::chrono::milliseconds m_reintento;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<std::map<QString, qint64>> m_marcas; // what the file must hold, read once
    bool m_pendiente = false;                          // the file lags behind m_marcas
    bool m_nuevo = false;                              // numbers handed over since the writer last looked
    bool m_fin = false;
    std::optional<QString> m_error;
    std::optional<QString> m_apartado;
    std::mutex m_escritura;
    std::mutex m_mutexAviso;
    std::function<void()> m_aviso;
    std::thread m_hilo;
};

} // namespace pos
