#pragma once

#include "bascula/etiquetas.h"
#include "catalogo/catalogo_base.h"
#include "servicios/catalogo.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos::app {

struct Servicios;

// How long the suggestions wait after the last key, and how many they show at most.
inline constexpr int kEsperaSugerencias = 150;
inline constexpr int kMaxSugerencias = 8;

// The quantity prefix typed before a code or a name ("3*", "1.5*"), at the start of the text; none without one. A
// prefix written as a quantity that is none ("-1*", "1.2345*") is a quantity of 0, refused as "0*" is ("Cantidad
// inválida"). `resto` is what follows it, trimmed.
struct Prefijo {
    std::optional<qint64> cantidad;
    QString resto;
};
Prefijo leerCaptura(const QString& texto);
// The quantity of the prefix the field's text starts with, if any.
std::optional<qint64> cantidadDelPrefijo(const QString& textoCampo);
// The text the suggestions search: the field's text without its first quantity prefix, trimmed.
QString textoDeBusqueda(const QString& texto);
// Whether that text asks for suggestions: 2 characters or more, one of them neither a digit, a blank, "." nor "*".
bool buscaSugerencias(const QString& busqueda);

// The text between straight double quotes.
QString entreComillas(const QString& texto);
// `"<name>" no está en tu catálogo: pide a un encargado que lo dé de alta`.
QString noEstaEnTuCatalogo(const db::EntradaCatalogoBase& entrada);

// What the look-ups of one capture found, on the database thread: a product by its code; a scale label with its
// product and quantity (or its unknown PLU); a code of 8 to 14 digits of the base catalogue; else the products whose
// name holds the text.
struct Hallazgo {
    enum Tipo { producto, etiqueta, pluDesconocido, catalogoBase, busqueda } tipo = busqueda;
    std::optional<db::Producto> encontrado;
    qint64 cantidadEtiqueta = 0;
    QString plu;
    std::optional<db::EntradaCatalogoBase> entrada;
    std::vector<db::Producto> productos;
};
Hallazgo buscarCaptura(Servicios& s, const QString& codigo, const FormatoEtiqueta& formato);

} // namespace pos::app
