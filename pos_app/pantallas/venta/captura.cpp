#include "pantallas/venta/captura.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/escaner.h"
#include "widgets/formato.h"

#include <QRegularExpression>

namespace pos::app {

namespace {

// The patterns of the capture field, on ASCII digits.
const QRegularExpression& patronPrefijo() {
    static const QRegularExpression p(QStringLiteral("^([0-9]+(?:\\.[0-9]{1,3})?)\\*"));
    return p;
}
// Something written as a quantity that is none: a sign, more than three decimals, a decimal mark first or a comma.
const QRegularExpression& patronPrefijoInvalido() {
    static const QRegularExpression p(QStringLiteral("^[-+]?[0-9.,]*[0-9][0-9.,]*\\*"));
    return p;
}
const QRegularExpression& patronNoNumerico() {
    static const QRegularExpression p(QStringLiteral("[^0-9\\s.*]"));
    return p;
}

// The quantity prefix at the start of the text and its length; a prefix that is no quantity ("-1*", "1.2345*") counts
// as 0, which no line takes: it is refused as "0*" is, never searched as a name.
struct PrefijoLeido {
    qint64 cantidad;
    qsizetype largo;
};
std::optional<PrefijoLeido> leerPrefijo(const QString& texto) {
    if (const auto m = patronPrefijo().match(texto); m.hasMatch()) {
        return PrefijoLeido{cantidadAMilesimas(m.captured(1)).value_or(0), m.capturedLength(0)};
    }
    if (const auto m = patronPrefijoInvalido().match(texto); m.hasMatch()) {
        return PrefijoLeido{0, m.capturedLength(0)};
    }
    return std::nullopt;
}

} // namespace

Prefijo leerCaptura(const QString& texto) {
    const QString t = texto.trimmed();
    const auto prefijo = leerPrefijo(t);
    const QString resto = prefijo ? t.mid(prefijo->largo).trimmed() : QString();
    if (!prefijo || resto.isEmpty()) {
        return {std::nullopt, t};
    }
    return {prefijo->cantidad, resto};
}

std::optional<qint64> cantidadDelPrefijo(const QString& textoCampo) {
    const auto prefijo = leerPrefijo(textoCampo.trimmed());
    return prefijo ? std::optional(prefijo->cantidad) : std::nullopt;
}

QString textoDeBusqueda(const QString& texto) {
    const auto prefijo = leerPrefijo(texto);
    return (prefijo ? texto.mid(prefijo->largo) : texto).trimmed();
}

bool buscaSugerencias(const QString& busqueda) {
    return busqueda.size() >= 2 && patronNoNumerico().match(busqueda).hasMatch();
}

QString entreComillas(const QString& texto) {
    return QLatin1Char('"') + texto + QLatin1Char('"');
}

QString noEstaEnTuCatalogo(const db::EntradaCatalogoBase& entrada) {
    return entreComillas(ServicioCatalogoBase::nombreSugerido(entrada)) +
           QStringLiteral(" no está en tu catálogo: pide a un encargado que lo dé de alta");
}

Hallazgo buscarCaptura(Servicios& s, const QString& codigo, const FormatoEtiqueta& formato) {
    Hallazgo h;
    if (auto p = s.catalogo.buscarPorCodigo(codigo)) {
        h.tipo = Hallazgo::producto;
        h.encontrado = std::move(p);
        return h;
    }
    if (const auto e = leerEtiqueta(codigo, formato)) {
        auto p = s.catalogo.buscarPorPlu(e->plu);
        if (!p) {
            h.tipo = Hallazgo::pluDesconocido;
            h.plu = e->plu;
            return h;
        }
        h.tipo = Hallazgo::etiqueta;
        h.cantidadEtiqueta = e->importe ? cantidadParaImporte(*e->importe, p->precio) : e->peso.value_or(0);
        h.encontrado = std::move(p);
        return h;
    }
    if (esCodigoEscaneado(codigo)) {
        if (auto entrada = s.catalogoBase.buscar(codigo)) {
            h.tipo = Hallazgo::catalogoBase;
            h.entrada = std::move(entrada);
            return h;
        }
    }
    h.tipo = Hallazgo::busqueda;
    h.productos = s.catalogo.buscar(codigo);
    return h;
}

} // namespace pos::app
