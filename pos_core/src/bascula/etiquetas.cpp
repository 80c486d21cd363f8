#include "bascula/etiquetas.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"

namespace pos {

namespace {

bool esDigito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digito(const QString& codigo, qsizetype i) {
    return codigo.at(i).unicode() - '0';
}

} // namespace

int digitoVerificadorEan13(const QString& codigo) {
    int suma = 0;
    for (qsizetype i = 0; i < 12; ++i) {
        suma += digito(codigo, i) * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - suma % 10) % 10;
}

std::optional<EtiquetaBalanza> leerEtiqueta(const QString& codigo, const FormatoEtiqueta& formato) {
    if (codigo.size() != 13 || codigo.at(0) != QLatin1Char('2')) {
        return std::nullopt;
    }
    for (const QChar c : codigo) {
        if (!esDigito(c)) {
            return std::nullopt;
        }
    }
    if (digitoVerificadorEan13(codigo) != digito(codigo, 12)) {
        return std::nullopt;
    }
    // A layout edited by hand may leave no room for the value; such a layout reads no label.
    if (formato.digitosPrefijo < 1 || formato.digitosPlu < 0 || formato.digitosValor() < 1) {
        return std::nullopt;
    }
    EtiquetaBalanza etiqueta;
    etiqueta.plu = codigo.mid(formato.digitosPrefijo, formato.digitosPlu);
    const qint64 valor = codigo.mid(formato.digitosPrefijo + formato.digitosPlu, formato.digitosValor()).toLongLong();
    if (formato.valor == ValorEtiqueta::peso) {
        etiqueta.peso = valor;
    } else {
        etiqueta.importe = valor;
    }
    return etiqueta;
}

qint64 cantidadParaImporte(qint64 importe, qint64 precio) {
    if (precio < 1) {
        throw ErrorArgumento(QStringLiteral("El producto no tiene precio"));
    }
    const auto distancia = [&](qint64 cantidad) {
        const qint64 d = importePorCantidad(precio, cantidad) - importe;
        return d < 0 ? -d : d;
    };
    // The first estimate, then its neighbours: the line's amount should come out as the printed one, preferring
    // the estimate and then the smaller quantity.
    const qint64 q0 = dividirRedondeando(importe * 1000, precio);
    qint64 mejor = q0;
    qint64 mejorDistancia = distancia(q0);
    for (qint64 i = q0 - 3; i <= q0 + 3; ++i) {
        if (i <= 0) {
            continue;
        }
        const qint64 d = distancia(i);
        if (d < mejorDistancia || (i == q0 && d == mejorDistancia)) {
            mejor = i;
            mejorDistancia = d;
        }
    }
    return mejor;
}

} // namespace pos
