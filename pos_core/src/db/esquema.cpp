#include "db/esquema.h"

#include "db/conexion.h"
#include "db/tablas.h"

namespace pos::db {

const std::vector<const DescriptorTabla*>& tablasEsquema() {
#define POS_DESCRIPTOR_DE(accesor, Def) &Def::descriptor(),
    static const std::vector<const DescriptorTabla*> tablas{POS_TABLAS(POS_DESCRIPTOR_DE)};
#undef POS_DESCRIPTOR_DE
    return tablas;
}

const std::vector<Indice>& indicesEsquema() {
    static const std::vector<Indice> indices{
        {"idx_productos_codigo_barras", "CREATE INDEX idx_productos_codigo_barras ON productos (codigo_barras)"},
        {"idx_productos_plu", "CREATE INDEX idx_productos_plu ON productos (plu)"},
        {"idx_productos_grupo_id", "CREATE INDEX idx_productos_grupo_id ON productos (grupo_id)"},
        {"idx_productos_categoria", "CREATE INDEX idx_productos_categoria ON productos (categoria)"},
    };
    return indices;
}

void crearEsquema(Conexion& c) {
    for (const auto* t : tablasEsquema()) {
        c.ejecutarVarias(t->crearTabla());
    }
    for (const auto& i : indicesEsquema()) {
        c.ejecutarVarias(QString::fromUtf8(i.sql));
    }
}

} // namespace pos::db
