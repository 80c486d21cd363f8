#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>

namespace pos::db {

class Conexion;

// The schema of a file as a value: each table's column definitions and constraints as a set (an upgraded table
// keeps its columns in another order than a new one), and the text of each index, trigger and view. SQLite's own
// objects (named "sqlite_…") are left out.
struct FirmaEsquema {
    std::map<QString, std::multiset<QString>> tablas;
    std::map<QString, QString> indices;
    std::map<QString, QString> disparadores;
    std::map<QString, QString> vistas;
    bool operator==(const FirmaEsquema&) const = default;
};

FirmaEsquema firmaEsquema(Conexion& c);
// The schema of a file of `version`, taken from a new file of that version made in memory.
FirmaEsquema firmaDeVersion(int version);
// The same schema without the objects whose name `quitar` accepts.
template <class F> FirmaEsquema sinObjetos(FirmaEsquema f, F quitar) {
    for (auto* mapa : {&f.indices, &f.disparadores, &f.vistas}) {
        std::erase_if(*mapa, [&](const auto& par) { return quitar(par.first); });
    }
    std::erase_if(f.tablas, [&](const auto& par) { return quitar(par.first); });
    return f;
}
// The first way `real` differs from `esperada`, as the end of a Spanish sentence ("le falta la tabla
// venta_lineas"); none when they are equal.
std::optional<QString> diferenciaDeEsquema(const FirmaEsquema& esperada, const FirmaEsquema& real);

} // namespace pos::db
