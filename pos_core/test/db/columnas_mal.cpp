// Column lines that must not compile. scripts/prueba-columnas.sh compiles this file as it is (it must compile) and
// once per case with -DCASO_<case>, which plants the line marked "MAL <case>": the compiler must refuse it and cite
// that line, or, for a malformed value, name the column and say what is wrong.

#include "db/tabla.h"

namespace pos::db {

#if defined(CASO_referencia)
// The old positional form, with the default and the REFERENCES text swapped.
#define POS_COLUMNAS_MAL(C)                                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(turnoId, "turno_id", Texto, NoNulo, "REFERENCES turnos (id)", 36, 36, "'x'") /* MAL referencia */
#elif defined(CASO_largos)
// The old positional form, with the minimum and maximum lengths swapped.
#define POS_COLUMNAS_MAL(C)                                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(nombre, "nombre", Texto, NoNulo, nullptr, 100, 0, nullptr) /* MAL largos */
#elif defined(CASO_entero)
#define POS_COLUMNAS_MAL(C)                                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(precio, "precio", Entero, NoNulo, LargoMaximo(10)) /* MAL entero */
#elif defined(CASO_comillas)
#define POS_COLUMNAS_MAL(C)                                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(unidad, "unidad", Texto, NoNulo, Defecto("pieza"), LargoMaximo(16)) /* MAL comillas */
#elif defined(CASO_dos)
#define POS_COLUMNAS_MAL(C)                                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(codigo, "codigo", Texto, NoNulo, LargoExacto(36), LargoMaximo(40)) /* MAL dos */
#else
// The same table, well declared.
#define POS_COLUMNAS_MAL(C)                                                                                            \
    C(id, "id", Texto, NoNulo, LargoExacto(36))                                                                        \
    C(turnoId, "turno_id", Texto, Nulo, LargoExacto(36), Referencia("turnos"))                                         \
    C(nombre, "nombre", Texto, NoNulo, LargoMaximo(100))                                                               \
    C(unidad, "unidad", Texto, NoNulo, LargoMaximo(16), Defecto("'pieza'"))                                            \
    C(precio, "precio", Entero, NoNulo, Defecto("0"))
#endif
POS_TABLA(Mal, MalesCompanion, MalesTable, "males", POS_COLUMNAS_MAL, "id")

} // namespace pos::db
