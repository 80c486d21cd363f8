#pragma once

#include "db/copias_registro.h"
#include "dominio/sesion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// What a product import did: counts per outcome and one error per rejected row (row number, message).
struct ResultadoImportacion {
    int creados = 0;
    int actualizados = 0;
    int sinCambios = 0;
    std::vector<std::pair<int, QString>> errores;

    // "3 creados, 1 actualizados, 0 sin cambios, 2 con error" (the last part only when there are errors).
    QString aTexto() const;
    bool operator==(const ResultadoImportacion&) const = default;
};

class LectorCsv;

// A clock that only goes forward, read as the time since some fixed point: what an import step measures its time
// with. The program's is the system's steady clock; a test hands one it moves itself.
using Cronometro = std::function<std::chrono::nanoseconds()>;
std::chrono::nanoseconds cronometroDelSistema();

// Imports products from a CSV text made in a spreadsheet: Spanish column names, each row checked whole before
// anything of it is written, new barcodes created with their opening stock, existing ones left alone or updated
// (name, price and, when the file has those columns, cost and minimum). A bad row becomes an error of the result and
// the others go on. A row is stored whole or not at all: its product and its opening stock together.
//
// The rows go in steps (`avanzar`), each one transaction of a bounded number of rows and time, so that a till can
// record a sale between two steps of a large file. A text longer than its column allows stops the import with a
// sentence naming the row and the column; the rows before it stay stored, like those of any step already done when
// a database failure stops it.
class ImportacionProductos {
public:
    // At most this many rows per step, and this many milliseconds: reading and checking its rows, writing them and
    // committing them, as long as each of those took in the steps before.
    static constexpr int kFilasPorPaso = 5000;
    static constexpr int kMilisegundosPorPaso = 25;

    // Needs `administrarCatalogo`; reads the heading row only.
    ImportacionProductos(const Sesion& sesion, const QString& texto, bool actualizarExistentes,
                         int filasPorPaso = kFilasPorPaso, Cronometro cronometro = cronometroDelSistema);
    ~ImportacionProductos();
    ImportacionProductos(const ImportacionProductos&) = delete;
    ImportacionProductos& operator=(const ImportacionProductos&) = delete;

    // Imports the next rows in one transaction; false once every row is done. A failure that stops the import
    // (a text too long, a database error) ends it: what the earlier steps stored stays and is in `resultado`.
    bool avanzar(db::BaseDatos& datos);
    bool terminada() const { return m_terminada; }
    // The part of the file read so far (0 to 1) and the data rows done, for a progress bar.
    double avance() const;
    int filasHechas() const { return m_numero > 1 ? m_numero - 1 : 0; }
    const ResultadoImportacion& resultado() const { return m_resultado; }

private:
    struct Fila;
    struct Paso;
    Fila leer(const QStringList& celdas) const;
    void escribir(db::BaseDatos& datos, const Fila& fila, Paso& paso);
    void escribirNuevos(db::BaseDatos& datos, Paso& paso);
    void antesDelPaso(db::BaseDatos& datos);
    void despuesDelPaso(db::BaseDatos& datos);

    Sesion m_sesion;
    bool m_actualizar;
    int m_filasPorPaso;
    Cronometro m_cronometro;
    std::unique_ptr<LectorCsv> m_lector;
    QStringList m_encabezado;
    std::array<qsizetype, 9> m_columnas{}; // where each known column is in the file, -1 when absent
    int m_numero = 0;                      // the number of the last row read, the heading being 1
    bool m_terminada = false;
    ResultadoImportacion m_resultado;
    // The log's copies on a connection of their own while the import lasts, given back at its end.
    db::UsoCopiasDelRegistro m_copias;
    // What writing one new product and committing a step took so far, in nanoseconds (0 before the first).
    double m_nsPorNuevo = 0;
    double m_nsConfirmar = 0;
};

// The whole import in one call, step after step (see ImportacionProductos).
ResultadoImportacion importarProductos(db::BaseDatos& datos, const Sesion& sesion, const QString& texto,
                                       bool actualizarExistentes);
// The same from the bytes of the chosen file, which must be UTF-8: any other encoding is refused before a row is
// read.
ResultadoImportacion importarProductos(db::BaseDatos& datos, const Sesion& sesion, const QByteArray& archivo,
                                       bool actualizarExistentes);

// The value forms of the import, each none when the text does not match: money in centavos ("$1,234.50"), a
// quantity in thousandths ("1,5", "-2"), an IEPS rate in basis points ("8%", "26.5"), a VAT code ("16%" -> "16")
// and a unit code ("Kilo" -> "kg").
std::optional<qint64> leerDinero(const QString& texto);
std::optional<qint64> leerCantidad(const QString& texto);
std::optional<int> leerIeps(const QString& texto);
std::optional<QString> leerIva(const QString& texto);
std::optional<QString> leerUnidad(const QString& texto);

} // namespace pos
