/*
 * Checks the values of a write against the table's column descriptors, without touching the
 * database, and words each failure in two ways: a technical line and a Spanish sentence for the
 * person at the till. revisar does the checking for both entry points: fallosDeEscritura returns
 * the lines, and exigirEscritura throws with all the lines and one sentence. A separate helper
 * tells whether the prefixed side of a joined result holds a row.
 */
#include "db/tabla.h"

#include <QHash>

#include <functional>
#include <vector>

namespace pos::db {

namespace {

// The fields a person types or reads, as a sentence names them.
QString nombreDeCampo(const char* campo) {
    // Keyed by the C++ field name (`codigoBarras`), not the SQL name. Built once, on the first
    // call; a field that is not listed reads as "Un dato".
    static const QHash<QString, QString> nombres = {
        {QStringLiteral("nombre"), QStringLiteral("El nombre")},
        {QStringLiteral("telefono"), QStringLiteral("El teléfono")},
        {QStringLiteral("correo"), QStringLiteral("El correo")},
        {QStringLiteral("rfc"), QStringLiteral("El RFC")},
        {QStringLiteral("razonSocial"), QStringLiteral("La razón social")},
        {QStringLiteral("regimenFiscal"), QStringLiteral("El régimen fiscal")},
        {QStringLiteral("codigoPostal"), QStringLiteral("El código postal")},
        {QStringLiteral("usoCfdi"), QStringLiteral("El uso de CFDI")},
        {QStringLiteral("contacto"), QStringLiteral("El contacto")},
        {QStringLiteral("codigo"), QStringLiteral("El código")},
        {QStringLiteral("codigoBarras"), QStringLiteral("El código de barras")},
        {QStringLiteral("plu"), QStringLiteral("El PLU")},
        {QStringLiteral("categoria"), QStringLiteral("La categoría")},
        {QStringLiteral("marca"), QStringLiteral("La marca")},
        {QStringLiteral("contenido"), QStringLiteral("El contenido")},
        {QStringLiteral("registroSanitario"), QStringLiteral("El registro sanitario")},
        {QStringLiteral("descripcion"), QStringLiteral("El concepto")},
        {QStringLiteral("motivo"), QStringLiteral("El motivo")},
        {QStringLiteral("motivoCancelacion"), QStringLiteral("El motivo de la cancelación")},
        {QStringLiteral("referencia"), QStringLiteral("La referencia")},
        {QStringLiteral("folioProveedor"), QStringLiteral("El folio del proveedor")},
        {QStringLiteral("recetaMedico"), QStringLiteral("El nombre del médico")},
        {QStringLiteral("recetaCedula"), QStringLiteral("La cédula profesional")},
        {QStringLiteral("recetaEspecialidad"), QStringLiteral("La especialidad")},
        {QStringLiteral("recetaPaciente"), QStringLiteral("El paciente")},
        {QStringLiteral("serie"), QStringLiteral("La serie")},
        {QStringLiteral("clave"), QStringLiteral("La clave")},
        {QStringLiteral("imagen"), QStringLiteral("La imagen")},
    };
    return nombres.value(QString::fromUtf8(campo), QStringLiteral("Un dato"));
}

// "El nombre" -> "el nombre", for the middle of a sentence ("Un dato" stays as it is after "Falta").
QString enMinuscula(const QString& nombre) {
    // Lowers the first letter only, so "El RFC" gives "el RFC"; "Un dato" also becomes "un dato".
    return nombre.left(1).toLower() + nombre.mid(1);
}

// One failure of the write check: the column, what is wrong, and the bound when it is a length.
struct FalloEscritura {
    // Points into the descriptor's own column list, so a failure must not outlive the descriptor.
    const Columna* columna;
    // `nulo` is a NULL given to a column that refuses it; `falta` is a required column that an
    // insert leaves out.
    enum Tipo { nulo, corto, largo, falta } tipo;
    int limite = 0;

