#include "pantallas/venta/captura.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/escaner.h"
#include "widgets/formato.h"

#include <QRegularExpression>

namespace pos::app {

namespace {

// The patterns of the capture field, on ASCII digits.
const QRegularExpression& patronCaptura() {
    static const QRegularExpression p(QStringLiteral("^([0-9]+(?:\\.[0-9]{1,3})?)\\*(.+)$"));
    return p;
}
const QRegularExpression& patronPrefijo() {
    static const QRegularExpression p(QStringLiteral("^([0-9]+(?:\\.[0-9]{1,3})?)\\*"));
    return p;
}
const QRegularExpression& patronNoNumerico() {
    static const QRegularExpression p(QStringLiteral("[^0-9\\s.*]"));
    return p;
}

} // namespace

Prefijo leerCaptura(const QString& texto) {
    const QString t = texto.trimmed();
    const auto m = patronCaptura().match(t);
    if (!m.hasMatch()) {
        return {std::nullopt, t};
    }
    return {cantidadAMilesimas(m.captured(1)), m.captured(2).trimmed()};
}

std::optional<qint64> cantidadDelPrefijo(const QString& textoCampo) {
    const auto m = patronPrefijo().match(textoCampo.trimmed());
    return m.hasMatch() ? cantidadAMilesimas(m.captured(1)) : std::nullopt;
}

QString textoDeBusqueda(const QString& texto) {
    QString resto = texto;
    const auto m = patronPrefijo().match(resto);
    if (m.hasMatch()) {
        resto.remove(0, m.capturedLength(0));
    }
    return resto.trimmed();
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
