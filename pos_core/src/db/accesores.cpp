// The accessors of BaseDatos, one per table: the one file that needs every table's declaration to define them.

#include "db/base_datos.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"

namespace pos::db {

#define POS_DEFINIR_ACCESOR(accesor, Def)                                                                              \
    TablaBd<Def> BaseDatos::accesor() {                                                                                \
        return TablaBd<Def>(*this);                                                                                    \
    }
POS_TABLAS(POS_DEFINIR_ACCESOR)
#undef POS_DEFINIR_ACCESOR

} // namespace pos::db