    // The layer's own line ("• codigoBarras: Must at most be 64 characters long.").
    QString linea() const {
        QString fallo;
        switch (tipo) {
        case nulo:
            fallo = QStringLiteral("This column is not nullable and doesn't have a default value. Null fields "
                                   "thus can't be inserted.");
            break;
        case corto:
            fallo = QStringLiteral("Must at least be %1 characters long.").arg(limite);
            break;
        case largo:
            fallo = QStringLiteral("Must at most be %1 characters long.").arg(limite);
            break;
        case falta:
            fallo = QStringLiteral("This value was required, but isn't present");
            break;
        }
        return QStringLiteral("• ") + QString::fromUtf8(columna->campo) + QStringLiteral(": ") + fallo;
    }
    // The sentence a person reads ("El nombre no puede pasar de 200 caracteres").
    QString frase() const {
        const QString campo = nombreDeCampo(columna->campo);
        switch (tipo) {
        case corto:
            return campo + QStringLiteral(" debe tener al menos %1 caracteres").arg(limite);
        case largo:
            return campo + QStringLiteral(" no puede pasar de %1 caracteres").arg(limite);
        // Both cases leave the switch for the shared ending, as in "Falta el nombre".
        case nulo:
        case falta:
            break;
        }
        return QStringLiteral("Falta ") + enMinuscula(campo);
    }
};

// Walks the descriptor and `cols` side by side, so `cols` must be in ascending column order, as
// columnasDeFila and columnasDeParcial build it. With entries for columns 0 and 2, column 1 finds
// entry 2 waiting and counts as absent. An entry out of order would be passed over and its column
// taken as absent.
std::vector<FalloEscritura> revisar(const DescriptorTabla& d, const ColumnasEscritas& cols, bool esInsert) {
    std::vector<FalloEscritura> fallos;
    size_t j = 0;
    for (size_t i = 0; i < d.columnas.size(); ++i) {
        const Columna& c = d.columnas[i];
        const ValorSql* valor = nullptr;
        // A matched entry is not consumed at once; the next column's turn steps past it here.
        while (j < cols.size() && static_cast<size_t>(cols[j].first) < i) {
            ++j;
        }
        if (j < cols.size() && static_cast<size_t>(cols[j].first) == i) {
            valor = &cols[j].second;
        }
        if (valor) {
            if (valor->esNulo()) {
                if (!c.nulo) {
                    fallos.push_back({&c, FalloEscritura::nulo});
                }
            } else if (valor->esTexto() && (c.largoMinimo > 0 || c.largoMaximo > 0)) {
                // QString counts UTF-16 code units: a character beyond the basic plane counts 2.
                const auto largo = std::get<QString>(valor->variante()).size();
                // Both bounds are inclusive: with a maximum of 200, a text of 200 passes and one
                // of 201 fails. A bound of 0 is not checked.
                if (c.largoMinimo > 0 && largo < c.largoMinimo) {
                    fallos.push_back({&c, FalloEscritura::corto, c.largoMinimo});
                } else if (c.largoMaximo > 0 && largo > c.largoMaximo) {
                    fallos.push_back({&c, FalloEscritura::largo, c.largoMaximo});
                }
            }
        } else if (esInsert && c.requerida()) {
            // A column left out of an update keeps its stored value, so absence counts only for an
            // insert.
            fallos.push_back({&c, FalloEscritura::falta});
        }
    }
    return fallos;
}

} // namespace

QStringList fallosDeEscritura(const DescriptorTabla& d, const ColumnasEscritas& cols, bool esInsert) {
    QStringList lineas;
    for (const FalloEscritura& f : revisar(d, cols, esInsert)) {
        lineas << f.linea();
    }
    return lineas;
}

void exigirEscritura(const DescriptorTabla& d, const ColumnasEscritas& cols, bool esInsert,
                     const std::function<QString()>& textoDeLoEscrito) {
    const auto fallos = revisar(d, cols, esInsert);
    if (fallos.empty()) {
        return;
    }
    // textoDeLoEscrito is a function so that the description of the row is built only when the
    // write is refused.
    QString texto =
        QStringLiteral("Sorry, ") + textoDeLoEscrito() + QStringLiteral(" cannot be used for that because: \n");
    for (const FalloEscritura& f : fallos) {
        texto += f.linea() + QLatin1Char('\n');
    }
    // The person reads of the first field that failed.
    throw ErrorDatosInvalidos(texto, fallos.front().frase());
}

// An outer join without a match gives NULL in every column of that side, so one value that is not
// NULL proves a match. Labels are built as in leerFila, "p.nombre" for prefix "p", but the dot is
// added even to an empty prefix, so a prefix is needed here.
bool hayFilaConPrefijo(const DescriptorTabla& d, const FilaResultado& r, const QString& prefijo) {
    for (const auto& c : d.columnas) {
        if (!r.valor(prefijo + QLatin1Char('.') + QString::fromUtf8(c.sql)).esNulo()) {
            return true;
        }
    }
    return false;
}

} // namespace pos::db
