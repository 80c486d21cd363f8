#include "db/tabla.h"

namespace pos::db {

QStringList fallosDeEscritura(const DescriptorTabla& d, const ColumnasEscritas& cols, bool esInsert) {
    QStringList fallos;
    size_t j = 0;
    for (size_t i = 0; i < d.columnas.size(); ++i) {
        const Columna& c = d.columnas[i];
        const ValorSql* valor = nullptr;
        while (j < cols.size() && static_cast<size_t>(cols[j].first) < i) {
            ++j;
        }
        if (j < cols.size() && static_cast<size_t>(cols[j].first) == i) {
            valor = &cols[j].second;
        }
        QString fallo;
        if (valor) {
            if (valor->esNulo()) {
                if (!c.nulo) {
                    fallo = QStringLiteral("This column is not nullable and doesn't have a default value. Null fields "
                                           "thus can't be inserted.");
                }
            } else if (valor->esTexto() && (c.largoMinimo > 0 || c.largoMaximo > 0)) {
                // QString counts UTF-16 code units: a character beyond the basic plane counts 2.
                const auto largo = std::get<QString>(valor->variante()).size();
                if (c.largoMinimo > 0 && largo < c.largoMinimo) {
                    fallo = QStringLiteral("Must at least be %1 characters long.").arg(c.largoMinimo);
                } else if (c.largoMaximo > 0 && largo > c.largoMaximo) {
                    fallo = QStringLiteral("Must at most be %1 characters long.").arg(c.largoMaximo);
                }
            }
        } else if (esInsert && c.requerida()) {
            fallo = QStringLiteral("This value was required, but isn't present");
        }
        if (!fallo.isEmpty()) {
            fallos << QStringLiteral("• ") + QString::fromUtf8(c.campo) + QStringLiteral(": ") + fallo;
        }
    }
    return fallos;
}

void rechazarEscritura(const QString& textoDeLoEscrito, const QStringList& fallos) {
    QString texto =
        QStringLiteral("Sorry, ") + textoDeLoEscrito + QStringLiteral(" cannot be used for that because: \n");
    for (const auto& f : fallos) {
        texto += f + QLatin1Char('\n');
    }
    throw ErrorDatosInvalidos(texto);
}

bool hayFilaConPrefijo(const DescriptorTabla& d, const FilaResultado& r, const QString& prefijo) {
    for (const auto& c : d.columnas) {
        if (!r.valor(prefijo + QLatin1Char('.') + QString::fromUtf8(c.sql)).esNulo()) {
            return true;
        }
    }
    return false;
}

} // namespace pos::db
