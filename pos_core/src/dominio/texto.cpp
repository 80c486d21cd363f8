#include "dominio/texto.h"

namespace pos {

std::optional<QString> textoLimpio(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    QString t = texto->trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

std::optional<QString> limpiarMayusculas(const std::optional<QString>& texto) {
    auto t = textoLimpio(texto);
    if (t) {
        *t = t->toUpper();
    }
    return t;
}

QString patronBusqueda(const QString& texto) {
    QString t = texto.trimmed();
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char('_'));
    if (t.size() > kLargoMaximoBusqueda) {
        const bool parteUnPar = t.at(kLargoMaximoBusqueda - 1).isHighSurrogate();
        t.truncate(parteUnPar ? kLargoMaximoBusqueda - 1 : kLargoMaximoBusqueda);
    }
    return QLatin1Char('%') + t + QLatin1Char('%');
}

} // namespace pos
