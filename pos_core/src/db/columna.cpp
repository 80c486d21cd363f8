/*
 * Builds the SQL text of columns and tables from their declarations and converts field values to
 * text and SQL results back to fields. The table statement is assembled from the column
 * definitions, and both quote names the same way. Readings that cannot be made end in one
 * ErrorBaseDatos that names the column. The overloads here refuse NULL; the std::optional template
 * in the header takes it out before calling them.
 */
#include "db/columna.h"

#include "dominio/errores.h"

#include <QStringList>

namespace pos::db {

// The name goes in unescaped, so it must hold no double quote.
QString entreComillas(const char* nombre) {
    return QLatin1Char('"') + QString::fromUtf8(nombre) + QLatin1Char('"');
}

namespace {

QString tipoSql(TipoColumna t) {
    switch (t) {
    case TipoColumna::texto:
        return QStringLiteral("TEXT");
    case TipoColumna::entero:
    case TipoColumna::booleano:
        return QStringLiteral("INTEGER");
    case TipoColumna::bytes:
        return QStringLiteral("BLOB");
    }
    return {};
}

// The code is 0 because no SQLite call failed: a value did arrive, but the field cannot take it.
[[noreturn]] void lecturaFallida(const Columna& c, const QString& motivo) {
    throw ErrorBaseDatos(0, QStringLiteral("No se pudo leer la columna %1: %2").arg(QString::fromUtf8(c.sql), motivo));
}

} // namespace

QString Columna::definicion() const {
    QString d = entreComillas(sql) + QLatin1Char(' ') + tipoSql(tipo) +
                (nulo ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The default is already an SQL literal, quotes included: 'pieza' on a required text column
    // gives TEXT NOT NULL DEFAULT 'pieza'.
    if (defecto) {
        d += QStringLiteral(" DEFAULT ") + QString::fromUtf8(defecto);
    }
    // No reference is lost in this branch, since only text columns accept one. Lengths are not
    // written into the definition.
    if (tipo == TipoColumna::booleano) {
        d += QStringLiteral(" CHECK (") + entreComillas(sql) + QStringLiteral(" IN (0, 1))");
    } else if (referencia) {
        d += QStringLiteral(" REFERENCES ") + QString::fromUtf8(referencia) + QStringLiteral(" (id)");
    }
    return d;
}

// Matches the exact SQL name, case included, and gives its position in `columnas`, or -1 when no
// column has it.
int DescriptorTabla::indice(const QString& sqlNombre) const {
    for (size_t i = 0; i < columnas.size(); ++i) {
        if (sqlNombre == QLatin1String(columnas[i].sql)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A table that already exists is left as it stands, even if its columns differ from the
// declaration.
QString DescriptorTabla::crearTabla() const {
    QStringList definiciones;
    for (const auto& c : columnas) {
        definiciones << c.definicion();
    }
    QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + entreComillas(nombre) + QStringLiteral(" (") +
                definiciones.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") +
                entreComillas(clavePrimaria) + QLatin1Char(')');
    // All the listed columns form one constraint: with two of them, the pair must be unique, not
    // each value.
    if (!claveUnica.empty()) {
        QStringList unicas;
        for (const char* c : claveUnica) {
            unicas << entreComillas(c);
        }
        s += QStringLiteral(", UNIQUE (") + unicas.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return s + QStringLiteral(");");
}

QString ColumnaRef::calificada() const {
    return entreComillas(tabla) + QLatin1Char('.') + entreComillas(columna);
}

QString textoDeValor(const QString& v) {
    return v;
}
QString textoDeValor(qint64 v) {
    return QString::number(v);
}
QString textoDeValor(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString textoDeValor(const QByteArray& v) {
    QStringList numeros;
    numeros.reserve(v.size());
    for (char b : v) {
        // Where char is signed, byte 0xFF would print as -1; the cast makes bytes 01 FF read [1,
        // 255].
        numeros << QString::number(static_cast<unsigned char>(b));
    }
    return QLatin1Char('[') + numeros.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void leerCampo(const ValorSql& v, const Columna& c, QString& destino) {
    if (v.esNulo()) {
        lecturaFallida(c, QStringLiteral("es NULL"));
    }
    destino = v.aTexto();
}

void leerCampo(const ValorSql& v, const Columna& c, qint64& destino) {
    if (v.esNulo()) {
        lecturaFallida(c, QStringLiteral("es NULL"));
    }
    // Integers stored as text are accepted in decimal: "12" reads as 12, while "12.5", an empty
    // text or a number beyond 64 bits throws.
    if (v.esTexto()) {
        bool ok = false;
        destino = std::get<QString>(v.variante()).toLongLong(&ok);
        if (!ok) {
            lecturaFallida(c, QStringLiteral("no es un número entero"));
        }
        return;
    }
    destino = v.aEntero();
}

// Goes through the integer reading, so NULL and non-numeric text fail there; any number but 0 is
// true.
void leerCampo(const ValorSql& v, const Columna& c, bool& destino) {
    qint64 n = 0;
    leerCampo(v, c, n);
    destino = n != 0;
}

void leerCampo(const ValorSql& v, const Columna& c, QByteArray& destino) {
    if (v.esNulo()) {
        lecturaFallida(c, QStringLiteral("es NULL"));
    }
    destino = v.aBytes();
}

} // namespace pos::db
