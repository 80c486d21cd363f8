/*
 * Builds SQLite files with the schema and rows of a chosen earlier version, and reads a database
 * back in forms that can be compared before and after an upgrade. The current descriptors are the
 * starting point: `existia` removes what came after the requested version, and both the writer and
 * `volcado` go through it, so they agree on the columns. Values depend only on table, column type
 * and row number, so expected results can be written as literals.
 */
#include "base_antigua.h"

#include "db/esquema.h"

#include <QStringList>

namespace prueba {

using pos::db::Columna;
using pos::db::Conexion;
using pos::db::DescriptorTabla;
using pos::db::ValorSql;

namespace {

// The table that brought `fotos_producto`, the index that came with `categoria` and the triggers.
constexpr int kVersionFotos = 2;
constexpr int kVersionIndiceCategoria = 3;
constexpr int kVersionDisparadores = 5;

// Fills the 36 characters of a UUID with hexadecimal, zero-padded numbers: table 10, row 1 gives
// 0000000a-0000-4000-8000-000000000001.
QString idFijo(int tabla, int fila) {
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(tabla, 8, 16, QLatin1Char('0'))
        .arg(fila, 12, 16, QLatin1Char('0'));
}

// The index in `tablasEsquema` serves as the table number inside the ids, so a key and the
// references to it agree only while both take it from here. An unknown name gives -1.
int posicion(const QString& tabla) {
    const auto& tablas = pos::db::tablasEsquema();
    for (size_t i = 0; i < tablas.size(); ++i) {
        if (tabla == QLatin1String(tablas[i]->nombre)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A value for one column of row `fila`: ids are fixed per table and row, so that a foreign key names row 0 of its
// parent.
ValorSql valorAntiguo(const DescriptorTabla& t, const Columna& c, int fila) {
    // Checked before the type, because a foreign key is itself a text column of 36 characters and
    // would otherwise get an id that matches no parent. Nullable references are filled too.
    if (c.referencia) {
        return idFijo(posicion(QString::fromUtf8(c.referencia)), 0);
    }
    switch (c.tipo) {
    case pos::db::TipoColumna::texto:
        // A minimum length of 36 marks an id column. The primary key takes its table's own number;
        // other ids take the fixed number 99, so they differ by row but not by table.
        if (c.largoMinimo == 36) {
            return QLatin1String(c.sql) == QLatin1String(t.clavePrimaria)
                       ? idFijo(posicion(QString::fromUtf8(t.nombre)), fila)
                       : idFijo(99, fila);
        }
        return QStringLiteral("v%1").arg(fila);
    case pos::db::TipoColumna::entero:
        return fila + 1;
    case pos::db::TipoColumna::booleano:
        // Row 0 holds false, row 1 true and row 2 false.
        return fila % 2 == 1;
    case pos::db::TipoColumna::bytes:
        return QByteArray("foto");
    }
    return {};
}

// The pointers refer to the columns inside `t`, so the descriptor must outlive the result and its
// column list must not change meanwhile.
std::vector<const Columna*> columnasDeVersion(const DescriptorTabla& t, int version) {
    std::vector<const Columna*> r;
    for (const auto& c : t.columnas) {
        if (existia(version, QString::fromUtf8(t.nombre), QString::fromUtf8(c.sql))) {
            r.push_back(&c);
        }
    }
    return r;
}

QString comillas(const char* nombre) {
    return QLatin1Char('"') + QString::fromUtf8(nombre) + QLatin1Char('"');
}

// The parts of a CREATE TABLE text between its outer parentheses, split at the commas outside any parenthesis.
std::multiset<std::string> partesDeTabla(const QString& sql) {
    // A multiset ignores the order of the parts but still counts repeated ones.
    std::multiset<std::string> partes;
    const qsizetype inicio = sql.indexOf(QLatin1Char('('));
    const qsizetype fin = sql.lastIndexOf(QLatin1Char(')'));
    int profundidad = 0;
    QString actual;
    for (qsizetype i = inicio + 1; i < fin; ++i) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char(',') && profundidad == 0) {
            partes.insert(actual.trimmed().toStdString());
            actual.clear();
            continue;
        }
        // The outer parentheses lie outside the loop, so depth 0 is the column list itself. In
        // `"a" INTEGER, CHECK (a IN (1, 2))` the first comma splits at depth 0, while the one
        // after 1 is at depth 2 and stays in its part.
        profundidad += ch == QLatin1Char('(') ? 1 : ch == QLatin1Char(')') ? -1 : 0;
        actual += ch;
    }
    partes.insert(actual.trimmed().toStdString());
    return partes;
}

} // namespace

// The order of entries matters as well as their versions: the upgrade test expects added columns
// to stand physically in this order, which is why version 7 comes before version 6.
const std::vector<ColumnaAgregada>& columnasAgregadas() {
    static const std::vector<ColumnaAgregada> columnas{
        {3, "productos", "categoria"},
        {3, "productos", "precio_libre"},
        {3, "productos", "sin_inventario"},
        {3, "venta_lineas", "descripcion"},
        {3, "clientes", "tipo"},
        {3, "clientes", "domicilio"},
        {3, "clientes", "notas"},
        {4, "catalogo_base", "imagen"},
        {7, "productos", "lleva_adicional"},
        {7, "productos", "ganancia_en"},
        {7, "venta_lineas", "adicional"},
        {7, "ventas", "adicional"},
        {6, "productos", "requiere_receta"},
        {6, "productos", "antibiotico"},
        {6, "productos", "registro_sanitario"},
        {6, "ventas", "receta_medico"},
        {6, "ventas", "receta_cedula"},
        {6, "ventas", "receta_especialidad"},
        {6, "ventas", "receta_paciente"},
        {8, "bandeja_salida", "apartado"},
    };
    return columnas;
}

// Whatever is not listed counts as present since version 1, so a later column needs an entry above
// or it will appear in older files too. For example, `venta_lineas.descripcion` is absent at 2 and
// present at 3.
bool existia(int version, const QString& tabla, const QString& columna) {
    if (tabla == QLatin1String("fotos_producto") && version < kVersionFotos) {
        return false;
    }
    for (const auto& a : columnasAgregadas()) {
        if (version < a.version && tabla == QLatin1String(a.tabla) && columna == QLatin1String(a.columna)) {
            return false;
        }
    }
    return true;
}

void escribirBaseAntigua(const QString& ruta, int version) {
    Conexion c(ruta, pos::db::ModoApertura::lecturaEscritura);
    c.ejecutarVarias(QStringLiteral("BEGIN"));
    for (const auto* t : pos::db::tablasEsquema()) {
        const QString tabla = QString::fromUtf8(t->nombre);
        if (!existia(version, tabla)) {
            continue;
        }
        // Only the copy loses its columns; `columnasDeVersion` points into the original `*t`, so
        // those pointers stay valid while the copy is refilled.
        DescriptorTabla antigua = *t;
        antigua.columnas.clear();
        for (const auto* col : columnasDeVersion(*t, version)) {
            antigua.columnas.push_back(*col);
        }
        c.ejecutarVarias(antigua.crearTabla());
    }
    for (const auto& i : pos::db::indicesEsquema()) {
        // Below version 3 `productos` has no `categoria` column, so the index that came with it is
        // left out.
        if (QLatin1String(i.nombre) != QLatin1String("idx_productos_categoria") || version >= kVersionIndiceCategoria) {
            c.ejecutarVarias(QString::fromUtf8(i.sql));
        }
    }
    // The triggers must exist before the rows go in: from version 5 the inserts themselves queue
    // catalogue rows in the outbox, and the upgrade queues nothing for such files.
    if (version >= kVersionDisparadores) {
        pos::db::crearDisparadoresCatalogo(c);
    }
    for (const auto* t : pos::db::tablasEsquema()) {
        const QString tabla = QString::fromUtf8(t->nombre);
        if (!existia(version, tabla)) {
            continue;
        }
        const auto columnas = columnasDeVersion(*t, version);
        QStringList nombres;
        QStringList marcas;
        // Names, marks and later the bound values all follow `columnas`, which keeps each value in
        // line with its column.
        for (const auto* col : columnas) {
            nombres << comillas(col->sql);
            marcas << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO ") + comillas(t->nombre) + QStringLiteral(" (") +
                            nombres.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                            marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
        const int filas = tabla == QLatin1String("productos") ? 3 : 2;
        for (int fila = 0; fila < filas; ++fila) {
            pos::db::Parametros valores;
            for (const auto* col : columnas) {
                valores.push_back(valorAntiguo(*t, *col, fila));
            }
            c.ejecutar(sql, valores);
        }
    }
    c.ejecutarVarias(QStringLiteral("PRAGMA user_version = %1; COMMIT").arg(version));
}

FirmaEsquema firmaEsquema(Conexion& c) {
    FirmaEsquema f;
    // Indexes that SQLite makes by itself for keys and unique constraints have a null `sql` and
    // are skipped. Tables are compared by parts, indexes and triggers by their exact text.
    for (const auto& r :
         c.consultar(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL"))) {
        const QString tipo = r.texto(QStringLiteral("type"));
        const std::string nombre = r.texto(QStringLiteral("name")).toStdString();
        const QString sql = r.texto(QStringLiteral("sql"));
        if (tipo == QLatin1String("table")) {
            f.tablas[nombre] = partesDeTabla(sql);
        } else if (tipo == QLatin1String("index")) {
            f.indices[nombre] = sql.toStdString();
        } else if (tipo == QLatin1String("trigger")) {
            f.disparadores[nombre] = sql.toStdString();
        }
    }
    return f;
}

std::vector<std::string> columnasFisicas(Conexion& c, const QString& tabla) {
    std::vector<std::string> r;
    for (const auto& f : c.consultar(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {tabla})) {
        r.push_back(f.texto(QStringLiteral("name")).toStdString());
    }
    return r;
}

// To compare a file before and after its upgrade, pass the original version both times, so that
// added columns stay out of both dumps.
std::map<std::string, std::vector<std::string>> volcado(Conexion& c, int version) {
    std::map<std::string, std::vector<std::string>> r;
    for (const auto* t : pos::db::tablasEsquema()) {
        const QString tabla = QString::fromUtf8(t->nombre);
        if (!existia(version, tabla)) {
            continue;
        }
        QStringList nombres;
        for (const auto* col : columnasDeVersion(*t, version)) {
            nombres << comillas(col->sql);
        }
        nombres.sort();
        // Creates the entry even when the table has no rows, so a lookup by table name still
        // succeeds.
        auto& filas = r[tabla.toStdString()];
        for (const auto& f :
             c.consultar(QStringLiteral("SELECT ") + nombres.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                         comillas(t->nombre) + QStringLiteral(" ORDER BY rowid"))) {
            QStringList valores;
            for (int i = 0; i < f.columnas(); ++i) {
                const ValorSql& v = f.valor(i);
                // Bytes become hexadecimal, so "foto" reads 666f746f.
                valores << (v.esNulo()    ? QStringLiteral("NULL")
                            : v.esBytes() ? QString::fromLatin1(v.aBytes().toHex())
                                          : v.aTexto());
            }
            filas.push_back(valores.join(QLatin1Char('|')).toStdString());
        }
    }
    return r;
}

} // namespace prueba
